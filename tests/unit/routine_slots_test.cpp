// The output-routine slots: the ID-to-slot map, VwSetSoRtn's special cases, the reset in
// VwLocalUp, and an OutBreak left as the no-op.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "filter_api.h"
#include "session.h"

namespace wp4test {
namespace {

// The map as the format's host interface lists it: IDs first..last reach slots from `slot`.
struct Run {
  // Both ends are included and IDs map in step: an ID reaches slot + (ID - first), so ID 30
  // reaches 34 + 30 - 27 = 37.
  int first, last, slot;
};
// IDs 119 and 120 are in no run, and no run reaches slots 127 and 128: the run 115..118 stops at
// slot 126. The second slot of ID 121 is not listed here; ExpectedSlots adds it.
const Run kMap[] = {
    {1, 1, 0},       {2, 26, 7},      {27, 30, 34},    {31, 35, 43},    {36, 69, 49},
    {70, 75, 84},    {76, 103, 91},   {104, 104, 48},  {105, 108, 119}, {109, 112, 39},
    {113, 113, 38},  {114, 114, 90},  {115, 118, 123}, {121, 121, 129}, {122, 122, 83},
    {123, 128, 130}, {129, 129, 3},   {130, 130, 136}, {131, 132, 5},   {133, 134, 137},
    {135, 136, 32},  {137, 137, 139}, {138, 139, 1},   {140, 140, 140}, {141, 142, 142},
    {143, 143, 141}, {144, 145, 144}, {146, 146, 4},   {147, 148, 146},
};

std::vector<int> ExpectedSlots(int id) {
  for (const Run& run : kMap)
    if (id >= run.first && id <= run.last) {
      // ID 4 lies in the run 2..26, so its slot is 7 + 4 - 2 = 9.
      if (id == 121) return {129, 9};  // and the slot of ID 4
      return {run.slot + id - run.first};
    }
  return {};
}

// Made-up addresses, compared but never called. They lie 16 apart from 0x10000 upwards, so no two
// slots share one and none equals kInstalled.
VwRoutine Marker(int n) { return reinterpret_cast<VwRoutine>(0x10000 + 16 * n); }
const VwRoutine kInstalled = reinterpret_cast<VwRoutine>(0xABC0);

// An instance whose every slot holds a marker of its own.
struct MarkedInstance {
  MarkedInstance() : inst(VwAllocProc()) {
    for (int slot = 0; slot < WP4_ROUTINE_SLOTS; ++slot) inst->routines[slot] = Marker(slot);
  }
  ~MarkedInstance() { VwFreeProc(inst); }
  // Compares with the markers, so the slots come out in ascending order, and a slot rewritten with
  // its own marker would not show.
  std::vector<int> ChangedSlots() const {
    std::vector<int> changed;
    for (int slot = 0; slot < WP4_ROUTINE_SLOTS; ++slot)
      if (inst->routines[slot] != Marker(slot)) changed.push_back(slot);
    return changed;
  }
  FilterInstance* inst;
};

TEST(SetSoRtn, EveryIdReachesItsSlot) {
  std::vector<int> reached(WP4_ROUTINE_SLOTS, 0);
  // Runs past both ends of the map, so the neighbours of the first and last ID are tried too.
  for (int id = -2; id <= 150; ++id) {
    SCOPED_TRACE("ID " + std::to_string(id));
    MarkedInstance m;
    VwSetSoRtn(static_cast<int16_t>(id), kInstalled, m.inst);
    std::vector<int> expected = ExpectedSlots(id);
    std::vector<int> changed = m.ChangedSlots();
    // ExpectedSlots gives {129, 9} for ID 121 while ChangedSlots is ascending, and comparing
    // vectors compares order too.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(changed, expected);
    for (int slot : changed) {
      EXPECT_EQ(m.inst->routines[slot], kInstalled);
      // ID 4 already counts for slot 9, so ID 121 counts for slot 129 alone; otherwise slot 9
      // would end at 2.
      if (id != 121 || slot == 129) ++reached[slot];
    }
  }
  for (int slot = 0; slot < WP4_ROUTINE_SLOTS; ++slot)
    EXPECT_EQ(reached[slot], slot == 127 || slot == 128 ? 0 : 1) << "slot " << slot;
}

TEST(SetSoRtn, IdsThatChangeNothing) {
  // The two gaps, the neighbours of both ends and the extremes of int16_t.
  for (int id : {0, 119, 120, 149, 150, 32767, -1, -32768}) {
    SCOPED_TRACE("ID " + std::to_string(id));
    MarkedInstance m;
    VwSetSoRtn(static_cast<int16_t>(id), kInstalled, m.inst);
    // With such an ID, null must not install the no-op either.
    VwSetSoRtn(static_cast<int16_t>(id), nullptr, m.inst);
    EXPECT_TRUE(m.ChangedSlots().empty());
  }
}

TEST(SetSoRtn, NullInstallsTheNoOp) {
  MarkedInstance m;
  VwSetSoRtn(WP4_OUT_PROPERTY, nullptr, m.inst);
  EXPECT_EQ(m.inst->routines[142], &SODummy);
}

TEST(SetSoRtn, Id121TakesIdFoursSlotUntilIdFourIsInstalledAgain) {
  const VwRoutine four = Marker(1000), alt = Marker(1001);
  MarkedInstance m;
  VwSetSoRtn(WP4_OUT_TAB_STOP, four, m.inst);
  VwSetSoRtn(WP4_OUT_TAB_STOP_ALT, alt, m.inst);
  EXPECT_EQ(m.inst->routines[9], alt);
  EXPECT_EQ(m.inst->routines[129], alt);
  // One call with ID 121 wrote both slots; the next one, with ID 4, takes back slot 9 and leaves
  // slot 129 alone.
  VwSetSoRtn(WP4_OUT_TAB_STOP, four, m.inst);
  EXPECT_EQ(m.inst->routines[9], four);
  EXPECT_EQ(m.inst->routines[129], alt);
}

TEST(LocalUp, ResetsEveryReachedSlotToTheNoOp) {
  MarkedInstance m;
  MemoryIo io;
  InputStream* stream = nullptr;
  VwLocalUp(io.host(), &stream, m.inst);
  // Slots 127 and 128, which no ID reaches, keep their markers through the reset.
  EXPECT_EQ(m.ChangedSlots().size(), static_cast<size_t>(WP4_ROUTINE_SLOTS - 2));
  for (int slot = 0; slot < WP4_ROUTINE_SLOTS; ++slot)
    EXPECT_EQ(m.inst->routines[slot], slot == 127 || slot == 128 ? Marker(slot) : &SODummy)
        << "slot " << slot;
  HostIo* back = nullptr;
  VwLocalDown(stream, &back);
}

// A recorder for ID 121 that the log can tell from ID 4's.
void RecordAltTab(const TabStop* stop, intptr_t h, intptr_t d) {
  RecordingHost::From(h, d).Log({"AltTab", {stop->position}});
}

TEST(SetSoRtn, TabStopsGoToTheLastInstalledOfIds121And4) {
  // Columns 15 and 20 are 5 and 10 columns past column 10, at 144 twips each.
  const Doc ruler = Doc().Ruler({{15}, {20}});  // stops at 720 and 1440 twips
  // Leaves ID 4 out of the session's own routines, so each block below decides what its slot
  // holds.
  std::vector<int16_t> withoutTabs = kAllOutputRoutines;
  std::erase(withoutTabs, WP4_OUT_TAB_STOP);
  {
    Session s(ruler, withoutTabs);
    VwSetSoRtn(WP4_OUT_TAB_STOP_ALT, reinterpret_cast<VwRoutine>(&RecordAltTab), s.inst());
    s.ReadAll();
    EXPECT_CALLS(
        s.host().Take(),
        Replay().Prop(21, 0).Then({{"AltTab", {720}}, {"AltTab", {1440}}}).Prop(23, 0).Break(2));
  }
  {
    Session s(ruler, withoutTabs);
    VwSetSoRtn(WP4_OUT_TAB_STOP_ALT, reinterpret_cast<VwRoutine>(&RecordAltTab), s.inst());
    // Overwrites slot 9 but not slot 129, which still holds RecordAltTab. The log then shows that
    // tab stops go through slot 9.
    VwSetSoRtn(WP4_OUT_TAB_STOP, RecordingHost::RoutineFor(WP4_OUT_TAB_STOP), s.inst());
    s.ReadAll();
    EXPECT_CALLS(s.host().Take(),
                 Replay().Prop(21, 0).Tab(1, 0, 0, 720).Tab(1, 0, 0, 1440).Prop(23, 0).Break(2));
  }
}

TEST(SetSoRtn, NullRoutineSilencesItsOutput) {
  Session s(Doc().Text("ab").HardReturn());
  VwSetSoRtn(WP4_OUT_CHAR, nullptr, s.inst());
  s.ReadAll();
  EXPECT_CALLS(s.host().Take(), Replay().Break(1).Break(2));
}

TEST(SetSoRtn, RoutinesInstalledBeforeLocalUpAreNeverCalled) {
  RecordingHost host;
  MemoryIo io(Doc().Text("a").HardReturn());
  FilterInstance* inst = VwAllocProc();
  host.Install(inst);
  InputStream* stream = nullptr;
  // Resets the slots that Install has just filled, so a host must install its routines after this
  // call.
  VwLocalUp(io.host(), &stream, inst);
  unsigned char info[WP4_FORMAT_INFO_SIZE] = {};
  VwStreamOpen(0, 0, 0, info, inst);
  EXPECT_EQ(VwStreamSection(0, inst), 0);
  EXPECT_EQ(VwStreamRead(stream, inst), -1);
  EXPECT_CALLS(host.calls, Calls());
  HostIo* back = nullptr;
  VwLocalDown(stream, &back);
  VwFreeProc(inst);
}

// The no-op gives no answer; standing in for OutBreak it counts as 0, so reads run to the
// end. Installed explicitly as null, or found under one of its other exported names, it is
// the same routine.
TEST(NoOpBreak, CountsAsAnswerZero) {
  const Doc doc = Doc().Text("a").HardReturn().Text("b").HardReturn();
  std::vector<int16_t> withoutBreak = kAllOutputRoutines;
  std::erase(withoutBreak, WP4_OUT_BREAK);
  // Null becomes SODummy inside VwSetSoRtn; the other two are passed as addresses.
  for (VwRoutine breakRoutine : {VwRoutine{}, &SODummy, &VwStreamClose}) {
    Session s(doc, withoutBreak);
    VwSetSoRtn(WP4_OUT_BREAK, breakRoutine, s.inst());
    // A single -1 means one read went past both hard returns.
    EXPECT_EQ(s.ReadAll(), std::vector<int16_t>{-1});
    EXPECT_CALLS(s.host().Take(), Replay().Text("ab"));
  }
}

}  // namespace
}  // namespace wp4test
