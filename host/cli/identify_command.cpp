#include "identify_command.h"

#include <cstdio>
#include <filesystem>

#include "batch.h"
#include "identify_report.h"
#include "os.h"

namespace wp4conv {
namespace {

// A file as a source of bytes.
class InputSource final : public ByteSource {
 public:
  explicit InputSource(os::InputFile& file) : file_(file) {}
  int64_t Read(void* buffer, size_t wanted, std::string& error) override {
    return file_.Read(buffer, wanted, error);
  }
  bool Seek(uint64_t offset) override { return file_.Seek(offset); }

 private:
  os::InputFile& file_;
};

// What a name on the command line is when it is neither a regular file nor a folder, as -r
// skips it: a device or a pipe may never end. Empty for a file, a folder or standard input.
std::string NotARegularFile(const std::string& input) {
  if (input == "-") return {};
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(os::PathOf(input), error);
  if (error || !std::filesystem::exists(status) || std::filesystem::is_regular_file(status) ||
      std::filesystem::is_directory(status))
    return {};
  return "not a regular file; give it as standard input ('-') to read it";
}

Finding Look(Workspace& workspace, const std::string& input, const Settings& settings) {
  if (std::string skipped = NotARegularFile(input); !skipped.empty()) {
    Finding finding;
    finding.name = DisplayName(input);
    finding.path = input;
    finding.skipped = std::move(skipped);
    return finding;
  }
  os::InputFile file;
  std::string error;
  if (!file.Open(input, error)) {
    Finding finding;
    finding.name = DisplayName(input);
    finding.path = input == "-" ? "stdin" : input;
    finding.error = "cannot open: " + error;
    return finding;
  }
  std::error_code noSize;
  const std::filesystem::path path = os::PathOf(input);
  int64_t size = -1;
  if (input != "-" && std::filesystem::is_regular_file(path, noSize))
    size = static_cast<int64_t>(std::filesystem::file_size(path, noSize));
  if (noSize) size = -1;
  InputSource source(file);
  return Examine(workspace, source, input, settings, size);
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
