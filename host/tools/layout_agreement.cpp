// How well WordPerfect's rules, as the layout applies them, find the breaks WordPerfect stored:
// each document is laid out twice, by its own breaks and by the rules (--reflow), and the lines
// and pages of the text compared. A break agrees where both layouts end a line (or begin a page)
// after the same character of the text, spaces and the hyphens of broken words not counted.
//
//   layout_agreement FILE...
//
// prints a line per document: its stored lines and page breaks and the share of each that the
// rules found.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "charset.h"
#include "convert.h"
#include "module.h"

namespace wp4conv {
namespace {

// The breaks of the text's lines: the count of its characters (less spaces) before each line
// end, and before each page's first line.
struct FoundBreaks {
  std::set<size_t> lines;
  std::set<size_t> pages;
  bool stored = false;
};

class BreakCounter final : public PageSink {
 public:
  explicit BreakCounter(FoundBreaks& breaks) : breaks_(breaks) {}
  void BeginDocument(const DocumentInfo&) override {}
  void Page(const LaidOutPage& page) override {
    bool first = true;
    for (const PlacedLine& line : page.lines) {
      if (line.role != LineRole::kText) continue;
      if (first && page.sheet > 1) breaks_.pages.insert(count_);
      first = false;
      std::string text;
      for (const PlacedRun& run : line.runs) text += run.text;
      while (!text.empty() && (text.back() == ' ' || text.back() == '-')) text.pop_back();
      for (const char c : text) count_ += c != ' ' && c != '-';
      breaks_.lines.insert(count_);
    }
  }
  void EndDocument(const LayoutTotals& totals) override { breaks_.stored = totals.storedBreaks; }

 private:
  FoundBreaks& breaks_;
  size_t count_ = 0;
};

class Quiet final : public Reporter {
 public:
  void Report(const std::string& line) override { std::fprintf(stderr, "%s\n", line.c_str()); }
};

bool LayOut(const FilterModule& module, const std::string& bytes, bool reflow, FoundBreaks& breaks) {
  static GlyphTable glyphs;
  std::string error;
  if (!BuildGlyphTable("CP437", glyphs, error)) return false;
  BreakCounter counter(breaks);
  Settings settings;
  settings.glyphs = &glyphs;
  settings.reflow = reflow;
  settings.pages = &counter;
  std::string unused;
  Quiet reporter;
  MemorySource source(bytes);
  StringSink sink(unused);
  Workspace workspace(module);
  return Convert(workspace, {.path = "document", .bytes = &source}, {.path = "output", .sink = &sink},
                 {.settings = settings, .reporter = reporter}) <= Outcome::kDamaged;
}

size_t Common(const std::set<size_t>& a, const std::set<size_t>& b) {
  size_t n = 0;
  for (const size_t x : a) n += b.count(x);
  return n;
}

}  // namespace
}  // namespace wp4conv

int main(int argc, char** argv) {
  using namespace wp4conv;
  std::string error;
  const auto module = FilterModule::Load("", error);
  if (!module) {
    std::fprintf(stderr, "layout_agreement: %s\n", error.c_str());
    return 2;
  }
  for (int i = 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    FoundBreaks stored, rules;
    if (!LayOut(*module, bytes, false, stored) || !LayOut(*module, bytes, true, rules)) {
      std::printf("%s: not converted\n", argv[i]);
      continue;
    }
    if (!stored.stored) {
      std::printf("%s: no stored breaks\n", argv[i]);
      continue;
    }
    const size_t lines = Common(stored.lines, rules.lines);
    const size_t pages = Common(stored.pages, rules.pages);
    std::printf("%s: lines %zu of %zu agree (%.1f%%), page breaks %zu of %zu (%.1f%%)\n", argv[i],
                lines, stored.lines.size(), 100.0 * static_cast<double>(lines) / static_cast<double>(std::max<size_t>(stored.lines.size(), 1)),
                pages, stored.pages.size(),
                stored.pages.empty() ? 100.0 : 100.0 * static_cast<double>(pages) / static_cast<double>(stored.pages.size()));
  }
  return 0;
}
