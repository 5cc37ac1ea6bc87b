// The C interface (wp4conv.h) over the one conversion path (convert.h) and the record of an
// input (record.h): each call checks its arguments, builds the settings the command line
// would, converts or examines through the converter's workspace, and hands back the status,
// the messages and the record.
#include "wp4conv.h"

#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "charset.h"
#include "convert.h"
#include "identify_report.h"
#include "module.h"
#include "os.h"
#include "record.h"
#include "secret.h"
#include "text.h"
#include "writers.h"

namespace {

using namespace wp4conv;

constexpr int kUsage = WP4CONV_USAGE;
static_assert(static_cast<int>(Outcome::kConverted) == WP4CONV_CONVERTED &&
              static_cast<int>(Outcome::kDamaged) == WP4CONV_DAMAGED &&
              static_cast<int>(Outcome::kRefused) == WP4CONV_REFUSED &&
              static_cast<int>(Outcome::kFailed) == WP4CONV_FAILED);

// The filter's read buffer when the options give none, and the largest it takes: the
// command line's.
constexpr uint32_t kDefaultBufferKb = 64;
constexpr uint32_t kMaxBufferKb = 64 * 1024;

// A struct the caller sized itself: its fields up to its own `size`, the rest defaults. A
// struct shorter than its first version (or none) is no struct.
template <typename Struct>
bool Take(const Struct* given, Struct& taken) {
  taken = Struct{};
  if (given == nullptr || given->size < sizeof(uint32_t)) return false;
  std::memcpy(&taken, given, std::min<size_t>(given->size, sizeof(Struct)));
  taken.size = sizeof(Struct);
  return true;
}

// Where the first version's struct ends: a caller's smaller size is refused.
template <typename Struct>
constexpr size_t FirstVersionSize();
template <>
constexpr size_t FirstVersionSize<wp4conv_setup>() {
  return offsetof(wp4conv_setup, message_context) + sizeof(void*);
}
template <>
constexpr size_t FirstVersionSize<wp4conv_input>() {
  return offsetof(wp4conv_input, name) + sizeof(const char*);
}
template <>
constexpr size_t FirstVersionSize<wp4conv_output>() {
  return offsetof(wp4conv_output, name) + sizeof(const char*);
}
template <>
constexpr size_t FirstVersionSize<wp4conv_options>() {
  return offsetof(wp4conv_options, message_context) + sizeof(void*);
}

template <typename Struct>
bool TakeSized(const Struct* given, Struct& taken) {
  return Take(given, taken) && given->size >= FirstVersionSize<Struct>();
}

// The messages of one call, to the caller's callback.
class CallbackReporter final : public Reporter {
 public:
  CallbackReporter(wp4conv_message_fn message, void* context)
      : message_(message), context_(context) {}
  void Report(const std::string& line) override {
    if (message_ != nullptr) message_(context_, line.c_str());
  }

 private:
  wp4conv_message_fn message_;
  void* context_;
};

// The caller's read callback as a source of bytes, read once from start to end.
class CallbackSource final : public ByteSource {
 public:
  CallbackSource(wp4conv_read_fn read, void* context) : read_(read), context_(context) {}
  int64_t Read(void* buffer, size_t wanted, std::string& error) override {
    const int64_t got = read_(context_, buffer, wanted);
    if (got < 0 || static_cast<uint64_t>(got) > wanted) {
      error = got < 0 ? "the read callback failed"
                      : "the read callback gave more bytes than were asked for";
      return -1;
    }
    position_ += static_cast<uint64_t>(got);
    return got;
  }
  bool Seek(uint64_t offset) override { return offset == position_; }

 private:
  wp4conv_read_fn read_;
  void* context_;
  uint64_t position_ = 0;
};

class CallbackSink final : public os::Sink {
 public:
  CallbackSink(wp4conv_write_fn write, void* context) : write_(write), context_(context) {}
  bool Write(const char* data, size_t size, std::string& error) override {
    if (write_(context_, data, size) == 0) return true;
    error = "the write callback failed";
    return false;
  }

 private:
  wp4conv_write_fn write_;
  void* context_;
};

// The password of one call, handed to the conversion once and wiped with the call.
class CallPassword final : public PasswordSource {
 public:
  CallPassword(const void* bytes, size_t size)
      : password_(std::string_view(static_cast<const char*>(bytes), size)) {}
  Secret PasswordFor(const std::string&) override { return password_.Copy(); }
  std::string_view Hint() const override { return "give its password"; }

 private:
  Secret password_;
};

// An input's bytes: the caller's memory, a callback, or the file the conversion opens.
struct InputBytes {
  std::optional<MemorySource> memory;
  std::optional<CallbackSource> callback;
  ByteSource* bytes = nullptr;  // null for a file
  std::string name;
};

}  // namespace

struct wp4conv_converter {
  std::unique_ptr<FilterModule> module;
  std::unique_ptr<Workspace> workspace;  // made for the buffer size the module has
  // What the last call's result points into.
  std::string record, identity, kind;
  // The settings' character set, built again only when another is asked for.
  std::string charset;
  GlyphTable glyphs;
  bool glyphsBuilt = false;

