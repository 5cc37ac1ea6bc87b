// Column definitions: one set per code, every pair reported whatever the count, the closing
// byte checked after the whole set, and nothing of the state touched.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "doc_builder.h"
#include "filter_api.h"
#include "recording_host.h"
#include "resume_property.h"
#include "session.h"

namespace wp4test {
namespace {

// `count` columns of `width` twips.
Calls Columns(int count, int32_t width) {
  Calls calls;
  for (int i = 0; i < count; ++i) calls.Column(width);
  return calls;
}

// The example definition: two columns from 1 to 4 inches and from 4.5 to 7.5 inches.
Doc Example(uint8_t countByte = 0x02) { return Doc().ColumnDef5(countByte, {{10, 40}, {45, 75}}); }
const Calls kExampleColumns = Calls().Column(4320).Column(4320).Column(0).Column(0).Column(0);

TEST(Columns, Definitions) {
  struct {
    const char* name;
    Doc doc;
    Calls expected;  // after the replay
    int16_t result = -1;
  } const cases[] = {
      {"0xDD example, the read goes on", Doc(Example()).Text("x"),
       Calls().ColumnSet(2, 2).Then(kExampleColumns).ColumnSetEnd().Char('x').Break(2)},
      {"count byte 0x83: kind 8, count 3", Example(0x83),
       Calls().ColumnSet(8, 3).Then(kExampleColumns).ColumnSetEnd().Break(2)},
      {"count 0 still reports every pair", Example(0x00),
       Calls().ColumnSet(2, 0).Then(kExampleColumns).ColumnSetEnd().Break(2)},
      {"count byte 0xFF: kind 8, count 127, beyond the pairs", Example(0xFF),
       Calls().ColumnSet(8, 127).Then(kExampleColumns).ColumnSetEnd().Break(2)},
      {"pairs in order, negative and extreme widths",
       Doc().ColumnDef5(5, {{40, 10}, {0, 255}, {255, 0}, {7, 7}, {1, 2}}),
       Calls()
           .ColumnSet(2, 5)
           .Column(-4320)
           .Column(36720)
           .Column(-36720)
           .Column(0)
           .Column(144)
           .ColumnSetEnd()
           .Break(2)},
      {"0xF3 with count 2: 24 columns", Doc().ColumnDef24(0x02, {{10, 40}, {45, 75}}),
       Calls()
           .ColumnSet(2, 2)
           .Column(4320)
           .Column(4320)
           .Then(Columns(22, 0))
           .ColumnSetEnd()
           .Break(2)},
      {"0xF3 count byte 0x98: kind 8, count 24",
       Doc().ColumnDef24(
           0x98, {{0, 1},   {1, 3},   {2, 5},   {3, 7},   {4, 9},   {5, 11},  {6, 13},  {7, 15},
                  {8, 17},  {9, 19},  {10, 21}, {11, 23}, {12, 25}, {13, 27}, {14, 29}, {15, 31},
                  {16, 33}, {17, 35}, {18, 37}, {19, 39}, {20, 41}, {21, 43}, {22, 45}, {23, 47}}),
       [] {
         Calls calls = Calls().ColumnSet(8, 24);
         for (int i = 1; i <= 24; ++i) calls.Column(i * 144);
         return calls.ColumnSetEnd().Break(2);
       }()},
      {"a definition of 0xDD bytes only: skipped ones are not looked at",
       Doc().Bytes(24, 0xDD).Text("x"),
       Calls().ColumnSet(8, 0x5D).Then(Columns(5, 0)).ColumnSetEnd().Char('x').Break(2)},
      {"wrong closing byte 0xDE: all seven calls, then the error",
       Doc(Example()).CloseWith(0xDE).Text("x"),
       Calls().ColumnSet(2, 2).Then(kExampleColumns).ColumnSetEnd().Error(9)},
      {"0xF3 closed by 0xDD", Doc().ColumnDef24(0x02, {}).CloseWith(0xDD),
       Calls().ColumnSet(2, 2).Then(Columns(24, 0)).ColumnSetEnd().Error(9)},
  };
  for (const auto& c : cases) {
    Session s(c.doc);
    EXPECT_EQ(s.Read(), c.result) << c.name;
    EXPECT_CALLS(s.host().Take(), Replay() + c.expected, c.name);
  }
}

// Each missing byte reads as the end-of-data value, -1: a count byte -1 gives kind 8 and
// count 127, a missing position -144 twips. The set is reported in full all the same, then
// the closing byte cannot match.
TEST(Columns, EndOfDataInsideDefinition) {
  struct {
    const char* name;
    Doc doc;
    Calls expected;  // after the replay
  } const cases[] = {
      {"before the count byte", Doc().Byte(0xDD).Bytes(5, 0),
       Calls().ColumnSet(8, 127).Then(Columns(5, 0)).ColumnSetEnd().Error(9)},
      {"after the count byte", Doc(Example()).Truncate(11),
       Calls().ColumnSet(2, 2).Then(Columns(5, 0)).ColumnSetEnd().Error(9)},
      {"inside the first pair", Doc(Example()).Truncate(10),
       Calls().ColumnSet(2, 2).Column(-144 - 1440).Then(Columns(4, 0)).ColumnSetEnd().Error(9)},
      {"after the second pair", Doc(Example()).Truncate(7),
       Calls()
           .ColumnSet(2, 2)
           .Column(4320)
           .Column(4320)
           .Then(Columns(3, 0))
           .ColumnSetEnd()
           .Error(9)},
      {"before the closing byte", Doc(Example()).Truncate(1),
       Calls().ColumnSet(2, 2).Then(kExampleColumns).ColumnSetEnd().Error(9)},
      {"0xF3 after the count byte", Doc().ColumnDef24(0x83, {}).Truncate(49),
       Calls().ColumnSet(8, 3).Then(Columns(24, 0)).ColumnSetEnd().Error(9)},
  };
  for (const auto& c : cases) {
    Session s(c.doc);
    EXPECT_EQ(s.Read(), -1) << c.name;
    EXPECT_CALLS(s.host().Take(), Replay() + c.expected, c.name);
  }
}

// A definition describes columns only: column mode, margins and indents stay as they are,
// and a later read does not report the set again.
TEST(Columns, DefinitionLeavesTheStateAlone) {
  const Doc setup = Doc().Margins(12, 70).Indent(15).ColumnsOn();
  std::array<uint8_t, WP4_DOC_STATE_SIZE> before{};
  {
    Session s(setup);
    s.ReadAll();
    before = s.Mark().data;
  }
  Session s(Doc(setup).Then(Example()).Byte(0x83).HardReturn().Text("y"));
  s.host().AnswerBreaks(1);
  EXPECT_EQ(s.Read(), 0);
  EXPECT_CALLS(s.host().Take(), Replay() + Calls()
                                               .Prop(13, 432, 0, 432)
                                               .ColumnsOn()
                                               .ColumnSet(2, 2)
                                               .Then(kExampleColumns)
                                               .ColumnSetEnd()
                                               .Break(1)  // 0x83: column mode is still on
                                               .Prop(12, 1)
                                               .Break(1));
  EXPECT_EQ(s.Mark().data, before);
  const Calls replay = Replay(s.state());
  EXPECT_EQ(s.Read(), -1);
  EXPECT_CALLS(s.host().Take(), replay + Calls().Char('y').Break(2));
}

// Column sets are reported once, where they stand; a resumed read does not repeat them.
TEST(Columns, ResumeEquivalence) {
  const Doc doc = Doc()
                      .Then(Example())
                      .ColumnsOn()
                      .Text("a")
                      .Byte(0x83)
                      .Text("b")
                      .HardReturn()
                      .Indent(15)
                      .HardPage()
                      .ColumnDef24(0x83, {{10, 30}, {32, 52}, {54, 74}})
                      .Text("c")
                      .ColumnsOff()
                      .Then(Example(0x01))
                      .Byte(0xAF)
                      .Text("d")
                      .HardReturn();
  ResumeReport report;
  EXPECT_TRUE(ResumeEquivalent(doc, {}, &report));
  EXPECT_EQ(report.stops, 4);
}

}  // namespace
}  // namespace wp4test
