/*
 * Turns an input into a Finding, then tells that Finding as a line for people or as a JSON object.
 * ExamineFile opens a named input and passes it to Examine, which has Recognise settle the kind
 * and the password from the first bytes, then surveys a readable document to learn what it holds.
 * A Judge sees the same bytes as the survey, and its evidence can still overturn the first
 * verdict. Describe and DescribeJson work from the Finding alone and test the error before the
 * verdict and the verdict before the survey's counts, because a Finding that stopped early holds
 * defaults in the rest.
 */
#include "identify_report.h"

#include <filesystem>

#include "judge.h"
#include "os.h"
#include "text.h"

namespace wp4conv {
namespace {

// Counts what is read from a source whose size the system does not know (a pipe).
class CountingSource final : public ByteSource {
 public:
  explicit CountingSource(ByteSource& source) : source_(source) {}
  int64_t Read(void* buffer, size_t wanted, std::string& error) override {
    const int64_t got = source_.Read(buffer, wanted, error);
    // An error or the end of the input, negative or zero, adds nothing.
    if (got > 0) bytes_ += static_cast<uint64_t>(got);
    return got;
  }
  // The count is of bytes delivered, not a position, so a seek leaves it as it is.
  bool Seek(uint64_t offset) override { return source_.Seek(offset); }
  uint64_t bytes() const { return bytes_; }

