// Units as the writers print them, independent of locale and platform.
#ifndef WP4CONV_FORMAT_UNITS_H
#define WP4CONV_FORMAT_UNITS_H

#include <cstdint>
#include <string>

namespace wp4conv {

// Twips as points: 720 -> "36pt", 730 -> "36.5pt", -721 -> "-36.05pt".
std::string TwipsAsPoints(int32_t twips);
// Half-points as points: 24 -> "12pt", 21 -> "10.5pt".
std::string HalfPointsAsPoints(uint32_t halfPoints);

}  // namespace wp4conv

#endif
