/*
 * Records the filter's output calls and compares them with the calls a test expects. Install gives
 * the filter two user words and a routine for each ID; a recorder uses those words to find its
 * host again and logs its arguments as plain integers under a short name. Tests write the expected
 * list with Calls and Replay, and SameCalls shows where the two lists part. Comparison sees only
 * names and argument lists, so a change to what a recorder logs must be matched on the expected
 * side.
 */
#include "recording_host.h"

#include <algorithm>
#include <sstream>

namespace wp4test {
namespace {

constexpr intptr_t kUserDataCookie = 0x5A5A0F0F;

// Widens without a sign, so 0xFFFFFFFF is logged as 4294967295 and not as -1.
int64_t U(uint32_t value) { return value; }

// The recorders: one per routine, with the routine's own C type.
void RecordChar(uint32_t ch, intptr_t h, intptr_t d) {
  RecordingHost::From(h, d).Log({"Char", {U(ch)}});
}
void RecordSpecial(int32_t kind, intptr_t h, intptr_t d) {
  RecordingHost::From(h, d).Log({"Special", {kind}});
}
void RecordHeight(uint32_t halfPoints, intptr_t h, intptr_t d) {
  RecordingHost::From(h, d).Log({"Height", {U(halfPoints)}});
}
// The fields are copied during the call, so the log does not depend on the filter keeping the
// structure afterwards.
void RecordTab(const TabStop* stop, intptr_t h, intptr_t d) {
  RecordingHost::From(h, d).Log(
      {"Tab", {stop->kind, stop->alignChar, stop->leader, stop->position}});
}
// The one recorder that returns an answer. It logs first, so that breakAnswer can be given the
// logged call and can look at the calls before it; without a breakAnswer the result is 0.
int16_t RecordBreak(int32_t kind, int32_t zero, intptr_t h, intptr_t d) {
  RecordingHost& host = RecordingHost::From(h, d);
  host.Log({"Break", {kind, zero}});
  return host.breakAnswer ? host.breakAnswer(host.calls.back()) : 0;
}
void RecordSection(int32_t a, int32_t b, int32_t c, intptr_t h, intptr_t d) {
  RecordingHost::From(h, d).Log({"Section", {a, b, c}});
}
void RecordError(int32_t code, intptr_t h, intptr_t d) {
  RecordingHost::From(h, d).Log({"Error", {code}});
}
void RecordSpacing(int32_t kind, int32_t twips, int32_t a, int32_t b, intptr_t h, intptr_t d) {
  RecordingHost::From(h, d).Log({"Spacing", {kind, twips, a, b}});
}
void RecordSubdocBegin(uint32_t tag, uint32_t position, int32_t zero, intptr_t h, intptr_t d) {
  RecordingHost::From(h, d).Log({"SubdocBegin", {U(tag), U(position), zero}});
}
void RecordSubdocEnd(uint32_t tag, uint32_t allOnes, intptr_t h, intptr_t d) {
  RecordingHost::From(h, d).Log({"SubdocEnd", {U(tag), U(allOnes)}});
}
void RecordColumnsOn(intptr_t h, intptr_t d) { RecordingHost::From(h, d).Log({"ColumnsOn", {}}); }
void RecordColumnsOff(intptr_t h, intptr_t d) { RecordingHost::From(h, d).Log({"ColumnsOff", {}}); }
void RecordColumnSet(const ColumnSetInfo* set, intptr_t h, intptr_t d) {
  RecordingHost::From(h, d).Log(
      {"ColumnSet",
       {U(set->columnKind), U(set->zero0), U(set->columnCount), U(set->zero1), U(set->zero2)}});
}
void RecordColumn(const ColumnInfo* column, intptr_t h, intptr_t d) {
  RecordingHost::From(h, d).Log(
      {"Column", {U(column->zero0), column->width, U(column->zero1), U(column->zero2)}});
}
void RecordColumnSetEnd(intptr_t h, intptr_t d) {
  RecordingHost::From(h, d).Log({"ColumnSetEnd", {}});
}
void RecordProperty(int32_t kind, int32_t a, int32_t b, int32_t c, intptr_t h, intptr_t d) {
  RecordingHost::From(h, d).Log({"Prop", {kind, a, b, c}});
}

// The cast drops the signature, and the compiler can no longer check it. Each recorder must have
// exactly the type the filter calls for its ID, as calling a function through another type is
// undefined.
template <typename Fn>
VwRoutine Untyped(Fn* fn) {
  return reinterpret_cast<VwRoutine>(fn);
}

struct Recorder {
  int16_t id;
  VwRoutine routine;
};
// Both tab-stop IDs share one recorder, so the log does not tell which of them the filter used.
const Recorder kRecorders[] = {
    {WP4_OUT_CHAR, Untyped(&RecordChar)},
    {WP4_OUT_SPECIAL, Untyped(&RecordSpecial)},
    {WP4_OUT_CHAR_HEIGHT, Untyped(&RecordHeight)},
    {WP4_OUT_TAB_STOP, Untyped(&RecordTab)},
    {WP4_OUT_TAB_STOP_ALT, Untyped(&RecordTab)},
    {WP4_OUT_BREAK, Untyped(&RecordBreak)},
    {WP4_OUT_SECTION_TYPE, Untyped(&RecordSection)},
    {WP4_OUT_ERROR, Untyped(&RecordError)},
    {WP4_OUT_SPACING, Untyped(&RecordSpacing)},
    {WP4_OUT_SUBDOC_BEGIN, Untyped(&RecordSubdocBegin)},
    {WP4_OUT_SUBDOC_END, Untyped(&RecordSubdocEnd)},
    {WP4_OUT_COLUMNS_ON, Untyped(&RecordColumnsOn)},
    {WP4_OUT_COLUMNS_OFF, Untyped(&RecordColumnsOff)},
    {WP4_OUT_COLUMN_SET_BEGIN, Untyped(&RecordColumnSet)},
    {WP4_OUT_COLUMN, Untyped(&RecordColumn)},
    {WP4_OUT_COLUMN_SET_END, Untyped(&RecordColumnSetEnd)},
    {WP4_OUT_PROPERTY, Untyped(&RecordProperty)},
};

// Quotes and backslashes are left out so that the text inside Text("...") needs no escaping.
bool Printable(const Call& call) {
  return call.name == "Char" && call.args.size() == 1 && call.args[0] >= 0x20 &&
         call.args[0] < 0x7F && call.args[0] != '"' && call.args[0] != '\\';
}

// Prints the calls from `first` up to but not including `last`. When `mark` equals `last`, no line
// is marked and the caller adds its own "no more calls" line.
void PrintRange(std::ostream& out, const std::vector<Call>& calls, size_t first, size_t last,
                size_t mark) {
  for (size_t i = first; i < last; ++i)
    out << (i == mark ? "\n  > " : "\n    ") << '#' << i << ' ' << calls[i];
}

}  // namespace

// WP4_OUT_TAB_STOP_ALT is not in the list although a recorder exists for it; a test that wants it
// must name it in the IDs it gives to Install.
const std::vector<int16_t> kAllOutputRoutines = {
    WP4_OUT_CHAR,
    WP4_OUT_SPECIAL,
    WP4_OUT_CHAR_HEIGHT,
    WP4_OUT_TAB_STOP,
    WP4_OUT_BREAK,
    WP4_OUT_SECTION_TYPE,
    WP4_OUT_ERROR,
    WP4_OUT_SPACING,
    WP4_OUT_SUBDOC_BEGIN,
    WP4_OUT_SUBDOC_END,
    WP4_OUT_COLUMNS_ON,
    WP4_OUT_COLUMNS_OFF,
    WP4_OUT_COLUMN_SET_BEGIN,
    WP4_OUT_COLUMN,
    WP4_OUT_COLUMN_SET_END,
    WP4_OUT_PROPERTY,
};

std::ostream& operator<<(std::ostream& out, const Call& call) {
  out << call.name << '(';
  for (size_t i = 0; i < call.args.size(); ++i) out << (i ? ", " : "") << call.args[i];
  return out << ')';
}

std::string Describe(const std::vector<Call>& calls) {
  std::ostringstream out;
  // The loop header does not advance `i`; both branches do. Char(72), Char(105), Break(1, 0) comes
  // out as Text("Hi") Break(1, 0).
  for (size_t i = 0; i < calls.size();) {
    if (i != 0) out << ' ';
    if (Printable(calls[i])) {
      out << "Text(\"";
      for (; i < calls.size() && Printable(calls[i]); ++i)
        out << static_cast<char>(calls[i].args[0]);
      out << "\")";
    } else {
      out << calls[i++];
    }
  }
  return out.str();
}

std::ostream& operator<<(std::ostream& out, const std::vector<Call>& calls) {
  return out << Describe(calls);
}

// The second word is the object's address changed by a constant, so it differs from the first word
// and between hosts. From can then notice a filter that passes the handle twice or mixes up two
// hosts.
RecordingHost::RecordingHost() : userData_(reinterpret_cast<intptr_t>(this) ^ kUserDataCookie) {}

void RecordingHost::Install(FilterInstance* inst, const std::vector<int16_t>& ids) {
  VwSetUser(userHandle(), userData(), inst);
  for (int16_t id : ids) VwSetSoRtn(id, RoutineFor(id), inst);
}

VwRoutine RecordingHost::RoutineFor(int16_t id) {
  for (const Recorder& recorder : kRecorders)
    if (recorder.id == id) return recorder.routine;
  // The failure does not stop the test, and Install still passes the null on to VwSetSoRtn.
  ADD_FAILURE() << "no recorder for routine ID " << id;
  return nullptr;
}

// The handle is the host's raw address, so the host must stay alive and in place for as long as
// the filter may call. A mismatch in the second word fails the test, but the call is still logged.
RecordingHost& RecordingHost::From(intptr_t userHandle, intptr_t userData) {
  RecordingHost& host = *reinterpret_cast<RecordingHost*>(userHandle);
  if (host.checkUserWords) {
    EXPECT_EQ(userData, host.userData_) << "an output routine received other user words";
  }
  host.lastUserData = userData;
  return host;
}

std::vector<Call> RecordingHost::Take() {
  std::vector<Call> taken = std::move(calls);
  // A moved-from vector has no promised contents, so it is cleared to make the next recording
  // start empty.
  calls.clear();
  return taken;
}

Calls& Calls::Text(std::string_view text) {
  // Goes through uint8_t because char may be signed: byte 0xE9 must become 233, not a negative
  // number.
  for (char ch : text) Char(static_cast<uint8_t>(ch));
  return *this;
}

Calls& Calls::Then(const Calls& more) { return Then(more.list()); }

Calls& Calls::Then(const std::vector<Call>& more) {
  // `more` must not be this object's own list, since insert may not read from the vector it is
  // growing.
  list_.insert(list_.end(), more.begin(), more.end());
  return *this;
}

// Then returns a reference, so without the move the result would be copied out of `a`.
Calls operator+(Calls a, const Calls& b) { return std::move(a.Then(b)); }

// Equals Replay(state) for a state with no attributes, indents or tab stops, 24 half-points, and a
// line height of 240 with a spacing of 2.
Calls Replay() {
  return Calls()
      .Height(24)
      .Prop(WP4_PROP_ALIGNMENT, 1)
      .Prop(WP4_PROP_TABS_BEGIN, 0)
      .Prop(WP4_PROP_TABS_END, 0)
      .Prop(WP4_PROP_INDENTS, 0)
      .Spacing(240);
}

Calls Replay(const DocState& state) {
  // Indexed by underlineStyle; styles 1 and 3 give the same attribute.
  static constexpr int32_t kUnderline[] = {WP4_ATTR_UNDERLINE, WP4_ATTR_UNDERLINE_DOUBLE,
                                           WP4_ATTR_UNDERLINE_CONTINUOUS,
                                           WP4_ATTR_UNDERLINE_DOUBLE};
  Calls calls;
  if (state.boldOn) calls.Prop(WP4_PROP_ATTRIBUTE, WP4_ATTR_BOLD, 1);
  if (state.strikeOn) calls.Prop(WP4_PROP_ATTRIBUTE, WP4_ATTR_STRIKEOUT, 1);
  // The limit keeps the index inside the table, so underlining in a style of 4 or more adds no
  // call.
  if (state.underlineOn && state.underlineStyle < 4)
    calls.Prop(WP4_PROP_ATTRIBUTE, kUnderline[state.underlineStyle], 1);
  calls.Height(state.fontHalfPoints);
  // With any indent set, the indents call appears twice: here, ahead of the alignment, and again
  // after the tabs. SameCalls compares in order, so both places matter.
  if (state.leftIndent != 0 || state.rightIndent != 0 || state.firstLineIndent != 0)
    calls.Prop(WP4_PROP_INDENTS, 0);
  calls.Prop(WP4_PROP_ALIGNMENT, 1).Prop(WP4_PROP_TABS_BEGIN, 0);
  // Stops at position 0 or below are left out.
  for (const TabStop& stop : state.tabs)
    if (stop.position > 0) calls.Tab(stop.kind, stop.alignChar, stop.leader, stop.position);
  calls.Prop(WP4_PROP_TABS_END, 0).Prop(WP4_PROP_INDENTS, 0);
  // The spacing counts half lines: a height of 240 with a spacing of 3 gives 720 / 2 = 360. The
  // product is taken unsigned, where overflow wraps instead of being undefined, and halved as a
  // signed number.
  return std::move(calls.Spacing(
      static_cast<int32_t>(static_cast<uint32_t>(state.lineHeight) * state.lineSpacing) / 2));
}

::testing::AssertionResult SameCalls(const std::vector<Call>& actual,
                                     const std::vector<Call>& expected, std::string_view caseName) {
  // Given both ends, mismatch stops at the shorter list, so a list that is merely the beginning of
  // the other also counts as a difference, at its end.
  const auto [a, e] = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
  if (a == actual.end() && e == expected.end()) return ::testing::AssertionSuccess();
  const size_t at = static_cast<size_t>(a - actual.begin());
  constexpr size_t kContext = 4;
  // The test keeps the unsigned subtraction from wrapping near the start. A difference at #10
  // shows #6 to #13, one at #2 starts from #0.
  const size_t first = at > kContext ? at - kContext : 0;
  std::ostringstream out;
  if (!caseName.empty()) out << "case \"" << caseName << "\": ";
  out << "the calls differ at #" << at << " (" << actual.size() << " made, " << expected.size()
      << " expected)\n made:";
  PrintRange(out, actual, first, std::min(actual.size(), at + kContext), at);
  if (a == actual.end()) out << "\n  > (no more calls)";
  out << "\n expected:";
  PrintRange(out, expected, first, std::min(expected.size(), at + kContext), at);
  if (e == expected.end()) out << "\n  > (no more calls)";
  out << "\n all made:     " << Describe(actual) << "\n all expected: " << Describe(expected);
  return ::testing::AssertionFailure() << out.str();
}

}  // namespace wp4test
