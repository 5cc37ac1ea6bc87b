// Fixed-length and delimited function codes: the eleven that act, the 26 read over at their
// length (with the ruler code 0xC9 read over alike), the six that run to their own code byte,
// and each of them cut short.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "code_cases.h"
#include "function_codes.h"
#include "doc_builder.h"
#include "recording_host.h"
#include "resume_property.h"
#include "session.h"

namespace wp4test {
namespace {

// Gives a byte as it appears in failure messages: 0x0A becomes "0x0A". That is four characters and
// a terminator, so the buffer of eight has room for every uint8_t value.
std::string Hex(uint8_t byte) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", byte);
  return text;
}

// The baseline for codes that must store nothing: what a session over an empty document holds
// before its first read. Tests compare it with the state after a read to show that a code left no
// trace.
DocState OpenedState() {
  // The braces matter. With parentheses, Session s(Doc()) would declare a function instead of
  // making a session.
  Session s{Doc()};
  return SaveData(s);
}

// Compares the raw bytes of the two objects, so a field added to DocState is covered without a
// change here. Padding is compared too, so both sides have to be filled in the same way, as they
// are when both come from SaveData.
bool SameState(const DocState& a, const DocState& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// ------------------------------------------------------------------------ read over

// Codes that carry nothing for the reader, with their total length (code byte, body,
// closing byte), from the encoder's own table.
using wp4enc::kReadOverCodes;

// Builds one code from its total length, which counts the code byte at both ends: a length of 6
// gives four filler bytes between two code bytes. The length must be at least 2, since the
// unsigned subtraction would wrap below that.
Doc ReadOverCode(uint8_t code, size_t length, uint8_t filler) {
  return Doc().Byte(code).Bytes(length - 2, filler).Byte(code);
}

// A body of the code's own byte shows the body is counted, not searched for its end.
TEST(ReadOverCodes, EachConsumesExactlyItsLength) {
  const DocState opened = OpenedState();
  for (const auto& [code, length] : kReadOverCodes) {
    // Each filler would show itself if the body leaked into the text: 'x' would arrive as a Char
    // and 0x0A as a hard return. The code's own byte would end the code early if the reader
    // searched for it.
    for (const uint8_t filler : {uint8_t{'x'}, code, uint8_t{0xFF}, uint8_t{0x0A}}) {
      const std::string name = Hex(code) + " with a body of " + Hex(filler);
      Session s(ReadOverCode(code, length, filler).Text("A"));
      EXPECT_EQ(s.Read(), -1) << name;
      // The letter after the code proves the length from both sides. A reader that took one byte
      // too few would find the closing byte where the text should start, and one that took too
      // many would lose the 'A'.
      EXPECT_CALLS(s.host().Take(), Replay().Char('A').Break(2), name);
      EXPECT_TRUE(SameState(SaveData(s), opened)) << name;
    }
  }
}

TEST(ReadOverCodes, LetterInPlaceOfTheClosingByteIsMalformed) {
  for (const auto& [code, length] : kReadOverCodes) {
    const std::string name = Hex(code);
    // CloseWith puts 'A' where the closing byte stood, so the length stays right and only the
    // comparison can fail.
    Session s(ReadOverCode(code, length, 0).CloseWith('A').Text("B"));
    EXPECT_EQ(s.Read(), -1) << name;
    EXPECT_CALLS(s.host().Take(), Replay().Error(9), name);
    // The stream stands after the byte that failed the check.
    EXPECT_EQ(s.Read(), -1) << name;
    // The 'A' that failed the comparison is gone: it is not handed back as text, and the second
    // read goes straight from its replay to 'B'.
    EXPECT_CALLS(s.host().Take(), Replay().Char('B').Break(2), name);
  }
}

// Tries every cut from the code byte alone up to all but the closing byte. For a length of 6, kept
// runs from 1 to 5 and Truncate drops 5 down to 1 bytes. Error(9) has to be the last call, so the
// host does not take the damaged end for a normal one.
TEST(ReadOverCodes, CutShortAnywhereIsMalformedWithoutEndOfDocument) {
  for (const auto& [code, length] : kReadOverCodes) {
    for (size_t kept = 1; kept < length; ++kept) {
      const std::string name = Hex(code) + " cut to " + std::to_string(kept) + " bytes";
      Session s(ReadOverCode(code, length, 'x').Truncate(length - kept));
      EXPECT_EQ(s.Read(), -1) << name;
      EXPECT_CALLS(s.host().Take(), Replay().Error(9), name);
    }
  }
}

// The format's table of fixed lengths is how a host walks the bytes the reader reads: each code
// of it, with a body of zeros, takes exactly its length, so the letter after it is text.
TEST(FixedLengths, TheReaderTakesEachCodeAtItsLengthInTheTable) {
  // Codes in this table may make reports of their own, even with a body of zeros, so the whole
  // list of calls is not compared. The check looks at the call just before the last, which must be
  // the letter that follows the code.
  for (const auto& [code, length] : wp4::format::kDecodedFixedCodes) {
    const std::string name = Hex(code);
    Session s(Doc().Byte(code).Bytes(length - 2, 0).Byte(code).Text("Z"));
    EXPECT_EQ(s.Read(), -1) << name;
    const std::vector<Call> calls = s.host().Take();
    // Stops the test before the index below is formed, because size() - 2 would wrap around on a
    // shorter list.
    ASSERT_GE(calls.size(), 2u) << name;
    EXPECT_EQ(calls[calls.size() - 2].name, "Char") << name;
    EXPECT_EQ(calls[calls.size() - 2].args.at(0), 'Z') << name;
  }
  // Ties the encoder's table to the format's: the tests above build their documents from the
  // first, so a length changed in one table alone fails here.
  for (const auto& [code, length] : kReadOverCodes)
    EXPECT_EQ(wp4::format::kFixedLength[code], length) << Hex(code);
}

// ------------------------------------------------------------------------ delimited

using wp4enc::kDelimitedCodes;

// These codes have no length; the body ends at the next byte equal to the code, whatever lies
// between. A missing close is therefore no error, unlike in the fixed-length codes: the read gives
// Break(2) and not Error(9).
TEST(DelimitedCodes, RunToTheNextOccurrenceOfTheirCode) {
  const DocState opened = OpenedState();
  for (const uint8_t code : kDelimitedCodes) {
    // Another delimited code for the body, to show that it does not close this one. It must differ
    // from the code under test, as must the other bytes in that body, or the body would end there.
    const uint8_t other = code == 0xD7 ? 0xDC : 0xD7;
    const struct {
      std::string name;
      Doc doc;
      Calls calls;
    } cases[] = {
        {"empty body", Doc().Delimited(code).Text("A"), Calls().Char('A').Break(2)},
        {"codes in the body",
         Doc().Delimited(code, {0xC0, 0x9D, 'x', 0x0A, 0xF1, 0xD1, 0x00, other, 0xC4}).Text("A"),
         Calls().Char('A').Break(2)},
        {"0xFF in the body is an ordinary byte",
         Doc().Delimited(code, {0xFF, 'x', 0xFF, 0xFF}).Text("A"), Calls().Char('A').Break(2)},
        {"long body", Doc().Byte(code).Bytes(5000, 'x').Byte(code).Text("A"),
         Calls().Char('A').Break(2)},
        // The rest of the document goes with it; the document then ends normally.
        {"never closed", Doc().Byte(code).Text("ab").HardReturn().Bold(true).Text("c"),
         Calls().Break(2)},
    };
    for (const auto& c : cases) {
      const std::string name = Hex(code) + ": " + c.name;
      Session s(c.doc);
      EXPECT_EQ(s.Read(), -1) << name;
      EXPECT_CALLS(s.host().Take(), Replay() + c.calls, name);
      // Holds for the unclosed case too: the bold code and the hard return swallowed with the body
      // must not change the state.
      EXPECT_TRUE(SameState(SaveData(s), opened)) << name;
    }
  }
}

// ------------------------------------------------------------------------ acting codes

TEST(Margins, SetTheMarginsAndClearIndentsBeforeTheClosingByte) {
  // Margins are stored as column times 144, so columns 12 and 70 become 1728 and 10080. The left
  // margin is stored as soon as its byte is read, so it stands even if the data ends before the
  // right one. Prop 13 carries the left, right and first-line indents, and the code reports it
  // only if there was an indent to clear.
  ExpectCases({
      {"after open: stored, nothing reported", Doc().Margins(12, 70).Text("A"),
       Calls().Char('A').Break(2),
       [](const DocState& s) {
         EXPECT_EQ(s.leftMargin, 12u * 144);
         EXPECT_EQ(s.rightMargin, 70u * 144);
       }},
      {"the two skipped bytes carry nothing", Doc().Bytes({0xC0, 0x0A, 0x9D, 12, 70, 0xC0}),
       Calls().Break(2), [](const DocState& s) { EXPECT_EQ(s.leftMargin, 1728u); }},
      {"after an indent: indents cleared and reported", Doc().Indent(15).Margins(12, 70).Text("A"),
       Calls().Prop(13, 720, 0, 720).Prop(13, 0, 0, 0).Char('A').Break(2),
       [](const DocState& s) {
         EXPECT_EQ(s.leftIndent, 0);
         EXPECT_EQ(s.firstLineIndent, 0);
       }},
      {"a right indent alone is cleared too", Doc().DoubleIndent(0, 5).Margins(12, 70),
       Calls().Prop(13, 720, 720, 720).Prop(13, 0, 0, 0).Break(2)},
      {"closing byte compared after the indent report",
       Doc().Indent(15).Margins(12, 70).CloseWith('A'),
       Calls().Prop(13, 720, 0, 720).Prop(13, 0, 0, 0).Error(9),
       [](const DocState& s) {
         // A failed closing byte undoes nothing: the margins are stored and the indents cleared by
         // the time the comparison is made.
         EXPECT_EQ(s.leftMargin, 1728u);
         EXPECT_EQ(s.rightMargin, 10080u);
         EXPECT_EQ(s.leftIndent, 0);
       }},
      {"ends after three data bytes", Doc().Bytes({0xC0, 0, 0, 12}), Calls().Error(9),
       [](const DocState& s) { EXPECT_EQ(s.leftMargin, 1728u); }},
  });
}

// The one code that compares its closing byte before it reports.
TEST(LineSpacing, ReportsOnlyAfterAGoodClosingByte) {
  // The spacing counts half lines, so the reported value is line height * spacing / 2: 240 * 3 / 2
  // = 360 at the opening height, and 180 * 4 / 2 = 360 after 8 lines per inch. The spacing is
  // stored before the closing byte is compared, and only the report waits for it.
  ExpectCases({
      {"one and a half", Doc().LineSpacing(3), Calls().Spacing(360).Break(2),
       [](const DocState& s) { EXPECT_EQ(s.lineSpacing, 3); }},
      {"double with a skipped byte of 0x0A", Doc().Bytes({0xC1, 0x0A, 4, 0xC1}),
       Calls().Spacing(480).Break(2)},
      {"with 8 lines per inch", Doc().LinesPerInch(8).LineSpacing(4),
       Calls().Spacing(180).Spacing(360).Break(2)},
      {"bad closing byte: stored, not reported", Doc().Bytes({0xC1, 0, 3, 0xC2}), Calls().Error(9),
       [](const DocState& s) { EXPECT_EQ(s.lineSpacing, 3); }},
  });
  // The next read announces the stored spacing.
  Session s(Doc().Bytes({0xC1, 0, 3, 0xC2}));
  // This read meets the bad closing byte and ends with Error(9). Its calls are taken and dropped
  // so that the list below holds the second read alone.
  EXPECT_EQ(s.Read(), -1);
  s.host().Take();
  EXPECT_EQ(s.Read(), -1);
  // Written out in full instead of built by Replay(), because the replay is itself what is tested
  // here: the spacing of 3 that was never reported must now appear as Spacing(360).
  EXPECT_CALLS(s.host().Take(), Calls()
                                    .Height(24)
                                    .Prop(12, 1)
                                    .Prop(21, 0)
                                    .Prop(23, 0)
                                    .Prop(13, 0, 0, 0)
                                    .Spacing(360)
                                    .Break(2));
}

// Subtracts columns times 144 from the first-line indent in force, not from zero: 5 columns give
// -720, a second release gives -1440, and 2 columns after an indent of 720 give 720 - 288 = 432.
// The left indent stays as it was.
TEST(MarginRelease, MovesTheFirstLineOnly) {
  ExpectCases({
      {"after open", Doc().MarginRelease(5), Calls().Prop(13, 0, 0, -720).Break(2),
       [](const DocState& s) {
         EXPECT_EQ(s.firstLineIndent, -720);
         EXPECT_EQ(s.leftIndent, 0);
       }},
      {"after an indent", Doc().Indent(15).MarginRelease(2),
       Calls().Prop(13, 720, 0, 720).Prop(13, 720, 0, 432).Break(2)},
      {"twice", Doc().MarginRelease(5).MarginRelease(5),
       Calls().Prop(13, 0, 0, -720).Prop(13, 0, 0, -1440).Break(2)},
      {"bad closing byte after the report", Doc().MarginRelease(5).CloseWith('A'),
       Calls().Prop(13, 0, 0, -720).Error(9),
       [](const DocState& s) { EXPECT_EQ(s.firstLineIndent, -720); }},
  });
}

// Alignment owed for the paragraph shows as left alignment at its hard return.
TEST(Centre, CentresUnlessTheFirstByteIsOne) {
  // Prop 12 reports the alignment: 3 for centred, 2 for flush right and 1 for left. A first byte
  // of 1 must leave no debt either, or the hard return would be followed by a Prop(12, 1) that
  // nothing called for.
  ExpectCases({
      {"A = 1 reports nothing and owes nothing", Doc().Centre(1).Text("A").HardReturn(),
       Calls().Char('A').Break(1).Break(2)},
      {"A = 0 centres", Doc().Centre(0).Text("A").HardReturn(),
       Calls().Prop(12, 3).Char('A').Break(1).Prop(12, 1).Break(2)},
      {"A = 2 centres; B and C unused", Doc().Centre(2, 0x0A, 0x9D).Text("A"),
       Calls().Prop(12, 3).Char('A').Break(2)},
      {"owed left alignment is paid once", Doc().Centre().Text("A").HardReturn().HardReturn(),
       Calls().Prop(12, 3).Char('A').Break(1).Prop(12, 1).Break(1).Break(2)},
      {"bad closing byte after the report", Doc().Centre().CloseWith('A'),
       Calls().Prop(12, 3).Error(9)},
  });
}

// The first byte picks the form: 0x0A is flush right, always five bytes, and anything else here is
// a tab. A tab takes four bytes only if its first two data bytes are equal and the third is 0xC4,
// which then closes it. In 05 06 C4 the pair differs, so a fifth byte must close the code. Taking
// the wrong length would swallow a character of text or leave a stray 0xC4 that starts a new code.
TEST(FlushRightOrTab, FlushRightOrATabOfFourOrFiveBytes) {
  ExpectCases({
      {"0x0A: flush right", Doc().FlushRight().Text("A").HardReturn(),
       Calls().Prop(12, 2).Char('A').Break(1).Prop(12, 1).Break(2)},
      {"05 05 C4 is 4 bytes: the next byte is content", Doc().TabCode(5).Text("A"),
       Calls().Special(1).Char('A').Break(2)},
      {"05 05 C4 C4: the second C4 is a code of its own", Doc().TabCode(5).Bytes({0xC4, 'A'}),
       Calls().Special(1).Special(1).Error(9)},
      {"05 06 C4 C4 is 5 bytes", Doc().TabCode(5, 6, 0xC4).Text("A"),
       Calls().Special(1).Char('A').Break(2)},
      {"05 06 C4 then a letter is malformed", Doc().Bytes({0xC4, 5, 6, 0xC4, 'A'}),
       Calls().Special(1).Error(9)},
      {"05 05 00 C4 is 5 bytes", Doc().TabCode(5, 5, 0).Text("A"),
       Calls().Special(1).Char('A').Break(2)},
      {"flush right always takes 5 bytes", Doc().Bytes({0xC4, 0x0A, 0x0A, 0xC4, 0xC4}).Text("A"),
       Calls().Prop(12, 2).Char('A').Break(2)},
      {"flush right of 4 bytes is malformed", Doc().Bytes({0xC4, 0x0A, 0x0A, 0xC4, 'A'}),
       Calls().Prop(12, 2).Error(9)},
      {"flush right: bad closing byte after the report", Doc().FlushRight().CloseWith('A'),
       Calls().Prop(12, 2).Error(9)},
  });
}

TEST(FlushRightOrTab, TabFormCountsOnTheLine) {
  Session s(Doc().TabCode(5).TabCode(5, 6, 0xC4).Tab());
  EXPECT_EQ(s.Read(), -1);
  // The four-byte form, the five-byte form and the plain tab count alike.
  EXPECT_EQ(s.inst()->tabsOnLine, 3);
  // Flush right shares this code byte but owes left alignment at the hard return; the tab form
  // must not leave that debt.
  EXPECT_EQ(s.inst()->alignPending, 0);
}

// The byte is signed and its sign is ignored: 0xF4 is -12 and gives 240 / 12 = 20, the same as
// 0x0C. The division truncates, so 17 gives 14 and 127 gives 1. 0x80 is -128, whose magnitude does
// not fit a signed byte, so it has to be widened before it is negated.
TEST(Pitch, FontSizeIs240OverThePitchMagnitude) {
  const struct {
    uint8_t pitch;
    uint16_t halfPoints;
  } kPitches[] = {
      {0x0C, 20}, {0x0A, 24}, {0xF4, 20}, {0xF6, 24},  {0x01, 240},
      {0x7F, 1},  {0x80, 1},  {0x81, 1},  {0xFF, 240}, {0x11, 14},
  };
  for (const auto& [pitch, halfPoints] : kPitches) {
    const std::string name = "pitch " + Hex(pitch);
    Session s(Doc().Pitch(pitch));
    EXPECT_EQ(s.Read(), -1) << name;
    // The report does not depend on a change: pitch 10 gives 24, the size already in force after
    // opening, and Height(24) is still expected after the replay.
    EXPECT_CALLS(s.host().Take(), Replay().Height(halfPoints).Break(2), name);
    EXPECT_EQ(SaveData(s).fontHalfPoints, halfPoints) << name;
  }
  ExpectCases({
      {"skipped bytes carry nothing", Doc().Bytes({0xCB, 0x0A, 0xCB, 0x0C, 0x0A, 0xCB}),
       Calls().Height(20).Break(2)},
      {"bad closing byte after the report", Doc().Pitch(12).CloseWith('A'),
       Calls().Height(20).Error(9), [](const DocState& s) { EXPECT_EQ(s.fontHalfPoints, 20); }},
  });
}

// A pitch of 0 has no font size: the size in force stays and nothing is reported, while the
// code keeps its length and its closing-byte check.
TEST(Pitch, ZeroKeepsTheSizeInForce) {
  // Zero has to be caught before 240 is divided by it. The second case shows that the size in
  // force means the last one stored, 20, and not the opening 24.
  ExpectCases({
      {"after open", Doc().Pitch(0).Text("A"), Calls().Char('A').Break(2),
       [](const DocState& s) { EXPECT_EQ(s.fontHalfPoints, 24); }},
      {"after pitch 12", Doc().Pitch(12).Pitch(0).Text("A"), Calls().Height(20).Char('A').Break(2),
       [](const DocState& s) { EXPECT_EQ(s.fontHalfPoints, 20); }},
      {"bad closing byte", Doc().Pitch(0).CloseWith('A'), Calls().Error(9)},
  });
}

TEST(Indent, IndentsBothLinesFromTheLeftMargin) {
  // The indent is the column times 144 less the left margin, and it goes to the left and
  // first-line indents alike. Column 15 gives 2160 - 1440 = 720 at the opening margin and 2160 -
  // 1728 = 432 once the margin is at column 12. A column left of the margin gives a negative
  // indent, so the value must stay signed.
  ExpectCases({
      {"margin 1440", Doc().Indent(15), Calls().Prop(13, 720, 0, 720).Break(2),
       [](const DocState& s) {
         EXPECT_EQ(s.leftIndent, 720);
         EXPECT_EQ(s.firstLineIndent, 720);
       }},
      {"reports the right indent in force", Doc().DoubleIndent(70, 15).Indent(20),
       Calls().Prop(13, 720, 720, 0).Prop(13, 1440, 720, 1440).Break(2)},
      {"from a moved margin", Doc().Margins(12, 70).Indent(15),
       Calls().Prop(13, 432, 0, 432).Break(2)},
      {"left of the margin", Doc().Indent(5), Calls().Prop(13, -720, 0, -720).Break(2)},
      {"skipped byte carries nothing", Doc().Bytes({0xCC, 0x0A, 15, 0xCC}),
       Calls().Prop(13, 720, 0, 720).Break(2)},
      {"column mode: stored, not reported", Doc().ColumnsOn().Indent(15).Text("A"),
       Calls().ColumnsOn().Char('A').Break(2),
       [](const DocState& s) {
         // Column mode holds back the report but not the change, so the state has to be checked
         // directly; the calls alone would look as if the code had been ignored.
         EXPECT_EQ(s.leftIndent, 720);
         EXPECT_EQ(s.firstLineIndent, 720);
       }},
      {"column mode: the closing byte is still compared",
       Doc().ColumnsOn().Indent(15).CloseWith('A'), Calls().ColumnsOn().Error(9)},
      {"bad closing byte after the report", Doc().Indent(15).CloseWith('A'),
       Calls().Prop(13, 720, 0, 720).Error(9)},
  });
}

TEST(LinesPerInch, LineHeightIs1440OverTheCount) {
  // The height is truncated before the spacing is applied, and the order shows: 1440 / 7 = 205,
  // then 205 * 3 / 2 = 307, while a single division at the end would give 308. The code keeps the
  // spacing in force, so 8 lines at spacing 3 report 180 * 3 / 2 = 270.
  ExpectCases({
      {"8 at single spacing", Doc().LinesPerInch(8), Calls().Spacing(180).Break(2),
       [](const DocState& s) { EXPECT_EQ(s.lineHeight, 180); }},
      {"8 at spacing 3", Doc().LineSpacing(3).LinesPerInch(8),
       Calls().Spacing(360).Spacing(270).Break(2)},
      {"7 at spacing 3: 205 * 3 / 2", Doc().LineSpacing(3).LinesPerInch(7),
       Calls().Spacing(360).Spacing(307).Break(2),
       [](const DocState& s) { EXPECT_EQ(s.lineHeight, 205); }},
      {"1", Doc().LinesPerInch(1), Calls().Spacing(1440).Break(2)},
      {"skipped byte carries nothing", Doc().Bytes({0xD5, 0x0A, 6, 0xD5}),
       Calls().Spacing(240).Break(2)},
      {"bad closing byte after the report", Doc().LinesPerInch(8).CloseWith('A'),
       Calls().Spacing(180).Error(9), [](const DocState& s) { EXPECT_EQ(s.lineHeight, 180); }},
  });
}

// Zero lines per inch has no line height: the height in force stays and nothing is reported.
TEST(LinesPerInch, ZeroKeepsTheHeightInForce) {
  // In the second case the later LineSpacing(4) reveals the height in use: 180 * 4 / 2 = 360,
  // where a fall back to the opening 240 would report 480.
  ExpectCases({
      {"after open", Doc().LinesPerInch(0).Text("A"), Calls().Char('A').Break(2),
       [](const DocState& s) { EXPECT_EQ(s.lineHeight, 240); }},
      {"after 8", Doc().LinesPerInch(8).LinesPerInch(0).LineSpacing(4),
       Calls().Spacing(180).Spacing(360).Break(2),
       [](const DocState& s) { EXPECT_EQ(s.lineHeight, 180); }},
      {"bad closing byte", Doc().LinesPerInch(0).CloseWith('A'), Calls().Error(9)},
  });
}

TEST(UnderlineStyle, ChangesTheUnderlineInUse) {
  // Only the low two bits of the style byte count: 0x06 is style 2 and 0xFF is style 3. Style 0 is
  // reported as attribute 13, style 2 as 4, and styles 1 and 3 both as 5. While underline is on, a
  // change must end the old attribute before it starts the new one, or the host would be left with
  // the old one open. From 1 to 3 this means 5 off and 5 on again.
  ExpectCases({
      {"underline on, style 0 to 2", Doc().Underline(true).UnderlineStyle(2),
       Calls().Prop(8, 13, 1).Prop(8, 13, 0).Prop(8, 4, 1).Break(2),
       [](const DocState& s) { EXPECT_EQ(s.underlineStyle, 2); }},
      {"underline off: stored for the next underline", Doc().UnderlineStyle(2).Underline(true),
       Calls().Prop(8, 4, 1).Break(2), [](const DocState& s) { EXPECT_EQ(s.underlineStyle, 2); }},
      {"style byte 0x06 is style 2", Doc().UnderlineStyle(6), Calls().Break(2),
       [](const DocState& s) { EXPECT_EQ(s.underlineStyle, 2); }},
      {"style byte 0xFF is style 3", Doc().UnderlineStyle(0xFF).Underline(true),
       Calls().Prop(8, 5, 1).Break(2)},
      {"the same style again", Doc().Underline(true).UnderlineStyle(0),
       Calls().Prop(8, 13, 1).Break(2)},
      {"styles 1 to 3 compare as styles", Doc().Underline(true).UnderlineStyle(1).UnderlineStyle(3),
       Calls().Prop(8, 13, 1).Prop(8, 13, 0).Prop(8, 5, 1).Prop(8, 5, 0).Prop(8, 5, 1).Break(2)},
      {"underline off uses the new style", Doc().Underline(true).UnderlineStyle(2).Underline(false),
       Calls().Prop(8, 13, 1).Prop(8, 13, 0).Prop(8, 4, 1).Prop(8, 4, 0).Break(2)},
      {"skipped byte carries nothing", Doc().Bytes({0xDA, 0x0A, 1, 0xDA}).Underline(true),
       Calls().Prop(8, 5, 1).Break(2)},
      {"bad closing byte after the reports", Doc().Underline(true).UnderlineStyle(2).CloseWith('A'),
       Calls().Prop(8, 13, 1).Prop(8, 13, 0).Prop(8, 4, 1).Error(9),
       [](const DocState& s) { EXPECT_EQ(s.underlineStyle, 2); }},
  });
}

TEST(DoubleIndent, AbsoluteAndRelativeForms) {
  // The first byte is the right column, and 0 there selects the relative form. Absolute: left is
  // 15 * 144 - 1440 = 720 and right is 10800 - 70 * 144 = 720, with the first line untouched.
  // Relative: the first line moves by 5 * 144 and the left indent takes the same value, so after a
  // release of -720 both become 0, while the right indent grows by 720. Right column 255 gives
  // 10800 - 36720 = -25920, so the right indent is signed as well.
  ExpectCases({
      {"absolute: right column 70, left column 15", Doc().DoubleIndent(0x46, 0x0F),
       Calls().Prop(13, 720, 720, 0).Break(2),
       [](const DocState& s) {
         EXPECT_EQ(s.leftIndent, 720);
         EXPECT_EQ(s.rightIndent, 720);
         EXPECT_EQ(s.firstLineIndent, 0);
       }},
      {"relative: 5 columns", Doc().DoubleIndent(0, 5), Calls().Prop(13, 720, 720, 720).Break(2),
       [](const DocState& s) { EXPECT_EQ(s.firstLineIndent, 720); }},
      {"relative twice", Doc().DoubleIndent(0, 5).DoubleIndent(0, 5),
       Calls().Prop(13, 720, 720, 720).Prop(13, 1440, 1440, 1440).Break(2)},
      {"absolute keeps the first line", Doc().MarginRelease(5).DoubleIndent(70, 15),
       Calls().Prop(13, 0, 0, -720).Prop(13, 720, 720, -720).Break(2)},
      {"relative moves from the first line", Doc().MarginRelease(5).DoubleIndent(0, 5),
       Calls().Prop(13, 0, 0, -720).Prop(13, 0, 720, 0).Break(2)},
      {"absolute from moved margins", Doc().Margins(12, 70).DoubleIndent(60, 20),
       Calls().Prop(13, 1152, 1440, 0).Break(2)},
      {"absolute right column 255", Doc().DoubleIndent(0xFF, 15),
       Calls().Prop(13, 720, 10800 - 255 * 144, 0).Break(2)},
      {"bad closing byte after the report", Doc().DoubleIndent(70, 15).CloseWith('A'),
       Calls().Prop(13, 720, 720, 0).Error(9)},
  });
}

TEST(ExtendedChar, ReportsAnyByteAndEndsAPendingAttribute) {
  // The byte goes to the host as it stands, 0x00 and 0xFF included. A pending superscript
  // (attribute 11) or subscript (attribute 10) covers this one character: it is switched off right
  // after the Char, before the closing byte is compared, so even a malformed code leaves nothing
  // pending.
  ExpectCases({
      {"a letter", Doc().ExtendedChar(0x41), Calls().Char(65).Break(2)},
      {"bytes beyond text, untranslated",
       Doc().ExtendedChar(0xE9).ExtendedChar(0x00).ExtendedChar(0xFF).ExtendedChar(0x2D),
       Calls().Char(0xE9).Char(0).Char(0xFF).Char(0x2D).Break(2)},
      {"ends attribute 11", Doc().Superscript().ExtendedChar(0x41).Text("b"),
       Calls().Prop(8, 11, 1).Char(65).Prop(8, 11, 0).Char('b').Break(2),
       [](const DocState& s) { EXPECT_EQ(s.scriptPending, 0); }},
      {"ends attribute 10", Doc().Subscript().ExtendedChar(0x41),
       Calls().Prop(8, 10, 1).Char(65).Prop(8, 10, 0).Break(2)},
      {"bad closing byte after the reports", Doc().Subscript().ExtendedChar(0x41).CloseWith('B'),
       Calls().Prop(8, 10, 1).Char(65).Prop(8, 10, 0).Error(9),
       [](const DocState& s) { EXPECT_EQ(s.scriptPending, 0); }},
  });
}

// ------------------------------------------------------------------------ cut short

// Each acting code in full after what sets it up, and what the two report before the code's
// closing byte.
struct Acting {
  const char* name;
  // The setup puts in force what the code needs in order to report anything: margins need an
  // indent to clear, an underline style needs underline on. The tests below cut or alter the code
  // and leave the setup whole.
  Doc setup, code;
  // Includes the setup's own reports, which come first. It is empty for line spacing, which
  // reports after its closing byte.
  Calls beforeClosing;
};

// One list feeds the tests for codes cut short and the one for resuming, so a code added here is
// covered by all of them. The 0xC4 tab appears in both lengths because different bytes close it.
std::vector<Acting> ActingCodes() {
  return {
      {"margins", Doc().Indent(15), Doc().Margins(12, 70),
       Calls().Prop(13, 720, 0, 720).Prop(13, 0, 0, 0)},
      {"line spacing", Doc(), Doc().LineSpacing(3), Calls()},
      {"margin release", Doc(), Doc().MarginRelease(5), Calls().Prop(13, 0, 0, -720)},
      {"centre", Doc(), Doc().Centre(), Calls().Prop(12, 3)},
      {"flush right", Doc(), Doc().FlushRight(), Calls().Prop(12, 2)},
      {"tab of 4 bytes", Doc(), Doc().TabCode(5), Calls().Special(1)},
      {"tab of 5 bytes", Doc(), Doc().TabCode(5, 6, 0xC4), Calls().Special(1)},
      {"pitch", Doc(), Doc().Pitch(12), Calls().Height(20)},
      {"indent", Doc(), Doc().Indent(15), Calls().Prop(13, 720, 0, 720)},
      {"lines per inch", Doc(), Doc().LinesPerInch(8), Calls().Spacing(180)},
      {"underline style", Doc().Underline(true), Doc().UnderlineStyle(2),
       Calls().Prop(8, 13, 1).Prop(8, 13, 0).Prop(8, 4, 1)},
      {"double indent", Doc(), Doc().DoubleIndent(70, 15), Calls().Prop(13, 720, 720, 0)},
      {"extended character", Doc().Superscript(), Doc().ExtendedChar('A'),
       Calls().Prop(8, 11, 1).Char('A').Prop(8, 11, 0)},
  };
}

// Without its closing byte a code still makes every report before it, then is malformed; the
// document gets no end-of-document break in that read, and the next read ends it normally.
TEST(CutShort, EndOfDataInPlaceOfTheClosingByte) {
  for (const Acting& a : ActingCodes()) {
    // Truncate and Then change the document they are called on, so they work on copies and the
    // entry stays whole for its other uses.
    Session s(Doc(a.setup).Then(Doc(a.code).Truncate(1)));
    EXPECT_EQ(s.Read(), -1) << a.name;
    EXPECT_CALLS(s.host().Take(), Replay() + a.beforeClosing + Calls().Error(9), a.name);
    // Copied before the second read, whose replay must announce exactly what the cut code left
    // stored.
    const DocState stored = s.state();
    EXPECT_EQ(s.Read(), -1) << a.name;
    EXPECT_CALLS(s.host().Take(), Calls(Replay(stored)).Break(2), a.name);
  }
  // What the steps stored stands.
  Session s(Doc().LineSpacing(3).Truncate(1));
  // Line spacing is the telling case: it has reported nothing when the data ends, so only the
  // stored state can show that the value was kept.
  s.Read();
  EXPECT_EQ(SaveData(s).lineSpacing, 3);
}

// Cut anywhere after the code byte: whatever the code makes of the missing bytes, the read
// ends with Error(9) and never with an end-of-document break.
TEST(CutShort, EndOfDataAnywhereInsideTheCode) {
  for (const Acting& a : ActingCodes()) {
    // Stops one short of the code's size, so the code byte itself remains: a code of five bytes
    // loses one to four.
    for (size_t dropped = 1; dropped < a.code.size(); ++dropped) {
      const std::string name = std::string(a.name) + " less " + std::to_string(dropped);
      Session s(Doc(a.setup).Then(Doc(a.code).Truncate(dropped)));
      EXPECT_EQ(s.Read(), -1) << name;
      const std::vector<Call> calls = s.host().Take();
      ASSERT_FALSE(calls.empty()) << name;
      // Only the last call is fixed. The reports before it depend on how many of the code's bytes
      // were left.
      EXPECT_EQ(calls.back(), Calls().Error(9).list().front()) << name;
      // None of these documents has a hard return outside a code, so a Break of either kind would
      // be wrong.
      for (const Call& call : calls) EXPECT_NE(call.name, "Break") << name;
    }
  }
}

// ------------------------------------------------------------------------ resuming

// Every code of this file, well formed, malformed and cut short, between hard returns, with
// what it stores carried across the stops: reading on a new instance at every hard return
// sees the same document as reading straight through.
TEST(ResumeEquivalence, FixedLengthAndDelimitedCodes) {
  Doc all;
  // Checks one document and appends it to the joined one. The number of failed codes is given by
  // the caller, so a code that wrongly passes or fails is noticed even if both ways of reading
  // agree on it.
  auto expect = [&all](const std::string& name, const Doc& doc, int failedCodes) {
    ResumeReport report;
    EXPECT_TRUE(ResumeEquivalent(doc, {}, &report)) << name;
    // A document without a stop would be read by a single instance and would prove nothing about
    // resuming.
    EXPECT_GT(report.stops, 0) << name;
    EXPECT_EQ(report.failedCodes, failedCodes) << name;
    all.Then(doc);
  };
  for (const Acting& a : ActingCodes()) {
    const std::string name = a.name;
    expect(name, Doc().Text("a").Then(a.setup).Then(a.code).Text("b").HardReturn().Text("c"), 0);
    // Two hard returns in a row put a stop right after the code and another after an empty
    // paragraph, so anything owed at the first must not be paid again at the second.
    expect(name + " then a stop", Doc(a.setup).Then(a.code).HardReturn().HardReturn(), 0);
    // For the four-byte tab, 'Z' in the last place turns the code into the five-byte form, and the
    // 'b' then fails as its closing byte. That is still one failed code, and the hard return after
    // it is still a stop.
    expect(name + ", malformed",
           Doc().HardReturn().Then(a.setup).Then(Doc(a.code).CloseWith('Z')).Text("b").HardReturn(),
           1);
    // Nothing can follow the cut, so the hard return before the code supplies the stop that the
    // check above demands.
    expect(name + ", cut short",
           Doc().Text("a").HardReturn().Then(a.setup).Then(Doc(a.code).Truncate(1)), 1);
    // The 0x0A here is used up by the code that it fails to close and is not a stop; the one at
    // the start of the document is.
    expect(name + ", closed by a hard return",
           Doc().HardReturn().Then(a.setup).Then(Doc(a.code).CloseWith(0x0A)).Text("b"), 1);
  }
  const struct {
    const char* name;
    Doc doc;
  } kEdges[] = {
      {"margins over indents", Doc().Indent(20).Margins(12, 70).Text("a").HardReturn().Indent(20)},
      {"centre with A = 1", Doc().Centre(1).Text("a").HardReturn().Centre(0).HardReturn()},
      {"tab of 4 bytes", Doc().TabCode(5).Text("a").TabCode(7, 8, 0xC4).HardReturn().TabCode(9)},
      {"pitches", Doc().Pitch(0x80).HardReturn().Pitch(0xFF).HardReturn().Pitch(0).HardReturn()},
      {"lines per inch 0", Doc().LinesPerInch(8).HardReturn().LinesPerInch(0).HardReturn()},
      {"indent in column mode", Doc().ColumnsOn().Indent(20).HardReturn().Text("a").Byte(0x88)},
      {"underline style while on",
       Doc().Underline(true).UnderlineStyle(2).HardReturn().UnderlineStyle(3).HardReturn()},
      {"double indents",
       Doc().MarginRelease(3).DoubleIndent(0, 5).HardReturn().DoubleIndent(60, 20)},
      {"extended character ends an attribute",
       Doc().Subscript().HardReturn().ExtendedChar(0xE9).Superscript().ExtendedChar('x')},
  };
  // The added hard return puts a stop after the last code of each entry as well, so what that code
  // stored is carried over too.
  for (const auto& e : kEdges) expect(e.name, Doc(e.doc).HardReturn(), 0);
  // Hard returns inside codes read over are not stops.
  for (const auto& [code, length] : kReadOverCodes)
    expect(Hex(code),
           Doc().Text("a").HardReturn().Then(ReadOverCode(code, length, 0x0A)).HardReturn(), 0);
  // The 0x0A bytes inside the body must not stop the reading, while those before and after the
  // code do. The second, empty code then starts on a new instance.
  for (const uint8_t code : kDelimitedCodes)
    expect(Hex(code),
           Doc().HardReturn().Delimited(code, {0x0A, 'x', 0x0A}).HardReturn().Delimited(code), 0);
  // The joined document runs each case in the state left by those before it, and a code cut short
  // now meets the next document's bytes where its own are missing. The number of failures is
  // therefore not fixed here; the two ways of reading only have to agree.
  ExpectResumeEquivalent("all of them", all);
  // Comes after the joined document has been checked, because an unclosed code would swallow
  // whatever was appended behind it up to the next 0xD7. No code counts as failed, and only the
  // first hard return is a stop.
  expect("never closed", Doc().Indent(20).HardReturn().Byte(0xD7).Text("a").HardReturn(), 0);
}

}  // namespace
}  // namespace wp4test
