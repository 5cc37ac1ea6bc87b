// Tab rulers: the ruler code 0xF1 (column bitmap, kind nibbles, the trim of the trailing
// evenly spaced left stops), the alignment character 0xD8 and the code 0xC9 read over.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "code_cases.h"
#include "doc_builder.h"
#include "recording_host.h"
#include "resume_property.h"
#include "session.h"

namespace wp4test {
namespace {

// A ruler from its raw parts: the 52 unused bytes, bitmap bytes and kind bytes by index (the
// others 0), and the closing byte.
Doc RawRuler(std::initializer_list<std::pair<int, uint8_t>> bitmap,
             std::initializer_list<std::pair<int, uint8_t>> kinds, uint8_t unused = 0,
             uint8_t closing = 0xF1) {
  // The bitmap's 32 bytes give 256 columns and the 20 kind bytes give 40 nibbles, one for each
  // stop that can be kept. With the two code bytes and the 52 skipped ones a ruler takes 106
  // bytes. An index outside either array makes at() throw, so a mistyped case cannot write past
  // the end.
  std::vector<uint8_t> bitmapBytes(32, 0), kindBytes(20, 0);
  for (const auto& [index, value] : bitmap) bitmapBytes.at(index) = value;
  for (const auto& [index, value] : kinds) kindBytes.at(index) = value;
  return Doc().Byte(0xF1).Bytes(52, unused).Bytes(bitmapBytes).Bytes(kindBytes).Byte(closing);
}

// The report of a ruler: the list begins, the stops, the list ends.
Calls List(const Calls& stops = {}) { return Calls().Prop(21, 0).Then(stops).Prop(23, 0); }

// Looks at an entry as it is stored, which the call log cannot show for a stop at or left of the
// margin: such a stop is kept in the state but not reported. The checks do not abort, so one
// failure still shows the other fields.
void ExpectStop(const TabStop& stop, int32_t kind, int32_t alignChar, int32_t leader,
                int32_t position) {
  EXPECT_EQ(stop.kind, kind);
  EXPECT_EQ(stop.alignChar, alignChar);
  EXPECT_EQ(stop.leader, leader);
  EXPECT_EQ(stop.position, position);
}

// ------------------------------------------------------------------------ 0xF1

// Left margin 1440 after open: column c is at c * 144 - 1440 twips.
TEST(TabRuler, ColumnBitmapAndKindNibbles) {
  // Within a bitmap byte the high bit is the lowest column, so 0x08 in byte 2 is column 2 * 8 + 4
  // = 20, at 20 * 144 - 1440 = 1440 twips. In the 0xF1 case columns 8 to 10 fall at -288, -144 and
  // 0 and go unreported, yet they use up the first three nibbles; column 11 at 144 therefore gets
  // code 1, and column 15 takes the high nibble of kind byte 2, which is 0.
  ExpectCases({
      {"one stop on column 0 is stored, not reported", RawRuler({{0, 0x80}}, {}), List().Break(2),
       [](const DocState& s) {
         ExpectStop(s.tabs[0], 1, 0, 0, -1440);
         // A position of 0 is what an entry without a stop holds, so this shows that one bit
         // filled one entry.
         EXPECT_EQ(s.tabs[1].position, 0);
       }},
      {"byte 0 = 0x01 is column 7", RawRuler({{0, 0x01}}, {}), List().Break(2),
       [](const DocState& s) { EXPECT_EQ(s.tabs[0].position, -432); }},
      {"byte 1 = 0x01 is column 15", RawRuler({{1, 0x01}}, {}),
       List(Calls().Tab(1, 0, 0, 720)).Break(2)},
      {"byte 2 = 0x80 is column 16", RawRuler({{2, 0x80}}, {}),
       List(Calls().Tab(1, 0, 0, 864)).Break(2)},
      {"byte 31 = 0x01 is column 255", RawRuler({{31, 0x01}}, {}),
       List(Calls().Tab(1, 0, 0, 255 * 144 - 1440)).Break(2)},
      {"kind byte 0x31: decimal, then centred", RawRuler({{1, 0x01}, {2, 0x08}}, {{0, 0x31}}),
       List(Calls().Tab(4, '.', 0, 720).Tab(3, 0, 0, 1440)).Break(2)},
      {"the third stop takes the high nibble of kind byte 1",
       RawRuler({{1, 0x01}, {2, 0x08}, {3, 0x20}}, {{0, 0x31}, {1, 0x2F}}),
       List(Calls().Tab(4, '.', 0, 720).Tab(3, 0, 0, 1440).Tab(2, 0, 0, 2304)).Break(2)},
      {"stops take kinds in column order, counting those left of the margin",
       RawRuler({{0, 0x80}, {1, 0x01}}, {{0, 0x12}}), List(Calls().Tab(2, 0, 0, 720)).Break(2),
       [](const DocState& s) { ExpectStop(s.tabs[0], 3, 0, 0, -1440); }},
      // Columns 8 to 11 and 15; kind byte 1 gives stop 2 code 15 and stop 3 code 1.
      {"0xF1 among the skipped, bitmap and kind bytes", RawRuler({{1, 0xF1}}, {{1, 0xF1}}, 0xF1),
       List(Calls().Tab(3, 0, 0, 144).Tab(1, 0, 0, 720)).Break(2)},
      {"positions from the margin in force", Doc().Margins(20, 70).Ruler({{25}, {30, 2}}),
       List(Calls().Tab(1, 0, 0, 720).Tab(2, 0, 0, 1440)).Break(2)},
      {"a later margin does not move the stops",
       Doc().Margins(20, 70).Ruler({{25}}).Margins(10, 75),
       List(Calls().Tab(1, 0, 0, 720)).Break(2),
       [](const DocState& s) { EXPECT_EQ(s.tabs[0].position, 720); }},
  });
}

// Every kind code, decoded over an entry that an earlier ruler made a decimal stop with dots:
// nothing of the earlier stop survives, and the unassigned codes give a plain left stop.
TEST(TabRuler, KindCodes) {
  // Codes 4, 6 and 7 are codes 0, 2 and 3 with a dot leader. The pattern does not carry over to
  // code 5, which gives a plain left stop and not a centred one with dots. Codes 3 and 7 take the
  // alignment character in force, here still the initial '.'.
  const struct {
    uint8_t code;
    int32_t kind, alignChar, leader;
  } kKinds[] = {
      {0, 1, 0, 0},   {1, 3, 0, 0},  {2, 2, 0, 0},   {3, 4, '.', 0},
      {4, 1, 0, '.'}, {5, 1, 0, 0},  {6, 2, 0, '.'}, {7, 4, '.', '.'},
      {8, 1, 0, 0},   {9, 1, 0, 0},  {10, 1, 0, 0},  {11, 1, 0, 0},
      {12, 1, 0, 0},  {13, 1, 0, 0}, {14, 1, 0, 0},  {15, 1, 0, 0},
  };
  for (const auto& k : kKinds) {
    const std::string name = "kind code " + std::to_string(k.code);
    // Both rulers put their only stop on column 20, so the second is decoded into entry 0, where
    // the first left kind 4, '.' and dots. A field that the decoder forgot to reset would show up
    // in the second list.
    Session s(Doc().Ruler({{20, 7}}).Ruler({{20, k.code}}));
    EXPECT_EQ(s.Read(), -1) << name;
    // No break stands between the rulers, so a single read reports both lists, the earlier one
    // first.
    EXPECT_CALLS(s.host().Take(),
                 Replay() + List(Calls().Tab(4, '.', '.', 1440)) +
                     List(Calls().Tab(k.kind, k.alignChar, k.leader, 1440)) + Calls().Break(2),
                 name);
  }
}

TEST(TabRuler, TrimsTheTrailingRunOfEvenlySpacedLeftStops) {
  // The trim goes from the top entry down to entry 2 and clears a left stop that lies 720 twips,
  // five columns, above its neighbour. With 15, 20, 25, 28, 33 and 38 the entries at 4032 and 3312
  // go, then the gap from 2160 to 2592 is only 432 and the walk ends, which keeps 2160 although it
  // is 720 above 1440. A stop of another kind is stepped over without ending the walk, but its
  // position still counts as a neighbour's.
  ExpectCases({
      {"15, 20, 25, 30: entries 3 and 2 cleared", Doc().Ruler({{15}, {20}, {25}, {30}}),
       List(Calls().Tab(1, 0, 0, 720).Tab(1, 0, 0, 1440)).Break(2),
       [](const DocState& s) {
         // Cleared entries go back to position 0, so the state agrees with the shortened list and
         // a later replay does not bring them back.
         EXPECT_EQ(s.tabs[2].position, 0);
         EXPECT_EQ(s.tabs[3].position, 0);
       }},
      {"a right stop inside the run stays, the run goes on below it",
       Doc().Ruler({{15}, {20}, {25}, {30, 2}, {35}}),
       List(Calls().Tab(1, 0, 0, 720).Tab(1, 0, 0, 1440).Tab(2, 0, 0, 2880)).Break(2)},
      {"a decimal stop on top stays", Doc().Ruler({{15}, {20}, {25}, {30, 3}}),
       List(Calls().Tab(1, 0, 0, 720).Tab(1, 0, 0, 1440).Tab(4, '.', 0, 2880)).Break(2)},
      {"15, 20, 24: the top difference is 576, nothing cleared", Doc().Ruler({{15}, {20}, {24}}),
       List(Calls().Tab(1, 0, 0, 720).Tab(1, 0, 0, 1440).Tab(1, 0, 0, 2016)).Break(2)},
      {"the run ends where the spacing changes", Doc().Ruler({{15}, {20}, {25}, {28}, {33}, {38}}),
       List(Calls().Tab(1, 0, 0, 720).Tab(1, 0, 0, 1440).Tab(1, 0, 0, 2160).Tab(1, 0, 0, 2592))
           .Break(2)},
      {"dot leaders are cleared like plain left stops",
       Doc().Ruler({{15, 4}, {20, 4}, {25, 4}, {30, 4}}),
       List(Calls().Tab(1, 0, '.', 720).Tab(1, 0, '.', 1440)).Break(2)},
      {"two stops: nothing to trim", Doc().Ruler({{15}, {20}}),
       List(Calls().Tab(1, 0, 0, 720).Tab(1, 0, 0, 1440)).Break(2)},
      {"entry 1 is never cleared", Doc().Ruler({{10}, {15}, {20}, {25}}),
       List(Calls().Tab(1, 0, 0, 720)).Break(2),
       [](const DocState& s) {
         // Column 10 lies on the margin, so this entry is a real stop whose position happens to be
         // 0, and it is not reported. The lower bound of the trim is an index and not a position:
         // entry 1 at 720 stays, although it is evenly spaced above entry 0.
         EXPECT_EQ(s.tabs[0].position, 0);
         EXPECT_EQ(s.tabs[1].position, 720);
         EXPECT_EQ(s.tabs[2].position, 0);
       }},
      {"a gap of a whole inch ends the run", Doc().Ruler({{15}, {20}, {30}, {35}}),
       List(Calls().Tab(1, 0, 0, 720).Tab(1, 0, 0, 1440).Tab(1, 0, 0, 2880)).Break(2)},
  });
}

// The default ruler of a document: a stop every half inch. Only the first two stay.
TEST(TabRuler, FortyEvenlySpacedStopsLeaveTwo) {
  std::vector<RulerStop> stops;
  // Columns 15 to 210 in steps of five make exactly 40 stops, which fill the table; the trim then
  // has to clear entries 39 down to 2.
  for (int column = 15; column <= 15 + 5 * 39; column += 5) stops.push_back({column});
  Session s(Doc().Ruler(stops));
  EXPECT_EQ(s.Read(), -1);
  EXPECT_CALLS(s.host().Take(),
               Replay() + List(Calls().Tab(1, 0, 0, 720).Tab(1, 0, 0, 1440)) + Calls().Break(2));
}

TEST(TabRuler, FortyOfFortyFiveColumnsBecomeStops) {
  std::vector<RulerStop> stops;
  Calls expected;
  for (int column = 15; column < 60; ++column) {
    // Kind 2 keeps the trim away from these stops, so the limit of the table is the only thing
    // that can shorten the list.
    stops.push_back({column, 2});
    // Columns 15 to 54 are the first 40 set bits. The last five, 55 to 59, are dropped because no
    // entry is left for them.
    if (column < 55) expected.Tab(2, 0, 0, column * 144 - 1440);
  }
  Session s(Doc().Ruler(stops));
  EXPECT_EQ(s.Read(), -1);
  EXPECT_CALLS(s.host().Take(), Replay() + List(expected) + Calls().Break(2));
  // The last entry must hold the fortieth column, 54 * 144 - 1440 = 6336, and not be overwritten
  // by one of the columns after it.
  EXPECT_EQ(SaveData(s).tabs[39].position, 54 * 144 - 1440);
}

// A new ruler replaces the old one whole: its report and the state hold its own stops only.
TEST(TabRuler, EarlierStopsNeverLeakIntoALaterRuler) {
  // Each case decodes two rulers in one read, so the second list depends on what the first ruler
  // left in the table. An empty ruler is still reported, as a list that begins and ends with no
  // stops, which tells the host to drop the old ones.
  ExpectCases({
      {"a shorter ruler", Doc().Ruler({{15}, {20, 2}, {30, 3}, {40}, {50, 6}}).Ruler({{25}}),
       List(Calls()
                .Tab(1, 0, 0, 720)
                .Tab(2, 0, 0, 1440)
                .Tab(4, '.', 0, 2880)
                .Tab(1, 0, 0, 4320)
                .Tab(2, 0, '.', 5760)) +
           List(Calls().Tab(1, 0, 0, 2160)) + Calls().Break(2),
       [](const DocState& s) {
         // Entry 0 holds the new stop at 2160. The loop takes in the other 39 entries, also those
         // that the first ruler did not reach.
         for (int i = 1; i < 40; ++i) EXPECT_EQ(s.tabs[i].position, 0) << "entry " << i;
       }},
      // With stale stops above, the new run would not be the top one and would stay whole.
      {"trimmed as a ruler of its own",
       Doc().Ruler({{15}, {20}, {26}, {60, 2}}).Ruler({{15}, {20}, {25}}),
       List(Calls().Tab(1, 0, 0, 720).Tab(1, 0, 0, 1440).Tab(1, 0, 0, 2304).Tab(2, 0, 0, 7200)) +
           List(Calls().Tab(1, 0, 0, 720).Tab(1, 0, 0, 1440)) + Calls().Break(2)},
      {"an empty ruler", Doc().Ruler({{15}, {20}}).Ruler({}),
       List(Calls().Tab(1, 0, 0, 720).Tab(1, 0, 0, 1440)) + List() + Calls().Break(2)},
  });
}

// The scratch arrays take the code's bytes, but the ruler stays as it was and is not reported.
TEST(TabRuler, BadClosingByteLeavesTheRulerAsItWas) {
  // The second ruler has every byte in place and only its closing byte is wrong. Decoded, it would
  // put a decimal stop at 1440 into entry 0, where the stop at 720 has to remain.
  Session s(Doc().Ruler({{15}}).Then(RawRuler({{2, 0x08}}, {{0, 0x30}}, 0, 'A')));
  EXPECT_EQ(s.Read(), -1);
  EXPECT_CALLS(s.host().Take(), Replay() + List(Calls().Tab(1, 0, 0, 720)) + Calls().Error(9));
  const DocState stored = SaveData(s);
  ExpectStop(stored.tabs[0], 1, 0, 0, 720);
  EXPECT_EQ(stored.tabs[1].position, 0);
  // The scratch arrays belong to the instance and hold the rejected bytes, while the saved state
  // above has only the old stop. A changed scratch array therefore does not mean that the ruler
  // changed.
  EXPECT_EQ(s.inst()->tabBitmap[2], 0x08);
  EXPECT_EQ(s.inst()->tabKinds[0], 0x30);
  EXPECT_EQ(s.Read(), -1);
  // The wrong closing byte was used up by the failed code: the next read replays the stored state
  // and reaches the end without reporting an 'A'.
  EXPECT_CALLS(s.host().Take(), Replay(stored).Break(2));
}

TEST(TabRuler, CutShortAnywhereIsMalformedAndDecodesNothing) {
  const Doc ruler = Doc().Ruler({{20, 3}, {30}});
  // Dropping 1 to 105 of the 106 bytes puts the cut in each part of the code in turn. At least the
  // opening 0xF1 stays, since without it there would be no ruler left to fail.
  for (size_t dropped = 1; dropped < ruler.size(); ++dropped) {
    const std::string name = "ruler less " + std::to_string(dropped);
    Session s(Doc().Ruler({{15}}).Then(Doc(ruler).Truncate(dropped)));
    EXPECT_EQ(s.Read(), -1) << name;
    EXPECT_CALLS(s.host().Take(), Replay() + List(Calls().Tab(1, 0, 0, 720)) + Calls().Error(9),
                 name);
    // The ruler that was cut would have put a decimal stop at 1440 into entry 0, so an unchanged
    // left stop at 720 shows that decoding waits for the closing byte.
    ExpectStop(SaveData(s).tabs[0], 1, 0, 0, 720);
    EXPECT_EQ(SaveData(s).tabs[1].position, 0) << name;
  }
}

// ------------------------------------------------------------------------ 0xD8

const Calls kTwoDecimals = List(Calls().Tab(4, '.', 0, 720).Tab(4, '.', 0, 1440));

// With n tabs already on the line, the update starts at entry n + 1: entry 1 with no tab, entry 2
// after one, entry 3 after two. Only decimal stops with a different character change, and only if
// one did is the list sent again, whole. That is why a second identical code adds no report.
TEST(AlignChar, UpdatesDecimalStopsAfterTheTabsOnTheLine) {
  // The four stops lie at 720, 1440, 2304 and 3168. Being decimal, they are not trimmed, so the
  // entry numbers in the cases stay those of the list. Each case adds its codes to a copy of this
  // document.
  const Doc fourDecimals = Doc().Ruler({{15, 3}, {20, 3}, {26, 7}, {32, 3}});
  const Calls fourReported = List(
      Calls().Tab(4, '.', 0, 720).Tab(4, '.', 0, 1440).Tab(4, '.', '.', 2304).Tab(4, '.', 0, 3168));
  ExpectCases({
      {"no tab yet: entry 0 keeps its character; once only",
       Doc().Ruler({{15, 3}, {20, 3}}).AlignChar(',').AlignChar(','),
       kTwoDecimals + List(Calls().Tab(4, '.', 0, 720).Tab(4, ',', 0, 1440)) + Calls().Break(2),
       [](const DocState& s) {
         EXPECT_EQ(s.alignChar, ',');
         // The line starts at entry 0 and the first tab leads to entry 1, so entry 0 is passed
         // over even before any tab.
         EXPECT_EQ(s.tabs[0].alignChar, '.');
         EXPECT_EQ(s.tabs[1].alignChar, ',');
       }},
      {"after one tab: entries from 2", Doc(fourDecimals).Tab().AlignChar(','),
       fourReported + Calls().Special(1) +
           List(Calls()
                    .Tab(4, '.', 0, 720)
                    .Tab(4, '.', 0, 1440)
                    .Tab(4, ',', '.', 2304)
                    .Tab(4, ',', 0, 3168)) +
           Calls().Break(2)},
      {"tab codes 0xC4 count as tabs",
       Doc(fourDecimals).TabCode(5).TabCode(5, 6, 0xC4).AlignChar(','),
       fourReported + Calls().Special(1).Special(1) +
           List(Calls()
                    .Tab(4, '.', 0, 720)
                    .Tab(4, '.', 0, 1440)
                    .Tab(4, '.', '.', 2304)
                    .Tab(4, ',', 0, 3168)) +
           Calls().Break(2)},
      {"a hard return starts the line again",
       Doc(fourDecimals).Tab().Tab().HardReturn().AlignChar(','),
       fourReported + Calls().Special(1).Special(1).Break(1) +
           List(Calls()
                    .Tab(4, '.', 0, 720)
                    .Tab(4, ',', 0, 1440)
                    .Tab(4, ',', '.', 2304)
                    .Tab(4, ',', 0, 3168)) +
           Calls().Break(2)},
      {"no decimal stop after the tabs: nothing reported",
       Doc().Ruler({{15, 3}, {20, 3}}).Tab().AlignChar(','),
       kTwoDecimals + Calls().Special(1).Break(2),
       [](const DocState& s) {
         // The character is stored even when no stop takes it, since decimal stops of later rulers
         // are made with it. After one tab the update starts at entry 2, which is empty here, so
         // entry 1 keeps its '.'.
         EXPECT_EQ(s.alignChar, ',');
         EXPECT_EQ(s.tabs[1].alignChar, '.');
       }},
      {"every decimal stop has the character already",
       Doc().Ruler({{15, 3}, {20, 3}}).AlignChar('.'), kTwoDecimals + Calls().Break(2)},
      {"other kinds are never updated",
       Doc().Ruler({{15}, {20, 2}, {25, 1}, {30, 6}}).AlignChar(','),
       List(Calls().Tab(1, 0, 0, 720).Tab(2, 0, 0, 1440).Tab(3, 0, 0, 2160).Tab(2, 0, '.', 2880)) +
           Calls().Break(2),
       [](const DocState& s) { EXPECT_EQ(s.alignChar, ','); }},
      {"the skipped byte carries nothing",
       Doc().Ruler({{15, 3}, {20, 3}}).Bytes({0xD8, 'A', ',', 0xD8}),
       kTwoDecimals + List(Calls().Tab(4, '.', 0, 720).Tab(4, ',', 0, 1440)) + Calls().Break(2)},
      // Stops left of the margin are set: they change, and the list is sent, empty.
      {"stops left of the margin change unreported", Doc().Ruler({{0, 3}, {5, 3}}).AlignChar(','),
       List() + List() + Calls().Break(2),
       [](const DocState& s) { EXPECT_EQ(s.tabs[1].alignChar, ','); }},
      {"entries a later ruler emptied are not updated",
       Doc().Ruler({{15, 3}, {20, 3}, {25, 3}}).Ruler({{15, 3}, {20, 3}}).AlignChar(','),
       List(Calls().Tab(4, '.', 0, 720).Tab(4, '.', 0, 1440).Tab(4, '.', 0, 2160)) + kTwoDecimals +
           List(Calls().Tab(4, '.', 0, 720).Tab(4, ',', 0, 1440)) + Calls().Break(2),
       [](const DocState& s) { EXPECT_EQ(s.tabs[2].alignChar, '.'); }},
      {"decimal stops set later take the new character",
       Doc().AlignChar(',').Ruler({{15, 3}, {20, 7}}),
       List(Calls().Tab(4, ',', 0, 720).Tab(4, ',', '.', 1440)) + Calls().Break(2)},
  });
}

// The character is stored before the closing byte is compared; no stop takes it.
TEST(AlignChar, BadClosingByteStoresTheCharacterOnly) {
  // CloseWith replaces the last byte of the code before it, here the closing 0xD8. The ruler
  // behind it is out of reach for the first read, which ends at the error.
  Session s(Doc().Ruler({{15, 3}, {20, 3}}).AlignChar(',').CloseWith('A').Ruler({{30, 3}}));
  EXPECT_EQ(s.Read(), -1);
  EXPECT_CALLS(s.host().Take(), Replay() + kTwoDecimals + Calls().Error(9));
  // Taken before the next read, because that read replays this state and then changes it.
  const DocState stored = SaveData(s);
  EXPECT_EQ(stored.alignChar, ',');
  EXPECT_EQ(stored.tabs[1].alignChar, '.');
  // The next read goes on after the bad byte; the ruler there takes the stored character.
  EXPECT_EQ(s.Read(), -1);
  // The replay still shows both old stops with '.', as the failed code changed neither. The new
  // ruler then puts one stop at 30 * 144 - 1440 = 2880, with the ',' that the failed code had
  // stored.
  EXPECT_CALLS(s.host().Take(),
               Replay(stored) + List(Calls().Tab(4, ',', 0, 2880)) + Calls().Break(2));
}

TEST(AlignChar, CutShortAnywhereIsMalformed) {
  // The code is four bytes long: 0xD8, a skipped byte, the character and 0xD8. Dropping one to
  // three of them leaves at least the opening byte; with one dropped the character is there, but
  // still no stop may take it.
  for (size_t dropped = 1; dropped < 4; ++dropped) {
    const std::string name = "alignment character less " + std::to_string(dropped);
    Session s(Doc().Ruler({{15, 3}, {20, 3}}).AlignChar(',').Truncate(dropped));
    EXPECT_EQ(s.Read(), -1) << name;
    EXPECT_CALLS(s.host().Take(), Replay() + kTwoDecimals + Calls().Error(9), name);
    EXPECT_EQ(SaveData(s).tabs[1].alignChar, '.') << name;
  }
}

// ------------------------------------------------------------------------ 0xC9

TEST(RulerCodeC9, ReadOverAtFortyTwoBytes) {
  // The body is passed over by its length and not by a search for the closing byte. A body of 0xC9
  // would end such a search at once, and 0xF1 would start a ruler if the body were read as codes.
  // The 'A' behind it shows that reading goes on at the right byte.
  for (const uint8_t filler : {uint8_t{'x'}, uint8_t{0xC9}, uint8_t{0xF1}, uint8_t{0xFF}}) {
    const std::string name = "body of " + std::to_string(filler);
    Session s(Doc().Ruler({{15, 3}, {20}}).ReadOver(0xC9, filler).Text("A"));
    EXPECT_EQ(s.Read(), -1) << name;
    EXPECT_CALLS(s.host().Take(),
                 Replay() + List(Calls().Tab(4, '.', 0, 720).Tab(1, 0, 0, 1440)) +
                     Calls().Char('A').Break(2),
                 name);
  }
  Session ruler(Doc().Ruler({{15, 3}, {20}}));
  ruler.Read();
  // A body of 0x0A is made of hard return bytes. If one of them were acted on, it could leave
  // traces in the state, so the log alone would not be enough of a check.
  Session s(Doc().Ruler({{15, 3}, {20}}).ReadOver(0xC9, 0x0A));
  s.Read();
  // Comparing the raw bytes takes in every field of the state, also those that no report would
  // show.
  EXPECT_EQ(std::memcmp(&ruler.state(), &s.state(), sizeof(DocState)), 0);
}

TEST(RulerCodeC9, BadOrMissingClosingByteIsMalformed) {
  const Doc code = Doc().ReadOver(0xC9);
  // The case with nothing dropped has the full length but a wrong closing byte, followed by a 'B'
  // that must not be reported in the same read. The others run out of bytes, down to the opening
  // byte alone. Both kinds end in the same error.
  for (size_t dropped = 0; dropped < code.size(); ++dropped) {
    const std::string name = "0xC9 less " + std::to_string(dropped);
    Session s(dropped == 0 ? Doc(code).CloseWith('A').Text("B") : Doc(code).Truncate(dropped));
    EXPECT_EQ(s.Read(), -1) << name;
    EXPECT_CALLS(s.host().Take(), Replay().Error(9), name);
  }
}

// ------------------------------------------------------------------------ ID 121

// A recorder for ID 121 that the log can tell from ID 4's.
void RecordAltTab(const TabStop* stop, intptr_t h, intptr_t d) {
  // The host is recovered from the two values passed along with the stop, as the routine is a
  // plain function and has no object of its own. The leader is left out of the entry, so tests
  // that use this recorder cannot check it.
  RecordingHost::From(h, d).Log({"AltTab", {stop->kind, stop->alignChar, stop->position}});
}

// Installed between two reads, each routine receives the stops from the next report on: the
// replay, the ruler code and the alignment character alike.
TEST(TabRuler, StopsGoToTheRoutineInstalledLastForIds121And4) {
  // The alignment code stands after the hard return, so the first read reports only the ruler. The
  // second read then has both a replay and a changed list to send through the routine installed in
  // between.
  Session s(Doc().Ruler({{15, 3}, {20, 3}}).HardReturn().AlignChar(','));
  s.host().AnswerBreaks(1);
  // The cast only makes the pointer fit the setter. The routine has to be called with the
  // signature it was defined with, so it must be installed under an ID whose calls pass a stop.
  VwSetSoRtn(WP4_OUT_TAB_STOP_ALT, reinterpret_cast<VwRoutine>(&RecordAltTab), s.inst());
  EXPECT_EQ(s.Read(), 0);
  EXPECT_CALLS(s.host().Take(), Replay()
                                    .Prop(21, 0)
                                    .Then({{"AltTab", {4, '.', 720}}, {"AltTab", {4, '.', 1440}}})
                                    .Prop(23, 0)
                                    .Break(1));
  // Installing for ID 4 also takes over from the routine set for ID 121: not a single AltTab entry
  // may appear in the second log.
  VwSetSoRtn(WP4_OUT_TAB_STOP, RecordingHost::RoutineFor(WP4_OUT_TAB_STOP), s.inst());
  EXPECT_EQ(s.Read(), -1);
  // The list appears twice. The first is part of the replay and has the stored stops, both with
  // '.'; the second comes from the alignment code, which changes entry 1 because the hard return
  // began a new line.
  EXPECT_CALLS(s.host().Take(), Calls()
                                    .Height(24)
                                    .Prop(12, 1)
                                    .Then(kTwoDecimals)
                                    .Prop(13, 0, 0, 0)
                                    .Spacing(240)
                                    .Then(List(Calls().Tab(4, '.', 0, 720).Tab(4, ',', 0, 1440)))
                                    .Break(2));
}

// ------------------------------------------------------------------------ resuming

// The ruler and the alignment character travel with the save data: reading on a new instance
// at every hard return sees the same rulers as reading straight through.
TEST(ResumeEquivalence, TabRulerCodes) {
  std::vector<RulerStop> fortyFive;
  // Decimal stops escape the trim, so the 45 columns fill all 40 entries and the whole table has
  // to survive each resume.
  for (int column = 15; column < 60; ++column) fortyFive.push_back({column, 3});
  // Some cases put the hard return byte 0x0A inside a code, as a skipped byte, bitmap, kind or
  // closing byte. There it is data: bitmap byte 1 = 0x0A sets columns 12 and 14, and a new
  // instance must not start from the middle of the code.
  const struct {
    const char* name;
    Doc doc;
    // The number of codes in the document that are expected to fail. A case that closes or cuts a
    // code wrongly gives 1, the others 0.
    int failedCodes;
  } cases[] = {
      {"trimmed ruler, then the alignment character after tabs",
       Doc()
           .Ruler({{15, 3}, {20, 3}, {25}, {30}})
           .HardReturn()
           .Tab()
           .AlignChar(',')
           .Tab()
           .HardReturn()
           .AlignChar(';')
           .HardReturn(),
       0},
      {"forty-five columns",
       Doc().Ruler(fortyFive).HardReturn().TabCode(5).AlignChar(',').HardReturn(), 0},
      {"a new ruler over an old one, unassigned kinds",
       Doc()
           .Ruler({{15, 7}, {20, 6}, {30, 3}})
           .HardReturn()
           .Ruler({{15, 5}, {20, 8}})
           .HardReturn()
           .Ruler({{15, 15}}),
       0},
      {"a hard return among the ruler's bytes",
       Doc().HardReturn().Then(RawRuler({{1, 0x0A}}, {{0, 0x0A}}, 0x0A)).HardReturn(), 0},
      {"ruler closed wrongly",
       Doc().Ruler({{15}}).HardReturn().Then(RawRuler({{2, 8}}, {}, 0, 'Z')).Text("a").HardReturn(),
       1},
      {"alignment character closed wrongly",
       Doc()
           .Ruler({{15, 3}, {20, 3}})
           .HardReturn()
           .AlignChar(',')
           .CloseWith(0x0A)
           .HardReturn()
           .Ruler({{25, 3}}),
       1},
      {"0xC9 read over and closed wrongly",
       Doc()
           .Ruler({{15}})
           .ReadOver(0xC9, 0x0A)
           .HardReturn()
           .ReadOver(0xC9)
           .CloseWith('Z')
           .HardReturn(),
       1},
      {"ruler cut short", Doc().Ruler({{15, 3}}).HardReturn().Ruler({{20}}).Truncate(1), 1},
      {"a ruler in a header is undone at its end",
       Doc()
           .Ruler({{15}})
           .HardReturn()
           .Header(10, 70, Doc().Ruler({{40, 2}}).AlignChar(','))
           .HardReturn()
           .AlignChar(',')
           .HardReturn(),
       0},
  };
  for (const auto& c : cases) {
    ResumeReport report;
    EXPECT_TRUE(ResumeEquivalent(c.doc, {}, &report)) << c.name;
    // A document that was never stopped would compare equal without a single resume, so at least
    // one stop is demanded of each case.
    EXPECT_GT(report.stops, 0) << c.name;
    // Two runs that agree could also both have missed the malformed code; the count shows that it
    // was met and rejected, and that the sound cases had no errors.
    EXPECT_EQ(report.failedCodes, c.failedCodes) << c.name;
  }
}

}  // namespace
}  // namespace wp4test
