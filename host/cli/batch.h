// Many documents at once: where each output goes, the workers that convert them in
// parallel, the progress display and the closing summary.
#ifndef WP4CONV_BATCH_H
#define WP4CONV_BATCH_H

#include <string>
#include <vector>

#include "convert.h"
#include "module.h"

namespace wp4conv {

struct BatchOptions {
  std::vector<std::string> inputs;  // "-" is standard input
  std::string output;               // -o: the one output ("-" standard output)
  std::string outputDir;            // -d: outputs named from the inputs
  Settings settings;
  unsigned jobs = 1;  // documents converted at once
  bool quiet = false;
};

struct Job {
  std::string input;
  std::string output;  // "-" is standard output
};

// Decides each input's output. False, with a message for the user, when the options do not
// fit together: no input, standard input twice, -o with several inputs, several inputs
// without -d, two inputs that would write the same output, or an output that is an input.
bool PlanJobs(const BatchOptions& options, std::vector<Job>& jobs, std::string& problem);

// Converts every job and returns the worst outcome. Messages go to standard error, with a
// progress line while standard error is a terminal and a summary after several documents,
// both unless `quiet`.
Outcome RunJobs(const FilterModule& module, const std::vector<Job>& jobs,
                const BatchOptions& options);

}  // namespace wp4conv

#endif
