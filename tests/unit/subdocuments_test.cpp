// Headers, footers, notes and blocks: what the host sees, the state while one is open and
// after it ends, the single saved copy, stops inside them and the end of the data anywhere.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "doc_builder.h"
#include "filter_api.h"
#include "recording_host.h"
#include "resume_property.h"
#include "session.h"

namespace wp4test {
namespace {

using SaveData = std::array<uint8_t, WP4_DOC_STATE_SIZE>;

// A margin is its byte times 144 twips, and a missing byte counts as -1. The product -144 is held
// in an unsigned field, hence the cast.
constexpr uint32_t kMinus144 = static_cast<uint32_t>(-144);  // a margin byte missing

// The save data once `doc` has been read to its end; a document cut short inside a
// sub-document leaves the state that sub-document had at that byte.
SaveData SaveDataAfter(const Doc& doc) {
  Session s(doc);
  s.ReadAll();
  return s.Mark().data;
}

DocState StateAfter(const Doc& doc) {
  const SaveData data = SaveDataAfter(doc);
  DocState state;
  // Copies the bytes instead of casting the pointer, because a byte array need not have the
  // alignment of DocState.
  std::memcpy(&state, data.data(), sizeof state);
  return state;
}

// The offset of the first byte that differs, or -1.
int FirstDifference(const SaveData& a, const SaveData& b) {
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return static_cast<int>(i);
  return -1;
}

// The fields a sub-document sets.
struct SubdocFields {
  // Margins and indents are in twips. Margins count from column 0 (column 10 is 1440), indents
  // from the left margin: with the margin at column 12, an indent to column 15 is 3 * 144 = 432.
  uint32_t leftMargin, rightMargin;
  int32_t leftIndent, rightIndent, firstLineIndent;
  // The pairs met in these tests are 8 and 3 for a header or footer, 1 and 0xFF for a note, 5 and
  // 0 for a block, and 0 and 0 for the main text.
  int16_t kind, marker;
  uint8_t inNote, inBlock;
  bool operator==(const SubdocFields&) const = default;
};
SubdocFields FieldsOf(const DocState& s) {
  // Filled by position, so the order must follow the declaration of SubdocFields. Swapping two
  // fields of the same type would still compile.
  return {s.leftMargin, s.rightMargin,  s.leftIndent, s.rightIndent, s.firstLineIndent,
          s.subdocKind, s.subdocMarker, s.inNote,     s.inF2Block};
}
// GoogleTest finds this by its name and argument type and uses it when a comparison fails. The
// int{} conversions make the uint8_t flags print as numbers and not as characters.
void PrintTo(const SubdocFields& f, std::ostream* out) {
  *out << "margins " << f.leftMargin << ".." << f.rightMargin << ", indents " << f.leftIndent << "/"
       << f.rightIndent << "/" << f.firstLineIndent << ", kind " << f.kind << ", marker "
       << f.marker << ", inNote " << int{f.inNote} << ", inF2Block " << int{f.inBlock};
}

// A document read in one call (or until a stop) and the calls after the replay.
struct ReadCase {
  const char* name;
  Doc doc;
  Calls expected;  // after the replay of the starting state
  // The result is -1 when the read reaches the end of the data and 0 when it stops at a break.
  int16_t result = -1;
  // The host gives this answer to every break: 0 reads on, 1 asks for a stop.
  int16_t breakAnswer = 0;
};

// Each case gets a session of its own and a single Read, so nothing carries over from one case to
// the next. The replay is added here, which is why the tables leave it out.
void ExpectReads(const std::vector<ReadCase>& cases) {
  for (const ReadCase& c : cases) {
    Session s(c.doc);
    s.host().AnswerBreaks(c.breakAnswer);
    EXPECT_EQ(s.Read(), c.result) << c.name;
    EXPECT_CALLS(s.host().Take(), Replay() + c.expected, c.name);
  }
}

// Main text with margins at columns 12 and 70 and an indent to column 15 (432 twips).
Doc IndentedMainText() { return Doc().Margins(12, 70).Indent(15).Text("m"); }

// SubdocBegin carries the stream offset of the first content byte. A header has 0xD1, four bytes
// and two margins, so its content starts 7 bytes on; a note has its code, the bytes up to 0xFF and
// two margins; a block has 0xF2 and four bytes. For the second empty header that gives 'a' (1) + 7
// + the four closing bytes + 7 = 19.
TEST(Subdocuments, WhatTheHostSees) {
  // Prop(13, 0) follows the opening of a header, footer or note because their indents start at
  // zero. A block keeps the indents it finds and so reports none.
  ExpectReads({
      {"header with text",  // content starts at offset 7
       Doc().Header(0x0A, 0x4B, Doc().Text("Hi")),
       Calls().SubdocBegin(7).Prop(13, 0).Text("Hi").SubdocEnd().Break(2)},
      {"footer between main text", Doc().Text("ab").Footer(20, 60, Doc().Text("p")).Text("c"),
       Calls().Text("ab").SubdocBegin(9).Prop(13, 0).Char('p').SubdocEnd().Char('c').Break(2)},
      {"two empty headers in a row", Doc().Text("a").Header(10, 75, Doc()).Header(10, 75, Doc()),
       Calls()
           .Char('a')
           .SubdocBegin(8)
           .Prop(13, 0)
           .SubdocEnd()
           .SubdocBegin(19)
           .Prop(13, 0)
           .SubdocEnd()
           .Break(2)},
      {"discarded header swallows codes up to and including the next 0xD1",
       Doc()
           .Text("a")
           .DiscardedHeader(Doc()
                                .Bold(true)
                                .Text("x")
                                .HardReturn()
                                .Margins(5, 80)
                                .Bytes({0xD2, 0xE2, 0xFF, 1, 2, 0xF2, 0xFF, 0, 0, 0})
                                .Bytes({0xDD, 0xF3, 0xC1, 0x87, 0x0C}))
           .Text("b"),
       Calls().Char('a').Char('b').Break(2)},
      {"note opened by 0xE2, closed by 0xD2",  // header bytes 1, 2, 0xFF; margins; content
       Doc().Text("a").Note(0xE2, {1, 2}, 12, 70, Doc().Text("n"), 0xD2).Text("b"),
       Calls().Char('a').SubdocBegin(7).Prop(13, 0).Char('n').SubdocEnd().Char('b').Break(2)},
      {"note opened by 0xD2, closed by 0xE2",
       Doc().Note(0xD2, {0x41, 0x0A, 0x9D}, 12, 70, Doc().Text("n"), 0xE2),
       Calls().SubdocBegin(7).Prop(13, 0).Char('n').SubdocEnd().Break(2)},
      {"note whose first byte after the code is 0xFF",  // margins at 2 and 3
       Doc().Note(0xD2, {}, 12, 70, Doc().Text("n")),
       Calls().SubdocBegin(4).Prop(13, 0).Char('n').SubdocEnd().Break(2)},
      {"block: no indent report", Doc().Text("a").Block(Doc().Text("b")).Text("c"),
       Calls().Char('a').SubdocBegin(6).Char('b').SubdocEnd().Char('c').Break(2)},
      {"block's four bytes are skipped, codes or not",
       Doc().Bytes({0xF2, 0x9D, 0x0A, 0xF2, 0xFF}).Text("b").Byte(0xF2),
       Calls().SubdocBegin(5).Char('b').SubdocEnd().Break(2)},
      {"0xFF in the main text skips three bytes",
       Doc().Text("a").Bytes({0xFF, 0x9D, 0x0A, 0xD1}).Text("b"),
       Calls().Char('a').Char('b').Break(2)},
      {"0xFF ends a header and skips its three bytes first",
       Doc().Header(10, 75, Doc().Text("h")).CloseWith(0x41).Text("b"),
       Calls().SubdocBegin(7).Prop(13, 0).Char('h').SubdocEnd().Char('b').Break(2)},
      {"0xFF inside a note ends it; the closing code then opens a new note",
       Doc()
           .Bytes({0xD2, 0xFF, 10, 75})
           .Text("x")
           .SubdocEnd()
           .Text("y")
           .Bytes({0xD2, 0x41, 0xFF, 12, 70})  // the note's own closing code, a new header
           .Text("z")
           .Byte(0xD2),
       Calls()
           .SubdocBegin(4)
           .Prop(13, 0)
           .Char('x')
           .SubdocEnd()
           .Char('y')
           .SubdocBegin(15)
           .Prop(13, 0)
           .Char('z')
           .SubdocEnd()
           .Break(2)},
      {"0xFF inside a block does not end it",
       Doc().Block(Doc().Text("a").SubdocEnd().Text("b")).Text("c"),
       Calls().SubdocBegin(5).Text("ab").SubdocEnd().Char('c').Break(2)},
      {"0xF2 inside a header opens a block",
       Doc().Header(10, 75, Doc().Text("h").Block(Doc().Text("b"))),
       Calls()
           .SubdocBegin(7)
           .Prop(13, 0)
           .Char('h')
           .SubdocBegin(13)
           .Char('b')
           .SubdocEnd()
           .SubdocEnd()
           .Break(2)},
  });
}

// 0xFF ends a sub-document only when both kind and marker are non-zero; a host may put
// back a state with only one of them.
TEST(Subdocuments, SubdocEndNeedsKindAndMarker) {
  // The first four cases have a zero in at least one field, so 0xFF merely skips its three bytes
  // and no end is reported. The last shows that a negative marker counts as non-zero.
  struct {
    int16_t kind, marker;
    Calls expected;  // after the replay
  } const cases[] = {
      {0, 0, Calls().Text("ab").Break(2)},
      {0, 3, Calls().Text("ab").Break(2)},
      {8, 0, Calls().Text("ab").Break(2)},
      {5, 0, Calls().Text("ab").Break(2)},
      {8, 3, Calls().Char('a').SubdocEnd().Char('b').Break(2)},
      {1, -1, Calls().Char('a').SubdocEnd().Char('b').Break(2)},
  };
  for (const auto& c : cases) {
    Session s(Doc().Text("a").SubdocEnd().Text("b"));
    // Taken before anything is read, so it holds the starting state at offset 0; two fields of it
    // are then changed.
    ResumePoint point = s.Mark();
    // The save data is a plain byte array, so the field is written at its offset in DocState.
    std::memcpy(point.data.data() + offsetof(DocState, subdocKind), &c.kind, sizeof c.kind);
    std::memcpy(point.data.data() + offsetof(DocState, subdocMarker), &c.marker, sizeof c.marker);
    ASSERT_EQ(s.Resume(point), 0);
    EXPECT_EQ(s.Read(), -1);
    const std::string name = std::to_string(c.kind) + "/" + std::to_string(c.marker);
    // Kind and marker are not part of what is replayed, so the replay is that of the untouched
    // starting state.
    EXPECT_CALLS(s.host().Take(), Replay() + c.expected, name);
  }
}

// The position reported is the stream's, so it stays right across buffer boundaries.
TEST(Subdocuments, BeginPositionAcrossBuffers) {
  // Makes the buffer small for this test, so that short documents reach its boundaries.
  ScopedBufferOption oneKilobyte(1);
  struct {
    size_t textBefore;
    // The text length plus the header's 7 bytes. With 1024 bytes to a buffer, 1017 puts the first
    // content byte at the start of the second buffer, and 1018 splits the header itself, leaving
    // its right margin in the second.
    uint32_t position;
  } const cases[] = {{1000, 1007}, {1016, 1023}, {1017, 1024}, {1018, 1025}, {2040, 2047}};
  for (const auto& c : cases) {
    Session s(Doc().Text(std::string(c.textBefore, 'x')).Header(10, 75, Doc().Text("h")));
    EXPECT_EQ(s.Read(), -1);
    std::vector<Call> begins;
    // Only the begin calls matter here; the characters before them would swamp the comparison.
    for (const Call& call : s.calls())
      if (call.name == "SubdocBegin") begins.push_back(call);
    EXPECT_CALLS(begins, Calls().SubdocBegin(c.position), std::to_string(c.textBefore));
  }
}

// Truncate cuts off the closing bytes, so the read ends with the sub-document open: four bytes for
// a header or footer (0xFF and its three), one for a note or block.
TEST(Subdocuments, FieldsWhileOpen) {
  // Each document stops inside the sub-document; main text margins 1728..10080, indents 432.
  struct {
    const char* name;
    Doc doc;
    // Margins are taken as they come, without a range check: the bytes 255 and 0 give 36720 and 0.
    // A note's marker is 0xFF when its header scan found that byte and -1 when the data ran out
    // first.
    SubdocFields fields;
  } const cases[] = {
      {"header",
       IndentedMainText().Header(10, 75, Doc().Text("Hi")).Truncate(4),
       {1440, 10800, 0, 0, 0, 8, 3, 0, 0}},
      {"footer",
       IndentedMainText().Footer(20, 60, Doc().Text("p")).Truncate(4),
       {2880, 8640, 0, 0, 0, 8, 3, 0, 0}},
      {"note by 0xD2",
       IndentedMainText().Note(0xD2, {1, 2}, 5, 80, Doc().Text("n")).Truncate(1),
       {720, 11520, 0, 0, 0, 1, 0xFF, 1, 0}},
      {"note by 0xE2",
       IndentedMainText().Note(0xE2, {}, 255, 0, Doc().Text("n")).Truncate(1),
       {36720, 0, 0, 0, 0, 1, 0xFF, 1, 0}},
      {"block keeps margins and indents",
       IndentedMainText().Block(Doc().Text("b")).Truncate(1),
       {1728, 10080, 432, 0, 432, 5, 0, 0, 1}},
      {"header's margins missing",
       IndentedMainText().Bytes({0xD1, 0, 0, 0, 0}).Byte(12),
       {1728, kMinus144, 0, 0, 0, 8, 3, 0, 0}},
      {"note's margins missing",
       IndentedMainText().Bytes({0xD2, 0xFF}),
       {kMinus144, kMinus144, 0, 0, 0, 1, 0xFF, 1, 0}},
      {"note's right margin missing",
       IndentedMainText().Bytes({0xD2, 0xFF, 12}),
       {1728, kMinus144, 0, 0, 0, 1, 0xFF, 1, 0}},
      {"note's header scan runs off the end",
       IndentedMainText().Bytes({0xE2, 1, 2}),
       {kMinus144, kMinus144, 0, 0, 0, 1, -1, 1, 0}},
  };
  // No end code has been read, so StateAfter sees the sub-document's own state and not the
  // restored one.
  for (const auto& c : cases) EXPECT_EQ(FieldsOf(StateAfter(c.doc)), c.fields) << c.name;
}

// A closed sub-document gives back every byte of the state, whatever its content changed.
TEST(Subdocuments, EveryFieldBackAfterwards) {
  // Sets many parts of the state to something other than their starting values, so that a restore
  // from a fresh state would show up as a difference.
  const Doc before = Doc()
                         .Margins(12, 70)
                         .Indent(15)
                         .Bold(true)
                         .Underline(true)
                         .Strike(true)
                         .LineSpacing(3)
                         .Pitch(12)
                         .LinesPerInch(8)
                         .AlignChar(',')
                         .Ruler({{20}, {30, 2}, {45, 3}})
                         .ColumnsOn()
                         .Superscript();
  // Changes the same parts again, to other values. Its text also uses up the superscript still
  // pending from `before`, which must be pending once more after the restore.
  const Doc content = Doc()
                          .Margins(5, 80)
                          .DoubleIndent(70, 20)
                          .Bold(false)
                          .Underline(false)
                          .UnderlineStyle(2)
                          .Strike(false)
                          .LineSpacing(4)
                          .Pitch(10)
                          .LinesPerInch(6)
                          .AlignChar(';')
                          .Ruler({{40, 1}})
                          .Text("text ends the one-character attribute")
                          .Byte(0x88);  // column mode off, and a hard return
  struct {
    const char* name;
    Doc subdoc;
  } const cases[] = {
      {"header", Doc().Header(10, 75, content)},
      {"footer", Doc().Footer(1, 2, content)},
      {"note 0xE2 .. 0xD2", Doc().Note(0xE2, {7, 8, 9}, 30, 40, content, 0xD2)},
      {"note ended by 0xFF", Doc().Note(0xD2, {}, 30, 40, content).Truncate(1).SubdocEnd()},
      {"block", Doc().Block(content)},
      {"discarded header", Doc().DiscardedHeader(content)},
  };
  const SaveData expected = SaveDataAfter(before);
  // Guards the test itself: if the content left the state as it was, the comparisons below would
  // pass without any restore. Truncate(4) takes off the header's end, so this is the state inside
  // it.
  const SaveData opened = SaveDataAfter(Doc(before).Header(10, 75, content).Truncate(4));
  ASSERT_NE(FirstDifference(opened, expected), -1) << "the content changes nothing";
  // The bytes are compared as a whole, so a field added to the state is covered without a change
  // here.
  for (const auto& c : cases)
    EXPECT_EQ(FirstDifference(SaveDataAfter(Doc(before).Then(c.subdoc)), expected), -1) << c.name;
}

// Nothing of a header after its end is reported again: the restored ruler waits for the
// next read's replay.
TEST(Subdocuments, RulerInsideHeaderNotReportedAgain) {
  // The ruler code takes 106 bytes and the hard return one, so with the header's 7 the content
  // starts at 114.
  const Doc doc = Doc()
                      .Ruler({{20}, {30}})
                      .HardReturn()
                      .Header(10, 75, Doc().Ruler({{40, 2}}).Text("h"))  // content at 114
                      .Text("m")
                      .HardReturn()
                      .Text("z");
  Session s(doc);
  // Makes each hard return in the main text end a read, which splits the document into three
  // reads.
  s.host().AnswerBreaks(1);
  // Properties 21 and 23 enclose the tab stops. Columns 20 and 30 become (20 - 10) * 144 = 1440
  // and (30 - 10) * 144 = 2880.
  const Calls mainRuler = Calls().Prop(21, 0).Tab(1, 0, 0, 1440).Tab(1, 0, 0, 2880).Prop(23, 0);
  EXPECT_EQ(s.Read(), 0);
  EXPECT_CALLS(s.host().Take(), Replay() + mainRuler + Calls().Break(1), "ruler");
  // A copy, because the next read changes the session's state. It serves twice: for the tab stops
  // after the header and for the third read's replay.
  const DocState afterRuler = s.state();
  // Must be worked out before Read, while the state is still the one the read will start from.
  const Calls replay = Replay(s.state());
  EXPECT_EQ(s.Read(), 0);
  EXPECT_CALLS(s.host().Take(),
               replay + Calls()
                            .SubdocBegin(114)
                            .Prop(13, 0)
                            .Prop(21, 0)
                            .Tab(2, 0, 0, 4320)
                            .Prop(23, 0)
                            .Char('h')
                            .SubdocEnd()
                            .Char('m')
                            .Break(1),
               "header");
  // The header's own ruler is gone from the state, though the host was told nothing of the change
  // back.
  EXPECT_EQ(std::memcmp(s.state().tabs, afterRuler.tabs, sizeof afterRuler.tabs), 0);
  EXPECT_EQ(s.Read(), -1);
  // Only here does the host hear the main ruler again, as part of the replay.
  EXPECT_CALLS(s.host().Take(), Replay(afterRuler) + Calls().Char('z').Break(2), "next read");
}

// A host that answers 1 to every break stops only where no header, footer or note is open.
TEST(Subdocuments, StopsInsideSubdocuments) {
  // The indent to column 15 is (15 - 10) * 144 = 720 twips and shows in the report below. The
  // cases with 0x8C and 0x88 cut off the last two bytes, the hard return and "b", and put their
  // own code and "b" in their place.
  const Doc paragraph = Doc().Indent(15).Text("a").HardReturn().Text("b");
  // Break(1) is answered with 1 and the text goes on all the same. Prop(13, 0) after it is the
  // paragraph reset, made within the same read because there was no stop.
  const Calls noStop = Calls().Prop(13, 720, 0, 720).Char('a').Break(1).Prop(13, 0).Char('b');
  ExpectReads({
      {"header: no stop, the paragraph reset still made", Doc().Header(10, 75, paragraph).Text("c"),
       Calls().SubdocBegin(7).Prop(13, 0).Then(noStop).SubdocEnd().Char('c').Break(2), -1, 1},
      {"footer with 0x8C", Doc().Footer(10, 75, Doc(paragraph).Truncate(2).Byte(0x8C).Text("b")),
       Calls().SubdocBegin(7).Prop(13, 0).Then(noStop).SubdocEnd().Break(2), -1, 1},
      {"note with 0x88",
       Doc().Note(0xE2, {1}, 10, 75,
                  Doc().ColumnsOn().Then(paragraph).Truncate(2).Byte(0x88).Text("b")),
       // In column mode the indent is not reported, but the reset clears it all the same.
       Calls()
           .SubdocBegin(5)
           .Prop(13, 0)
           .ColumnsOn()
           .Char('a')
           .ColumnsOff()
           .Break(1)
           .Prop(13, 0)
           .Char('b')
           .SubdocEnd()
           .Break(2),
       -1, 1},
  });
}

// Unlike a header or note, a block has marker 0, so a hard return inside it can end the read.
TEST(Subdocuments, StopInsideBlock) {
  Session s(Doc().Block(Doc().Indent(15).Text("a").HardReturn().Text("b")).Text("c"));
  s.host().AnswerBreaks(1);
  EXPECT_EQ(s.Read(), 0);
  EXPECT_CALLS(s.host().Take(),
               Replay() + Calls().SubdocBegin(5).Prop(13, 720, 0, 720).Char('a').Break(1));
  // At the stop the indents are still 720 and the block is still open; the paragraph reset has not
  // been made yet.
  EXPECT_EQ(FieldsOf(s.state()), (SubdocFields{1440, 10800, 720, 0, 720, 5, 0, 0, 1}));
  // Taken before the second read, which makes the owed reset and so changes what Replay would
  // give.
  const Calls replay = Replay(s.state());  // owes the reset: indents 0 twice
  EXPECT_EQ(s.Read(), -1);
  EXPECT_CALLS(s.host().Take(), replay + Calls().Char('b').SubdocEnd().Char('c').Break(2));
  // The block's end put back the state from before the block, so kind, flag and indents are zero
  // again.
  EXPECT_EQ(FieldsOf(s.state()), (SubdocFields{1440, 10800, 0, 0, 0, 0, 0, 0, 0}));
}

// A header begins once its sixth byte, the left margin, has been read; if that byte is missing it
// counts as 0xFF and the header is discarded. Notes and blocks begin however little of their
// opening is there.
TEST(Subdocuments, EndOfData) {
  // Missing bytes do not move the position: 'a' and three note bytes give SubdocBegin(4). Break(2)
  // comes at the end in each case, and a sub-document still open gets no SubdocEnd.
  ExpectReads({
      {"0xD1 cut inside its four bytes", Doc().Text("a").Bytes({0xD1, 0, 0}),
       Calls().Char('a').Break(2)},
      {"0xD1 marker missing: as 0xFF", Doc().Text("a").Bytes({0xD1, 0, 0, 0, 0}),
       Calls().Char('a').Break(2)},
      {"discard runs off the end: a normal end",
       Doc().Text("a").DiscardedHeader(Doc().Text("bc").Bold(true)).Truncate(1),
       Calls().Char('a').Break(2)},
      {"header's right margin missing: still begins", Doc().Bytes({0xD1, 0, 0, 0, 0, 12}),
       Calls().SubdocBegin(6).Prop(13, 0).Break(2)},
      {"note's header scan runs off the end: still begins", Doc().Text("a").Bytes({0xE2, 1, 2}),
       Calls().Char('a').SubdocBegin(4).Prop(13, 0).Break(2)},
      {"note's margins missing", Doc().Bytes({0xD2, 0xFF}),
       Calls().SubdocBegin(2).Prop(13, 0).Break(2)},
      {"note's right margin missing", Doc().Bytes({0xD2, 0xFF, 12}),
       Calls().SubdocBegin(3).Prop(13, 0).Break(2)},
      {"block cut inside its four bytes", Doc().Bytes({0xF2, 0, 0}),
       Calls().SubdocBegin(3).Break(2)},
      {"inside a header: no end report", Doc().Header(10, 75, Doc().Text("Hi")).Truncate(4),
       Calls().SubdocBegin(7).Prop(13, 0).Text("Hi").Break(2)},
      {"inside a note", Doc().Note(0xD2, {}, 10, 75, Doc().Text("n")).Truncate(1),
       Calls().SubdocBegin(4).Prop(13, 0).Char('n').Break(2)},
      {"inside a block", Doc().Block(Doc().Text("b")).Truncate(1),
       Calls().SubdocBegin(5).Char('b').Break(2)},
      {"0xFF cut short in the main text", Doc().Text("a").Bytes({0xFF, 0}),
       Calls().Char('a').Break(2)},
      {"0xFF cut short still ends a header", Doc().Header(10, 75, Doc().Text("h")).Truncate(2),
       Calls().SubdocBegin(7).Prop(13, 0).Char('h').SubdocEnd().Break(2)},
  });
}

TEST(Subdocuments, EndOfDataInsideLeavesTheSubdocumentsState) {
  // The header's state stays, and the next read replays it: margins are never reported.
  Session s(Doc().Bold(true).Header(10, 75, Doc().Bold(false).Text("h")).Truncate(4));
  // The missing end is no error: the single read returns -1 as for a complete document.
  EXPECT_EQ(s.ReadAll(), (std::vector<int16_t>{-1}));
  EXPECT_EQ(s.state().subdocKind, 8);
  // Bold was on in the main text and turned off in the header. It stays off, as nothing restored
  // the outer state.
  EXPECT_EQ(s.state().boldOn, 0);
  // Drops the first read's calls, so the check below sees those of the second read alone.
  s.host().Take();
  EXPECT_EQ(s.Read(), -1);
  // With bold off and the indents at zero, the header's state replays like a starting state, and
  // the end of the data is reported again.
  EXPECT_CALLS(s.host().Take(), Replay() + Calls().Break(2));
}

// One saved copy: an inner sub-document saves over the outer's, and whatever ends later
// restores the state at the inner one's beginning.
TEST(Subdocuments, NestingRestoresTheInnerBeginning) {
  // In the first case the inner header saves the note's state over the main text's. The closing
  // 0xD2 therefore brings back kind 1 and marker 0xFF, and clears inNote. The text after it still
  // counts as a note, so its hard return does not stop the read even though the host answers 1.
  struct {
    const char* name;
    Doc doc;
    // For the first case: 0xD2, 0xFF, two margins and 'n' make 5.
    size_t innerBegins;   // bytes of `doc` before the inner opening code
    Calls expected;       // after the replay
    // The margins are those at the inner beginning, and so are kind and marker. With inF2Block
    // cleared at the end of the outer block, the next 0xF2 opens a new block instead of closing
    // one, as the note inside a block shows.
    SubdocFields fields;  // at the end
  } const cases[] = {
      {"header inside a note",  // the main text after the note behaves as the note
       Doc()
           .Bytes({0xD2, 0xFF, 12, 70})
           .Text("n")
           .Header(20, 60, Doc().Text("h"))
           .Text("m")
           .Byte(0xD2)
           .Text("t")
           .HardReturn()
           .Text("u"),
       5,
       Calls()
           .SubdocBegin(4)
           .Prop(13, 0)
           .Char('n')
           .SubdocBegin(12)
           .Prop(13, 0)
           .Char('h')
           .SubdocEnd()
           .Char('m')
           .SubdocEnd()
           .Char('t')
           .Break(1)
           .Char('u')
           .Break(2),
       {1728, 10080, 0, 0, 0, 1, 0xFF, 0, 0}},
      {"header inside a header: every later 0xFF ends it again",
       Doc()
           .Header(10, 75, Doc().Text("a").Header(20, 60, Doc().Text("b")).Text("c"))
           .Text("d")
           .SubdocEnd()
           .Text("e"),
       8,
       Calls()
           .SubdocBegin(7)
           .Prop(13, 0)
           .Char('a')
           .SubdocBegin(15)
           .Prop(13, 0)
           .Char('b')
           .SubdocEnd()
           .Char('c')
           .SubdocEnd()
           .Char('d')
           .SubdocEnd()
           .Char('e')
           .Break(2),
       {1440, 10800, 0, 0, 0, 8, 3, 0, 0}},
      {"note inside a header",
       Doc()
           .Header(10, 75, Doc().Text("a").Note(0xD2, {}, 20, 60, Doc().Text("n")).Text("b"))
           .Text("c"),
       8,
       Calls()
           .SubdocBegin(7)
           .Prop(13, 0)
           .Char('a')
           .SubdocBegin(12)
           .Prop(13, 0)
           .Char('n')
           .SubdocEnd()
           .Char('b')
           .SubdocEnd()
           .Char('c')
           .Break(2),
       {1440, 10800, 0, 0, 0, 8, 3, 0, 0}},
      {"note inside a block: the block's kind stays, its flag is cleared",
       Doc()
           .Block(Doc().Text("a").Note(0xE2, {}, 20, 60, Doc().Text("n")).Text("b"))
           .Text("c")
           .Block(Doc().Text("d")),
       6,
       Calls()
           .SubdocBegin(5)
           .Char('a')
           .SubdocBegin(10)
           .Prop(13, 0)
           .Char('n')
           .SubdocEnd()
           .Char('b')
           .SubdocEnd()
           .Char('c')
           .SubdocBegin(20)
           .Char('d')
           .SubdocEnd()
           .Break(2),
       {1440, 10800, 0, 0, 0, 5, 0, 0, 0}},
      {"block inside a note",
       Doc().Note(0xD2, {}, 20, 60, Doc().Text("n").Block(Doc().Text("b")).Text("m")).Text("c"),
       5,
       Calls()
           .SubdocBegin(4)
           .Prop(13, 0)
           .Char('n')
           .SubdocBegin(10)
           .Char('b')
           .SubdocEnd()
           .Char('m')
           .SubdocEnd()
           .Char('c')
           .Break(2),
       {2880, 8640, 0, 0, 0, 1, 0xFF, 0, 0}},
      {"discarded header inside a note replaces the saved copy",
       Doc()
           .Bytes({0xD2, 0xFF, 20, 60})
           .Text("n")
           .DiscardedHeader(Doc().Text("zz"))
           .Text("m")
           .Byte(0xD2)
           .Text("t"),
       5,
       Calls().SubdocBegin(4).Prop(13, 0).Text("nm").SubdocEnd().Char('t').Break(2),
       {2880, 8640, 0, 0, 0, 1, 0xFF, 0, 0}},
  };
  for (const auto& c : cases) {
    Session s(c.doc);
    // Asks for a stop at every break, so a result of -1 also proves that none was granted.
    s.host().AnswerBreaks(1);
    EXPECT_EQ(s.Read(), -1) << c.name;
    EXPECT_CALLS(s.host().Take(), Replay() + c.expected, c.name);
    EXPECT_EQ(FieldsOf(s.state()), c.fields) << c.name;
    // Apart from the flag the outer code cleared, the state is the one at the inner beginning.
    DocState atInner = StateAfter(Doc(c.doc).Truncate(c.doc.size() - c.innerBegins));
    DocState now = s.state();
    // The outer closing code leaves its flag at 0, while at the inner beginning it was 1. Both
    // flags are copied over so that the comparison covers the rest of the state.
    atInner.inNote = now.inNote;
    atInner.inF2Block = now.inF2Block;
    EXPECT_EQ(std::memcmp(&atInner, &now, sizeof now), 0) << c.name;
  }
}

// After a header inside a block inside a note, the block's end leaves a note open with marker
// 0: a read stops there, and the note's end later restores the old instance's saved copy.
TEST(Subdocuments, StopWithANoteOpenNeedsTheSavedCopy) {
  // The header inside the block saves a state with kind 5, marker 0 and both flags set. The
  // block's end restores it and clears inF2Block, so the hard return after "x" finds marker 0 and
  // stops, with inNote still set.
  const Doc doc = Doc()
                      .Bytes({0xD2, 0xFF, 12, 70})
                      .Text("n")
                      .Block(Doc().Text("b").Header(10, 75, Doc().Text("h")).Text("c"))
                      .Text("x")
                      .HardReturn()
                      .Text("y")
                      .Byte(0xD2)
                      .Text("after")
                      .HardReturn();
  Session s(doc);
  s.host().AnswerBreaks(1);
  EXPECT_EQ(s.Read(), 0);
  // Margins 1728 and 10080 are the note's columns 12 and 70; kind 5 is left from the block.
  EXPECT_EQ(FieldsOf(s.state()), (SubdocFields{1728, 10080, 0, 0, 0, 5, 0, 1, 0}));
  ResumeReport report;
  EXPECT_TRUE(ResumeEquivalent(doc, {}, &report));
  // The hard returns after "x" and after "after".
  EXPECT_EQ(report.stops, 2);
  EXPECT_EQ(report.stopsInBlocks, 1);  // the note's end restores the block's state
  // Without the saved copy, the new instance has nothing of the old one's to restore when the
  // closing 0xD2 comes, and the two readings differ.
  EXPECT_FALSE(ResumeEquivalent(doc, {.savedCopy = SavedCopy::kNever}));
}

// Stopping at every hard return and resuming on a new instance reads these documents as
// one straight read does: no stop inside headers, footers and notes, stops inside blocks.
TEST(Subdocuments, ResumeEquivalence) {
  // Holds two hard returns, 0x0A and 0x8C, so each use of it outside headers, footers and notes
  // adds two stops.
  const Doc paragraph = Doc().Indent(15).Text("p").HardReturn().Centre().Text("q").Byte(0x8C);
  struct {
    const char* name;
    Doc doc;
    // In "blocks", the first paragraph gives 2 stops, the one in the block 2, "c" 1, the ruler's
    // block 1 and the last hard return 1: 7 in all, 3 of them in blocks. In "block inside a
    // header" only the hard return after "b" stops, because the block's marker is 0 while the
    // header's is 3.
    int stops, stopsInBlocks;
  } const cases[] = {
      {"header and footer",
       Doc()
           .Bold(true)
           .Text("a")
           .HardReturn()
           .Header(10, 75, Doc(paragraph).Bold(false))
           .Text("b")
           .HardReturn()
           .Footer(5, 80, paragraph)
           .Then(paragraph),
       4, 0},
      {"notes, one ended by 0xFF",
       Doc()
           .Then(paragraph)
           .Note(0xE2, {1, 2}, 12, 70, paragraph, 0xD2)
           .HardReturn()
           .Bytes({0xD2, 0xFF, 20, 60})
           .Then(paragraph)
           .SubdocEnd()
           .Text("x")
           .HardReturn()
           .Note(0xD2, {0x41}, 8, 72, Doc().Text("n"))
           .HardReturn(),
       5, 0},
      {"blocks",
       Doc()
           .Margins(12, 70)
           .Then(paragraph)
           .Block(Doc(paragraph).Bold(true).Text("b"))
           .Text("c")
           .HardReturn()
           .Block(Doc().Ruler({{20}, {30, 2}}).HardReturn().Text("d"))
           .HardReturn(),
       7, 3},
      {"block inside a header: after it the header's end restores the header",
       Doc()
           .Header(10, 75,
                   Doc()
                       .Text("h")
                       .HardReturn()
                       .Block(Doc().Indent(20).Text("b").HardReturn().Text("c"))
                       .HardReturn())
           .Text("m")
           .HardReturn(),
       1, 1},
      {"header inside a note: the main text after it reads as the note, no stops",
       Doc()
           .Bytes({0xD2, 0xFF, 12, 70})
           .Text("n")
           .Header(20, 60, paragraph)
           .Byte(0xD2)
           .Then(paragraph)
           .SubdocEnd()
           .Then(paragraph),
       0, 0},
      {"discarded headers", Doc().Then(paragraph).DiscardedHeader(paragraph).Then(paragraph), 4, 0},
      {"malformed code inside a block",
       Doc()
           .Block(
               Doc().Text("a").HardReturn().Margins(12, 70).CloseWith(0xC1).Text("b").HardReturn())
           .HardReturn(),
       3, 2},
  };
  for (const auto& c : cases) {
    ResumeReport report;
    EXPECT_TRUE(ResumeEquivalent(c.doc, {}, &report)) << c.name;
    // Equivalence alone would also hold if no read ever stopped, so the exact counts show that the
    // stops fell where they should.
    EXPECT_EQ(report.stops, c.stops) << c.name;
    EXPECT_EQ(report.stopsInBlocks, c.stopsInBlocks) << c.name;
  }
}

}  // namespace
}  // namespace wp4test
