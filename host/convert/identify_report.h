// What a file is and what a document holds, told as wp4conv --identify tells it and the
// browser's page shows it: a line for people and a JSON object for scripts.
#ifndef WP4CONV_IDENTIFY_REPORT_H
#define WP4CONV_IDENTIFY_REPORT_H

#include <cstdint>
#include <string>

#include "convert.h"
#include "host_io.h"
#include "module.h"
#include "survey.h"

namespace wp4conv {

// A file as examination found it.
struct Finding {
  std::string name;   // in a line of text, escaped
  std::string path;   // in JSON: the input as given ("stdin" for "-")
  std::string error;  // it could not be read: nothing else is set
  std::string skipped;  // not read, and why: not a regular file, a link to a folder
  Identity identity;
  Recognised::Lock lock = Recognised::Lock::kNone;
  std::string wrongThoughItFits;  // Recognised's
  bool isProtected = false;
  int64_t size = -1;  // unknown for a pipe
  bool surveyed = false;
  Contents contents;
  // The survey stopped at the settings' surveyLimit, before the end of the file.
  bool surveyStopped = false;
  uint64_t surveyLimit = 0;
  // What the body shows against WordPerfect 4.x past what identification looked at
  // (BodyFinding), for a document that still reads as one.
  std::string body;
};

// Identifies the file behind `source` (input `path` as given, for its password), tries its
// password when it is protected, and counts what a document that can be read holds. `size` is
// the file's size, or -1 when the system does not know it: it is then counted when the whole
// file is read. The workspace's filter sessions are used again for file after file.
// `route`, when given, is offered the file once it is identified (InputRoute): `taken` is
// then set when the route took it, and nothing else is.
Finding Examine(Workspace& workspace, ByteSource& source, const std::string& path,
                const Settings& settings, int64_t size, InputRoute* route = nullptr,
                bool* taken = nullptr);

// Examine, of the file `file` (or standard input, "-"), named `path`: its size from the
// system for a regular file; "cannot open: ..." in the finding's error when it cannot be
// opened.
Finding ExamineFile(Workspace& workspace, const std::string& file, const std::string& path,
                    const Settings& settings);

// What follows "NAME: " in --identify's line: "a WordPerfect 4.x document; 1393 bytes; not
// protected; 1 header, 1 footer, 1 note, no columns, 0 comments, no summary".
std::string Describe(const Finding& finding);

// The finding as one JSON object (--identify --json).
std::string DescribeJson(const Finding& finding);

}  // namespace wp4conv

#endif
