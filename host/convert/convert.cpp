#include "convert.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "code_scanner.h"
#include "layout.h"
#include "filter_session.h"
#include "judge.h"
#include "model.h"
#include "survey.h"
#include "text.h"
#include "trace.h"

namespace wp4conv {
namespace {

// Why `output` could not be created: the system's reason, or that its folder is missing,
// which the system's "No such file or directory" does not say.
std::string CreateFailure(const std::string& output, const std::string& reason) {
  const std::filesystem::path folder = os::PathOf(output).parent_path();
  std::error_code ignored;
  if (!folder.empty() && !std::filesystem::exists(folder, ignored))
    return "the folder " + Escaped(os::StringOf(folder)) + " does not exist";
  return reason;
}

// The source of a document, with a record's tap, which is given each byte once, in order:
// bytes read again after a seek back are not given again, and bytes read beyond a gap are
// given when the reads reach them.
class TappedSource final : public ByteSource {
 public:
  TappedSource(ByteSource& source, InputRecord* record)
      : source_(source), tap_(record != nullptr && record->tap ? &record->tap : nullptr) {}

  int64_t Read(void* buffer, size_t wanted, std::string& error) override {
    const int64_t got = source_.Read(buffer, wanted, error);
    if (got == 0 && position_ >= tapped_) atEnd_ = true;
    if (got <= 0) return got;
    const uint64_t end = position_ + static_cast<uint64_t>(got);
    if (position_ <= tapped_ && end > tapped_) {
      if (tap_ != nullptr)
        (*tap_)(static_cast<const char*>(buffer) + (tapped_ - position_),
                static_cast<size_t>(end - tapped_));
      tapped_ = end;
    }
    extent_ = std::max(extent_, end);
    position_ = end;
    return got;
  }

  bool Seek(uint64_t offset) override {
    if (!source_.Seek(offset)) return false;
    position_ = offset;
    return true;
  }

  // Reads on to the end for the tap; true when the tap has then seen the whole input.
  bool ReadToEndForTap() {
    if (atEnd_) return true;
    // The seek is left out when the reading already stands at the tapped end, so an input that
    // cannot seek still works if it was read straight through.
    if (position_ != tapped_ && !Seek(tapped_)) return false;
    std::vector<char> block(64 * 1024);
    std::string error;
    for (;;) {
      const int64_t got = Read(block.data(), block.size(), error);
      if (got < 0) return false;
      if (got == 0) return true;
    }
  }

  uint64_t extent() const { return extent_; }  // the bytes read, seeks apart

