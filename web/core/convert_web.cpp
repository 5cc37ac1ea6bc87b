// The converter as the browser's JavaScript calls it (site/wp4conv.js): one document a call,
// examined or converted from the bytes JavaScript holds. The document is never copied into
// WebAssembly memory as a whole (the filter reads it a buffer at a time), and the output
// leaves in the blocks the writers gather, so memory stays small whatever the document's size.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <memory>
#include <string>

#include "charset.h"
#include "convert.h"
#include "identify_report.h"
#include "lumautil.h"
#include "module.h"
#include "writers.h"

// The JavaScript side of one call, which wp4conv.js puts in Module.wp4 before it: the
// document's bytes, the output and the messages, the finding, the password.
EM_JS(int32_t, wp4_js_read, (double position, char* buffer, uint32_t wanted),
      { return Module.wp4.read(position, HEAPU8.subarray(buffer, buffer + wanted)); });
EM_JS(void, wp4_js_output, (const char* data, uint32_t size),
      { Module.wp4.output(HEAPU8.slice(data, data + size)); });
EM_JS(void, wp4_js_message, (const char* line), { Module.wp4.message(UTF8ToString(line)); });
EM_JS(void, wp4_js_finding, (const char* line, const char* json),
      { Module.wp4.finding(UTF8ToString(line), UTF8ToString(json)); });
EM_JS(uint32_t, wp4_js_password_size, (), { return Module.wp4.password.length; });
EM_JS(void, wp4_js_password, (uint8_t* into), { HEAPU8.set(Module.wp4.password, into); });

namespace wp4conv {
namespace {

// The status of a call with a format or character set that does not exist, as the command
// line's for a wrong command line.
constexpr int kUsageError = 64;
// The filter's read buffer in kilobytes, the command line's default.
constexpr uint32_t kBufferKb = 64;

class JsSource final : public ByteSource {
 public:
  int64_t Read(void* buffer, size_t wanted, std::string& error) override {
    const int32_t got = wp4_js_read(static_cast<double>(position_), static_cast<char*>(buffer),
                                    static_cast<uint32_t>(wanted));
    if (got < 0) {
      error = "the document could not be read";
      return -1;
    }
    position_ += static_cast<uint64_t>(got);
    return got;
  }
  bool Seek(uint64_t offset) override {
    position_ = offset;
    return true;
  }

 private:
  uint64_t position_ = 0;
};

class JsSink final : public os::Sink {
 public:
  bool Write(const char* data, size_t size, std::string&) override {
    wp4_js_output(data, static_cast<uint32_t>(size));
    return true;
  }
};

class JsReporter final : public Reporter {
 public:
  void Report(const std::string& line) override { wp4_js_message(line.c_str()); }
};

// The password the page's user typed, handed over as its UTF-8 bytes for this call only.
class JsPassword final : public PasswordSource {
 public:
  Secret PasswordFor(const std::string&) override {
    Secret password(std::string(wp4_js_password_size(), '\0'));
    if (!password.empty()) wp4_js_password(password.bytes().data());
    return password;
  }
  std::string_view Hint() const override { return "enter its password"; }
};

const FilterModule* Filter(std::string& error) {
  static const std::unique_ptr<FilterModule> filter = [&] {
    const uint32_t bufferKb = kBufferKb;
    UTSetGlobalOption(WP4_OPTION_BUFFER_KB, &bufferKb, sizeof bufferKb);
    return FilterModule::Load("", error);
  }();
  return filter.get();
}

// What a call needs, ready: its settings, with the user's password, and the filter.
struct Call {
  // kReady when the call can go on; otherwise its status, the reason reported.
  int Prepare(const char* format, const char* charset) {
    const auto chosen = FormatByName(format);
    if (!chosen) {
      reporter.Report(std::string("unknown format '") + format + "'");
      return kUsageError;
    }
    std::string error;
    if (!BuildGlyphTable(charset, glyphs, error)) {
      reporter.Report(error);
      return kUsageError;
    }
    filter = Filter(error);
    if (filter == nullptr) {
      reporter.Report(error);
      return static_cast<int>(Outcome::kFailed);
    }
    settings.format = *chosen;
    settings.glyphs = &glyphs;
    settings.passwords = &password;
    return kReady;
  }

  static constexpr int kReady = -1;
  JsReporter reporter;
  JsSource source;
  Settings settings;
  GlyphTable glyphs;
  JsPassword password;
  const FilterModule* filter = nullptr;
};

}  // namespace
}  // namespace wp4conv

using namespace wp4conv;

// Converts the document JavaScript holds, named `name` in messages and titled after it, to
// `format` with codes 0x80..0xFF in `charset`. Returns the command line's exit status: 0
// converted, 1 damaged but converted as far as it could be read, 2 refused or unreadable, 3
// failed, 64 an unknown format or character set. The output is whole only for 0 and 1.
extern "C" EMSCRIPTEN_KEEPALIVE int wp4_convert(const char* name, const char* format,
                                                const char* charset) {
  Call call;
  if (const int status = call.Prepare(format, charset); status != Call::kReady) return status;
  JsSink sink;
  Workspace workspace(*call.filter);
  return static_cast<int>(Convert(workspace, {.path = name, .bytes = &call.source},
                                  {.path = "the output", .sink = &sink},
                                  {.settings = call.settings, .reporter = call.reporter}));
}

// Examines the document JavaScript holds, `size` bytes named `name`, as wp4conv --identify
// does, and hands over the finding as its line (without the name) and its JSON object.
// Returns 0 when the file could be read, 2 when not, 64 for an unknown character set.
extern "C" EMSCRIPTEN_KEEPALIVE int wp4_identify(const char* name, const char* charset,
                                                 double size) {
  Call call;
  if (const int status = call.Prepare("text", charset); status != Call::kReady) return status;
  Workspace workspace(*call.filter);
  const Finding finding =
      Examine(workspace, call.source, name, call.settings, static_cast<int64_t>(size));
  wp4_js_finding(Describe(finding).c_str(), DescribeJson(finding).c_str());
  return static_cast<int>(finding.error.empty() ? Outcome::kConverted : Outcome::kRefused);
}
