// libFuzzer target: wp4conv converts each input, as a document in run-length form
// (run_length.h), through the filter module as the program does, to one format that the
// input's length picks (so that a mutation that keeps the length keeps the writer, and each
// run costs one conversion); every output must be sound for its format (DOCX and ODT: a ZIP
// archive of well-formed XML). The trace must not depend on the filter's read buffer or on
// the source: it is read again with a buffer of 1 KB from a source that delivers a few bytes
// at a time and cannot seek, as a pipe.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "charset.h"
#include "convert.h"
#include "lumautil.h"
#include "module.h"
#include "output_checks.h"
#ifndef WP4CONV_NO_PACKAGES
#include "package_checks.h"
#endif
#include "run_length.h"
#include "writers.h"

namespace {

using namespace wp4conv;

struct Collected final : Reporter {
  std::vector<std::string> lines;
  void Report(const std::string& line) override { lines.push_back(line); }
};

[[noreturn]] void Broken(std::string_view format, const std::string& what) {
  std::fprintf(stderr, "broken output (%.*s): %s\n", static_cast<int>(format.size()), format.data(),
               what.c_str());
  std::abort();
}

const FilterModule& Module() {
  static const std::unique_ptr<FilterModule> module = [] {
    std::string error;
    auto loaded = FilterModule::Load(WP4_FUZZ_MODULE_PATH, error);
    if (loaded == nullptr) {
      std::fprintf(stderr, "%s\n", error.c_str());
      std::abort();
    }
    return loaded;
  }();
  return *module;
}

// The character sets a user is likely to name; the input's length picks one.
const GlyphTable& Glyphs(size_t pick) {
  static const std::vector<GlyphTable> tables = [] {
    std::vector<GlyphTable> built;
    for (const char* name : {kDefaultCharset, "CP850", "ISO-8859-1"}) {
      GlyphTable table;
      std::string error;
      if (!BuildGlyphTable(name, table, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::abort();
      }
      built.push_back(table);
    }
    return built;
  }();
  return tables[pick % tables.size()];
}

// Protected inputs open with the password "A", whose check value is 41 00 (or 00 41).
class PasswordA final : public PasswordSource {
 public:
  Secret PasswordFor(const std::string&) override { return Secret("A"); }
};

std::string Check(Format format, std::string_view out) {
  switch (format) {
    case Format::kHtml: return wp4fuzz::CheckHtml(out);
    case Format::kRtf: return wp4fuzz::CheckRtf(out);
    case Format::kTrace: return wp4fuzz::CheckTrace(out);
    case Format::kText:
    case Format::kLayout:
    case Format::kMarkdown: return wp4fuzz::CheckUtf8(out);
    case Format::kPdf: return wp4fuzz::CheckPdf(out);
#ifndef WP4CONV_NO_PACKAGES
    case Format::kDocx: return wp4fuzz::CheckPackage(out, false);
    case Format::kOdt: return wp4fuzz::CheckPackage(out, true);
#else
    case Format::kDocx:
    case Format::kOdt: break;
#endif
  }
  return "unknown format";
}

// A source that delivers at most `piece` bytes a read and cannot seek, as a pipe.
class PipeSource final : public ByteSource {
 public:
  PipeSource(std::string_view bytes, size_t piece) : bytes_(bytes), piece_(piece) {}
  int64_t Read(void* buffer, size_t wanted, std::string&) override {
    const size_t count = std::min({wanted, piece_, bytes_.size() - position_});
    if (count > 0) std::memcpy(buffer, bytes_.data() + position_, count);
    position_ += count;
    return static_cast<int64_t>(count);
  }
  bool Seek(uint64_t) override { return false; }

 private:
  std::string_view bytes_;
  size_t piece_;
  size_t position_ = 0;
};

// Converts `document`, from `source`, as `settings` say.
std::string ConvertedFrom(ByteSource& source, const Settings& settings, Collected& reporter,
                          Outcome& outcome) {
  std::string out;
  StringSink sink(out);
  Workspace workspace(Module());
  outcome =
      Convert(workspace, {.path = "document", .bytes = &source}, {.path = "output", .sink = &sink},
              {.settings = settings, .reporter = reporter});
  return out;
}

// Converts `document` as `settings` say and checks what comes out.
std::string Converted(std::string_view document, const Settings& settings,
                      std::string_view formatName) {
  MemorySource source(document);
  Collected reporter;
  Outcome outcome;
  const std::string out = ConvertedFrom(source, settings, reporter, outcome);
  if (outcome == Outcome::kFailed) Broken(formatName, "the conversion failed");
  if (outcome == Outcome::kRefused) {
    if (!out.empty()) Broken(formatName, "a refused document has output");
    if (reporter.lines.empty()) Broken(formatName, "a refused document without a message");
    return out;
  }
  // A sound document has no message but the note that it is empty.
  const size_t notes = document.empty() ? 1 : 0;
  if ((outcome == Outcome::kDamaged) == (reporter.lines.size() <= notes))
    Broken(formatName, "a damaged document without a message, or a message for a sound one");
  for (const std::string& line : reporter.lines)
    if (!line.starts_with("document: "))
      Broken(formatName, "message not naming the document: " + line);
  if (std::string error = Check(settings.format, out); !error.empty()) Broken(formatName, error);
  return out;
}

// The trace of `document` read with a buffer of 1 KB from a pipe.
std::string TraceFromAPipe(std::string_view document, const Settings& settings) {
  constexpr uint32_t kKilobytes = 1;
  UTSetGlobalOption(WP4_OPTION_BUFFER_KB, &kKilobytes, sizeof kKilobytes);
  PipeSource pipe(document, 1 + document.size() % 997);
  Collected reporter;
  Outcome outcome;
  std::string out = ConvertedFrom(pipe, settings, reporter, outcome);
  UTSetGlobalOption(WP4_OPTION_BUFFER_KB, nullptr, 0);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> expanded =
      wp4fuzz::ExpandRuns(data, size, wp4fuzz::kWritersInputLimit);
  const std::string_view document(reinterpret_cast<const char*>(expanded.data()), expanded.size());
  // The input's length picks the format, then whether the document is read whatever
  // identification makes of it or as a user would, then the character set.
  const OutputFormat& picked = kOutputFormats[size % std::size(kOutputFormats)];
  const Format format = picked.format;
  const std::string_view name = picked.name;
  const size_t rest = size / std::size(kOutputFormats);
  PasswordA password;
  Settings settings;
  settings.format = format;
  settings.glyphs = &Glyphs(rest / 2);
  settings.force = rest % 2 == 0;
  settings.passwords = &password;
  const std::string out = Converted(document, settings, name);
  // A trace of tens of megabytes is one of reads that each meet a malformed code, which tell
  // the scanner nothing new: reading it twice would only slow the campaign.
  constexpr size_t kLongestTraceReadAgain = size_t{16} << 20;
  if (format == Format::kTrace && out.size() <= kLongestTraceReadAgain &&
      out != TraceFromAPipe(document, settings))
    Broken(name, "another trace with a buffer of 1 KB from a pipe");
  return 0;
}
