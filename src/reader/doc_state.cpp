/*
 * Gives an instance its starting document state when a stream opens, copies that state aside and
 * back for nested text, and reports the tab stops. The read handlers then change the state in
 * place, so VwStreamOpen must run before the first read of a new document.
 */
#include "doc_state.h"

#include <cstring>

#include "host_routines.h"

namespace wp4 {

// There is one saved copy, not a stack: a second save before the restore replaces the first.
void SaveState(FilterInstance* inst) {
  std::memcpy(&inst->savedState, &inst->state, sizeof(DocState));
}

void RestoreState(FilterInstance* inst) {
  std::memcpy(&inst->state, &inst->savedState, sizeof(DocState));
}

// With no stops set, the begin and end are still sent, so the host receives an empty list.
void SendTabList(FilterInstance* inst) {
  OutProperty(inst, WP4_PROP_TABS_BEGIN, 0, 0, 0);
  for (const TabStop& stop : inst->state.tabs)
    if (stop.position > 0) OutTabStop(inst, &stop);
  OutProperty(inst, WP4_PROP_TABS_END, 0, 0, 0);
}

}  // namespace wp4

using namespace wp4;

extern "C" int16_t VwStreamOpen(intptr_t, intptr_t, intptr_t, void* formatInfo,
                                FilterInstance* inst) {
  // Writes the id at byte 0, the version at 4 and the name at 24; bytes 8 to 23 are left as they
  // were.
  auto* info = static_cast<unsigned char*>(formatInfo);
  const uint32_t id = WP4_FORMAT_ID;
  const uint32_t version = WP4_FORMAT_VERSION;
  std::memcpy(info, &id, sizeof id);
  std::memcpy(info + 4, &version, sizeof version);
  std::memcpy(info + 24, WP4_FORMAT_NAME, sizeof WP4_FORMAT_NAME);

  DocState& state = inst->state;
  state.leftMargin = kStartLeftMargin;
  state.rightMargin = kStartRightMargin;
  state.leftIndent = 0;
  state.rightIndent = 0;
  state.firstLineIndent = 0;
  // With the spacing below, LineSpacingTwips gives 240 * 2 / 2 = 240 twips.
  state.lineHeight = kStartLineHeight;
  state.lineSpacing = kStartLineSpacing;
  // Agrees with ReadPitch, where 10 pitch gives 240 / 10 = 24 half points.
  state.fontHalfPoints = kStartFontHalfPoints;
  state.alignChar = kStartAlignChar;
  state.subdocKind = 0;
  state.subdocMarker = 0;
  state.inF2Block = 0;
  state.inNote = 0;
  state.boldOn = 0;
  state.underlineOn = 0;
  state.strikeOn = 0;
  state.scriptPending = 0;
  state.underlineStyle = 0;
  state.inColumns = 0;
  // Kinds, leaders and alignment characters stay: a ruler always sets them before use.
  for (TabStop& stop : state.tabs) stop.position = 0;
  std::memset(inst->tabBitmap, 0, sizeof inst->tabBitmap);
  return 0;
}

extern "C" int16_t VwStreamSection(intptr_t, FilterInstance* inst) {
  OutSectionType(inst);
  return 0;
}
