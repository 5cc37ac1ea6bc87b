// The test support itself: the pieces every other test relies on.
#include <gtest/gtest.h>

#include "counting_heap.h"
#include "doc_builder.h"
#include "session.h"

namespace wp4test {
namespace {

// Checks the helpers that other tests stand on: a built document goes into a session, a read logs
// the calls made to the host, and that log is compared with an expected list. Taking the log
// between reads keeps the calls of one read apart from those of the next. Resuming from another
// session's mark, the text of a mismatch, the builder's byte layouts and the counting of heap
// blocks are covered as well.
TEST(Support, TypicalDocumentEndToEnd) {
  Session s(Doc().Text("Hello").Bold(true).Text("world").Bold(false).HardReturn());
  s.host().AnswerBreaks(1);
  EXPECT_EQ(s.Read(), 0);
  EXPECT_CALLS(s.host().Take(),
               Replay().Text("Hello").Prop(8, 2, 1).Text("world").Prop(8, 2, 0).Break(1));
  EXPECT_EQ(s.Read(), -1);
  EXPECT_CALLS(s.host().Take(), Replay().Break(2));
}

TEST(Support, FreshSessionResumesFromAnothersMark) {
  const Doc doc = Doc().Text("Hi").HardReturn().Bold(true).Text("yo").HardReturn();
  Session first(doc);
  first.host().AnswerBreaks(1);
  EXPECT_EQ(first.Read(), 0);
  EXPECT_EQ(first.Read(), 0);
  const ResumePoint point = first.Mark();
  // Two letters, a return, one byte for bold, two letters and a return: 2 + 1 + 1 + 2 + 1 = 7, the
  // end of the document.
  EXPECT_EQ(point.position, 7u);
  Session second(doc);
  EXPECT_EQ(second.Resume(point), 0);
  EXPECT_EQ(second.Read(), -1);
  EXPECT_CALLS(second.host().Take(), Replay(first.state()).Break(2));
  EXPECT_EQ(first.state().boldOn, 1);
}

TEST(Support, ReplayOfTheStartingStateMatchesTheGeneralForm) {
  Session s{Doc()};
  EXPECT_CALLS(Replay(s.state()), Replay());
}

TEST(Support, DifferencesNameTheCaseAndTheFirstDifferingCall) {
  // Text is compared one character at a time from index 0, so the calls first differ at #2, where
  // 'c' is 99.
  const auto result = SameCalls(Calls().Text("abc").Break(1), Calls().Text("abd").Break(1), "x");
  ASSERT_FALSE(result);
  const std::string message = result.message();
  EXPECT_NE(message.find("case \"x\""), std::string::npos) << message;
  EXPECT_NE(message.find("> #2 Char(99)"), std::string::npos) << message;
  EXPECT_NE(message.find("Text(\"abc\") Break(1, 0)"), std::string::npos) << message;
}

TEST(Support, BuilderLayouts) {
  EXPECT_EQ(Doc().ReadOver(0xE3).size(), 150u);
  EXPECT_EQ(Doc().Ruler({{15}, {20, 2}}).size(), 106u);
  EXPECT_EQ(Doc().ColumnDef5(2, {{10, 40}}).size(), 24u);
  EXPECT_EQ(Doc().ColumnDef24(2, {}).size(), 100u);
  // The stops are given out of column order. The bitmap starts at 53, after the code byte and 52
  // skipped bytes, and the kinds start 32 bytes later, at 85.
  const Doc ruler = Doc().Ruler({{20, 2}, {15, 3}, {16, 1}});
  EXPECT_EQ(ruler.bytes()[53 + 1], 0x01);  // column 15
  EXPECT_EQ(ruler.bytes()[53 + 2], 0x88);  // columns 16 and 20
  EXPECT_EQ(ruler.bytes()[85], 0x31);      // kinds in column order
  EXPECT_EQ(ruler.bytes()[86], 0x20);
  EXPECT_EQ(Doc().Margins(10, 75).CloseWith(0xC1).bytes(),
            (std::vector<uint8_t>{0xC0, 0, 0, 10, 75, 0xC1}));
}

TEST(Support, CountingHeapSeesTheFiltersBlocks) {
  // The counter comes before the session and outlives it, so that it sees both the allocations and
  // the frees.
  AllocationCounter counter;
  {
    Session s(Doc().Text("x"));
    EXPECT_EQ(counter.heap().allocations, 3);  // instance, stream record, buffer
    EXPECT_EQ(counter.liveBlocks(), 3);
  }
  EXPECT_EQ(counter.liveBlocks(), 0);
  EXPECT_EQ(counter.heap().frees, 3);
}

}  // namespace
}  // namespace wp4test
