// Separate instances on separate threads share nothing: sixteen threads read sixteen
// documents at once, each stopping at every hard return, and every thread's calls equal those
// of the same reading done alone. Run under ThreadSanitizer by the tsan preset.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <latch>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "doc_builder.h"
#include "lumautil.h"
#include "recording_host.h"
#include "session.h"
#include "test_files.h"

namespace wp4test {
namespace {

constexpr int kThreads = 16;
constexpr int kRoundsPerThread = 8;

// A document of `pieces` codes drawn from every part of the format, the same for the same seed.
std::vector<uint8_t> MixedDocument(uint32_t seed, int pieces) {
  std::mt19937 random(seed);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };
  auto byte = [&](int low, int high) { return static_cast<uint8_t>(low + pick(high - low + 1)); };
  const std::vector<std::function<void(Doc&)>> kPieces = {
      [&](Doc& d) { d.Text("The quick brown fox ").Text(std::to_string(random() % 1000)); },
      [&](Doc& d) { d.HardReturn(); },
      [&](Doc& d) { d.Byte(0x8C); },
      [&](Doc& d) { d.SoftReturn().Tab().Hyphen().HardSpace(); },
      [&](Doc& d) { d.Bold(true).Text("bold").Bold(false); },
      [&](Doc& d) { d.Underline(true).UnderlineStyle(byte(0, 3)).Text("u").Underline(false); },
      [&](Doc& d) { d.Strike(true).Superscript().Text("s").Strike(false).Subscript(); },
      [&](Doc& d) { d.Margins(byte(5, 20), byte(60, 80)).Indent(byte(10, 30)); },
      [&](Doc& d) { d.LineSpacing(byte(2, 4)).LinesPerInch(byte(1, 12)).Pitch(byte(0, 255)); },
      [&](Doc& d) { d.Centre(byte(0, 1)).Text("c").FlushRight().Text("r").MarginRelease(2); },
      [&](Doc& d) { d.DoubleIndent(byte(0, 80), byte(0, 20)).ExtendedChar(byte(0, 255)); },
      [&](Doc& d) {
        d.Ruler({{byte(10, 20), 0}, {byte(25, 30), 3}, {byte(35, 50), 7}});
      },
      [&](Doc& d) { d.Tab().AlignChar(byte(0x21, 0x7E)); },
      [&](Doc& d) { d.Header(byte(5, 15), byte(60, 75), Doc().Text("head").HardReturn()); },
      [&](Doc& d) {
        d.Note(0xD2, {1, 2}, 10, 70, Doc().Text("note").HardReturn(), 0xE2);
      },
      [&](Doc& d) { d.Block(Doc().Text("in a block").HardReturn().Bold(true)); },
      [&](Doc& d) {
        d.ColumnDef5(0x82, {{10, 40}, {45, 75}}).ColumnsOn();
      },
      [&](Doc& d) { d.Text("col").Byte(0x83).HardPage().ColumnsOff(); },
      [&](Doc& d) {
        d.ReadOver(0xE3, byte(0, 255)).Delimited(0xD7, {1, 2, 3});
      },
      [&](Doc& d) { d.Then(Doc().Margins(10, 70).CloseWith(0xC1)); },  // malformed
      [&](Doc& d) { d.Byte(byte(0, 255)); },
  };
  Doc doc;
  for (int i = 0; i < pieces; ++i)
    kPieces[static_cast<size_t>(pick(static_cast<int>(kPieces.size())))](doc);
  return doc.bytes();
}

// Every call of a reading that stops at every hard return and reads on after malformed codes
// to the end of the data, each read closed by its result.
std::vector<Call> ReadStoppingEverywhere(const std::vector<uint8_t>& document) {
  Session session(document);
  session.host().AnswerBreaks(1);
  std::vector<Call> calls;
  for (size_t reads = 0; reads <= document.size(); ++reads) {
    const int16_t result = session.Read();
    std::vector<Call> read = session.host().Take();
    const bool end = result == -1 && !read.empty() && read.back() == Call{"Break", {2, 0}};
    calls.insert(calls.end(), read.begin(), read.end());
    calls.push_back({"Result", {result}});
    if (end) break;
  }
  return calls;
}

TEST(Concurrent, SixteenInstancesOnSixteenThreadsReadAsAlone) {
  std::vector<std::vector<uint8_t>> documents;
  documents.push_back(CorpusDocument("cc0-sample-42.wp"));
  ASSERT_FALSE(documents[0].empty());
  for (uint32_t seed = 1; documents.size() < kThreads; ++seed)
    documents.push_back(MixedDocument(seed, 400));

  std::vector<std::vector<Call>> alone;
  for (const auto& document : documents) {
    alone.push_back(ReadStoppingEverywhere(document));
    const auto reads = std::count_if(alone.back().begin(), alone.back().end(),
                                     [](const Call& call) { return call.name == "Result"; });
    EXPECT_GT(reads, 1) << "document " << alone.size() - 1 << " never stops";
  }

  // Each thread reads its document several times, each time with a new instance and stream
  // and another buffer size; the option store is host-wide, so threads change it under one
  // another, which changes where refills happen but nothing the host receives.
  std::vector<std::vector<std::vector<Call>>> together(kThreads);
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      for (int round = 0; round < kRoundsPerThread; ++round) {
        const uint32_t kilobytes = 1u + static_cast<uint32_t>((t + round) % 4);
        UTSetGlobalOption(WP4_OPTION_BUFFER_KB, &kilobytes, sizeof kilobytes);
        together[t].push_back(ReadStoppingEverywhere(documents[t]));
      }
    });
  for (std::thread& thread : threads) thread.join();
  UTSetGlobalOption(WP4_OPTION_BUFFER_KB, nullptr, 0);

  for (int t = 0; t < kThreads; ++t)
    for (int round = 0; round < kRoundsPerThread; ++round)
      EXPECT_TRUE(SameCalls(together[t][round], alone[t],
                            "thread " + std::to_string(t) + " round " + std::to_string(round)));
}

}  // namespace
}  // namespace wp4test