  // The call's settings from its options; kUsage after a message when they do not fit.
  int Prepare(const wp4conv_options& options, Reporter& reporter, Settings& settings,
              bool wantFormat) {
    Settings prepared;
    if (wantFormat) {
      std::string name = options.format != nullptr ? options.format : "text";
      for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      const auto format = FormatByName(name);
      if (!format) {
        reporter.Report("unknown format '" + Escaped(name) + "'; the formats are " +
                        FormatNameList(", ", false));
        return kUsage;
      }
      prepared.format = *format;
    }
    const std::string wanted = options.charset != nullptr ? options.charset : kDefaultCharset;
    if (!glyphsBuilt || wanted != charset) {
      std::string error;
      glyphsBuilt = false;
      if (!BuildGlyphTable(wanted, glyphs, error)) {
        reporter.Report(error);
        return kUsage;
      }
      charset = wanted;
      glyphsBuilt = true;
    }
    const uint32_t bufferKb = options.buffer_kb == 0 ? kDefaultBufferKb : options.buffer_kb;
    if (bufferKb > kMaxBufferKb) {
      reporter.Report("the buffer size is given in kilobytes from 1 to " +
                      std::to_string(kMaxBufferKb) + ", not " + std::to_string(bufferKb));
      return kUsage;
    }
    if (options.password == nullptr && options.password_size != 0) {
      reporter.Report("a password size without a password");
      return kUsage;
    }
    // Sessions made for another buffer size are made again.
    if (workspace == nullptr || module->bufferKb() != bufferKb) {
      workspace.reset();
      module->SetBufferKb(bufferKb);
      workspace = std::make_unique<Workspace>(*module);
    }
    prepared.glyphs = &glyphs;
    prepared.force = options.force != 0;
    prepared.skipOtherKinds = options.skip_other_kinds != 0;
    prepared.sync = options.sync != 0;
    settings = prepared;
    return -1;
  }
};

namespace {

// The input's bytes and name; kUsage after a message unless exactly one source is given.
int PrepareInput(const wp4conv_input& input, Reporter& reporter, InputBytes& bytes) {
  const int given = (input.path != nullptr) + (input.data != nullptr) + (input.read != nullptr);
  if (given != 1) {
    reporter.Report(given == 0 ? "no input: give a path, data or a read callback"
                               : "more than one input: give one of a path, data and a read "
                                 "callback");
    return kUsage;
  }
  if (input.data != nullptr) {
    bytes.bytes = &bytes.memory.emplace(
        std::string_view(static_cast<const char*>(input.data), input.data_size));
  } else if (input.read != nullptr) {
    bytes.bytes = &bytes.callback.emplace(input.read, input.read_context);
  }
  bytes.name = input.name != nullptr ? input.name
               : input.path != nullptr ? input.path
                                       : "document";
  return -1;
}

void Fill(wp4conv_result* result, int status, const wp4conv_converter& converter, bool skipped) {
  if (result == nullptr) return;
  wp4conv_result filled{};
  filled.size = sizeof filled;
  filled.status = status;
  filled.record = converter.record.c_str();
  filled.identity = converter.identity.c_str();
  filled.kind = converter.kind.c_str();
  filled.skipped = skipped ? 1 : 0;
  // The caller's struct takes as much as it has room for.
  const uint32_t room = result->size;
  std::memcpy(result, &filled, std::min<size_t>(room, sizeof filled));
  result->size = room;
}

// The status of a call refused before anything was read, told in the result too.
int Refuse(wp4conv_converter* converter, wp4conv_result* result, int status) {
  if (converter != nullptr) {
    converter->record.clear();
    converter->identity.clear();
    converter->kind.clear();
    Fill(result, status, *converter, false);
  }
  return status;
}

}  // namespace

