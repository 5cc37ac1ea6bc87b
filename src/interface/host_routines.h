// Calls into the host's output routines. Each reads the user words afresh, so a VwSetUser
// between two calls takes effect at the next one.
#ifndef WP4FILTER_HOST_ROUTINES_H
#define WP4FILTER_HOST_ROUTINES_H

#include <array>
#include <cstddef>
#include <cstdint>

#include "instance.h"

namespace wp4 {

// The slot of every routine ID, worked out when the module is compiled: the calls below index
// it with constants, so that each call finds its routine with one load rather than a search
// of the slot runs.
constexpr std::array<int16_t, 149> kSlotOfId = [] {
  std::array<int16_t, 149> slots{};
  for (size_t id = 0; id < slots.size(); ++id)
    slots[id] = static_cast<int16_t>(SlotOf(static_cast<int>(id)));
  return slots;
}();

template <typename Fn>
inline Fn Routine(const FilterInstance* inst, size_t id) {
  return reinterpret_cast<Fn>(inst->routines[kSlotOfId[id]]);
}

inline void OutChar(FilterInstance* inst, uint32_t ch) {
  Routine<OutCharFn>(inst, WP4_OUT_CHAR)(ch, inst->userHandle, inst->userData);
}
inline void OutSpecial(FilterInstance* inst, int32_t kind) {
  Routine<OutSpecialFn>(inst, WP4_OUT_SPECIAL)(kind, inst->userHandle, inst->userData);
}
inline void OutCharHeight(FilterInstance* inst, uint32_t halfPoints) {
  Routine<OutCharHeightFn>(inst, WP4_OUT_CHAR_HEIGHT)(halfPoints, inst->userHandle,
                                                      inst->userData);
}
inline void OutTabStop(FilterInstance* inst, const TabStop* stop) {
  Routine<OutTabStopFn>(inst, WP4_OUT_TAB_STOP)(stop, inst->userHandle, inst->userData);
}
// The no-op routine gives no answer; standing in for OutBreak it counts as 0.
inline int16_t OutBreak(FilterInstance* inst, int32_t kind) {
  const VwRoutine routine = inst->routines[kSlotOfId[WP4_OUT_BREAK]];
  if (routine == &SODummy) return 0;
  return reinterpret_cast<OutBreakFn>(routine)(kind, 0, inst->userHandle, inst->userData);
}
inline void OutSectionType(FilterInstance* inst) {
  Routine<OutSectionTypeFn>(inst, WP4_OUT_SECTION_TYPE)(0, 0, 0, inst->userHandle,
                                                        inst->userData);
}
inline void OutError(FilterInstance* inst, int32_t code) {
  Routine<OutErrorFn>(inst, WP4_OUT_ERROR)(code, inst->userHandle, inst->userData);
}
inline void OutSpacing(FilterInstance* inst, int32_t twips) {
  Routine<OutSpacingFn>(inst, WP4_OUT_SPACING)(WP4_SPACING_LINE, twips, 0, 0, inst->userHandle,
                                               inst->userData);
}
inline void OutSubdocBegin(FilterInstance* inst, uint32_t position) {
  Routine<OutSubdocBeginFn>(inst, WP4_OUT_SUBDOC_BEGIN)(WP4_SUBDOC_TAG, position, 0,
                                                        inst->userHandle, inst->userData);
}
inline void OutSubdocEnd(FilterInstance* inst) {
  Routine<OutSubdocEndFn>(inst, WP4_OUT_SUBDOC_END)(WP4_SUBDOC_TAG, WP4_SUBDOC_END_WORD,
                                                    inst->userHandle, inst->userData);
}
inline void OutColumnsOn(FilterInstance* inst) {
  Routine<OutColumnsOnFn>(inst, WP4_OUT_COLUMNS_ON)(inst->userHandle, inst->userData);
}
inline void OutColumnsOff(FilterInstance* inst) {
  Routine<OutColumnsOffFn>(inst, WP4_OUT_COLUMNS_OFF)(inst->userHandle, inst->userData);
}
inline void OutColumnSetBegin(FilterInstance* inst, const ColumnSetInfo* set) {
  Routine<OutColumnSetBeginFn>(inst, WP4_OUT_COLUMN_SET_BEGIN)(set, inst->userHandle,
                                                               inst->userData);
}
inline void OutColumn(FilterInstance* inst, const ColumnInfo* column) {
  Routine<OutColumnFn>(inst, WP4_OUT_COLUMN)(column, inst->userHandle, inst->userData);
}
inline void OutColumnSetEnd(FilterInstance* inst) {
  Routine<OutColumnSetEndFn>(inst, WP4_OUT_COLUMN_SET_END)(inst->userHandle, inst->userData);
}
inline void OutProperty(FilterInstance* inst, int32_t kind, int32_t a, int32_t b, int32_t c) {
  Routine<OutPropertyFn>(inst, WP4_OUT_PROPERTY)(kind, a, b, c, inst->userHandle,
                                                 inst->userData);
}

// Stores the no-op routine in every slot that some ID reaches.
void ResetRoutines(FilterInstance* inst);

}  // namespace wp4

#endif
