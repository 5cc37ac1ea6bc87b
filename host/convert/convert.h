// Converting one document: recognise it, read it through the filter into a writer (or the
// trace), and report what went wrong on the way.
#ifndef WP4CONV_CONVERT_H
#define WP4CONV_CONVERT_H

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "charset.h"
#include "host_io.h"
#include "module.h"
#include "output.h"
#include "writers.h"

namespace wp4conv {

// How a conversion ended, from best to worst; the process's exit status is the worst.
enum class Outcome {
  kConverted = 0,  // all is well
  kDamaged = 1,    // converted, but the document has malformed function codes
  kRefused = 2,    // not a WordPerfect 4.x document, or unreadable: no output
  kFailed = 3,     // the output could not be written, or the filter failed: no output
};
inline Outcome Worse(Outcome a, Outcome b) { return a > b ? a : b; }

// Where messages about documents go, one line at a time ("NAME: what happened").
class Reporter {
 public:
  virtual ~Reporter() = default;
  virtual void Report(const std::string& line) = 0;
};

struct Settings {
  Format format = Format::kText;
  const GlyphTable* glyphs = nullptr;
  bool force = false;  // read every file as WordPerfect 4.x, whatever it is
};

// The document's name in messages: its path, or "stdin" for "-".
std::string DisplayName(const std::string& path);

// Checks the document's first bytes: kConverted when it is to be read, otherwise kRefused
// after reporting why.
Outcome Recognise(PeekSource& source, const std::string& name, Reporter& reporter);

// One recognised document to read through the filter, and where its output goes.
struct Conversion {
  const FilterModule& module;
  HostIoAdapter& io;  // the document
  Output& out;        // the caller checks it afterwards
  const Settings& settings;
  std::string name;   // the document in messages
  std::string title;  // its title (HTML, RTF)
  Reporter& reporter;
};

// Reads the document into the output in the settings' format.
Outcome ConvertDocument(const Conversion& conversion);

// Converts file `input` to file `output` ("-" for standard input or output). A file output
// appears complete or not at all. `bytesRead` counts the input bytes read, for progress.
Outcome ConvertFile(const FilterModule& module, const std::string& input, const std::string& output,
                    const Settings& settings, Reporter& reporter,
                    std::atomic<uint64_t>* bytesRead = nullptr);

// Converts a document held in memory into `output`, for tests, fuzzing and benchmarks.
Outcome ConvertBytes(const FilterModule& module, std::string_view document,
                     const Settings& settings, std::string& output, Reporter& reporter);

}  // namespace wp4conv

#endif
