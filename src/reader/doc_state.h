// The document state: everything the reader knows apart from the stream position. It is the
// save record hosts store next to a position, so its layout never changes.
#ifndef WP4FILTER_DOC_STATE_H
#define WP4FILTER_DOC_STATE_H

#include <cstddef>
#include <cstdint>

#include "arithmetic.h"
#include "filter_api.h"

namespace wp4 {

static_assert(sizeof(TabStop) == 16);
static_assert(offsetof(TabStop, kind) == 0 && offsetof(TabStop, alignChar) == 4);
static_assert(offsetof(TabStop, leader) == 8 && offsetof(TabStop, position) == 12);
static_assert(sizeof(ColumnSetInfo) == 20 && offsetof(ColumnSetInfo, columnCount) == 8);
static_assert(sizeof(ColumnInfo) == 16 && offsetof(ColumnInfo, width) == 4);

static_assert(sizeof(DocState) == WP4_DOC_STATE_SIZE);
static_assert(offsetof(DocState, leftMargin) == 0);
static_assert(offsetof(DocState, rightMargin) == 4);
static_assert(offsetof(DocState, leftIndent) == 8);
static_assert(offsetof(DocState, rightIndent) == 12);
static_assert(offsetof(DocState, firstLineIndent) == 16);
static_assert(offsetof(DocState, lineHeight) == 20);
static_assert(offsetof(DocState, lineSpacing) == 22);
static_assert(offsetof(DocState, fontHalfPoints) == 24);
static_assert(offsetof(DocState, alignChar) == 26);
static_assert(offsetof(DocState, subdocKind) == 28);
static_assert(offsetof(DocState, subdocMarker) == 30);
static_assert(offsetof(DocState, inF2Block) == 32);
static_assert(offsetof(DocState, inNote) == 33);
static_assert(offsetof(DocState, boldOn) == 34);
static_assert(offsetof(DocState, underlineOn) == 35);
static_assert(offsetof(DocState, strikeOn) == 36);
static_assert(offsetof(DocState, scriptPending) == 37);
static_assert(offsetof(DocState, underlineStyle) == 38);
static_assert(offsetof(DocState, inColumns) == 39);
static_assert(offsetof(DocState, reserved40) == 40);
static_assert(offsetof(DocState, tabs) == 52);

constexpr int kTabStops = 40;
// A document column is a tenth of an inch.
constexpr int32_t kTwipsPerColumn = 144;

// Starting values of a new document: margins at columns 10 and 75, 6 lines per inch, single
// spacing, 10 pitch, decimal stops aligned on '.'.
constexpr uint32_t kStartLeftMargin = 1440;
constexpr uint32_t kStartRightMargin = 10800;
constexpr uint16_t kStartLineHeight = 240;
constexpr uint16_t kStartLineSpacing = 2;
constexpr uint16_t kStartFontHalfPoints = 24;
constexpr uint8_t kStartAlignChar = '.';

// Line spacing in twips: the height of a line times the spacing in half lines, the product
// read as a signed 32-bit number, halved (0xFFFF by 0xFFFF is -131071, halved -65535).
inline int32_t LineSpacingTwips(const DocState& state) {
  return Mul32(state.lineHeight, state.lineSpacing) / 2;
}

// The single saved copy kept around headers, footers, notes and blocks.
void SaveState(FilterInstance* inst);
void RestoreState(FilterInstance* inst);

// Reports the tab ruler: the list begins, every entry with a position above 0, the list ends.
void SendTabList(FilterInstance* inst);

}  // namespace wp4

#endif
