// Units as the writers print them, independent of locale and platform.
#ifndef WP4CONV_FORMAT_UNITS_H
#define WP4CONV_FORMAT_UNITS_H

#include <cstdint>
#include <string>

#include "events.h"

namespace wp4conv {

// Twips as points: 720 -> "36pt", 730 -> "36.5pt", -721 -> "-36.05pt".
std::string TwipsAsPoints(int32_t twips);
// Half-points as points: 24 -> "12pt", 21 -> "10.5pt".
std::string HalfPointsAsPoints(uint32_t halfPoints);

// The one tab interval that best stands for a ruler where only one can be had (CSS
// tab-size): the most common distance between neighbouring stops, the margin counting as a
// stop; the smaller distance wins a tie. WordPerfect's half inch for an empty ruler.
int32_t TypicalTabInterval(const ParagraphFormat& format);

}  // namespace wp4conv

#endif