 private:
  ByteSource& source_;
  const std::function<void(const char*, size_t)>* tap_;
  uint64_t position_ = 0;
  uint64_t tapped_ = 0;  // the bytes before it have been given to the tap
  uint64_t extent_ = 0;
  bool atEnd_ = false;  // a read met the end with every byte before it tapped
};

// Said of an input that has no bytes at all, after its name.
constexpr const char* kEmptyFile = ": the file is empty; its output is an empty document";

std::string TitleOf(const std::string& path) {
  if (path == "-") return "stdin";
  // The title goes into HTML, RTF and XML properties, which take valid UTF-8 only.
  return ValidUtf8(os::StringOf(os::PathOf(path).stem()), true);
}

// Reads the admitted document into `out`, named in messages and titled after input `path`.
// A document that identification took for WordPerfect 4.x is judged whole as it is read: what
// its first bytes did not show (UTF-8 text further on, a stretch dense with malformed codes)
// is said after its messages, and the document is then damaged.
Outcome ReadAdmitted(Workspace& workspace, const Recognised& recognised, Output& out,
                     const Settings& settings, const std::string& path, Reporter& reporter,
                     std::atomic<uint64_t>* bytesRead = nullptr, int* pageCount = nullptr) {
  HostIoAdapter& io = workspace.io();
  Judge judge(true, false);  // UTF-8 text and the density of malformed codes, as they pass
  JudgedSource judged(*recognised.source, judge);
  io.Restart(judged, bytesRead);
  const std::string name = DisplayName(path);
  const Outcome outcome = ConvertDocument({.module = workspace.module(),
                                           .io = io,
                                           .out = out,
                                           .settings = settings,
                                           .name = name,
                                           .title = TitleOf(path),
                                           .reporter = reporter,
                                           .fileOffset = recognised.fileOffset,
                                           .session = &workspace.session(),
                                           .judge = &judge,
                                           .pageCount = pageCount});
  const Verdict verdict = recognised.identity.verdict;
  if (outcome >= Outcome::kRefused ||
      (verdict != Verdict::kWordPerfect4 && verdict != Verdict::kProtected))
    return outcome;
  const std::string finding = BodyFinding(judge.Finish(), recognised.fileOffset);
  if (finding.empty()) return outcome;
  reporter.Report(name + ": " + finding);
  return Worse(outcome, Outcome::kDamaged);
}

// Identification's first look at a file reads this much at once: a small document whole.
constexpr size_t kReadAheadBytes = 64 * 1024;

// A regular file being converted, and its state when it was opened: for telling whether it
// changed while it was read.
struct OpenFile {
  const os::InputFile& file;
  os::FileState atStart;
};

// Converts the document behind `source`, once it is open; `opened` is the regular file it
// reads, if it reads one.
Outcome ConvertSource(Workspace& workspace, TappedSource& source, const std::string& input,
                      const Destination& destination, const ConversionJob& job,
                      const OpenFile* opened) {
  const auto& [settings, reporter, bytesRead, record, route] = job;
  const std::string& output = destination.path;
  PeekSource peek(source, kReadAheadBytes);
  Recognised recognised;
  Recognise(workspace, peek, input, settings, recognised);
  if (record != nullptr && recognised.readError.empty()) {
    record->identified = true;
    record->identity = recognised.identity;
    record->lock = recognised.lock;
  }
  if (Outcome taken; route != nullptr && recognised.readError.empty() &&
                     route->Take(peek, recognised, taken))
    return taken;
  const Outcome admitted = AdmitRecognised(recognised, input, settings, reporter);
  if (admitted != Outcome::kConverted) return admitted;

  std::string error;
  std::optional<os::StdoutSink> standardOutput;
  std::optional<os::AtomicFile> file;
  os::Sink* sink = destination.sink;
  const std::string& written = destination.file.empty() ? output : destination.file;
  if (sink == nullptr && written == "-") {
    sink = &standardOutput.emplace();
  } else if (sink == nullptr) {
    if (!file.emplace().Create(written, error,
                               {.absent = destination.absent,
                                .sync = settings.sync,
                                .modified = destination.modified})) {
      reporter.Report(OutputName(output) + ": cannot create: " + CreateFailure(written, error));
      return Outcome::kFailed;
    }
    sink = &*file;
  }
  Output out(*sink);
  Outcome outcome =
      ReadAdmitted(workspace, recognised, out, settings, input, reporter, bytesRead,
                   record != nullptr ? &record->pages : nullptr);
  if (outcome >= Outcome::kRefused) return outcome;  // the temporary file goes with `file`
  // A file that another program shortened, lengthened or rewrote while it was read: what was
  // read is converted, and the damage said, with both sizes.
  os::FileState now;
  if (opened != nullptr && (source.extent() != opened->atStart.size || !opened->file.State(now) ||
                            now != opened->atStart)) {
    reporter.Report(DisplayName(input) + ": changed while it was read: " +
                    std::to_string(opened->atStart.size) + " bytes at the start, " +
                    std::to_string(source.extent()) + " read");
    outcome = Worse(outcome, Outcome::kDamaged);
  }
  if (!out.Flush()) {
    reporter.Report(OutputName(output) + ": cannot write: " + out.error());
    return Outcome::kFailed;
  }
  if (file && !file->Commit(error)) {
    reporter.Report(OutputName(output) + ": cannot write: " + error);
    return Outcome::kFailed;
  }
  if (source.extent() == 0) reporter.Report(DisplayName(input) + kEmptyFile);
  return outcome;
}

}  // namespace

// Members are initialised in the order the class declares them, not in the order written here:
// lookReader_ is built from lookSession_ and lookIo_, so it must stay declared after both.
Workspace::Workspace(const FilterModule& module)
    : module_(module),
      lookSession_(module),
      lookReader_(FilterReader(lookSession_, lookIo_)),
      session_(module) {}

std::string UnclosedMessage(const UnclosedCode& code, uint64_t fileOffset) {
  const bool vowel =
      !code.what.empty() && std::string_view("aeiou").find(code.what[0]) != std::string_view::npos;
  const std::string opened = std::string(vowel ? "an " : "a ") + std::string(code.what) +
                             " opened at byte " + std::to_string(fileOffset + code.offset);
  if (code.runsOn)
    return opened + " does not end within " + std::to_string(CodeScanner::kLookAhead >> 10) +
           " KB; what follows it is read as text";
  return "the document ends inside " + opened + "; it was never closed";
}

std::string DisplayName(const std::string& path) { return path == "-" ? "stdin" : Escaped(path); }

std::string OutputName(const std::string& path) {
  return path == "-" ? "standard output" : Escaped(path);
}

void Recognise(Workspace& workspace, PeekSource& source, const std::string& path,
               const Settings& settings, Recognised& recognised) {
  std::string error;
  const std::string_view look = source.Peek(kLookBytes, error);
  if (!error.empty()) {
    recognised.readError = error;
    return;
  }
  const bool whole = look.size() < kLookBytes;
  const Wp4Reader& reader = workspace.lookReader();
  recognised.identity = Identify(look, whole, reader);
  recognised.source = &source;
  if (recognised.identity.verdict != Verdict::kProtected) return;

  Secret password;
  if (settings.passwords != nullptr) password = settings.passwords->PasswordFor(path);
  if (password.empty()) {
    recognised.lock = Recognised::Lock::kNoPassword;
    return;
  }
  const std::vector<Secret> keys = PasswordKeys(password, *settings.glyphs);
  password.Wipe();
  // The check value has 16 bits: many keys fit it. Take the first under which the document
  // reads as it should; else, forced, the first that fits.
  const Secret* chosen = nullptr;
  const Secret* fitting = nullptr;
  Identity inside, fittingInside;
  size_t malformed = 0, plainSize = 0;
  for (const Secret& key : keys) {
    if (!KeyFits(look, key)) continue;
    std::string plain(look.substr(std::min(look.size(), kProtectedHeaderBytes)));
    Wp42Cipher(key).Apply(reinterpret_cast<uint8_t*>(plain.data()), plain.size(), 0);
    Identity identity = IdentifyDeciphered(plain, whole, reader);
    const size_t codes =
        identity.verdict == Verdict::kProtected ? reader(plain, whole).malformed : 0;
    if (identity.verdict == Verdict::kOther ||
        (identity.verdict == Verdict::kProtected && codes == 0)) {
      chosen = &key;
      inside = std::move(identity);
      break;
    }
    if (fitting == nullptr) {
      fitting = &key;
      fittingInside = std::move(identity);
      malformed = codes;
      plainSize = plain.size();
    }
  }
  if (chosen == nullptr && fitting != nullptr && settings.force) {
    chosen = fitting;
    inside = std::move(fittingInside);
  }
  if (chosen == nullptr) {
    recognised.lock = Recognised::Lock::kWrongPassword;
    if (fitting != nullptr)
      recognised.wrongThoughItFits =
          "it fits the document's 16-bit check value, but the document does not read as "
          "WordPerfect 4.x deciphered with it (" +
          (fittingInside.verdict == Verdict::kProtected
               ? std::to_string(malformed) + " malformed function code" +
                     (malformed == 1 ? "" : "s")
               : std::string("too many malformed function codes")) +
          (whole ? " in its " : " in its first ") + std::to_string(plainSize) + " bytes)";
    return;
  }
  recognised.lock = Recognised::Lock::kOpened;
  recognised.identity = std::move(inside);
  recognised.deciphered.emplace(source, *chosen);
  recognised.source = &*recognised.deciphered;
  recognised.fileOffset = kProtectedHeaderBytes;
}

Outcome Admit(Workspace& workspace, PeekSource& source, const std::string& path,
              const Settings& settings, Reporter& reporter, Recognised& recognised) {
  Recognise(workspace, source, path, settings, recognised);
  return AdmitRecognised(recognised, path, settings, reporter);
}

Outcome AdmitRecognised(const Recognised& recognised, const std::string& path,
                        const Settings& settings, Reporter& reporter) {
  const std::string name = DisplayName(path);
  if (!recognised.readError.empty()) {
    reporter.Report(name + ": cannot read: " + recognised.readError);
    return Outcome::kRefused;
  }
  switch (recognised.lock) {
    case Recognised::Lock::kNoPassword:
      reporter.Report(name + ": password-protected; " +
                      std::string(settings.passwords != nullptr ? settings.passwords->Hint()
                                                                : kPasswordHint));
      return Outcome::kRefused;
    case Recognised::Lock::kWrongPassword:
      reporter.Report(name + ": wrong password" +
                      (recognised.wrongThoughItFits.empty()
                           ? std::string()
                           : ": " + recognised.wrongThoughItFits + "; --force converts it anyway"));
      return Outcome::kRefused;
    case Recognised::Lock::kNone:
    case Recognised::Lock::kOpened: break;
  }
  const std::string refusal = RefusalMessage(recognised.identity);
  if (refusal.empty() || settings.force) return Outcome::kConverted;
  if (settings.skipOtherKinds) {
    constexpr std::string_view kRefused = "refused: ";
    const std::string_view reason = std::string_view(refusal).starts_with(kRefused)
                                        ? std::string_view(refusal).substr(kRefused.size())
                                        : std::string_view(refusal);
    reporter.Report(name + ": skipped: " + std::string(reason));
    return Outcome::kRefused;
  }
  reporter.Report(name + ": " + refusal);
  return Outcome::kRefused;
}

void ReadToEnd(FilterSession& session, DocumentSink& sink, HostIoAdapter& io,
               const std::function<void(uint64_t offset, bool cutShort)>& malformed) {
  // A malformed function code ends a read early; the next read goes on after the byte that
  // broke it, so nothing after it is lost.
  for (;;) {
    const int16_t result = session.Read();
    sink.ReadDone(result);
    if (result == 0) continue;
    if (!sink.TakeMalformed()) break;
    // The stream stands after the byte that should have closed the code, or at the end of
    // the data when the code was cut short there: name that byte's offset.
    const uint64_t position = io.Widen(session.Tell());
    // Stopped by byte 40, the stream stands at 41 and 40 is given; cut short at the end of 100
    // bytes, it gives 100. The test for 0 keeps the unsigned subtraction from wrapping.
    malformed(io.atEnd() || position == 0 ? position : position - 1, io.atEnd());
  }
}

namespace {

// The pages a test or a tool asked for, through a layout that does not own them.
class LentPages final : public PageSink {
 public:
  explicit LentPages(PageSink& pages) : pages_(pages) {}
  void BeginDocument(const DocumentInfo& info) override { pages_.BeginDocument(info); }
  void Page(const LaidOutPage& page) override { pages_.Page(page); }
  void EndDocument(const LayoutTotals& totals) override { pages_.EndDocument(totals); }
  std::string Failure() const override { return pages_.Failure(); }

