// The instance record and the output-routine slots, as the filter's own code sees them.
#ifndef WP4FILTER_INSTANCE_H
#define WP4FILTER_INSTANCE_H

#include <cstdint>

#include "filter_api.h"
#include "record_layout.h"

namespace wp4 {

// Routine IDs reach slots in runs: IDs first..last go to slots slot, slot+1, ...
struct SlotRun {
  int16_t first, last;
  uint8_t slot;
};
constexpr SlotRun kSlotRuns[] = {
    {1, 1, 0},       {2, 26, 7},      {27, 30, 34},    {31, 35, 43},    {36, 69, 49},
    {70, 75, 84},    {76, 103, 91},   {104, 104, 48},  {105, 108, 119}, {109, 112, 39},
    {113, 113, 38},  {114, 114, 90},  {115, 118, 123}, {121, 121, 129}, {122, 122, 83},
    {123, 128, 130}, {129, 129, 3},   {130, 130, 136}, {131, 132, 5},   {133, 134, 137},
    {135, 136, 32},  {137, 137, 139}, {138, 139, 1},   {140, 140, 140}, {141, 142, 142},
    {143, 143, 141}, {144, 145, 144}, {146, 146, 4},   {147, 148, 146},
};

// The slot that routine `id` reaches, or -1 for none (IDs 119 and 120 and those outside
// 1..148).
constexpr int SlotOf(int id) {
  for (const SlotRun& run : kSlotRuns)
    if (id >= run.first && id <= run.last) return run.slot + (id - run.first);
  return -1;
}

// Every slot but 127 and 128 is reached by exactly one ID.
constexpr bool SlotMapIsComplete() {
  int reached[WP4_ROUTINE_SLOTS] = {};
  for (int id = 1; id <= 148; ++id)
    if (SlotOf(id) >= 0) ++reached[SlotOf(id)];
  for (int slot = 0; slot < WP4_ROUTINE_SLOTS; ++slot)
    if (reached[slot] != (slot == 127 || slot == 128 ? 0 : 1)) return false;
  return true;
}
static_assert(SlotMapIsComplete());

}  // namespace wp4

#endif
