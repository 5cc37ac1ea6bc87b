// VwSetData takes any 692 bytes unchecked: a state a host stored badly, or not at all, must
// still be read without overflow or out-of-range access (the asan preset proves it).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "doc_builder.h"
#include "recording_host.h"
#include "session.h"

namespace wp4test {
namespace {

struct Case {
  const char* name;
  std::function<void(DocState&)> change;
  Doc doc;
  Calls afterReplay;
};

DocState StartingState() {
  Session session(std::vector<uint8_t>{});
  return session.state();
}

TEST(PutBackState, OutOfRangeFieldsAreReadSafely) {
  const Case cases[] = {
      {"underline style beyond 0..3 has no attribute",
       [](DocState& s) {
         s.underlineOn = 1;
         s.underlineStyle = 7;
       },
       Doc().Text("a").UnderlineStyle(2).Underline(false),
       Calls().Char('a').Prop(8, 4, 1).Prop(8, 4, 0).Break(2)},
      {"a pending attribute other than 1 ends as attribute 11",
       [](DocState& s) { s.scriptPending = 9; }, Doc().Text("ab"),
       Calls().Char('a').Prop(8, 11, 0).Char('b').Break(2)},
  };
  for (const Case& c : cases) {
    DocState state = StartingState();
    c.change(state);
    Session session(c.doc);
    ResumePoint point;
    std::memcpy(point.data.data(), &state, sizeof state);
    ASSERT_EQ(session.Resume(point), 0) << c.name;
    EXPECT_EQ(session.Read(), -1) << c.name;
    EXPECT_TRUE(SameCalls(session.calls(), Replay(state).Then(c.afterReplay), c.name));
  }
}

// The spacing is the product of the two unsigned fields read as a signed 32-bit number, then
// halved: 0xFFFF * 0xFFFF is 0xFFFE0001, that is -131071, and half of it -65535.
TEST(PutBackState, LargestLineHeightAndSpacingDoNotOverflow) {
  DocState state = StartingState();
  state.lineHeight = 0xFFFF;
  state.lineSpacing = 0xFFFF;
  Session session(std::vector<uint8_t>{});
  ResumePoint point;
  std::memcpy(point.data.data(), &state, sizeof state);
  ASSERT_EQ(session.Resume(point), 0);
  EXPECT_EQ(session.Read(), -1);
  EXPECT_TRUE(SameCalls(session.calls(), Calls()
                                             .Height(24)
                                             .Prop(12, 1)
                                             .Prop(21, 0)
                                             .Prop(23, 0)
                                             .Prop(13, 0, 0, 0)
                                             .Spacing(-65535)
                                             .Break(2)));
}

}  // namespace
}  // namespace wp4test
