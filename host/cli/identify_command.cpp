#include "identify_command.h"

#include <cstdio>
#include <filesystem>

#include "os.h"
#include "survey.h"
#include "text.h"

namespace wp4conv {
namespace {

// A file as the survey found it.
struct Finding {
  std::string name;  // in a line of text, escaped
  std::string path;  // in JSON: the input as given ("stdin" for "-")
  std::string error;  // it could not be read: nothing else is set
  Identity identity;
  Recognised::Lock lock = Recognised::Lock::kNone;
  bool isProtected = false;
  int64_t size = -1;  // unknown for a pipe
  bool surveyed = false;
  Contents contents;
};

// Counts a file read from a pipe, whose size the system does not know.
class CountingSource final : public ByteSource {
 public:
  explicit CountingSource(os::InputFile& file) : file_(file) {}
  int64_t Read(void* buffer, size_t wanted, std::string& error) override {
    const int64_t got = file_.Read(buffer, wanted, error);
    if (got > 0) bytes_ += static_cast<uint64_t>(got);
    return got;
  }
  bool Seek(uint64_t offset) override { return file_.Seek(offset); }
  uint64_t bytes() const { return bytes_; }

 private:
  os::InputFile& file_;
  uint64_t bytes_ = 0;
};

Finding Look(const FilterModule& module, const std::string& input, const Settings& settings) {
  Finding finding;
  finding.name = DisplayName(input);
  finding.path = input == "-" ? "stdin" : input;
  os::InputFile file;
  std::string error;
  if (!file.Open(input, error)) {
    finding.error = "cannot open: " + error;
    return finding;
  }
  CountingSource counted(file);
  PeekSource peek(counted);
  Recognised recognised;
  Recognise(module, peek, input, settings, recognised);
  if (!recognised.readError.empty()) {
    finding.error = "cannot read: " + recognised.readError;
    return finding;
  }
  finding.identity = recognised.identity;
  finding.lock = recognised.lock;
  finding.isProtected = recognised.lock != Recognised::Lock::kNone;
  const Verdict verdict = recognised.identity.verdict;
  const bool readable =
      verdict == Verdict::kWordPerfect4 ||
      (verdict == Verdict::kProtected && recognised.lock == Recognised::Lock::kOpened);
  if (readable) {
    HostIoAdapter io(*recognised.source);
    if (!Survey(module, io, finding.contents, error)) {
      finding.error = "cannot read: " + error;
      return finding;
    }
    finding.surveyed = true;
  }
  std::error_code noSize;
  const std::filesystem::path path = os::PathOf(input);
  if (input != "-" && std::filesystem::is_regular_file(path, noSize))
    finding.size = static_cast<int64_t>(std::filesystem::file_size(path, noSize));
  if (noSize) finding.size = -1;
  if (finding.size < 0 && (readable || peek.Peek(kLookBytes, error).size() < kLookBytes))
    finding.size = static_cast<int64_t>(counted.bytes());
  return finding;
}

std::string Count(uint64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string LockText(Recognised::Lock lock) {
  switch (lock) {
    case Recognised::Lock::kNoPassword: return "no password given";
    case Recognised::Lock::kWrongPassword: return "wrong password";
    case Recognised::Lock::kOpened: return "the password fits";
    case Recognised::Lock::kNone: break;
  }
  return "not protected";
}

std::string Line(const Finding& f) {
  if (!f.error.empty()) return f.name + ": " + f.error;
  const Identity& id = f.identity;
  if (id.verdict == Verdict::kOther)
    return f.name + ": not WordPerfect 4.x: " + id.what + " (" + id.reason + ")";
  if (id.verdict == Verdict::kUnlikely)
    return f.name + ": not WordPerfect 4.x: does not look like a WordPerfect 4.x document (" +
           id.reason + ")";
  std::string line = f.name + ": " + id.what;
  if (f.size >= 0) line += "; " + Count(static_cast<uint64_t>(f.size), "byte", "bytes");
  line += "; " + LockText(f.lock);
  if (!f.surveyed) return line;
  const Contents& c = f.contents;
  line += "; ";
  if (c.headers && c.footers) {
    line += Count(*c.headers, "header", "headers") + ", " + Count(*c.footers, "footer", "footers");
    const uint64_t known = uint64_t{*c.headers} + *c.footers;
    if (c.headersOrFooters > known)
      line += ", " + Count(c.headersOrFooters - known, "header or footer of no known kind",
                           "headers or footers of no known kind");
  } else {
    line += Count(c.headersOrFooters, "header or footer", "headers or footers");
  }
  line += ", " + Count(c.notes, "note", "notes") + ", " + (c.columns ? "columns" : "no columns");
  if (c.comments && c.summary) {
    line += ", " + Count(*c.comments, "comment", "comments") + ", " +
            (*c.summary ? "a summary" : "no summary");
    const uint64_t known = uint64_t{*c.comments} + (*c.summary ? 1 : 0);
    if (c.blocks > known)
      line += ", " + Count(c.blocks - known, "block of no known kind", "blocks of no known kind");
  } else {
    line += ", " + Count(c.blocks, "comment or summary", "comments or summaries");
  }
  if (c.malformed > 0)
    line += ", " + Count(c.malformed, "malformed function code", "malformed function codes");
  return line;
}

std::string Optional(const std::optional<uint32_t>& value) {
  return value ? std::to_string(*value) : "null";
}

std::string JsonLine(const Finding& f) {
  std::string line = "{\"file\":" + JsonString(f.path);
  if (!f.error.empty()) return line + ",\"error\":" + JsonString(f.error) + "}";
  const Identity& id = f.identity;
  const bool wp4 = id.verdict == Verdict::kWordPerfect4 || id.verdict == Verdict::kProtected;
  line += ",\"kind\":" + JsonString(id.kind) + ",\"wordPerfect4\":" + (wp4 ? "true" : "false") +
          ",\"what\":" + JsonString(id.what) + ",\"reason\":" + JsonString(id.reason) +
          ",\"size\":" + (f.size >= 0 ? std::to_string(f.size) : "null");
  if (!wp4) return line + "}";
  static constexpr const char* kPassword[] = {"null", "\"not given\"", "\"wrong\"", "\"fits\""};
  line += std::string(",\"protected\":") + (f.isProtected ? "true" : "false") +
          ",\"password\":" + kPassword[static_cast<int>(f.lock)];
  if (!f.surveyed) return line + ",\"contents\":null}";
  const Contents& c = f.contents;
  line += ",\"contents\":{\"characters\":" + std::to_string(c.characters) +
          ",\"headersOrFooters\":" + std::to_string(c.headersOrFooters) +
          ",\"headers\":" + Optional(c.headers) + ",\"footers\":" + Optional(c.footers) +
          ",\"notes\":" + std::to_string(c.notes) +
          ",\"columns\":" + (c.columns ? "true" : "false") +
          ",\"commentsOrSummary\":" + std::to_string(c.blocks) +
          ",\"comments\":" + Optional(c.comments) +
          ",\"summary\":" + (c.summary ? (*c.summary ? "true" : "false") : "null") +
          ",\"malformed\":" + std::to_string(c.malformed) + "}}";
  return line;
}

}  // namespace

Outcome IdentifyFiles(const FilterModule& module, const std::vector<std::string>& inputs,
                      const Settings& settings, bool json) {
  Outcome worst = Outcome::kConverted;
  for (const std::string& input : inputs) {
    const Finding finding = Look(module, input, settings);
    if (!finding.error.empty()) worst = Outcome::kRefused;
    const std::string line = (json ? JsonLine(finding) : Line(finding)) + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
  }
  std::fflush(stdout);
  return worst;
}

}  // namespace wp4conv
