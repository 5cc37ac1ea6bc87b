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

// Calls routine `id` with `args` and the two user words. WebAssembly checks the type of every
// indirect call, so there the no-op, which takes nothing, is never called in place of a routine
// that takes arguments: a slot that holds it is passed over, which does just as little.
template <typename Fn, typename... Args>
inline void Call(const FilterInstance* inst, size_t id, Args... args) {
  const VwRoutine routine = inst->routines[kSlotOfId[id]];
#if defined(__wasm__)
  if (routine == &SODummy) return;
#endif
  reinterpret_cast<Fn>(routine)(args..., inst->userHandle, inst->userData);
}

inline void OutChar(FilterInstance* inst, uint32_t ch) { Call<OutCharFn>(inst, WP4_OUT_CHAR, ch); }
inline void OutSpecial(FilterInstance* inst, int32_t kind) {
  Call<OutSpecialFn>(inst, WP4_OUT_SPECIAL, kind);
}
inline void OutCharHeight(FilterInstance* inst, uint32_t halfPoints) {
  Call<OutCharHeightFn>(inst, WP4_OUT_CHAR_HEIGHT, halfPoints);
}
inline void OutTabStop(FilterInstance* inst, const TabStop* stop) {
  Call<OutTabStopFn>(inst, WP4_OUT_TAB_STOP, stop);
}
// The no-op routine gives no answer; standing in for OutBreak it counts as 0. The answer is
// the low 16 bits of what the routine leaves: on Linux and Windows the caller takes them from
// the result register. A WebAssembly result is a whole 32-bit value whatever the routine's
// declared type, so there the call takes it whole and keeps its low half.
inline int16_t OutBreak(FilterInstance* inst, int32_t kind) {
  const VwRoutine routine = inst->routines[kSlotOfId[WP4_OUT_BREAK]];
  if (routine == &SODummy) return 0;
#if defined(__wasm__)
  using WideBreakFn = int32_t (*)(int32_t, int32_t, intptr_t, intptr_t);
  return static_cast<int16_t>(
      reinterpret_cast<WideBreakFn>(routine)(kind, 0, inst->userHandle, inst->userData));
#else
  return reinterpret_cast<OutBreakFn>(routine)(kind, 0, inst->userHandle, inst->userData);
#endif
}
inline void OutSectionType(FilterInstance* inst) {
  Call<OutSectionTypeFn>(inst, WP4_OUT_SECTION_TYPE, 0, 0, 0);
}
inline void OutError(FilterInstance* inst, int32_t code) {
  Call<OutErrorFn>(inst, WP4_OUT_ERROR, code);
}
inline void OutSpacing(FilterInstance* inst, int32_t twips) {
  Call<OutSpacingFn>(inst, WP4_OUT_SPACING, WP4_SPACING_LINE, twips, 0, 0);
}
inline void OutSubdocBegin(FilterInstance* inst, uint32_t position) {
  Call<OutSubdocBeginFn>(inst, WP4_OUT_SUBDOC_BEGIN, WP4_SUBDOC_TAG, position, 0);
}
inline void OutSubdocEnd(FilterInstance* inst) {
  Call<OutSubdocEndFn>(inst, WP4_OUT_SUBDOC_END, WP4_SUBDOC_TAG, WP4_SUBDOC_END_WORD);
}
inline void OutColumnsOn(FilterInstance* inst) { Call<OutColumnsOnFn>(inst, WP4_OUT_COLUMNS_ON); }
inline void OutColumnsOff(FilterInstance* inst) {
  Call<OutColumnsOffFn>(inst, WP4_OUT_COLUMNS_OFF);
}
inline void OutColumnSetBegin(FilterInstance* inst, const ColumnSetInfo* set) {
  Call<OutColumnSetBeginFn>(inst, WP4_OUT_COLUMN_SET_BEGIN, set);
}
inline void OutColumn(FilterInstance* inst, const ColumnInfo* column) {
  Call<OutColumnFn>(inst, WP4_OUT_COLUMN, column);
}
inline void OutColumnSetEnd(FilterInstance* inst) {
  Call<OutColumnSetEndFn>(inst, WP4_OUT_COLUMN_SET_END);
}
inline void OutProperty(FilterInstance* inst, int32_t kind, int32_t a, int32_t b, int32_t c) {
  Call<OutPropertyFn>(inst, WP4_OUT_PROPERTY, kind, a, b, c);
}

// Stores the no-op routine in every slot that some ID reaches.
void ResetRoutines(FilterInstance* inst);

}  // namespace wp4

#endif
