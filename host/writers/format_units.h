// Units as the writers print them, independent of locale and platform, within the ranges the
// output formats accept.
#ifndef WP4CONV_FORMAT_UNITS_H
#define WP4CONV_FORMAT_UNITS_H

#include <charconv>
#include <cstdint>
#include <string>

namespace wp4conv {

// The longest CSS length written, in twips: 50000pt, about 700 inches, far beyond any page
// and well inside what browsers lay out. The filter's measures reach 2^31 twips.
inline constexpr int64_t kMaxCssTwips = 1'000'000;

// Appends `value` in decimal, as the markup writes numbers: no locale, no allocation.
inline void AppendNumber(std::string& out, int64_t value) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, static_cast<size_t>(end - digits));
}

// Twips as points, clamped to +-kMaxCssTwips: 720 -> "36pt", 730 -> "36.5pt",
// -721 -> "-36.05pt".
void AppendTwipsAsPoints(std::string& out, int64_t twips);
std::string TwipsAsPoints(int64_t twips);
// Half-points as points: 24 -> "12pt", 21 -> "10.5pt".
void AppendHalfPointsAsPoints(std::string& out, uint32_t halfPoints);
std::string HalfPointsAsPoints(uint32_t halfPoints);

// The numeric parameter of an RTF control word. Every word wp4conv writes with a measure
// (\li \ri \fi \sl \tx \colw \fs) takes a signed 16-bit parameter, which readers may hold in
// 16 bits; the value is clamped to -32768..32767.
void AppendRtfParameter(std::string& out, int64_t value);
std::string RtfParameter(int64_t value);

// A page number in the lower-case Roman numerals WordPerfect prints: 4 -> "iv"; "" for 0.
std::string RomanNumeral(int number);

}  // namespace wp4conv

#endif
