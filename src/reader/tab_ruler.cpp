// Tab rulers: the ruler code and the alignment character of decimal stops. The third ruler
// code, 0xC9, is read over with the other fixed-length codes.
#include "arithmetic.h"
#include "read_driver.h"

namespace wp4 {
namespace {

constexpr int kRulerSkipped = 52;
constexpr int kRulerBitmapBytes = 32;
constexpr int kRulerKindBytes = 20;
constexpr int32_t kEvenSpacing = 720;  // half an inch

// Kind code of a stop: the stop's kind, its leader, and whether it aligns on the document's
// alignment character. Codes 5 and 8..15 are not assigned: they give a plain left stop.
struct StopKind {
  int32_t kind, leader;
  bool decimal;
};
constexpr StopKind kStopKinds[16] = {
    {WP4_TAB_LEFT, WP4_LEADER_NONE, false},   {WP4_TAB_CENTRE, WP4_LEADER_NONE, false},
    {WP4_TAB_RIGHT, WP4_LEADER_NONE, false},  {WP4_TAB_DECIMAL, WP4_LEADER_NONE, true},
    {WP4_TAB_LEFT, WP4_LEADER_DOT, false},    {WP4_TAB_LEFT, WP4_LEADER_NONE, false},
    {WP4_TAB_RIGHT, WP4_LEADER_DOT, false},   {WP4_TAB_DECIMAL, WP4_LEADER_DOT, true},
    {WP4_TAB_LEFT, WP4_LEADER_NONE, false},   {WP4_TAB_LEFT, WP4_LEADER_NONE, false},
    {WP4_TAB_LEFT, WP4_LEADER_NONE, false},   {WP4_TAB_LEFT, WP4_LEADER_NONE, false},
    {WP4_TAB_LEFT, WP4_LEADER_NONE, false},   {WP4_TAB_LEFT, WP4_LEADER_NONE, false},
    {WP4_TAB_LEFT, WP4_LEADER_NONE, false},   {WP4_TAB_LEFT, WP4_LEADER_NONE, false},
};

// Column k is bit 7 - (k mod 8) of bitmap byte k / 8.
inline bool ColumnSet(const uint8_t* bitmap, int column) {
  return (bitmap[column / 8] >> (7 - column % 8) & 1) != 0;
}

// Stop n takes the high nibble of kind byte n / 2 when n is even, the low one when odd.
inline int KindCode(const uint8_t* kinds, int stop) {
  const uint8_t pair = kinds[stop / 2];
  return stop % 2 == 0 ? pair >> 4 : pair & 0x0F;
}

// Decodes the ruler in column order into a ruler of its own: entries it does not fill are
// emptied, so no stop of an earlier ruler survives into this one.
void DecodeRuler(FilterInstance* inst) {
  DocState& state = inst->state;
  int stops = 0;
  for (int column = 0; column < 256 && stops < kTabStops; ++column) {
    if (!ColumnSet(inst->tabBitmap, column)) continue;
    TabStop& stop = state.tabs[stops];
    stop.position = Sub32(Mul32(column, kTwipsPerColumn), static_cast<int32_t>(state.leftMargin));
    stop.alignChar = 0;
    const StopKind& kind = kStopKinds[KindCode(inst->tabKinds, stops)];
    stop.kind = kind.kind;
    stop.leader = kind.leader;
    if (kind.decimal) stop.alignChar = state.alignChar;
    ++stops;
  }
  for (int i = stops; i < kTabStops; ++i) state.tabs[i].position = 0;
}

// The trailing run of stops half an inch apart is the default ruler's filler: its left stops
// are dropped. Entries 0 and 1 always stay.
void TrimEvenlySpacedStops(TabStop* tabs) {
  int last = kTabStops - 1;
  while (last >= 1 && tabs[last].position == 0) --last;
  if (last <= 1) return;
  for (int i = last; i >= 2; --i) {
    if (Sub32(tabs[i].position, tabs[i - 1].position) != kEvenSpacing) break;
    if (tabs[i].kind == WP4_TAB_LEFT) tabs[i].position = 0;
  }
}

}  // namespace

Flow ReadTabRuler(FilterInstance* inst, InputStream* in, uint16_t code) {
  SkipBytes(in, kRulerSkipped);
  for (int i = 0; i < kRulerBitmapBytes; ++i)
    inst->tabBitmap[i] = static_cast<uint8_t>(NextByte(in));
  for (int i = 0; i < kRulerKindBytes; ++i)
    inst->tabKinds[i] = static_cast<uint8_t>(NextByte(in));
  if (CloseCode(inst, in, code) == Flow::kFail) return Flow::kFail;
  DecodeRuler(inst);
  TrimEvenlySpacedStops(inst->state.tabs);
  SendTabList(inst);
  return Flow::kGo;
}

// Stops before the current tab on the line keep their character.
Flow ReadAlignChar(FilterInstance* inst, InputStream* in, uint16_t code) {
  DocState& state = inst->state;
  SkipByte(in);
  state.alignChar = static_cast<uint8_t>(NextByte(in));
  if (CloseCode(inst, in, code) == Flow::kFail) return Flow::kFail;
  bool changed = false;
  for (int i = 0; i < kTabStops; ++i) {
    TabStop& stop = state.tabs[i];
    if (stop.position != 0 && i > inst->tabsOnLine && stop.kind == WP4_TAB_DECIMAL &&
        stop.alignChar != state.alignChar) {
      stop.alignChar = state.alignChar;
      changed = true;
    }
  }
  if (changed) SendTabList(inst);
  return Flow::kGo;
}

}  // namespace wp4
