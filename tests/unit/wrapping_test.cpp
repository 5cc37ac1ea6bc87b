// Measures are 32-bit signed values whose sums, differences and products wrap as two's
// complement: a document that moves an indent without bound, or a state put back with extreme
// margins, gives the host exactly the wrapped values, and the reader never overflows (the
// asan preset traps any signed overflow).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>

#include "doc_builder.h"
#include "recording_host.h"
#include "session.h"

namespace wp4test {
namespace {

// A mathematical value as the 32 bits the host receives.
int32_t Wrapped(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

constexpr int64_t kColumn = 144;  // twips
constexpr int64_t kTwoTo31 = int64_t{1} << 31;

// One row: a change to the starting state (put back before the read), the document, and the
// calls after the replay. Every document is read in one call.
struct Case {
  const char* name;
  std::function<void(DocState&)> change;
  Doc doc;
  Calls afterReplay;
};

void ExpectCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session session(c.doc);
    DocState state = session.state();
    if (c.change) c.change(state);
    ResumePoint point;
    std::memcpy(point.data.data(), &state, sizeof state);
    ASSERT_EQ(session.Resume(point), 0);
    EXPECT_EQ(session.Read(), -1);
    EXPECT_CALLS(session.calls(), Replay(state).Then(c.afterReplay), c.name);
  }
}

// 58483 releases of 255 columns take the first line 2147495760 twips left of the margin,
// which wraps to 2147471536; every step is reported wrapped.
TEST(Wrapping, MarginReleaseWithoutBound) {
  constexpr int kReleases = 58483;
  Doc doc;
  Calls calls;
  for (int k = 1; k <= kReleases; ++k) {
    doc.MarginRelease(255);
    calls.Prop(13, 0, 0, Wrapped(-255 * kColumn * k));
  }
  doc.Text("y").Tab().Text("z").HardReturn();
  calls.Char('y').Special(1).Char('z').Break(1).Prop(13, 0, 0, 0).Break(2);
  ASSERT_EQ(calls.list()[kReleases - 1].args[3], 2147471536);
  ExpectCases({{"margin release", nullptr, doc, calls}});
}

// The relative form of the indent on both sides moves the first line, the left indent and
// the right indent together.
TEST(Wrapping, BothSidesIndentWithoutBound) {
  constexpr int kIndents = 60000;
  Doc doc = Doc().Text("x");
  Calls calls = Calls().Char('x');
  for (int k = 1; k <= kIndents; ++k) {
    doc.DoubleIndent(0, 255);
    const int32_t indent = Wrapped(255 * kColumn * k);
    calls.Prop(13, indent, indent, indent);
  }
  doc.Text("y").HardReturn();
  calls.Char('y').Break(1).Prop(13, 0, 0, 0).Break(2);
  ASSERT_EQ(calls.list()[kIndents].args[1], Wrapped(255 * kColumn * kIndents));
  ExpectCases({{"both sides, relative", nullptr, doc, calls}});
}

// Margins put back at the ends of the 32-bit range: positions from them wrap.
TEST(Wrapping, ExtremeMarginsPutBack) {
  const auto margins = [](uint32_t left, uint32_t right) {
    return [=](DocState& s) {
      s.leftMargin = left;
      s.rightMargin = right;
    };
  };
  ExpectCases({
      {"indent from a left margin of 0x80000000", margins(0x80000000u, 10800), Doc().Indent(1),
       Calls().Prop(13, Wrapped(kColumn + kTwoTo31), 0, Wrapped(kColumn + kTwoTo31)).Break(2)},
      {"both sides, absolute, from margins of 0x80000000", margins(0x80000000u, 0x80000000u),
       Doc().DoubleIndent(1, 1),
       Calls().Prop(13, Wrapped(kColumn + kTwoTo31), Wrapped(-kTwoTo31 - kColumn), 0).Break(2)},
  });
}

// With the left margin at 0x80000000 + 3000 the stops left of column 21 lie just below 2^31
// twips and those from column 21 on wrap to just above -2^31. The difference across the wrap
// is the wrapped one, 720, so the evenly spaced run goes on through it: columns 25 and 20 are
// dropped, and the host receives the stops at columns 10 and 15 only.
TEST(Wrapping, TabRulerFromAnExtremeMargin) {
  constexpr uint32_t kMargin = 0x80000000u + 3000;
  const auto position = [](int column) { return Wrapped(column * kColumn - Wrapped(kMargin)); };
  ASSERT_GT(position(20), 0);
  ASSERT_LT(position(25), 0);
  ExpectCases({
      {"a ruler across the wrap", [](DocState& s) { s.leftMargin = kMargin; },
       Doc().Ruler({{10}, {15}, {20}, {25}}),
       Calls()
           .Prop(21, 0)
           .Tab(1, 0, 0, position(10))
           .Tab(1, 0, 0, position(15))
           .Prop(23, 0)
           .Break(2)},
  });
}

}  // namespace
}  // namespace wp4test
