// The generated documents the benchmark reads are well formed: every read ends at the end of
// the data and no code is reported malformed, whatever the size, seed and buffer size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

#include "bench_host.h"
#include "doc_generator.h"

namespace wp4bench {
namespace {

struct Shape {
  uint64_t size;
  uint64_t seed;
};

class GeneratedDocument : public testing::TestWithParam<Shape> {};

// One read to the end, with every kind of report the format has.
TEST_P(GeneratedDocument, ReadsToTheEndWithoutError) {
  const Shape shape = GetParam();
  const std::vector<uint8_t> doc = GenerateDocument(shape.size, shape.seed);
  ASSERT_EQ(doc.size(), shape.size);

  Counts counts;
  const ReadSummary summary = ReadDocument(doc.data(), doc.size(), &counts);
  EXPECT_EQ(summary.reads, 1u);
  EXPECT_EQ(summary.lastResult, -1);
  EXPECT_EQ(counts.errors, 0u);
  EXPECT_EQ(counts.endBreaks, 1u);
  EXPECT_EQ(summary.endPosition, static_cast<uint32_t>(shape.size));
  EXPECT_EQ(counts.subdocBegins, counts.subdocEnds) << "a sub-document left open";
  EXPECT_EQ(counts.columnsOn, counts.columnsOff) << "column mode left on";

  // Mostly text, with the codes of real documents among it.
  if (shape.size >= 1 << 20) {
    EXPECT_GT(counts.chars, shape.size * 3 / 4);
    EXPECT_LT(counts.chars, shape.size * 19 / 20);
    EXPECT_GT(counts.specials, 0u);
    EXPECT_GT(counts.properties, 0u);
    EXPECT_GT(counts.tabStops, 0u);
    EXPECT_GT(counts.subdocBegins, 0u);
    EXPECT_GT(counts.columnSets, 0u);
    EXPECT_GT(counts.spacings, 0u);
    EXPECT_GT(counts.heights, 0u);
  }
}

// The same document read stopping at every hard return sees the same text.
TEST_P(GeneratedDocument, ReadsInParagraphsToTheSameText) {
  const Shape shape = GetParam();
  const std::vector<uint8_t> doc = GenerateDocument(shape.size, shape.seed);

  Counts whole;
  ReadDocument(doc.data(), doc.size(), &whole);
  Counts pieces;
  pieces.answerAtReturn = 1;
  const ReadSummary summary = ReadDocument(doc.data(), doc.size(), &pieces);
  EXPECT_EQ(summary.lastResult, -1);
  EXPECT_EQ(pieces.errors, 0u);
  EXPECT_EQ(pieces.endBreaks, 1u);
  EXPECT_GT(summary.stops, 0u);
  EXPECT_EQ(pieces.chars, whole.chars);
  EXPECT_EQ(pieces.charSum, whole.charSum);
  EXPECT_EQ(pieces.subdocBegins, pieces.subdocEnds);
}

INSTANTIATE_TEST_SUITE_P(SizesAndSeeds, GeneratedDocument,
                         testing::Values(Shape{1, 1}, Shape{200, 1}, Shape{4096, 2},
                                         Shape{65536, 3}, Shape{1 << 20, 1}, Shape{1 << 20, 2},
                                         Shape{1 << 20, 3}, Shape{3 << 20, 4}),
                         [](const auto& info) {
                           return std::to_string(info.param.size) + "BytesSeed" +
                                  std::to_string(info.param.seed);
                         });

TEST(GeneratedDocuments, SameSeedSameBytesOtherSeedOtherBytes) {
  EXPECT_EQ(GenerateDocument(100000, 7), GenerateDocument(100000, 7));
  EXPECT_NE(GenerateDocument(100000, 7), GenerateDocument(100000, 8));
  EXPECT_TRUE(GenerateDocument(0, 1).empty());
}

// The plain mix reads as well, with its size and seed, and holds none of what it leaves out:
// no header, footer, note or block, no columns, and none of the codes read over.
TEST(GeneratedDocuments, PlainMixLeavesOutWhatNotEveryReaderKnows) {
  for (const uint64_t seed : {1u, 2u, 3u}) {
    const std::vector<uint8_t> doc = GenerateDocument(1 << 20, seed, Mix::kPlain);
    ASSERT_EQ(doc.size(), 1u << 20);
    EXPECT_EQ(doc, GenerateDocument(1 << 20, seed, Mix::kPlain));
    EXPECT_NE(doc, GenerateDocument(1 << 20, seed));
    Counts counts;
    const ReadSummary summary = ReadDocument(doc.data(), doc.size(), &counts);
    EXPECT_EQ(summary.lastResult, -1) << "seed " << seed;
    EXPECT_EQ(counts.errors, 0u) << "seed " << seed;
    EXPECT_GT(counts.chars, doc.size() * 3 / 4) << "seed " << seed;
    EXPECT_GT(counts.properties, 0u) << "seed " << seed;
    EXPECT_EQ(counts.subdocBegins, 0u) << "seed " << seed;
    EXPECT_EQ(counts.columnSets, 0u) << "seed " << seed;
    for (const uint8_t code : {0xD1, 0xD2, 0xE2, 0xF2, 0xDD, 0xF3})
      EXPECT_EQ(std::count(doc.begin(), doc.end(), code), 0) << "seed " << seed << ", code " << +code;
  }
}

// The real mix: the real document, then chapters that carry on with its settings, to exactly
// the size asked for, which reads without error whatever that size; each chapter begins with
// the real document again, the last one is cut short, and where no room is left for the real
// document the mix ends without it.
TEST(GeneratedDocuments, RealMixIsTheSampleAndChaptersToTheByte) {
  std::ifstream in(WP4_SAMPLE_PATH, std::ios::binary);
  const std::vector<uint8_t> sample((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
  ASSERT_GT(sample.size(), 100u);
  const uint64_t unit = sample.size() + kChapterSize;
  for (const uint64_t size : {uint64_t{0}, uint64_t{1}, uint64_t{sample.size()},
                              uint64_t{sample.size() + 1}, unit - 1, unit, unit + 1,
                              unit + sample.size(), 3 * unit + 4000, uint64_t{1} << 20}) {
    const std::vector<uint8_t> doc = GenerateRealMix(size, 1, sample);
    ASSERT_EQ(doc.size(), size);
    EXPECT_EQ(doc, GenerateRealMix(size, 1, sample)) << size;
    if (size > sample.size()) {
      EXPECT_TRUE(std::equal(sample.begin(), sample.end(), doc.begin())) << size;
    }
    if (size > unit + sample.size()) {
      EXPECT_TRUE(std::equal(sample.begin(), sample.end(), doc.begin() + unit)) << size;
    }
    if (size == 0) continue;
    Counts counts;
    const ReadSummary summary = ReadDocument(doc.data(), doc.size(), &counts);
    EXPECT_EQ(summary.lastResult, -1) << size;
    EXPECT_EQ(summary.endPosition, size) << size;
    EXPECT_EQ(counts.errors, 0u) << size;
  }
  const std::vector<uint8_t> plain = GenerateRealMix(1 << 20, 1, sample, Mix::kPlain);
  for (const uint8_t code : {0xD1, 0xD2, 0xE2, 0xF2, 0xDD, 0xF3})
    EXPECT_EQ(std::count(plain.begin(), plain.end(), code), 0) << "code " << +code;
}

// The buffer size moves every refill to another byte, in the middle of codes among them.
TEST(GeneratedDocuments, ReadTheSameWithEveryBufferSize) {
  const std::vector<uint8_t> doc = GenerateDocument(1 << 20, 5);
  Counts reference;
  ReadDocument(doc.data(), doc.size(), &reference);
  for (const uint32_t kilobytes : {1u, 3u, 64u, 256u, 2048u}) {
    SetBufferKilobytes(kilobytes);
    Counts counts;
    const ReadSummary summary = ReadDocument(doc.data(), doc.size(), &counts);
    EXPECT_EQ(summary.lastResult, -1) << kilobytes << " KB";
    EXPECT_EQ(counts.errors, 0u) << kilobytes << " KB";
    EXPECT_EQ(counts.chars, reference.chars) << kilobytes << " KB";
    EXPECT_EQ(counts.properties, reference.properties) << kilobytes << " KB";
  }
  SetBufferKilobytes(0);
}

}  // namespace
}  // namespace wp4bench