 private:
  PageSink& pages_;
};

}  // namespace

Outcome ConvertDocument(const Conversion& conversion) {
  const auto& [module, io, out, settings, name, title, reporter, fileOffset, given, judge,
               pageCount] =
      conversion;
  std::unique_ptr<Writer> writer;
  std::unique_ptr<Document> document;
  std::unique_ptr<DocumentSink> sink;
  if (settings.format == Format::kTrace) {
    sink = std::make_unique<TraceSink>(out, *settings.glyphs);
  } else {
    writer = settings.pages != nullptr
                 ? MakeLayoutWriter(std::make_unique<LentPages>(*settings.pages), {settings.reflow})
                 : MakePagedWriter(settings.format, out, {settings.reflow});
    document = std::make_unique<Document>(*writer);
    sink = std::make_unique<Model>(*document, *settings.glyphs);
  }

  // The scanner shows the sink the codes the filter reads over, in their place among its calls.
  ScannedInput scanned(io, *sink);

  std::optional<FilterSession> own;
  FilterSession& session = given != nullptr ? *given : own.emplace(module);
  std::string error;
  if (!session.Start(io, *sink, error)) {
    reporter.Report(name + ": " + error);
    return Outcome::kFailed;
  }
  sink->Begin(DocumentInfo(title));
  FormatReport format;
  const int16_t opened = session.Open(format);
  sink->Opened(format, opened);
  sink->SectionDone(session.Section());

  uint64_t malformed = 0;
  // The lambda names the record's fields: clang 14 cannot capture structured bindings.
  ReadToEnd(session, *sink, io, [&malformed, &conversion](uint64_t offset, bool) {
    if (conversion.judge != nullptr) conversion.judge->Malformed(offset);
    if (++malformed <= kMostMalformedMessages)
      conversion.reporter.Report(conversion.name + ": malformed function code at byte " +
                                 std::to_string(conversion.fileOffset + offset));
  });
  if (malformed > kMostMalformedMessages)
    reporter.Report(name + ": " + std::to_string(malformed) +
                    " malformed function codes in all; the first " +
                    std::to_string(kMostMalformedMessages) + " are shown");
  if (!io.readError().empty()) {
    reporter.Report(name + ": cannot read: " + io.readError());
    return Outcome::kRefused;
  }
  scanned.Finish();
  const std::vector<UnclosedCode>& unclosed = sink->unclosed();
  for (size_t i = 0; i < unclosed.size() && i < kMostMalformedMessages; ++i)
    reporter.Report(name + ": " + UnclosedMessage(unclosed[i], fileOffset));
  if (unclosed.size() > kMostMalformedMessages)
    reporter.Report(name + ": " + std::to_string(unclosed.size()) +
                    " codes in all were never closed; the first " +
                    std::to_string(kMostMalformedMessages) + " are shown");
  sink->Finish();
  if (pageCount != nullptr && writer != nullptr) *pageCount = writer->PageCount();
  if (writer != nullptr && !writer->Failure().empty()) {
    reporter.Report(name + ": " + writer->Failure());
    return Outcome::kFailed;
  }
  return malformed > 0 || !unclosed.empty() ? Outcome::kDamaged : Outcome::kConverted;
}

Outcome Convert(Workspace& workspace, const Source& source, const Destination& destination,
                const ConversionJob& job) {
  os::InputFile file;
  std::optional<FileSource> fileBytes;
  ByteSource* bytes = source.bytes;
  if (bytes == nullptr) {
    std::string error;
    if (!file.Open(source.file.empty() ? source.path : source.file, error)) {
      job.reporter.Report(DisplayName(source.path) + ": cannot open: " + error);
      return Outcome::kRefused;
    }
    bytes = &fileBytes.emplace(file);
  }
  TappedSource tapped(*bytes, job.record);
  OpenFile opened{file, {}};
  const bool regular = source.bytes == nullptr && file.State(opened.atStart);
  const Outcome outcome = ConvertSource(workspace, tapped, source.path, destination, job,
                                        regular ? &opened : nullptr);
  if (InputRecord* record = job.record; record != nullptr) {
    if (record->tap) record->whole = tapped.ReadToEndForTap();
    record->size = tapped.extent();
  }
  return outcome;
}

}  // namespace wp4conv
