// The document state: opening a document, its section, the format report, the tab list and
// the instance's saved copy.
#include "doc_state.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "doc_builder.h"
#include "memory_io.h"
#include "recording_host.h"
#include "session.h"

namespace wp4test {
namespace {

void Fill(void* block, size_t size, uint8_t seed) {
  auto* bytes = static_cast<uint8_t*>(block);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 13);
}

// A state in which every byte is something other than a starting value.
DocState Scrambled() {
  DocState state;
  Fill(&state, sizeof state, 0x31);
  for (TabStop& stop : state.tabs) stop.position = 1234;
  return state;
}

// Opening puts every field into its starting value and empties the tab ruler, but keeps the
// kinds, leaders and alignment characters of its entries; it reads nothing and reports nothing.
TEST(StreamOpen, StartingValuesOverAnyState) {
  Session session{Doc().Text("abc")};
  FilterInstance* inst = session.inst();
  const DocState before = Scrambled();
  VwSetData(&before, inst);
  Fill(&inst->savedState, sizeof inst->savedState, 0x77);
  const DocState savedBefore = inst->savedState;
  std::memset(inst->tabBitmap, 0xFF, sizeof inst->tabBitmap);
  std::memset(inst->tabKinds, 0xEE, sizeof inst->tabKinds);
  const size_t ioCalls = session.io().calls.size();

  unsigned char info[WP4_FORMAT_INFO_SIZE] = {};
  EXPECT_EQ(VwStreamOpen(0, 0, 0, info, inst), 0);

  const DocState& s = inst->state;
  EXPECT_EQ(s.leftMargin, 1440u);
  EXPECT_EQ(s.rightMargin, 10800u);
  EXPECT_EQ(s.leftIndent, 0);
  EXPECT_EQ(s.rightIndent, 0);
  EXPECT_EQ(s.firstLineIndent, 0);
  EXPECT_EQ(s.lineHeight, 240);
  EXPECT_EQ(s.lineSpacing, 2);
  EXPECT_EQ(s.fontHalfPoints, 24);
  EXPECT_EQ(s.alignChar, '.');
  EXPECT_EQ(s.subdocKind, 0);
  EXPECT_EQ(s.subdocMarker, 0);
  EXPECT_EQ(s.inF2Block, 0);
  EXPECT_EQ(s.inNote, 0);
  EXPECT_EQ(s.boldOn, 0);
  EXPECT_EQ(s.underlineOn, 0);
  EXPECT_EQ(s.strikeOn, 0);
  EXPECT_EQ(s.scriptPending, 0);
  EXPECT_EQ(s.underlineStyle, 0);
  EXPECT_EQ(s.inColumns, 0);
  for (int i = 0; i < 40; ++i) {
    EXPECT_EQ(s.tabs[i].position, 0) << i;
    EXPECT_EQ(s.tabs[i].kind, before.tabs[i].kind) << i;
    EXPECT_EQ(s.tabs[i].alignChar, before.tabs[i].alignChar) << i;
    EXPECT_EQ(s.tabs[i].leader, before.tabs[i].leader) << i;
  }
  for (int i = 0; i < 40; ++i) EXPECT_EQ(inst->tabBitmap[i], 0) << i;
  EXPECT_EQ(inst->tabKinds[0], 0xEE) << "only the 40 bytes at tabBitmap are cleared";
  EXPECT_EQ(std::memcmp(&inst->savedState, &savedBefore, sizeof savedBefore), 0);
  EXPECT_TRUE(session.calls().empty()) << Describe(session.calls());
  EXPECT_EQ(session.io().calls.size(), ioCalls) << "opening reads nothing";
}

// Opening again after a document: the margins, spacing, font, attributes and tab positions
// start afresh, and the next read replays the starting state.
TEST(StreamOpen, OpeningTwiceStartsAfresh) {
  const Doc doc = Doc()
                      .Margins(20, 60)
                      .LineSpacing(4)
                      .Pitch(12)
                      .Bold(true)
                      .Underline(true)
                      .Strike(true)
                      .ColumnsOn()
                      .Subscript()
                      .Ruler({{25, 4}, {30, 3}, {40, 2}})
                      .Indent(30);
  Session session(doc);
  EXPECT_EQ(session.Read(), -1);
  const DocState before = session.state();
  ASSERT_GT(before.tabs[0].position, 0);
  ASSERT_EQ(before.tabs[1].kind, 4);

  unsigned char info[WP4_FORMAT_INFO_SIZE] = {};
  EXPECT_EQ(VwStreamOpen(0, 0, 0, info, session.inst()), 0);
  for (int i = 0; i < 40; ++i) {
    EXPECT_EQ(session.state().tabs[i].position, 0) << i;
    EXPECT_EQ(session.state().tabs[i].kind, before.tabs[i].kind) << i;
    EXPECT_EQ(session.state().tabs[i].alignChar, before.tabs[i].alignChar) << i;
    EXPECT_EQ(session.state().tabs[i].leader, before.tabs[i].leader) << i;
  }
  for (int i = 0; i < 40; ++i) EXPECT_EQ(session.inst()->tabBitmap[i], 0) << i;

  session.host().Take();
  EXPECT_EQ(session.Read(), -1);
  EXPECT_CALLS(session.host().Take(), Replay().Break(2));
  DocState fresh = session.state();
  std::memcpy(fresh.tabs, Session{Doc()}.state().tabs, sizeof fresh.tabs);
  EXPECT_EQ(std::memcmp(&fresh, &Session{Doc()}.state(), sizeof fresh), 0)
      << "apart from the kept tab members, the state is the state of a new instance";
}

// The format report writes its three values and nothing else.
TEST(StreamOpen, FormatInfo) {
  FilterInstance* inst = VwAllocProc();
  ASSERT_NE(inst, nullptr);
  std::vector<uint8_t> info(WP4_FORMAT_INFO_SIZE + 64, 0xA5);
  EXPECT_EQ(VwStreamOpen(1, 2, 3, info.data(), inst), 0);
  std::vector<uint8_t> expected(info.size(), 0xA5);
  const uint8_t head[] = {120, 0, 0, 0, 0x00, 0x01, 0x01, 0x00};
  std::memcpy(expected.data(), head, sizeof head);
  std::memcpy(expected.data() + 24, "WordPerfect 4", 14);
  EXPECT_EQ(info, expected);
  VwFreeProc(inst);
}

// The single section: one host call, no reading.
TEST(StreamSection, ExactlyOneCall) {
  Session session{Doc().Text("abc")};
  const size_t ioCalls = session.io().calls.size();
  EXPECT_EQ(VwStreamSection(77, session.inst()), 0);
  EXPECT_CALLS(session.host().Take(), Calls().Section());
  EXPECT_EQ(session.io().calls.size(), ioCalls);
  EXPECT_EQ(VwStreamSection(0, session.inst()), 0);
  EXPECT_CALLS(session.host().Take(), Calls().Section());
}

// The list reports every entry whose position is above 0 (as a signed number), in entry
// order, each by its address inside the state; begin and end come even for an empty list.
const TabStop* g_lastStop = nullptr;
void RememberStop(const TabStop* stop, intptr_t, intptr_t) { g_lastStop = stop; }

TEST(SendTabList, EntriesAbovePositionZero) {
  Session session{Doc()};
  FilterInstance* inst = session.inst();
  wp4::SendTabList(inst);
  EXPECT_CALLS(session.host().Take(), Calls().Prop(21, 0).Prop(23, 0), "empty ruler");

  DocState& s = inst->state;
  s.tabs[0] = {2, 0, 46, -1};
  s.tabs[5] = {1, 0, 0, 144};
  s.tabs[6] = {4, ',', 0, static_cast<int32_t>(0x80000000u)};
  s.tabs[7] = {3, 0, 0, 0};
  s.tabs[39] = {4, '.', 46, 1};
  wp4::SendTabList(inst);
  EXPECT_CALLS(session.host().Take(),
               Calls().Prop(21, 0).Tab(1, 0, 0, 144).Tab(4, '.', 46, 1).Prop(23, 0), "ruler");

  VwSetSoRtn(WP4_OUT_TAB_STOP, reinterpret_cast<VwRoutine>(&RememberStop), inst);
  wp4::SendTabList(inst);
  EXPECT_EQ(g_lastStop, &inst->state.tabs[39]);
}

// The saved copy is the whole state, and restoring it is the whole state again; nothing next
// to either record is touched.
TEST(SavedCopy, SaveAndRestoreCopyTheWholeState) {
  Session session{Doc()};
  FilterInstance* inst = session.inst();
  Fill(&inst->state, sizeof(DocState), 0x10);
  Fill(&inst->savedState, sizeof(DocState), 0x90);
  std::memset(inst->unused, 0x3C, sizeof inst->unused);
  const DocState current = inst->state;
  const DocState saved = inst->savedState;

  wp4::SaveState(inst);
  EXPECT_EQ(std::memcmp(&inst->savedState, &current, sizeof current), 0);
  Fill(&inst->state, sizeof(DocState), 0x55);
  wp4::RestoreState(inst);
  EXPECT_EQ(std::memcmp(&inst->state, &current, sizeof current), 0);
  for (const uint8_t byte : inst->unused) EXPECT_EQ(byte, 0x3C);
  EXPECT_NE(std::memcmp(&saved, &current, sizeof current), 0);
  EXPECT_TRUE(session.calls().empty());
}

}  // namespace
}  // namespace wp4test
