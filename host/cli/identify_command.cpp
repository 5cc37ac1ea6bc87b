#include "identify_command.h"

#include <cstdio>
#include <filesystem>

#include "batch.h"
#include "identify_report.h"
#include "os.h"

namespace wp4conv {
namespace {

Finding Look(Workspace& workspace, const std::string& input, const Settings& settings) {
  return ExamineFile(workspace, input, input, settings);
}

}  // namespace

Outcome IdentifyFiles(const FilterModule& module, const std::vector<std::string>& inputs,
                      const Settings& settings, bool json) {
  Outcome worst = Outcome::kConverted;
  Workspace workspace(module);  // its filter sessions serve every file
  const auto write = [&](const Finding& finding) {
    if (!finding.error.empty()) worst = Outcome::kRefused;
    std::string line;
    if (json)
      line = DescribeJson(finding);
    else if (!finding.skipped.empty())
      line = finding.name + ": skipped: " + finding.skipped;
    else
      line = finding.name + ": " + Describe(finding);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
  };
  for (const std::string& input : inputs) {
    if (!IsFolder(input)) {
      write(Look(workspace, input, settings));
      continue;
    }
    for (const Job& job : FilesBeneath(input)) {
      if (job.skipped.empty() && job.unreadable.empty()) {
        write(Look(workspace, job.input, settings));
        continue;
      }
      Finding finding;
      finding.name = DisplayName(job.input);
      finding.path = job.input;
      finding.skipped = job.skipped;
      finding.error = job.unreadable;
      write(finding);
    }
  }
  std::fflush(stdout);
  return worst;
}

}  // namespace wp4conv