extern "C" {

WP4CONV_API int wp4conv_create(const wp4conv_setup* setup, wp4conv_converter** converter) {
  if (converter == nullptr) return kUsage;
  *converter = nullptr;
  wp4conv_setup taken{};
  if (!TakeSized(setup, taken)) return kUsage;
  CallbackReporter reporter(taken.message, taken.message_context);
  std::string error;
  auto module = FilterModule::Load(taken.module_path != nullptr ? taken.module_path : "", error);
  if (module == nullptr) {
    reporter.Report(error);
    return WP4CONV_FAILED;
  }
  auto made = std::make_unique<wp4conv_converter>();
  made->module = std::move(module);
  *converter = made.release();
  return WP4CONV_CONVERTED;
}

WP4CONV_API void wp4conv_destroy(wp4conv_converter* converter) { delete converter; }

WP4CONV_API const char* wp4conv_version(void) { return WP4CONV_LIBRARY_VERSION; }

WP4CONV_API uint32_t wp4conv_interface_version(void) { return WP4CONV_INTERFACE_VERSION; }

WP4CONV_API int wp4conv_convert(wp4conv_converter* converter, const wp4conv_input* input,
                                const wp4conv_output* output, const wp4conv_options* options,
                                wp4conv_result* result) {
  wp4conv_options opts{};
  wp4conv_input in{};
  wp4conv_output out{};
  const bool haveOptions = options == nullptr || TakeSized(options, opts);
  if (converter == nullptr || !haveOptions) return Refuse(converter, result, kUsage);
  CallbackReporter reporter(opts.message, opts.message_context);
  if (!TakeSized(input, in) || !TakeSized(output, out)) {
    reporter.Report("the input or the output is missing, or its size is not set");
    return Refuse(converter, result, kUsage);
  }
  Settings settings;
  if (const int status = converter->Prepare(opts, reporter, settings, true); status >= 0)
    return Refuse(converter, result, status);
  InputBytes bytes;
  if (const int status = PrepareInput(in, reporter, bytes); status >= 0)
    return Refuse(converter, result, status);
  if ((out.path != nullptr) == (out.write != nullptr)) {
    reporter.Report("give the output as one of a path and a write callback");
    return Refuse(converter, result, kUsage);
  }
  std::optional<CallbackSink> sink;
  if (out.write != nullptr) sink.emplace(out.write, out.write_context);
  const std::string outputName = out.name != nullptr ? out.name
                                 : out.path != nullptr ? out.path
                                                       : "output";
  std::optional<CallPassword> password;
  if (opts.password != nullptr) {
    password.emplace(opts.password, opts.password_size);
    settings.passwords = &*password;
  }

  // The messages go to the caller as they come, and into the record.
  class Both final : public Reporter {
   public:
    explicit Both(Reporter& caller) : caller_(caller) {}
    void Report(const std::string& line) override {
      caller_.Report(line);
      lines.push_back(line);
    }
    std::vector<std::string> lines;

   private:
    Reporter& caller_;
  } both(reporter);

  Entry entry;
  ConvertRecorded(*converter->workspace,
                  {.path = bytes.name,
                   .bytes = bytes.bytes,
                   .file = in.path != nullptr ? in.path : ""},
                  {.path = outputName,
                   .sink = sink ? &*sink : nullptr,
                   .file = out.path != nullptr ? out.path : ""},
                  {.settings = settings, .reporter = both}, true, entry);
  entry.messages = std::move(both.lines);
  converter->record = ManifestLine(entry);
  converter->identity.clear();
  converter->kind = entry.input.identified ? std::string(entry.input.identity.kind) : "";
  const int status = static_cast<int>(OutcomeOf(entry.status));
  Fill(result, status, *converter, entry.status == Status::kSkipped);
  return status;
}

WP4CONV_API int wp4conv_identify(wp4conv_converter* converter, const wp4conv_input* input,
                                 const wp4conv_options* options, wp4conv_result* result) {
  wp4conv_options opts{};
  wp4conv_input in{};
  const bool haveOptions = options == nullptr || TakeSized(options, opts);
  if (converter == nullptr || !haveOptions) return Refuse(converter, result, kUsage);
  CallbackReporter reporter(opts.message, opts.message_context);
  if (!TakeSized(input, in)) {
    reporter.Report("the input is missing, or its size is not set");
    return Refuse(converter, result, kUsage);
  }
  Settings settings;
  if (const int status = converter->Prepare(opts, reporter, settings, false); status >= 0)
    return Refuse(converter, result, status);
  InputBytes bytes;
  if (const int status = PrepareInput(in, reporter, bytes); status >= 0)
    return Refuse(converter, result, status);
  std::optional<CallPassword> password;
  if (opts.password != nullptr) {
    password.emplace(opts.password, opts.password_size);
    settings.passwords = &*password;
  }

  Finding finding;
  if (bytes.bytes == nullptr) {
    finding = ExamineFile(*converter->workspace, in.path, bytes.name, settings);
  } else {
    const int64_t size = in.data != nullptr ? static_cast<int64_t>(in.data_size) : -1;
    finding = Examine(*converter->workspace, *bytes.bytes, bytes.name, settings, size);
  }
  if (!finding.error.empty()) reporter.Report(finding.name + ": " + finding.error);
  converter->record.clear();
  converter->identity = DescribeJson(finding);
  converter->kind = finding.error.empty() ? std::string(finding.identity.kind) : "";
  const int status = finding.error.empty() ? WP4CONV_CONVERTED : WP4CONV_REFUSED;
  Fill(result, status, *converter, false);
  return status;
}

WP4CONV_API const char* wp4conv_formats(void) {
  static const std::string list = [] {
    std::string lines;
    for (const OutputFormat& format : kOutputFormats)
      lines += std::string(format.name) + '\t' + std::string(format.alias) + '\t' +
               std::string(format.extension) + '\t' + std::string(format.mediaType) + '\t' +
               (format.binary ? "1" : "0") + '\t' + std::string(format.label) + '\n';
    return lines;
  }();
  return list.c_str();
}

}  // extern "C"
