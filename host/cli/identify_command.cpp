#include "identify_command.h"

#include <cstdio>
#include <deque>
#include <filesystem>

#include "batch.h"
#include "identify_report.h"
#include "member_jobs.h"
#include "os.h"
#include "text.h"

namespace wp4conv {
namespace {

// A file as a source of bytes.
class InputSource final : public ByteSource {
 public:
  // Holds a reference, so the InputFile has to outlive this object; Look declares the file first
  // for that.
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

// The survey: each input, and each member of an archive or a disk image after the line of its
// container, which comes once the container has been read.
class SurveyRun final : public MemberRun {
 public:
  SurveyRun(const FilterModule& module, const BatchOptions& options, bool json)
      : workspace_(module),
        options_(options),
        coding_{options.charset, options.settings.glyphs},
        json_(json) {}

  // Tells what `job` is; `source`, when given, delivers its bytes.
  void Look(const Job& job, ByteSource* source) {
    Finding finding;
    finding.name = DisplayName(job.input);
    finding.path = job.input == "-" ? "stdin" : job.input;
    if (!job.skipped.empty() || !job.unreadable.empty()) {
      finding.skipped = job.skipped;
      finding.error = job.unreadable;
      Write(finding, job);
      return;
    }
    os::InputFile file;
    std::optional<InputSource> input;
    std::unique_ptr<ByteSource> member;
    std::string error;
    int64_t size = -1;
    if (source == nullptr && job.member != nullptr) {
      member = images_.Open(job, error);
      source = member.get();
      if (job.member->member.size) size = static_cast<int64_t>(*job.member->member.size);
    } else if (source == nullptr && file.Open(job.input, error)) {
      source = &input.emplace(file);
      std::error_code noSize;
      const std::filesystem::path path = os::PathOf(job.input);
      if (job.input != "-" && std::filesystem::is_regular_file(path, noSize))
        size = static_cast<int64_t>(std::filesystem::file_size(path, noSize));
      if (noSize) size = -1;
    } else if (source != nullptr && job.member != nullptr && job.member->member.size) {
      size = static_cast<int64_t>(*job.member->member.size);
    }
    if (source == nullptr) {
      finding.error = "cannot open: " + error;
      Write(finding, job);
      return;
    }
    // The lines of the container's members wait for the container's own.
    std::vector<std::string> members;
    std::vector<std::string>* outer = std::exchange(pending_, &members);
    ContainerRoute route(job, options_, coding_, member == nullptr && input == std::nullopt, *this);
    bool taken = false;
    Finding found =
        Examine(workspace_, *source, job.input, options_.settings, size, &route, &taken);
    pending_ = outer;
    if (!taken) {
      Write(found, job);
      return;
    }
    WriteContainer(job, route);
    for (std::string& line : members) Emit(std::move(line));
  }

  // Looks at `job`, then at the files of disk images it queued.
  void LookAll(const Job& job) {
    Look(job, nullptr);
    while (!waiting_.empty()) {
      const Job next = std::move(waiting_.front());
      waiting_.pop_front();
      Look(next, nullptr);
    }
  }

  Outcome worst() const { return worst_; }

 private:
  void ConvertNow(const Job& job, ByteSource& source) override { Look(job, &source); }
  // A disk image's files wait until the file being looked at is done: reading one may open
  // another image in the place of this one.
  void Queue(std::vector<Job> jobs) override {
    waiting_.insert(waiting_.begin(), std::make_move_iterator(jobs.begin()),
                    std::make_move_iterator(jobs.end()));
  }
  bool IsOutput(const std::string&) override { return false; }

  void Write(const Finding& finding, const Job& job) {
    if (!finding.error.empty()) worst_ = Outcome::kRefused;
    std::string line;
    if (json_) {
      line = DescribeJson(finding);
      line.insert(line.size() - 1, MemberFields(job));
    } else if (!finding.skipped.empty()) {
      line = finding.name + ": skipped: " + finding.skipped;
    } else {
      line = finding.name + ": " + Describe(finding);
    }
    Emit(std::move(line));
  }

  void WriteContainer(const Job& job, ContainerRoute& route) {
    const ContainerRecord& record = *route.record();
    if (!record.opened) worst_ = Outcome::kRefused;
    std::string line;
    if (json_) {
      line = "{\"file\":" + JsonString(job.input == "-" ? "stdin" : job.input) +
             ",\"kind\":" + JsonString(record.kind) + ",\"what\":" + JsonString(record.what) +
             MemberFields(job) + ContainerFields(record) + ",\"messages\":[";
      for (size_t i = 0; i < route.messages().size(); ++i) {
        if (i > 0) line += ',';
        line += JsonString(route.messages()[i]);
      }
      line += "]}";
      Emit(std::move(line));
      return;
    }
    if (record.opened) {
      std::string format = record.format;
      if (!record.compression.empty() && !format.empty())
        format.append(", ").append(record.compression).append("-compressed");
      line = DisplayName(job.input) + ": " + record.what;
      if (!format.empty()) line.append(" (").append(format).append(")");
      line.append("; ").append(std::to_string(record.members));
      line.append(record.members == 1 ? " member" : " members");
      Emit(std::move(line));
    }
    for (std::string& message : route.messages()) Emit(std::move(message));
  }

  void Emit(std::string line) {
    if (pending_ != nullptr) {
      pending_->push_back(std::move(line));
      return;
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
  }

  Workspace workspace_;  // its filter sessions serve every file
  const BatchOptions& options_;
  containers::NameCoding coding_;
  bool json_;
  OpenImages images_;
  std::vector<std::string>* pending_ = nullptr;  // where lines wait, inside a container
  std::deque<Job> waiting_;                      // disk images' files
  Outcome worst_ = Outcome::kConverted;
};

}  // namespace

Outcome IdentifyFiles(const FilterModule& module, const BatchOptions& given, bool json) {
  BatchOptions options = given;
  options.recursive = true;  // archives and disk images are surveyed as folders
  options.outputDir.clear();
  SurveyRun survey(module, options, json);
  for (const std::string& input : options.inputs) {
    if (!IsFolder(input)) {
      Job job;
      job.input = input;
      job.skipped = NotARegularFile(input);
      survey.LookAll(job);
      continue;
    }
    for (const Job& job : FilesBeneath(input)) survey.LookAll(job);
  }
  std::fflush(stdout);
  return survey.worst();
}

}  // namespace wp4conv
