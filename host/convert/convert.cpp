#include "convert.h"

#include <filesystem>
#include <memory>

#include "code_scanner.h"
#include "filter_session.h"
#include "model.h"
#include "sniff.h"
#include "trace.h"

namespace wp4conv {
namespace {

// A file (or standard input) as the source of a document.
class FileSource final : public ByteSource {
 public:
  explicit FileSource(os::InputFile& file) : file_(file) {}
  int64_t Read(void* buffer, size_t wanted, std::string& error) override {
    return file_.Read(buffer, wanted, error);
  }
  bool Seek(uint64_t offset) override { return file_.Seek(offset); }

 private:
  os::InputFile& file_;
};

std::string TitleOf(const std::string& path) {
  if (path == "-") return "stdin";
  return os::StringOf(os::PathOf(path).stem());
}

}  // namespace

std::string DisplayName(const std::string& path) { return path == "-" ? "stdin" : path; }

Outcome Recognise(HostIoAdapter& io, const std::string& name, Reporter& reporter) {
  const std::string_view head = io.Head();
  if (!io.readError().empty()) {
    reporter.Report(name + ": cannot read: " + io.readError());
    return Outcome::kRefused;
  }
  const std::string_view reason = RefusalReason(head);
  if (reason.empty()) return Outcome::kConverted;
  reporter.Report(name + ": refused: " + std::string(reason));
  return Outcome::kRefused;
}

Outcome ConvertDocument(const Conversion& conversion) {
  const auto& [module, io, out, settings, name, title, reporter] = conversion;
  std::unique_ptr<Writer> writer;
  std::unique_ptr<DocumentSink> sink;
  if (settings.format == Format::kTrace) {
    sink = std::make_unique<TraceSink>(out, *settings.glyphs);
  } else {
    writer = MakeWriter(settings.format, out);
    sink = std::make_unique<Model>(*writer, *settings.glyphs);
  }

  // The scanner shows the sink the codes the filter reads over, in their place among its calls.
  CodeScanner scanner(*sink);
  struct Gated {
    HostIoAdapter& io;
    explicit Gated(HostIoAdapter& adapter, DeliveryGate& gate) : io(adapter) { io.SetGate(&gate); }
    ~Gated() { io.SetGate(nullptr); }
  } gated(io, scanner);

  FilterSession session(module);
  std::string error;
  if (!session.Start(io.io(), sink->Routines(), reinterpret_cast<intptr_t>(sink.get()), error)) {
    reporter.Report(name + ": " + error);
    return Outcome::kFailed;
  }
  sink->Attach(session.instance());
  sink->Begin(DocumentInfo(title));
  FormatReport format;
  const int16_t opened = session.Open(format);
  sink->Opened(format, opened);
  sink->SectionDone(session.Section());

  // Read to the end. A malformed function code ends a read early; the next read goes on
  // after the byte that broke it, so nothing after it is lost.
  bool damaged = false;
  for (;;) {
    const int16_t result = session.Read();
    sink->ReadDone(result);
    if (result == 0) continue;
    if (!sink->TakeMalformed()) break;
    damaged = true;
    // The stream stands after the byte that should have closed the code, or at the end of
    // the data when the code was cut short there: name that byte's offset.
    const uint64_t position = io.Widen(session.Tell());
    const uint64_t offset = io.atEnd() || position == 0 ? position : position - 1;
    reporter.Report(name + ": malformed function code at byte " + std::to_string(offset));
  }
  if (!io.readError().empty()) {
    reporter.Report(name + ": cannot read: " + io.readError());
    return Outcome::kRefused;
  }
  sink->Finish();
  if (writer != nullptr && !writer->Failure().empty()) {
    reporter.Report(name + ": " + writer->Failure());
    return Outcome::kFailed;
  }
  return damaged ? Outcome::kDamaged : Outcome::kConverted;
}

Outcome ConvertFile(const FilterModule& module, const std::string& input, const std::string& output,
                    const Settings& settings, Reporter& reporter,
                    std::atomic<uint64_t>* bytesRead) {
  const std::string name = DisplayName(input);
  os::InputFile file;
  std::string error;
  if (!file.Open(input, error)) {
    reporter.Report(name + ": cannot open: " + error);
    return Outcome::kRefused;
  }
  FileSource source(file);
  HostIoAdapter io(source, bytesRead);
  const Outcome recognised = Recognise(io, name, reporter);
  if (recognised != Outcome::kConverted) return recognised;

  std::unique_ptr<os::Sink> sink;
  os::AtomicFile* file_out = nullptr;
  if (output == "-") {
    sink = std::make_unique<os::StdoutSink>();
  } else {
    auto atomic = std::make_unique<os::AtomicFile>();
    if (!atomic->Create(output, error)) {
      reporter.Report(output + ": cannot create: " + error);
      return Outcome::kFailed;
    }
    file_out = atomic.get();
    sink = std::move(atomic);
  }
  Output out(*sink);
  const Outcome outcome = ConvertDocument({.module = module,
                                           .io = io,
                                           .out = out,
                                           .settings = settings,
                                           .name = name,
                                           .title = TitleOf(input),
                                           .reporter = reporter});
  if (outcome >= Outcome::kRefused) return outcome;  // the temporary file goes with `sink`
  if (!out.Flush()) {
    reporter.Report(DisplayName(output) + ": cannot write: " + out.error());
    return Outcome::kFailed;
  }
  if (file_out != nullptr && !file_out->Commit(error)) {
    reporter.Report(output + ": cannot write: " + error);
    return Outcome::kFailed;
  }
  return outcome;
}

Outcome ConvertBytes(const FilterModule& module, std::string_view document,
                     const Settings& settings, std::string& output, Reporter& reporter) {
  MemorySource source(document);
  HostIoAdapter io(source);
  const Outcome recognised = Recognise(io, "document", reporter);
  if (recognised != Outcome::kConverted) return recognised;
  StringSink sink(output);
  Output out(sink);
  const Outcome outcome = ConvertDocument({.module = module,
                                           .io = io,
                                           .out = out,
                                           .settings = settings,
                                           .name = "document",
                                           .title = "document",
                                           .reporter = reporter});
  out.Flush();
  return outcome;
}

}  // namespace wp4conv
