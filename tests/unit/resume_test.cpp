// A host that stops at every hard return and resumes each time on a new instance reads the
// same document as one that reads straight through (resume_property.h says exactly how the
// two are compared).
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "doc_builder.h"
#include "generated_docs.h"
#include "resume_property.h"
#include "test_files.h"

namespace wp4test {
namespace {

TEST(ResumeEquivalence, RealSample) {
  const std::vector<uint8_t> sample = CorpusDocument("cc0-sample-42.wp");
  ASSERT_EQ(sample.size(), 725u);
  ResumeReport report;
  EXPECT_TRUE(ResumeEquivalent(sample, {}, &report));
  EXPECT_GT(report.stops, 0);
}

TEST(ResumeEquivalence, HiYo) {
  ResumeReport report;
  EXPECT_TRUE(ResumeEquivalent(Doc().Text("Hi").HardReturn().Text("yo"), {}, &report));
  EXPECT_EQ(report.stops, 1);
}

// A stop inside a block leaves the block's surrounding state in the old instance's saved copy:
// carried over, the property holds; left behind, the block's end restores an empty state.
TEST(ResumeEquivalence, StopsInsideBlocksNeedTheSavedCopy) {
  const Doc doc = Doc()
                      .Bold(true)
                      .Text("a")
                      .HardReturn()
                      .Block(Doc().Text("b").HardReturn().Bold(false).Text("c"))
                      .Text("d")
                      .HardReturn();
  ResumeReport report;
  EXPECT_TRUE(ResumeEquivalent(doc, {}, &report));
  EXPECT_EQ(report.stops, 3);
  EXPECT_EQ(report.stopsInBlocks, 1);
  EXPECT_FALSE(ResumeEquivalent(doc, {.savedCopy = SavedCopy::kNever}));
}

// Every single-byte code, each in a paragraph of its own with state that a stop must carry:
// attributes, a pending one-character attribute, indents, owed alignment, tabs on the line.
TEST(ResumeEquivalence, EverySingleByteCode) {
  std::vector<int> codes;
  for (int code = 0x00; code < 0xC0; ++code) codes.push_back(code);
  for (int code = 0xF4; code <= 0xFE; ++code) codes.push_back(code);
  Doc all;
  for (const int code : codes) {
    const auto byte = static_cast<uint8_t>(code);
    const Doc around[] = {
        Doc().Text("a").Byte(byte).Text("b").HardReturn(),
        Doc().Bold(true).Indent(20).Centre().Tab().Subscript().Byte(byte).HardReturn().Text("x"),
        Doc().ColumnsOn().Underline(true).Byte(byte).Byte(0x83).Byte(byte).HardReturn().Byte(byte),
        Doc().Block(Doc().Strike(true).Byte(byte).HardReturn().Byte(byte)).Byte(byte),
    };
    for (const Doc& doc : around) {
      ExpectResumeEquivalent("code " + std::to_string(code), doc);
      all.Then(doc);
    }
  }
  ResumeReport report;
  EXPECT_TRUE(ResumeEquivalent(all, {}, &report));
  EXPECT_GT(report.stops, 4 * static_cast<int>(codes.size()));
  EXPECT_GT(report.stopsInBlocks, static_cast<int>(codes.size()));
}

TEST(ResumeEquivalence, EveryCode) {
  ResumeReport report;
  EXPECT_TRUE(ResumeEquivalent(EveryCodeDocument(), {}, &report));
  EXPECT_GT(report.stops, 5);
  EXPECT_EQ(report.stopsInBlocks, 1);
}

// Seeded mixtures of every kind of piece, well formed and with malformed codes among them.
TEST(ResumeEquivalence, GeneratedDocuments) {
  ResumeReport total;
  for (uint32_t seed = 1; seed <= 100; ++seed) {
    const bool malformed = seed % 3 == 0;
    ResumeReport report;
    EXPECT_TRUE(ResumeEquivalent(RandomDocument(seed, 200, malformed), {}, &report))
        << "seed " << seed << (malformed ? ", malformed" : "");
    total.stops += report.stops;
    total.stopsInBlocks += report.stopsInBlocks;
    total.failedCodes += report.failedCodes;
  }
  EXPECT_GT(total.stops, 1000);
  EXPECT_GT(total.stopsInBlocks, 50);
  EXPECT_GT(total.failedCodes, 20);
}

// Stops that carry each kind of state across to the new instance.
TEST(ResumeEquivalence, StateCarriedAcrossStops) {
  const struct {
    const char* name;
    Doc doc;
  } cases[] = {
      {"attributes", Doc().Bold(true).Strike(true).Underline(true).HardReturn().Text("a")},
      {"underline style", Doc().UnderlineStyle(2).Underline(true).HardReturn().Underline(false)},
      {"pending attribute", Doc().Superscript().HardReturn().Text("a")},
      {"indents and owed alignment", Doc().Indent(20).Centre().Text("a").HardReturn().Text("b")},
      {"flush right", Doc().FlushRight().Text("a").HardReturn().Text("b")},
      {"double indent", Doc().DoubleIndent(60, 20).HardReturn().DoubleIndent(0, 3)},
      {"spacing, font and line height",
       Doc().LineSpacing(3).Pitch(12).LinesPerInch(8).HardReturn().Text("a")},
      {"margins", Doc().Margins(20, 60).HardReturn().Indent(30).Text("a")},
      {"tab ruler and alignment character",
       Doc().Ruler({{20, 3}, {40, 7}}).HardReturn().Tab().AlignChar(',').HardReturn()},
      {"column mode", Doc().ColumnsOn().HardReturn().Text("a").Byte(0x83).HardPage()},
      {"column mode ended by a hard return", Doc().ColumnsOn().Byte(0xAF).Text("a").HardPage()},
      {"a header between stops",
       Doc().HardReturn().Header(10, 70, Doc().Text("h").HardReturn()).Text("a").HardReturn()},
      {"a note between stops",
       Doc().Bold(true).HardReturn().Note(0xD2, {}, 10, 70, Doc().HardReturn()).HardReturn()},
      {"a block with several stops",
       Doc().Block(Doc().Indent(20).HardReturn().Bold(true).HardReturn().HardReturn()).Text("a")},
      {"a malformed code between stops",
       Doc().Text("a").HardReturn().Margins(20, 70).CloseWith('Z').Text("b").HardReturn()},
      {"a malformed code closed by a hard return",
       Doc().HardReturn().Margins(20, 70).CloseWith(0x0A).HardReturn()},
      {"ends cut short", Doc().Text("a").HardReturn().Margins(20, 70).Truncate(1)},
  };
  for (const auto& c : cases) {
    ResumeReport report;
    EXPECT_TRUE(ResumeEquivalent(c.doc, {}, &report)) << c.name;
    EXPECT_GT(report.stops, 0) << c.name;
  }
}

}  // namespace
}  // namespace wp4test