 private:
  ByteSource& source_;
  uint64_t bytes_ = 0;
};

// Only 1 takes the singular: 0 gives "0 notes".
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

// "; fmt/949, application/vnd.wordperfect", or as much of it as is known.
std::string Pronom(const Identity& id) {
  // The leading "; " is part of the result, so callers append it without asking whether anything
  // is known.
  if (id.puid.empty() && id.mime.empty()) return {};
  if (id.puid.empty()) return "; " + std::string(id.mime);
  if (id.mime.empty()) return "; " + std::string(id.puid);
  return "; " + std::string(id.puid) + ", " + std::string(id.mime);
}

std::string JsonOrNull(std::string_view value) {
  return value.empty() ? "null" : JsonString(value);
}

// An unset value becomes null, which keeps "not known" apart from a count of 0.
template <typename T>
std::string Optional(const std::optional<T>& value) {
  return value ? std::to_string(*value) : "null";
}

}  // namespace

Finding Examine(Workspace& workspace, ByteSource& source, const std::string& path,
                const Settings& settings, int64_t size, InputRoute* route, bool* taken) {
  Finding finding;
  finding.name = DisplayName(path);
  finding.path = path == "-" ? "stdin" : path;
  // The counter sits beneath the peek, so bytes fetched ahead for identification are counted too.
  CountingSource counted(source);
  PeekSource peek(counted);
  Recognised recognised;
  Recognise(workspace, peek, path, settings, recognised);
  // The identity is still at its default here, whose verdict is kWordPerfect4, so a reader of the
  // Finding must test the error first.
  if (!recognised.readError.empty()) {
    finding.error = "cannot read: " + recognised.readError;
    return finding;
  }
  // Once the route takes the file, the Finding holds its name and path and nothing more. `taken`
  // is set here only to true, so the caller has to start it at false.
  if (Outcome outcome; route != nullptr && route->Take(peek, recognised, outcome)) {
    if (taken != nullptr) *taken = true;
    return finding;
  }
  finding.identity = recognised.identity;
  finding.lock = recognised.lock;
  finding.wrongThoughItFits = recognised.wrongThoughItFits;
  finding.isProtected = recognised.lock != Recognised::Lock::kNone;
  const Verdict verdict = recognised.identity.verdict;
  // A protected document counts as readable only once its password has opened it; otherwise it is
  // identified but not surveyed.
  const bool readable =
      verdict == Verdict::kWordPerfect4 ||
      (verdict == Verdict::kProtected && recognised.lock == Recognised::Lock::kOpened);
  std::string error;
  bool stopped = false;
  if (readable) {
    // The whole document, judged as the survey reads it: what the first bytes took for
    // WordPerfect 4.x may show otherwise further on.
    Judge judge;
    // Passes the survey's reads on to the judge, each byte once even after a seek back. At the
    // limit it reports an ordinary end of input, so only stopped() tells that from the real end.
    JudgedSource judged(*recognised.source, judge, settings.surveyLimit);
    HostIoAdapter& io = workspace.io();
    io.Restart(judged);
    if (!Survey(workspace.session(), io, finding.contents, error)) {
      finding.error = "cannot read: " + error;
      return finding;
    }
    // The survey counts offsets from the start of the recognised source; this turns them into
    // offsets in the file, which is why Describe later adds 0.
    for (UnclosedCode& code : finding.contents.unclosed) code.offset += recognised.fileOffset;
    stopped = judged.stopped();
    // Finish judges the last stretch and ignores bytes fed afterwards, so it has to follow the
    // survey. The evidence it returns lives in `judge`.
    const Evidence& evidence = judge.Finish();
    finding.identity = IdentifyWhole(recognised.identity, evidence, finding.contents.malformed);
    // If the whole body changed the verdict, `surveyed` stays false and the counts already
    // gathered are not reported.
    if (finding.identity.verdict == recognised.identity.verdict) {
      finding.surveyed = true;
      finding.body = BodyFinding(evidence, recognised.fileOffset);
      finding.surveyStopped = stopped;
      finding.surveyLimit = settings.surveyLimit;
    }
  }
  finding.size = size;
  // The counted bytes are the size only if the input was read to its end: by a survey that did not
  // stop early, or because the look came up short. A piped image of 1000 bytes gets size 1000; one
  // of 5000 bytes stays at -1.
  if (finding.size < 0 && !stopped &&
      (readable || peek.Peek(kLookBytes, error).size() < kLookBytes))
    finding.size = static_cast<int64_t>(counted.bytes());
  return finding;
}

Finding ExamineFile(Workspace& workspace, const std::string& file, const std::string& path,
                    const Settings& settings) {
  os::InputFile input;
  std::string error;
  if (!input.Open(file, error)) {
    Finding finding;
    finding.name = DisplayName(path);
    finding.path = path == "-" ? "stdin" : path;
    finding.error = "cannot open: " + error;
    return finding;
  }
  std::error_code noSize;
  const std::filesystem::path name = os::PathOf(file);
  // Stays -1 for standard input and for anything but a regular file, and Examine then counts the
  // bytes where it can.
  int64_t size = -1;
  if (file != "-" && std::filesystem::is_regular_file(name, noSize))
    size = static_cast<int64_t>(std::filesystem::file_size(name, noSize));
  if (noSize) size = -1;
  FileSource source(input);
  return Examine(workspace, source, path, settings, size);
}

std::string Describe(const Finding& f) {
  if (!f.error.empty()) return f.error;
  const Identity& id = f.identity;
  if (id.verdict == Verdict::kOther)
    return "not WordPerfect 4.x: " + id.what + " (" + id.reason + ")" + Pronom(id);
  if (id.verdict == Verdict::kUnlikely)
    return "not WordPerfect 4.x: does not look like a WordPerfect 4.x document (" + id.reason +
           ")";
  std::string line = id.what + Pronom(id);
  if (f.size >= 0) line += "; " + Count(static_cast<uint64_t>(f.size), "byte", "bytes");
  line += "; " + LockText(f.lock);
  if (!f.wrongThoughItFits.empty()) line += ": " + f.wrongThoughItFits;
  if (!f.surveyed) return line;
  const Contents& c = f.contents;
  line += "; ";
  if (c.pages) line += Count(static_cast<uint64_t>(*c.pages), "page", "pages") + ", ";
  if (c.headers && c.footers) {
    line += Count(*c.headers, "header", "headers") + ", " + Count(*c.footers, "footer", "footers");
    // With 5 in all, 2 headers and 1 footer, 3 are known and the line adds "2 headers or footers
    // of no known kind".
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
    // A summary takes up one block: 4 blocks with 2 comments and a summary leave 1 of no known
    // kind.
    const uint64_t known = uint64_t{*c.comments} + (*c.summary ? 1 : 0);
    if (c.blocks > known)
      line += ", " + Count(c.blocks - known, "block of no known kind", "blocks of no known kind");
  } else {
    line += ", " + Count(c.blocks, "comment or summary", "comments or summaries");
  }
  if (c.malformed > 0)
    line += ", " + Count(c.malformed, "malformed function code", "malformed function codes");
  for (size_t i = 0; i < c.unclosed.size() && i < kMostMalformedMessages; ++i)
    line += "; " + UnclosedMessage(c.unclosed[i], 0);
  // This total includes the codes already listed above.
  if (c.unclosed.size() > kMostMalformedMessages)
    line += "; " + std::to_string(c.unclosed.size()) + " codes in all were never closed";
  if (!f.body.empty()) line += "; " + f.body;
  if (f.surveyStopped)
    line += "; surveyed as far as byte " + std::to_string(f.surveyLimit) + ", where the survey stops";
  return line;
}

std::string DescribeJson(const Finding& f) {
  std::string line = "{\"file\":" + JsonString(f.path);
  if (!f.error.empty()) return line + ",\"error\":" + JsonString(f.error) + "}";
  if (!f.skipped.empty()) return line + ",\"skipped\":" + JsonString(f.skipped) + "}";
  const Identity& id = f.identity;
  // True for a protected document even when its password is missing or wrong.
  const bool wp4 = id.verdict == Verdict::kWordPerfect4 || id.verdict == Verdict::kProtected;
  line += ",\"kind\":" + JsonString(id.kind) + ",\"wordPerfect4\":" + (wp4 ? "true" : "false") +
          ",\"what\":" + JsonString(id.what) + ",\"reason\":" + JsonString(id.reason) +
          ",\"puid\":" + JsonOrNull(id.puid) + ",\"mime\":" + JsonOrNull(id.mime) +
          ",\"size\":" + (f.size >= 0 ? std::to_string(f.size) : "null");
  if (!wp4) return line + "}";
  // Indexed by the numeric value of Lock, so the order must follow its enumerators. The entries
  // are finished JSON, quotes included.
  static constexpr const char* kPassword[] = {"null", "\"not given\"", "\"wrong\"", "\"fits\""};
  line += std::string(",\"protected\":") + (f.isProtected ? "true" : "false") +
          ",\"password\":" + kPassword[static_cast<int>(f.lock)];
  if (!f.surveyed) return line + ",\"contents\":null}";
  line += ",\"notWordPerfect4\":" + JsonOrNull(f.body) + ",\"surveyStoppedAt\":" +
          (f.surveyStopped ? std::to_string(f.surveyLimit) : "null");
  const Contents& c = f.contents;
  line += ",\"contents\":{\"pages\":" + Optional(c.pages) +
          ",\"characters\":" + std::to_string(c.characters) +
          ",\"headersOrFooters\":" + std::to_string(c.headersOrFooters) +
          ",\"headers\":" + Optional(c.headers) + ",\"footers\":" + Optional(c.footers) +
          ",\"notes\":" + std::to_string(c.notes) +
          ",\"columns\":" + (c.columns ? "true" : "false") +
          ",\"commentsOrSummary\":" + std::to_string(c.blocks) +
          ",\"comments\":" + Optional(c.comments) +
          ",\"summary\":" + (c.summary ? (*c.summary ? "true" : "false") : "null") +
          ",\"malformed\":" + std::to_string(c.malformed) + ",\"neverClosed\":[";
  // Lists each unclosed code, without the cap Describe applies; "runsOn" appears only when it is
  // true.
  for (size_t i = 0; i < c.unclosed.size(); ++i)
    line += std::string(i > 0 ? "," : "") + "{\"offset\":" + std::to_string(c.unclosed[i].offset) +
            ",\"opens\":" + JsonString(c.unclosed[i].what) +
            (c.unclosed[i].runsOn ? ",\"runsOn\":true}" : "}");
  return line + "]}}";
}

}  // namespace wp4conv
