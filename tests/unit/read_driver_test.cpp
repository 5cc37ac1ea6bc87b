// The read driver: the replay at every read, text, the single-byte codes, the stop at hard
// returns, the end of the data and the closing-byte rule, all through VwStreamRead.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "counting_heap.h"
#include "doc_builder.h"
#include "generated_docs.h"
#include "recording_host.h"
#include "session.h"

namespace wp4test {
namespace {

// The state is returned by value, so it is copied out before the local session ends. No read has
// run on it, which makes it a clean base for tests that alter single fields.
DocState StartingState() {
  Session session{Doc()};
  return session.state();
}

// Copies the state byte for byte into the saved form, the way a host puts one back, so any field
// value gets through unchecked. Position 0 makes the read start at the first byte of the document.
ResumePoint PointWith(const DocState& state, uint32_t position = 0) {
  ResumePoint point;
  point.position = position;
  std::memcpy(point.data.data(), &state, sizeof state);
  return point;
}

// The replay of the starting state, written out call by call.
Calls StartingReplay() {
  // The order matters: 21 and 23 enclose the tab stops, of which the starting state has none, and
  // the indents and spacing come last. Cases that alter the state put their extra calls before or
  // inside this sequence.
  return Calls()
      .Height(24)
      .Prop(12, 1, 0, 0)
      .Prop(21, 0, 0, 0)
      .Prop(23, 0, 0, 0)
      .Prop(13, 0, 0, 0)
      .Spacing(240);
}

// ------------------------------------------------------------------ whole documents

struct Read {
  // 0 when the host stopped the read at a hard return, -1 when the read ended by itself, at the
  // end of the data or at a malformed code.
  int16_t result;
  Calls calls;
};

// The reads run one after another on a single session, so each entry depends on the position and
// state the one before it left behind.
struct ReadsCase {
  const char* name;
  Doc doc;
  int16_t answer;  // of every OutBreak
  std::vector<Read> reads;
};

// Expects each read to log its own calls alone, replay included, so Take has to leave the log
// empty for the next round. The read number in the name tells which step of a case failed.
void ExpectReads(const ReadsCase& c) {
  Session session(c.doc);
  session.host().AnswerBreaks(c.answer);
  for (size_t i = 0; i < c.reads.size(); ++i) {
    const std::string name = std::string(c.name) + ", read " + std::to_string(i + 1);
    EXPECT_EQ(session.Read(), c.reads[i].result) << name;
    EXPECT_CALLS(session.host().Take(), c.reads[i].calls, name);
  }
}

// Ends with its hard return, so a host that stops there leaves nothing for the second read but the
// replay and the end-of-document break.
const Doc kTypical = Doc().Text("Hello").Bold(true).Text("world").Bold(false).HardReturn();
const Doc kHiYo = Doc().Text("Hi").HardReturn().Text("yo");

// Break(1) is a hard return and Break(2) the end of the document. When the host reads on, the
// paragraph reset follows Break(1) at once; when it stops, the reset is left to the next replay.
// After Indent(20) that replay therefore reports property 13 twice: once because the stored
// indents were not 0, and once as the fixed part of every replay.
TEST(ReadDriver, WholeDocuments) {
  const ReadsCase cases[] = {
      {"typical document, host stops",
       kTypical,
       1,
       {{0, StartingReplay().Text("Hello").Prop(8, 2, 1).Text("world").Prop(8, 2, 0).Break(1)},
        {-1, StartingReplay().Break(2)}}},
      {"typical document, host reads on",
       kTypical,
       0,
       {{-1,
         StartingReplay().Text("Hello").Prop(8, 2, 1).Text("world").Prop(8, 2, 0).Break(1).Break(
             2)}}},
      {"Hi/yo, host stops",
       kHiYo,
       1,
       {{0, StartingReplay().Text("Hi").Break(1)}, {-1, StartingReplay().Text("yo").Break(2)}}},
      {"Hi/yo, host reads on",
       kHiYo,
       0,
       {{-1, StartingReplay().Text("Hi").Break(1).Text("yo").Break(2)}}},
      {"empty document", Doc(), 1, {{-1, StartingReplay().Break(2)}}},
      {"a read after the end replays and ends again",
       kHiYo,
       0,
       {{-1, StartingReplay().Text("Hi").Break(1).Text("yo").Break(2)},
        {-1, StartingReplay().Break(2)},
        {-1, StartingReplay().Break(2)}}},
      {"0x8C, 0x88 and 0xAF stop like 0x0A",
       Doc().Text("a").Byte(0x8C).Text("b").Byte(0x88).Text("c").Byte(0xAF).Text("d"),
       1,
       {{0, Replay().Text("a").Break(1)},
        {0, Replay().Text("b").ColumnsOff().Break(1)},
        {0, Replay().Text("c").ColumnsOff().Break(1)},
        {-1, Replay().Text("d").Break(2)}}},
      {"a stop keeps the attributes: the next read replays them",
       Doc().Bold(true).Strike(true).Underline(true).Text("a").HardReturn().Text("b"),
       1,
       {{0, Replay().Prop(8, 2, 1).Prop(8, 12, 1).Prop(8, 13, 1).Text("a").Break(1)},
        {-1,
         Calls().Prop(8, 2, 1).Prop(8, 12, 1).Prop(8, 13, 1).Then(Replay()).Text("b").Break(2)}}},
      {"a stop owes the paragraph reset to the next read: indents 0 twice",
       Doc().Indent(20).Text("a").HardReturn().Text("b"),
       1,
       {{0, Replay().Prop(13, 1440, 0, 1440).Text("a").Break(1)},
        {-1, Calls()
                 .Height(24)
                 .Prop(13, 0, 0, 0)
                 .Prop(12, 1, 0, 0)
                 .Prop(21, 0)
                 .Prop(23, 0)
                 .Prop(13, 0, 0, 0)
                 .Spacing(240)
                 .Text("b")
                 .Break(2)}}},
      {"an owed left alignment is not reported by the replay's reset",
       Doc().Centre().Text("a").HardReturn().Text("b"),
       1,
       {{0, Replay().Prop(12, 3).Text("a").Break(1)}, {-1, Replay().Text("b").Break(2)}}},
      {"reading on, the hard return resets indents and alignment",
       Doc().Indent(20).Centre().Text("a").HardReturn().Text("b"),
       0,
       {{-1, Replay()
                 .Prop(13, 1440, 0, 1440)
                 .Prop(12, 3)
                 .Text("a")
                 .Break(1)
                 .Prop(13, 0, 0, 0)
                 .Prop(12, 1, 0, 0)
                 .Text("b")
                 .Break(2)}}},
      {"a one-character attribute stays pending across a stop and is not reported on again",
       Doc().Subscript().HardReturn().Text("xy"),
       1,
       {{0, Replay().Prop(8, 10, 1).Break(1)},
        {-1, Replay().Char('x').Prop(8, 10, 0).Char('y').Break(2)}}},
      {"column mode carries over a stop without being reported again",
       Doc().ColumnsOn().HardReturn().Text("a").Byte(0x83).Text("b"),
       1,
       {{0, Replay().ColumnsOn().Break(1)},
        {-1, Replay().Text("a").Break(1).Prop(12, 1).Text("b").Break(2)}}},
      {"a hard return inside a block stops",
       Doc().Block(Doc().Text("b").HardReturn().Text("c")).Text("d"),
       1,
       {{0, Replay().SubdocBegin(5).Text("b").Break(1)},
        {-1, Replay().Text("c").SubdocEnd().Text("d").Break(2)}}},
      {"a hard return inside a header never stops",
       Doc().Header(10, 70, Doc().Text("h").HardReturn()).Text("x").HardReturn().Text("y"),
       1,
       {{0, Replay().SubdocBegin(7).Prop(13, 0).Text("h").Break(1).SubdocEnd().Text("x").Break(1)},
        {-1, Replay().Text("y").Break(2)}}},
      {"a hard return inside a note never stops",
       Doc().Note(0xD2, {}, 10, 70, Doc().Text("n").HardReturn()).Text("x").HardReturn().Text("y"),
       1,
       {{0, Replay().SubdocBegin(4).Prop(13, 0).Text("n").Break(1).SubdocEnd().Text("x").Break(1)},
        {-1, Replay().Text("y").Break(2)}}},
  };
  for (const ReadsCase& c : cases) ExpectReads(c);
}

// Only an answer of exactly 1 stops; anything else reads on to the end.
TEST(ReadDriver, OnlyAnAnswerOfOneStops) {
  // 257 is 0x0101, whose low byte is 1, so a comparison of one byte would stop here by mistake. 2
  // and -1 catch a test for any nonzero answer, and the last two values are the ends of the 16-bit
  // range.
  for (const int16_t answer : {0, 2, -1, 256, 257, 0x7FFF, -0x8000}) {
    ExpectReads(
        {"answer", kHiYo, answer, {{-1, Replay().Text("Hi").Break(1).Text("yo").Break(2)}}});
  }
}

// An answer is read as 16 bits: a routine that leaves more in its result register is cut to
// its low half.
int32_t WideAnswer(int32_t, int32_t, intptr_t, intptr_t answer) {
  // The fourth parameter is the second user value given to VwSetUser, so each case chooses its
  // answer without a host object. The 32-bit return type is what puts bits above the low 16 into
  // the result.
  return static_cast<int32_t>(answer);
}

// 0x10001 and -0xFFFF, which is 0xFFFF0001, both have a low half of 1 and stop at the hard return,
// giving 0 and then -1. 0x20000 is cut to 0 and 0x30002 to 2, so those read on and give a single
// -1.
TEST(ReadDriver, AnswerIsReadAsSixteenBits) {
  const struct {
    int32_t answer;
    std::vector<int16_t> results;
  } cases[] = {{0x10001, {0, -1}}, {0x20000, {-1}}, {0x30002, {-1}}, {-0xFFFF, {0, -1}}};
  for (const auto& [answer, results] : cases) {
    Session session(kHiYo);
    // This replaces the user values the session set up: the handle becomes 0 and the second value
    // carries the answer.
    VwSetUser(0, answer, session.inst());
    VwSetSoRtn(WP4_OUT_BREAK, reinterpret_cast<VwRoutine>(&WideAnswer), session.inst());
    // With a handle of 0, a recording routine could no longer find its host, so the routines this
    // document can reach are put back to the no-op before the first read.
    for (const int16_t output : {WP4_OUT_CHAR, WP4_OUT_SPECIAL, WP4_OUT_CHAR_HEIGHT,
                                 WP4_OUT_TAB_STOP, WP4_OUT_SPACING, WP4_OUT_PROPERTY})
      VwSetSoRtn(output, nullptr, session.inst());
    EXPECT_EQ(session.ReadAll(), results) << std::hex << answer;
  }
}

// A host that installs no OutBreak: the no-op gives no answer, which counts as 0.
TEST(ReadDriver, OutBreakLeftAsTheNoOpReadsToTheEnd) {
  // Built by leaving one id out of the full list, so a routine added to kAllOutputRoutines is
  // installed here without a change to this test.
  std::vector<int16_t> withoutBreak;
  for (const int16_t id : kAllOutputRoutines)
    if (id != WP4_OUT_BREAK) withoutBreak.push_back(id);
  // The third document has its hard returns inside a block, where a stop is possible too, so a
  // stray answer would show as an extra 0 in the results.
  for (const Doc& doc : {kTypical, kHiYo, Doc().Block(Doc().HardReturn().HardReturn())}) {
    Session session(doc, withoutBreak);
    EXPECT_EQ(session.ReadAll(), std::vector<int16_t>{-1}) << Describe(session.calls());
  }
  Session nulled(kHiYo);
  // The host is set to answer 1, so if the recording routine were still reached after the null,
  // the read would stop at the hard return and the results would begin with 0.
  nulled.host().AnswerBreaks(1);
  VwSetSoRtn(WP4_OUT_BREAK, nullptr, nulled.inst());
  EXPECT_EQ(nulled.ReadAll(), std::vector<int16_t>{-1}) << "OutBreak put back to the no-op";
  // The other routines must still be called in full. Neither Break(1) nor Break(2) appears in the
  // expected list, because no installed routine receives them.
  Session session(kTypical, withoutBreak);
  session.Read();
  EXPECT_CALLS(session.calls(), Replay().Text("Hello").Prop(8, 2, 1).Text("world").Prop(8, 2, 0));
}

// ---------------------------------------------------------------- one read, to the end

struct Case {
  const char* name;
  Doc doc;
  Calls calls;  // between the replay and the end-of-document break
};

// For documents that one read takes to the end. The host is left at its default answer, which
// reads on at hard returns, and the replay and final break are added here so that the cases list
// only what lies between.
void ExpectOneRead(const Case& c) {
  Session session(c.doc);
  EXPECT_EQ(session.Read(), -1) << c.name;
  EXPECT_CALLS(session.calls(), Replay().Then(c.calls).Break(2), c.name);
}

// Indents and alignment are reset after the hard return is reported, in the order 13 and then 12,
// and only where something is owed. The page break case shows this: 0x0C and 0xB0 give Special(4)
// twice and the centring stays, then the hard return gives Break(1), Prop(13, 0) and Prop(12, 1).
TEST(ReadDriver, TextAndSingleByteCodes) {
  const Case cases[] = {
      {"printable text, space and 0x7F", Doc().Text(" a~").Byte(0x7F),
       Calls().Text(" a~").Char(0x7F)},
      {"0x2D is the hyphen, never a character", Doc().Text("a-b"),
       Calls().Char('a').Special(7).Char('b')},
      {"0xA9, 0xAA, 0xAB are hyphen characters", Doc().Bytes({0xA9, 0xAA, 0xAB}),
       Calls().Char('-').Char('-').Char('-')},
      {"soft hyphens", Doc().Bytes({0xAC, 0xAD, 0xAE}), Calls().Special(3).Special(3).Special(3)},
      {"tabs", Doc().Bytes({0x09, 0x89}), Calls().Special(1).Special(1)},
      {"soft line ends are spaces", Doc().Bytes({0x0B, 0x0D}), Calls().Char(0x20).Char(0x20)},
      {"hard space", Doc().HardSpace(), Calls().Special(6)},
      {"hard page outside column mode", Doc().HardPage(), Calls().Special(4)},
      {"page break", Doc().PageBreak(), Calls().Special(4)},
      {"hard returns", Doc().Bytes({0x0A, 0x8C}), Calls().Break(1).Break(1)},
      {"0x83 outside column mode is nothing", Doc().Text("a").Byte(0x83).Text("b"),
       Calls().Text("ab")},
      {"0x0C and 0xB0 outside column mode reset neither indents nor alignment",
       Doc().Indent(20).Centre().Text("a").HardPage().PageBreak().Text("b").HardReturn(),
       Calls()
           .Prop(13, 1440, 0, 1440)
           .Prop(12, 3)
           .Char('a')
           .Special(4)
           .Special(4)
           .Char('b')
           .Break(1)
           .Prop(13, 0)
           .Prop(12, 1)},
      {"a hard return with nothing owed resets nothing it reports",
       Doc().Text("a").HardReturn().HardReturn(), Calls().Char('a').Break(1).Break(1)},
  };
  for (const Case& c : cases) ExpectOneRead(c);
}

// An indent set in column mode makes no call but is still stored, which is why the next hard
// return or column break reports Prop(13, 0). 0x83 reports left alignment without settling the
// owed one, so Prop(12, 1) comes once after 0x83 and again after the hard return. Once 0x88 or
// 0xAF has ended the mode, 0x83 is silent and 0x0C is a plain page break, Special(4).
TEST(ReadDriver, ColumnMode) {
  const Case cases[] = {
      {"0x87 turns column mode on", Doc().ColumnsOn(), Calls().ColumnsOn()},
      {"0x83 in column mode ends the line", Doc().ColumnsOn().Text("a").Byte(0x83).Text("b"),
       Calls().ColumnsOn().Char('a').Break(1).Prop(12, 1).Char('b')},
      {"0x83 resets neither indents nor owed alignment",
       Doc().ColumnsOn().Indent(20).Centre().Text("a").Byte(0x83).Text("b").HardReturn(),
       Calls()
           .ColumnsOn()
           .Prop(12, 3)
           .Char('a')
           .Break(1)
           .Prop(12, 1)
           .Char('b')
           .Break(1)
           .Prop(13, 0)
           .Prop(12, 1)},
      {"0x0C in column mode is a column break with the paragraph reset",
       Doc().ColumnsOn().Indent(20).Centre().Text("a").HardPage().Text("b"),
       Calls().ColumnsOn().Prop(12, 3).Char('a').Special(14).Break(21).Prop(13, 0).Prop(12, 1).Char(
           'b')},
      {"0x88 ends column mode with a hard return",
       Doc().ColumnsOn().Text("a").ColumnsOff().Byte(0x83).HardPage(),
       Calls().ColumnsOn().Char('a').ColumnsOff().Break(1).Special(4)},
      {"0xAF ends column mode with a hard return",
       Doc().ColumnsOn().Text("a").Byte(0xAF).Byte(0x83).HardPage(),
       Calls().ColumnsOn().Char('a').ColumnsOff().Break(1).Special(4)},
      {"0x88 and 0xAF outside column mode", Doc().Bytes({0x88, 0xAF}),
       Calls().ColumnsOff().Break(1).ColumnsOff().Break(1)},
      {"0x87 twice", Doc().ColumnsOn().ColumnsOn().HardPage(),
       Calls().ColumnsOn().ColumnsOn().Special(14).Break(21)},
      {"0xB0 in column mode is a page break", Doc().ColumnsOn().PageBreak(),
       Calls().ColumnsOn().Special(4)},
  };
  for (const Case& c : cases) ExpectOneRead(c);
}

// The breaks of column mode never stop a read, whatever the host answers.
TEST(ReadDriver, ColumnBreaksNeverStop) {
  // The host answers 1 to every break here, including the Break(1) that 0x83 sends, which looks to
  // the host just like a hard return. One result of -1 shows that the kind of code decides whether
  // a stop is allowed, not the kind of break alone.
  ExpectReads({"0x83 and 0x0C in column mode",
               Doc().ColumnsOn().Text("a").Byte(0x83).Text("b").HardPage().Text("c"),
               1,
               {{-1, Replay()
                         .ColumnsOn()
                         .Char('a')
                         .Break(1)
                         .Prop(12, 1)
                         .Char('b')
                         .Special(14)
                         .Break(21)
                         .Char('c')
                         .Break(2)}}});
}

// Each pair acts only when it changes its flag.
TEST(ReadDriver, AttributePairsActOnlyOnAChange) {
  // The on code is not the lower one in every pair: bold goes on with 0x9D and off with 0x9C,
  // while the other two go on with the lower code.
  struct Pair {
    const char* name;
    uint8_t on, off;
    int32_t attribute;
  };
  const Pair pairs[] = {
      {"bold", 0x9D, 0x9C, 2}, {"strikeout", 0x92, 0x93, 12}, {"underline", 0x94, 0x95, 13}};
  for (const Pair& p : pairs) {
    const std::string name = p.name;
    const Calls on = Calls().Prop(8, p.attribute, 1);
    const Calls off = Calls().Prop(8, p.attribute, 0);
    // The repeated codes are the point: a second on or off must add no call, while on after off
    // must report again.
    const Case cases[] = {
        {"on, off", Doc().Byte(p.on).Text("a").Byte(p.off), on + Calls().Char('a') + off},
        {"on twice", Doc().Byte(p.on).Byte(p.on).Text("a"), on + Calls().Char('a')},
        {"off while off", Doc().Byte(p.off).Text("a"), Calls().Char('a')},
        {"off twice", Doc().Byte(p.on).Byte(p.off).Byte(p.off), on + off},
        {"on again after off", Doc().Byte(p.on).Byte(p.off).Byte(p.on), on + off + on},
    };
    // The joined name is a temporary that lives until the end of this full expression, so the
    // pointer from c_str() stays valid for the whole call. Storing the Case for later use would
    // leave it dangling.
    for (const Case& c : cases) ExpectOneRead({(name + ": " + c.name).c_str(), c.doc, c.calls});
  }
}

// Underline on and off report the attribute of the style in force when the code is read.
TEST(ReadDriver, UnderlineStyles) {
  // Indexed by style 0 to 3. Styles 1 and 3 share attribute 5, so the attribute alone does not
  // tell which style was set.
  const int32_t attributeOfStyle[] = {13, 5, 4, 5};
  for (uint8_t style = 0; style < 4; ++style) {
    const int32_t u = attributeOfStyle[style];
    const std::string name = "style " + std::to_string(style);
    ExpectOneRead({name.c_str(),
                   Doc().UnderlineStyle(style).Underline(true).Text("x").Underline(false),
                   Calls().Prop(8, u, 1).Char('x').Prop(8, u, 0)});
    // The second half reaches the same attribute by the other path, where the flag is already on
    // in a state put back and the replay has to report it, ahead of the height.
    DocState state = StartingState();
    state.underlineOn = 1;
    state.underlineStyle = style;
    Session session(Doc().Text("x"));
    session.Resume(PointWith(state));
    session.Read();
    EXPECT_CALLS(session.calls(), Calls().Prop(8, u, 1).Then(Replay()).Char('x').Break(2),
                 name + " replayed");
  }
}

// A state put back with VwSetData may hold a style no underline attribute belongs to: underline
// on, off and the replay then report nothing, but the flag still changes.
TEST(ReadDriver, UnderlineStyleOutsideTheTableReportsNothing) {
  // 4 is the first value past the table, and 0x80 and 0xFF would turn into negative indexes if the
  // byte were read as signed.
  for (const int style : {4, 7, 0x80, 0xFF}) {
    const std::string name = "style " + std::to_string(style);
    DocState state = StartingState();
    state.underlineStyle = static_cast<uint8_t>(style);
    Session session(
        Doc().Underline(true).Text("a").HardReturn().Underline(false).Text("b").Underline(true));
    // The stop at the hard return splits the document in two: the first read turns underline on,
    // and the second replays that state, then goes through off and on again. No underline call may
    // appear in either.
    session.host().AnswerBreaks(1);
    session.Resume(PointWith(state));
    EXPECT_EQ(session.Read(), 0) << name;
    // The starting state has underline off, so a 1 here shows that the code was acted on although
    // nothing was reported.
    EXPECT_EQ(session.state().underlineOn, 1) << name;
    EXPECT_EQ(session.Read(), -1) << name;
    EXPECT_EQ(session.state().underlineOn, 1) << name;
    EXPECT_CALLS(session.calls(), Replay().Char('a').Break(1).Then(Replay()).Char('b').Break(2),
                 name);
  }
}

// The one-character attributes go off after the next character, and only some codes count as
// one.
TEST(ReadDriver, OneCharacterAttributes) {
  // These four pieces are joined with + to build the expected lists, which keeps the order of the
  // calls visible in each case.
  const Calls sub = Calls().Prop(8, 10, 1);
  const Calls subOff = Calls().Prop(8, 10, 0);
  const Calls super = Calls().Prop(8, 11, 1);
  const Calls superOff = Calls().Prop(8, 11, 0);
  // There is one pending slot, so a second code takes the place of the first: 0xBD then 0xBC
  // reports 10 on and 11 on, and after the next character only 11 off. The off call comes after
  // the character it applied to. The three codes that show as '-' differ: 0xA9 counts as a
  // character here, but 0xAA and 0xAB do not.
  const Case cases[] = {
      {"0xBD, x, y", Doc().Subscript().Text("xy"),
       sub + Calls().Char('x') + subOff + Calls().Char('y')},
      {"0xBC, x", Doc().Superscript().Text("x"), super + Calls().Char('x') + superOff},
      {"0x7F ends it", Doc().Subscript().Byte(0x7F), sub + Calls().Char(0x7F) + subOff},
      {"0x0B ends it", Doc().Superscript().Byte(0x0B), super + Calls().Char(0x20) + superOff},
      {"0x0D ends it", Doc().Superscript().Byte(0x0D), super + Calls().Char(0x20) + superOff},
      {"0xA0 ends it", Doc().Subscript().HardSpace(), sub + Calls().Special(6) + subOff},
      {"0xA9 ends it", Doc().Subscript().Byte(0xA9), sub + Calls().Char('-') + subOff},
      {"0x2D does not", Doc().Superscript().Hyphen().Text("x"),
       super + Calls().Special(7).Char('x') + superOff},
      {"0xAA does not", Doc().Subscript().Byte(0xAA).Text("x"),
       sub + Calls().Char('-').Char('x') + subOff},
      {"0xAB does not", Doc().Subscript().Byte(0xAB).Text("x"),
       sub + Calls().Char('-').Char('x') + subOff},
      {"a tab does not", Doc().Subscript().Tab().Text("x"),
       sub + Calls().Special(1).Char('x') + subOff},
      {"a soft hyphen does not", Doc().Subscript().Byte(0xAC).Text("x"),
       sub + Calls().Special(3).Char('x') + subOff},
      {"a page break does not", Doc().Subscript().PageBreak().Text("x"),
       sub + Calls().Special(4).Char('x') + subOff},
      {"a hard return does not", Doc().Subscript().HardReturn().Text("x"),
       sub + Calls().Break(1).Char('x') + subOff},
      {"bold does not", Doc().Subscript().Bold(true).Text("x"),
       sub + Calls().Prop(8, 2, 1).Char('x') + subOff},
      {"a skipped code does not", Doc().Subscript().Byte(0x80).Text("x"),
       sub + Calls().Char('x') + subOff},
      {"0xBD then 0xBC: only 11 goes off", Doc().Subscript().Superscript().Text("xy"),
       sub + super + Calls().Char('x') + superOff + Calls().Char('y')},
      {"0xBC then 0xBD: only 10 goes off", Doc().Superscript().Subscript().Text("x"),
       super + sub + Calls().Char('x') + subOff},
      {"0xBD twice", Doc().Subscript().Subscript().Text("x"),
       sub + sub + Calls().Char('x') + subOff},
      {"still pending at the end", Doc().Subscript(), sub},
  };
  for (const Case& c : cases) ExpectOneRead(c);
}

// Every code the reader does not know is consumed alone: no call, no change of state, and a
// pending one-character attribute stays pending.
TEST(ReadDriver, SkippedCodesChangeNothing) {
  // Both ends of each range are included. A code that gains a meaning in the reader has to be
  // taken out of these ranges.
  const std::pair<uint8_t, uint8_t> skipped[] = {
      {0x00, 0x08}, {0x0E, 0x1F}, {0x80, 0x82}, {0x84, 0x86}, {0x8A, 0x8B}, {0x8D, 0x91},
      {0x96, 0x9B}, {0x9E, 0x9F}, {0xA1, 0xA8}, {0xB1, 0xBB}, {0xBE, 0xBF}, {0xF4, 0xFE},
  };
  // Tabs, an attribute, owed alignment and indents, so that a change of any would show.
  const Doc before = Doc().Bold(true).Indent(20).Centre().Tab().Tab().Subscript();
  // The reference is the same document without the extra code, so the expected calls and state
  // come from a real read and need no list of their own.
  Session reference(Doc(before).Text("x"));
  reference.Read();
  for (const auto& [first, last] : skipped) {
    for (int code = first; code <= last; ++code) {
      const std::string name = "code " + std::to_string(code);
      Session session(Doc(before).Byte(static_cast<uint8_t>(code)).Text("x"));
      EXPECT_EQ(session.Read(), -1) << name;
      EXPECT_CALLS(session.calls(), reference.calls(), name);
      // Compares the state byte by byte, so a change in a field that no output routine reports
      // would still be found.
      EXPECT_EQ(std::memcmp(&session.state(), &reference.state(), sizeof(DocState)), 0) << name;
      // The tab count and the owed alignment are kept in the instance, outside DocState, so the
      // comparison above does not cover them. The document's two tabs give 2, and the centring
      // leaves 1.
      EXPECT_EQ(session.inst()->tabsOnLine, 2) << name;
      EXPECT_EQ(session.inst()->alignPending, 1) << name;
    }
  }
}

// The tab count of the line wraps at 256 and starts again at each line start.
TEST(ReadDriver, TabsOnTheLine) {
  // Each count is taken after the read has reached the end. 300 tabs give 300 - 256 = 44, and
  // three tabs of mixed codes give 3, since both codes share one counter.
  const struct {
    const char* name;
    Doc doc;
    int tabs;
  } cases[] = {
      {"300 tabs", Doc().Bytes(300, 0x09), 44},
      {"both tab codes", Doc().Tab().Byte(0x89).Tab(), 3},
      {"a hard return starts a line", Doc().Tab().Tab().HardReturn().Tab(), 1},
      {"0x0C starts a line", Doc().Tab().Tab().HardPage(), 0},
      {"0xB0 starts a line", Doc().Tab().Tab().PageBreak(), 0},
      {"0xB0 in column mode too", Doc().ColumnsOn().Tab().PageBreak(), 0},
      {"0x0C in column mode", Doc().ColumnsOn().Tab().HardPage(), 0},
      {"0x83 in column mode does not", Doc().ColumnsOn().Tab().Byte(0x83), 1},
      {"a soft line end does not", Doc().Tab().SoftReturn().Byte(0x0B), 1},
      {"text does not", Doc().Tab().Text("abc"), 1},
  };
  for (const auto& c : cases) {
    Session session(c.doc);
    EXPECT_EQ(session.Read(), -1) << c.name;
    EXPECT_EQ(session.inst()->tabsOnLine, c.tabs) << c.name;
  }
  // A read starts a line: the replay clears the count.
  Session session(Doc().Tab().Tab().HardReturn());
  // A stop leaves the count as it was, so it is still 2 after the first read, and the replay of
  // the second clears it. A host that reads on gets the count cleared at the hard return itself,
  // as in the cases above.
  session.host().AnswerBreaks(1);
  EXPECT_EQ(session.Read(), 0);
  EXPECT_EQ(session.inst()->tabsOnLine, 2);
  EXPECT_EQ(session.Read(), -1);
  EXPECT_EQ(session.inst()->tabsOnLine, 0);
}

// ------------------------------------------------------------------ the replay

// The replay re-announces the attributes, the font, the tab ruler and the spacing, and resets
// the paragraph; the pending one-character attribute and column mode are not announced.
TEST(ReadDriver, ReplayOfAState) {
  struct StateCase {
    const char* name;
    // A plain function pointer is enough because the lambdas below capture nothing.
    void (*change)(DocState&);
    Calls replay;
  };
  // Any indent other than 0, whatever its sign, adds one Prop(13, 0) right after the height; the
  // later one is sent regardless. For the odd spacing, 241 * 3 = 723, and half of that toward zero
  // is 361.
  const StateCase cases[] = {
      {"all three attributes, in order",
       [](DocState& s) { s.boldOn = s.strikeOn = s.underlineOn = 1, s.underlineStyle = 2; },
       Calls().Prop(8, 2, 1).Prop(8, 12, 1).Prop(8, 4, 1).Then(StartingReplay())},
      {"a flag other than 1 counts as on", [](DocState& s) { s.boldOn = 7; },
       Calls().Prop(8, 2, 1).Then(StartingReplay())},
      {"pending attribute and column mode are not announced",
       [](DocState& s) { s.scriptPending = 1, s.inColumns = 1; }, StartingReplay()},
      {"font size", [](DocState& s) { s.fontHalfPoints = 30; },
       Calls().Height(30).Prop(12, 1).Prop(21, 0).Prop(23, 0).Prop(13, 0).Spacing(240)},
      {"spacing is halved toward zero", [](DocState& s) { s.lineHeight = 241, s.lineSpacing = 3; },
       Calls().Height(24).Prop(12, 1).Prop(21, 0).Prop(23, 0).Prop(13, 0).Spacing(361)},
      {"left indent", [](DocState& s) { s.leftIndent = 720; },
       Calls().Height(24).Prop(13, 0).Prop(12, 1).Prop(21, 0).Prop(23, 0).Prop(13, 0).Spacing(240)},
      {"right indent", [](DocState& s) { s.rightIndent = 1; },
       Calls().Height(24).Prop(13, 0).Prop(12, 1).Prop(21, 0).Prop(23, 0).Prop(13, 0).Spacing(240)},
      {"negative first-line indent", [](DocState& s) { s.firstLineIndent = -720; },
       Calls().Height(24).Prop(13, 0).Prop(12, 1).Prop(21, 0).Prop(23, 0).Prop(13, 0).Spacing(240)},
      {"tab stops above 0, in entry order",
       [](DocState& s) {
         // The last field of an entry is its position, and only positions above 0 are reported:
         // 720, 1 and 0x7FFFFFFF pass, while 0 and -144 are dropped. Entry 39 follows a long run
         // of unused ones, so the scan must not end at the first entry it drops.
         s.tabs[0] = {1, 0, 0, 720};
         s.tabs[1] = {2, 0, 46, 0};
         s.tabs[2] = {3, 0, 0, -144};
         s.tabs[3] = {4, ',', 46, 1};
         s.tabs[39] = {2, 0, 0, 0x7FFFFFFF};
       },
       Calls()
           .Height(24)
           .Prop(12, 1)
           .Prop(21, 0)
           .Tab(1, 0, 0, 720)
           .Tab(4, ',', 46, 1)
           .Tab(2, 0, 0, 0x7FFFFFFF)
           .Prop(23, 0)
           .Prop(13, 0)
           .Spacing(240)},
  };
  for (const StateCase& c : cases) {
    DocState state = StartingState();
    c.change(state);
    // The document is empty, so every call before the final break, and every change to the state,
    // comes from the replay.
    Session session{Doc()};
    session.Resume(PointWith(state));
    EXPECT_EQ(session.Read(), -1) << c.name;
    EXPECT_CALLS(session.calls(), Calls(c.replay).Break(2), c.name);
    // The replay also stores the indents as 0 and does not just report them; otherwise each later
    // replay would send the additional Prop(13, 0) again.
    EXPECT_EQ(session.state().leftIndent, 0) << c.name;
    EXPECT_EQ(session.state().rightIndent, 0) << c.name;
    EXPECT_EQ(session.state().firstLineIndent, 0) << c.name;
  }
}

// What a read inherits from the instance outside the state is cleared without a report.
TEST(ReadDriver, ReplayClearsOwedAlignmentAndTabCount) {
  Session session(Doc().Text("a").HardReturn());
  // Set directly in the instance, since a state put back carries neither field. If the replay left
  // the alignment owed, the hard return after 'a' would send Prop(12, 1) behind its Break(1).
  session.inst()->alignPending = 1;
  session.inst()->tabsOnLine = 7;
  EXPECT_EQ(session.Read(), -1);
  EXPECT_CALLS(session.calls(), StartingReplay().Char('a').Break(1).Break(2));
  EXPECT_EQ(session.inst()->alignPending, 0);
}

// Inside a header, footer or note no answer stops a read; the marker travels in the state.
TEST(ReadDriver, SubdocMarkerPreventsTheStop) {
  // Any marker other than 0 has to prevent the stop, so the values include a negative one and
  // 0xFF, which differ as 16-bit numbers.
  for (const int16_t marker : {1, 3, -1, 0xFF}) {
    DocState state = StartingState();
    state.subdocMarker = marker;
    state.subdocKind = 8;
    Session session(Doc().Indent(20).Text("Hi").HardReturn().Text("yo"));
    // The host asks to stop at each break, yet one read must reach the end. Because no stop
    // happens, the indent reset follows Break(1) at once and is not left for a later replay.
    session.host().AnswerBreaks(1);
    session.Resume(PointWith(state));
    EXPECT_EQ(session.Read(), -1) << marker;
    EXPECT_CALLS(
        session.calls(),
        Replay().Prop(13, 1440, 0, 1440).Text("Hi").Break(1).Prop(13, 0).Text("yo").Break(2),
        "marker " + std::to_string(marker));
  }
}

// ------------------------------------------------------------ malformed function codes

TEST(ReadDriver, MalformedFunctionCodes) {
  // An error and the end of the document both return -1; what tells them apart is the last call,
  // Error(9) or Break(2). The bad closing byte is used up, so after 'Z' the next read begins at
  // 'b'. The fields were stored before the closing byte was checked, so LineSpacing(4) raises the
  // replayed spacing from 240 to 480 in spite of the error.
  const ReadsCase cases[] = {
      {"cut short before its closing byte: no end-of-document break",
       Doc().Text("a").Margins(20, 70).Truncate(1),
       0,
       {{-1, Replay().Char('a').Error(9)}, {-1, Replay().Break(2)}}},
      {"cut short right after its code byte",
       Doc().Text("a").Byte(0xC0),
       0,
       {{-1, Replay().Char('a').Error(9)}}},
      {"a ruler cut short",
       Doc().Text("a").Ruler({{20}}).Truncate(30),
       0,
       {{-1, Replay().Char('a').Error(9)}}},
      {"a wrong closing byte: the next read goes on after it",
       Doc().Text("a").Margins(20, 70).CloseWith('Z').Text("b"),
       0,
       {{-1, Replay().Char('a').Error(9)}, {-1, Replay().Char('b').Break(2)}}},
      {"what the code stored stays stored: the next replay shows it",
       Doc().LineSpacing(4).CloseWith(0x0A).Text("b"),
       1,
       {{-1, Replay().Error(9)},
        {-1, Calls()
                 .Height(24)
                 .Prop(12, 1)
                 .Prop(21, 0)
                 .Prop(23, 0)
                 .Prop(13, 0)
                 .Spacing(480)
                 .Char('b')
                 .Break(2)}}},
      {"the bad byte is consumed even when it is a hard return",
       Doc().Text("a").Margins(20, 70).CloseWith(0x0A).Text("b"),
       1,
       {{-1, Replay().Char('a').Error(9)}, {-1, Replay().Char('b').Break(2)}}},
  };
  for (const ReadsCase& c : cases) ExpectReads(c);
}

// ------------------------------------------------------------- nothing is allocated

// A host whose routines only count, so that nothing but the filter could allocate.
struct QuietHost {
  // Goes up in every routine, so the total shows that the filter really did its work during the
  // measured loop.
  int64_t calls = 0;
  // Counts breaks of kind 2 only. The read loop of the test uses it to see that the document is
  // finished, since a result of -1 alone could also be an error.
  int64_t endBreaks = 0;
  int64_t breaks = 0;
};

// The handle is the QuietHost address given to VwSetUser, which the filter passes back to each
// routine, so the host must outlive the reads.
QuietHost& QuietFrom(intptr_t handle) { return *reinterpret_cast<QuietHost*>(handle); }
void QuietChar(uint32_t, intptr_t h, intptr_t) { ++QuietFrom(h).calls; }
void QuietKind(int32_t, intptr_t h, intptr_t) { ++QuietFrom(h).calls; }
void QuietRecord(const void*, intptr_t h, intptr_t) { ++QuietFrom(h).calls; }
void QuietNone(intptr_t h, intptr_t) { ++QuietFrom(h).calls; }
void QuietSubdocBegin(uint32_t, uint32_t, int32_t, intptr_t h, intptr_t) { ++QuietFrom(h).calls; }
void QuietSubdocEnd(uint32_t, uint32_t, intptr_t h, intptr_t) { ++QuietFrom(h).calls; }
void QuietFour(int32_t, int32_t, int32_t, int32_t, intptr_t h, intptr_t) { ++QuietFrom(h).calls; }
// Stops at every other hard return, so that the document takes many reads.
int16_t QuietBreak(int32_t kind, int32_t, intptr_t h, intptr_t) {
  QuietHost& host = QuietFrom(h);
  ++host.calls;
  if (kind == 2) ++host.endBreaks;
  // The && keeps the count to breaks of kind 1: for other kinds the increment is not evaluated.
  // The first hard return makes it 1 and answers 0, the second makes it 2 and answers 1, and so on
  // in turn.
  return kind == 1 && ++host.breaks % 2 == 0 ? 1 : 0;
}

// The cast drops the signature, so the compiler cannot check that fn has the parameters the filter
// passes for this id. A mismatch would show up only when the routine is called.
template <typename Fn>
void Install(FilterInstance* inst, int16_t id, Fn* fn) {
  VwSetSoRtn(id, reinterpret_cast<VwRoutine>(fn), inst);
}

// Reads over the host's bytes without logging anything.
struct QuietIo {
  // Must stay the first member: the callbacks receive a HostIo pointer and cast it back to the
  // QuietIo around it.
  HostIo io;
  const std::vector<uint8_t>* data;
  uint64_t position;
};
int32_t QuietRead(HostIo* io, void* buffer, uint32_t wanted, uint32_t* delivered) {
  auto* q = reinterpret_cast<QuietIo*>(io);
  // A seek may set a position past the end. Without this check the unsigned subtraction would wrap
  // to a huge count, and the copy would run out of the data.
  const uint64_t left = q->position < q->data->size() ? q->data->size() - q->position : 0;
  const auto n = static_cast<uint32_t>(left < wanted ? left : wanted);
  // At the end of the data there is nothing to copy, and the call still succeeds: the caller
  // learns of the end from a delivered count of 0.
  if (n != 0) std::memcpy(buffer, q->data->data() + q->position, n);
  q->position += n;
  *delivered = n;
  return 0;
}
// The second argument is ignored and the position is taken as an offset from the start of the
// data.
int32_t QuietSeek(HostIo* io, int32_t, uint32_t position) {
  reinterpret_cast<QuietIo*>(io)->position = position;
  return 0;
}
int32_t QuietTell(HostIo* io, uint32_t* position) {
  *position = static_cast<uint32_t>(reinterpret_cast<QuietIo*>(io)->position);
  return 0;
}
int32_t QuietQuery(HostIo*, int32_t, int32_t) { return 1; }

// The order of setup matters: instance, stream, user values, routines, open, and only then the
// counted loop. Whatever setup and teardown allocate stays outside the count, so the test speaks
// for reading alone.
TEST(ReadDriver, NothingIsAllocatedWhileReading) {
  const Doc piece = EveryCodeDocument();
  std::vector<uint8_t> document;
  // The shift binds tighter than the comparison, so the limit is 4 * 1,048,576 = 4,194,304 bytes.
  // Whole pieces are appended, so no code is cut short at the end, which would count as an error
  // below.
  while (document.size() < 4u << 20)
    document.insert(document.end(), piece.bytes().begin(), piece.bytes().end());

  QuietIo io{{}, &document, 0};
  io.io.ReadBytes = QuietRead;
  io.io.SeekTo = QuietSeek;
  io.io.TellPos = QuietTell;
  io.io.QueryInfo = QuietQuery;
  FilterInstance* inst = VwAllocProc();
  ASSERT_NE(inst, nullptr);
  InputStream* stream = nullptr;
  VwLocalUp(&io.io, &stream, inst);
  ASSERT_NE(stream, nullptr);
  QuietHost host;
  VwSetUser(reinterpret_cast<intptr_t>(&host), 0, inst);
  Install(inst, WP4_OUT_BREAK, &QuietBreak);
  Install(inst, WP4_OUT_CHAR, &QuietChar);
  Install(inst, WP4_OUT_CHAR_HEIGHT, &QuietChar);
  Install(inst, WP4_OUT_SPECIAL, &QuietKind);
  Install(inst, WP4_OUT_ERROR, &QuietKind);
  Install(inst, WP4_OUT_TAB_STOP, &QuietRecord);
  Install(inst, WP4_OUT_COLUMN_SET_BEGIN, &QuietRecord);
  Install(inst, WP4_OUT_COLUMN, &QuietRecord);
  Install(inst, WP4_OUT_COLUMNS_ON, &QuietNone);
  Install(inst, WP4_OUT_COLUMNS_OFF, &QuietNone);
  Install(inst, WP4_OUT_COLUMN_SET_END, &QuietNone);
  Install(inst, WP4_OUT_SUBDOC_BEGIN, &QuietSubdocBegin);
  Install(inst, WP4_OUT_SUBDOC_END, &QuietSubdocEnd);
  Install(inst, WP4_OUT_SPACING, &QuietFour);
  Install(inst, WP4_OUT_PROPERTY, &QuietFour);
  unsigned char info[WP4_FORMAT_INFO_SIZE] = {};
  VwStreamOpen(0, 0, 0, info, inst);

  int64_t reads = 0;
  int64_t errors = 0;
  // Declared outside the block so that the numbers outlive the counter.
  HeapCounts heap;
  int64_t newCalls = 0;
  {
    // The counter lives only as long as this block. The checks come after it because a test
    // assertion may itself allocate, which would spoil the result.
    const AllocationCounter counter;
    // The loop ends at the end-of-document break. The limit on reads is there so that a reader
    // that stops advancing fails the test and does not hang it.
    while (host.endBreaks == 0 && reads < 10'000'000) {
      // The read runs first and may set endBreaks, so a -1 with the count still at 0 means the
      // read ended on an error before the end of the document.
      if (VwStreamRead(stream, inst) == -1 && host.endBreaks == 0) ++errors;
      ++reads;
    }
    heap = counter.heap();
    newCalls = counter.newCalls();
  }
  EXPECT_EQ(heap.allocations, 0);
  EXPECT_EQ(heap.frees, 0);
  EXPECT_EQ(newCalls, 0);
  EXPECT_EQ(errors, 0);
  // With a stop at every other hard return the replay runs many times, so it is covered by the
  // allocation count as well as the text and codes.
  EXPECT_GT(reads, 1000);
  // At least one call for every four bytes, over a million in all, so a reader that skipped most
  // of the document could not pass by allocating nothing.
  EXPECT_GT(host.calls, static_cast<int64_t>(document.size()) / 4);
  // The position moves only through the callbacks, so this shows that the reader took the data to
  // its last byte and was not left short of it or past it.
  EXPECT_EQ(io.position, document.size());

  HostIo* back = nullptr;
  // Teardown runs in reverse: the stream goes first, while the instance it was made with still
  // exists, and the instance last.
  VwLocalDown(stream, &back);
  VwFreeProc(inst);
}

}  // namespace
}  // namespace wp4test
