// Many documents at once: where each output goes (a folder's tree mirrored with -r), the
// workers that convert them in parallel, the progress display, the manifest, what an
// interruption leaves and the closing summary.
#ifndef WP4CONV_BATCH_H
#define WP4CONV_BATCH_H

#include <memory>
#include <string>
#include <vector>

#include "convert.h"
#include "module.h"

namespace wp4conv {

struct BatchOptions {
  std::vector<std::string> inputs;  // "-" is standard input
  std::string output;               // -o: the one output ("-" standard output)
  std::string outputDir;            // -d: outputs named from the inputs
  std::string manifest;             // --manifest: a JSON line for each input is added to it
  Settings settings;
  // --charset's name: also the code page of the names archives and disk images keep in one.
  std::string charset = kDefaultCharset;
  unsigned jobs = 1;  // documents converted at once
  bool quiet = false;
  bool recursive = false;     // -r: folders among the inputs are converted whole
  bool followLinks = false;   // --follow-links: -r follows every link, to folders too
  bool skipExisting = false;  // --skip-existing: an output that exists is kept, its input not read
  bool deleted = false;       // --deleted: disk images' deleted files too, where they are whole
};

struct MemberOf;  // member_jobs.h

struct Job {
  std::string input;
  std::string output;  // "-" is standard output; "" when there is none
  // Found by -r, not to be converted, and why: not a regular file, a link to a folder.
  std::string skipped;
  // Found by -r and not to be read: a folder whose entries cannot be listed, and why.
  std::string unreadable;
  bool outputAbsent = false;  // no file was at `output` when the jobs were planned
  // A member of an archive or a disk image (`input` is then its path beneath the container's):
  // where it lies and what its container says of it.
  std::shared_ptr<const MemberOf> member;
};

// Whether `path` names a folder ("-" never does).
bool IsFolder(const std::string& path);

// The files beneath `folder`, found as -r finds them (without --follow-links), as jobs with no
// output: for surveying a folder without converting it.
std::vector<Job> FilesBeneath(const std::string& folder);

// Decides each input's output. False, with a message for the user, when the options do not
// fit together: no input, standard input twice, -o with several inputs, several inputs
// without -d, -r without -d, two inputs that would write the same output, an output that
// would be the folder of another (with -r), an output or a manifest that is an input or
// standard input's file.
// With -r a folder's files are found in name order, and each output lies in -d's folder where
// its input lies in the folder given, named as the input with the format's extension added
// ("LETTER.WP" gives "LETTER.WP.txt"), so that no two of them can meet; a folder's links to
// folders, and its links to files outside the folders given, are skipped (unless
// followLinks: then only a link to a folder that it lies in is), and the output folder and
// the manifest are left out.
bool PlanJobs(const BatchOptions& options, std::vector<Job>& jobs, std::string& problem);

// Converts every job and returns the worst outcome. Messages go to standard error, each
// document's together once it is done, with a progress line while standard error is a
// terminal and a summary after several documents, both unless `quiet`. With -r a file of
// another kind is skipped: reported, recorded, and no worse than a conversion; an archive or
// a disk image is converted as a folder (member_jobs.h), its members jobs of the run.
// A stop request (SIGINT, SIGTERM, SIGHUP) ends the run: no new document is begun, those in
// progress end at their next block without output, every completed output stays, and the
// manifest holds a line for each document done or interrupted. The caller then ends the
// process by os::EndByStopRequest.
Outcome RunJobs(const FilterModule& module, const std::vector<Job>& jobs,
                const BatchOptions& options);

}  // namespace wp4conv

#endif
