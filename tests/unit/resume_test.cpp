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
#include "resume_property.h"

namespace wp4test {
namespace {

std::vector<uint8_t> CorpusFile(const std::string& name) {
  std::ifstream file(std::string(WP4_CORPUS_DIR) + "/" + name, std::ios::binary);
  EXPECT_TRUE(file) << "cannot open " << name << " in " << WP4_CORPUS_DIR;
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(ResumeEquivalence, RealSample) {
  const std::vector<uint8_t> sample = CorpusFile("cc0-sample-42.wp");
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

}  // namespace
}  // namespace wp4test
