// libFuzzer target: wp4conv converts each input, as a document in run-length form
// (run_length.h), to every format through the filter module, as the program does; every
// output must be sound for its format (DOCX and ODT: a ZIP archive of well-formed XML).
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "charset.h"
#include "convert.h"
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> expanded =
      wp4fuzz::ExpandRuns(data, size, wp4fuzz::kWritersInputLimit);
  const std::string_view document(reinterpret_cast<const char*>(expanded.data()), expanded.size());
  PasswordA password;
  // Every format reads the input whatever identification makes of it; text reads it once more
  // as a user would, refused when it does not look like a document.
  for (const OutputFormat& format : kOutputFormats) {
    for (const bool force : {true, false}) {
      if (!force && format.format != Format::kText) continue;
      Settings settings;
      settings.format = format.format;
      settings.glyphs = &Glyphs(size);
      settings.force = force;
      settings.passwords = &password;
      std::string out;
      Collected reporter;
      MemorySource source(document);
      StringSink sink(out);
      Workspace workspace(Module());
      const Outcome outcome = Convert(workspace, {.path = "document", .bytes = &source},
                                      {.path = "output", .sink = &sink},
                                      {.settings = settings, .reporter = reporter});
      if (outcome == Outcome::kFailed) Broken(format.name, "the conversion failed");
      if (outcome == Outcome::kRefused) {
        if (!out.empty()) Broken(format.name, "a refused document has output");
        if (reporter.lines.empty()) Broken(format.name, "a refused document without a message");
        continue;
      }
      // A sound document has no message but the note that it is empty.
      const size_t notes = document.empty() ? 1 : 0;
      if ((outcome == Outcome::kDamaged) == (reporter.lines.size() <= notes))
        Broken(format.name, "a damaged document without a message, or a message for a sound one");
      for (const std::string& line : reporter.lines)
        if (!line.starts_with("document: "))
          Broken(format.name, "message not naming the document: " + line);
      if (std::string error = Check(format.format, out); !error.empty()) Broken(format.name, error);
    }
  }
  return 0;
}
