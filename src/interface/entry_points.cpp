// The filter's entry points apart from the stream and reading routines.
#include <cstddef>
#include <cstring>

#include "host_routines.h"
#include "instance.h"
#include "win_base.h"

namespace wp4 {
namespace {

// Gives entry points of differing signatures one pointer type for the table. An entry must be cast
// back to its own signature before it is called, since a call through the wrong type is undefined.
template <typename Fn>
VwRoutine Untyped(Fn* fn) {
  return reinterpret_cast<VwRoutine>(fn);
}

// Interface versions from which the later entries of the routine table are written.
constexpr uint16_t kVersionDoSpecial = 19;
constexpr uint16_t kVersionNull19To22 = 23;
constexpr uint16_t kVersionNull23To33 = 30;

void SetNull(VwRoutine* table, int first, int last) {
  for (int entry = first; entry <= last; ++entry) table[entry] = nullptr;
}

// Copies bytes, so `answer` needs no particular alignment. The calls name T because it sets how
// many bytes are written: a plain 0 would be an int and write four.
template <typename T>
void Answer(void* answer, T value) {
  std::memcpy(answer, &value, sizeof value);
}

}  // namespace

// Every slot an ID reaches, run by run (searching the runs for each ID took thousands of
// instructions a stream).
void ResetRoutines(FilterInstance* inst) {
  // Both ends of a run are inclusive: IDs 5 to 7 from slot 10 fill slots 10, 11 and 12.
  for (const SlotRun& run : kSlotRuns)
    for (int slot = run.slot; slot <= run.slot + (run.last - run.first); ++slot)
      inst->routines[slot] = &SODummy;
}

}  // namespace wp4

using namespace wp4;

// The table needs at least 36 entries, as slots 34 and 35 are cleared even for version 0, which
// gets nothing else.
extern "C" void VwGetRtns(VwRoutine* table, uint16_t version) {
  SetNull(table, 34, 35);
  if (version == 0) return;
  SetNull(table, 15, 16);
  table[WP4_RTN_STREAM_OPEN] = Untyped(&VwStreamOpen);
  table[WP4_RTN_STREAM_SECTION] = Untyped(&VwStreamSection);
  table[WP4_RTN_STREAM_READ] = Untyped(&VwStreamRead);
  table[WP4_RTN_STREAM_TELL] = Untyped(&VwStreamTell);
  table[WP4_RTN_STREAM_SEEK] = Untyped(&VwStreamSeek);
  table[WP4_RTN_GET_INFO] = Untyped(&VwGetInfo);
  table[WP4_RTN_GET_DATA] = Untyped(&VwGetData);
  table[WP4_RTN_SET_DATA] = Untyped(&VwSetData);
  table[WP4_RTN_LOCAL_UP] = Untyped(&VwLocalUp);
  table[WP4_RTN_LOCAL_DOWN] = Untyped(&VwLocalDown);
  table[WP4_RTN_ALLOC_PROC] = Untyped(&VwAllocProc);
  table[WP4_RTN_FREE_PROC] = Untyped(&VwFreeProc);
  table[WP4_RTN_SET_USER] = Untyped(&VwSetUser);
  table[WP4_RTN_SET_SO_RTN] = Untyped(&VwSetSoRtn);
  table[WP4_RTN_NOOP] = &SODummy;
  table[17] = &SODummy;
  if (version >= kVersionDoSpecial) table[WP4_RTN_DO_SPECIAL] = Untyped(&VwDoSpecial);
  if (version >= kVersionNull19To22) SetNull(table, 19, 22);
  if (version >= kVersionNull23To33) SetNull(table, 23, 33);
}

extern "C" FilterInstance* VwAllocProc(void) {
  void* block = HeapAlloc(GetProcessHeap(), 0, sizeof(FilterInstance));
  if (block == nullptr) return nullptr;
  // The heap hands the block over uninitialised. Zeroing has to come before allocBase is set, or
  // it would wipe the pointer VwFreeProc needs.
  std::memset(block, 0, sizeof(FilterInstance));
  auto* inst = static_cast<FilterInstance*>(block);
  inst->allocBase = block;
  return inst;
}

// The instance lies in the block it frees, so `inst` must not be used afterwards.
extern "C" void VwFreeProc(FilterInstance* inst) {
  if (inst->allocBase != nullptr) HeapFree(GetProcessHeap(), 0, inst->allocBase);
}

extern "C" void VwSetUser(intptr_t userHandle, intptr_t userData, FilterInstance* inst) {
  inst->userHandle = userHandle;
  inst->userData = userData;
}

// Returns 1 when `answer` was written, 0 with it untouched for an unknown code. The room needed
// depends on the code: twelve bytes for 8 and nine for 9, closing zero included, four for 12 and
// 13, two for the rest.
extern "C" int32_t VwGetInfo(void* answer, uint16_t code) {
  static constexpr char kBuildDate[] = __DATE__;  // "Mmm dd yyyy"
  static constexpr char kBuildTime[] = __TIME__;  // "hh:mm:ss"
  static_assert(sizeof kBuildDate == 12 && sizeof kBuildTime == 9);
  switch (code) {
    case 1: Answer<uint16_t>(answer, WP4_DOC_STATE_SIZE); return 1;
    case 2: Answer<uint16_t>(answer, offsetof(FilterInstance, routines)); return 1;
    case 3: Answer<uint16_t>(answer, 0); return 1;
    case 4: Answer<uint16_t>(answer, 400); return 1;
    case 5: Answer<uint16_t>(answer, 440); return 1;
    case 6: Answer<uint16_t>(answer, 1); return 1;
    case 7: Answer<uint16_t>(answer, 1023); return 1;
    case 8: std::memcpy(answer, kBuildDate, sizeof kBuildDate); return 1;
    case 9: std::memcpy(answer, kBuildTime, sizeof kBuildTime); return 1;
    case 10: Answer<uint16_t>(answer, 0); return 1;
    case 11: Answer<uint16_t>(answer, 0); return 1;
    case 12: Answer<uint32_t>(answer, 0x12345678u); return 1;
    case 13: Answer<uint32_t>(answer, 0); return 1;
    default: return 0;
  }
}

extern "C" void VwGetData(void* saveBuffer, FilterInstance* inst) {
  std::memcpy(saveBuffer, &inst->state, sizeof(DocState));
}

extern "C" void VwSetData(const void* saveBuffer, FilterInstance* inst) {
  std::memcpy(&inst->state, saveBuffer, sizeof(DocState));
}

// An ID without a slot is ignored, and null puts SODummy back. Order counts for the two tab-stop
// IDs: the alternative replaces both routines, while setting the plain one later changes only its
// own slot.
extern "C" void VwSetSoRtn(int16_t routineId, VwRoutine fn, FilterInstance* inst) {
  const int slot = SlotOf(routineId);
  if (slot < 0) return;
  if (fn == nullptr) fn = &SODummy;
  inst->routines[slot] = fn;
  // The alternative tab-stop routine takes the place of ID 4's routine as well.
  if (routineId == WP4_OUT_TAB_STOP_ALT) inst->routines[SlotOf(WP4_OUT_TAB_STOP)] = fn;
}
