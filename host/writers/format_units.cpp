/*
 * Writes document measures as text for the writers: each Append function appends to the caller's
 * string, and its string-returning twin runs it on an empty one.
 */
#include "format_units.h"

#include <algorithm>

namespace wp4conv {

void AppendTwipsAsPoints(std::string& out, int64_t twips) {
  // Clamped before the sign is dropped, so that negating the lowest int64_t cannot overflow.
  twips = std::clamp(twips, -kMaxCssTwips, kMaxCssTwips);
  const int64_t magnitude = twips < 0 ? -twips : twips;
  if (twips < 0) out += '-';
  AppendNumber(out, magnitude / 20);
  // A twip is a twentieth of a point, so five hundredths: 730 leaves 10, hence 50 and ".5"; 721
  // leaves 1, hence 5 and ".05".
  const int64_t hundredths = magnitude % 20 * 5;
  if (hundredths != 0) {
    out += '.';
    out += static_cast<char>('0' + hundredths / 10);
    if (hundredths % 10 != 0) out += static_cast<char>('0' + hundredths % 10);
  }
  out += "pt";
}

std::string TwipsAsPoints(int64_t twips) {
  std::string text;
  AppendTwipsAsPoints(text, twips);
  return text;
}

void AppendHalfPointsAsPoints(std::string& out, uint32_t halfPoints) {
  AppendNumber(out, halfPoints / 2);
  out += halfPoints % 2 != 0 ? ".5pt" : "pt";
}

std::string HalfPointsAsPoints(uint32_t halfPoints) {
  std::string text;
  AppendHalfPointsAsPoints(text, halfPoints);
  return text;
}

void AppendRtfParameter(std::string& out, int64_t value) {
  AppendNumber(out, std::clamp<int64_t>(value, INT16_MIN, INT16_MAX));
}

std::string RtfParameter(int64_t value) {
  std::string text;
  AppendRtfParameter(text, value);
  return text;
}

std::string RomanNumeral(int number) {
  static constexpr struct {
    int value;
    const char* digits;
  } kDigits[] = {{1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"},
                 {50, "l"},   {40, "xl"},  {10, "x"},  {9, "ix"},   {5, "v"},   {4, "iv"},
                 {1, "i"}};
  std::string text;
  // Values fall, with the subtractive pairs in place, so greedy subtraction works: 14 gives x,
  // then iv. Zero and negatives give "".
  for (const auto& digit : kDigits)
    for (; number >= digit.value; number -= digit.value) text += digit.digits;
  return text;
}

}  // namespace wp4conv
