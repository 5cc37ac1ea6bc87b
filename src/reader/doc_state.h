// The document state: everything the reader knows apart from the stream position. It is the
// save record hosts store next to a position, so its layout never changes.
#ifndef WP4FILTER_DOC_STATE_H
#define WP4FILTER_DOC_STATE_H

#include <cstdint>

#include "arithmetic.h"
#include "filter_api.h"

namespace wp4 {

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
