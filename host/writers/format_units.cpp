/*
 * Prints measures and numbers as text with integer arithmetic throughout, so no floating-point
 * rounding or locale setting touches the decimals.
 */
#include "format_units.h"

#include <algorithm>

namespace wp4conv {

std::string TwipsAsPoints(int64_t twips) {
  twips = std::clamp(twips, -kMaxCssTwips, kMaxCssTwips);
  const int64_t magnitude = twips < 0 ? -twips : twips;
  std::string text = twips < 0 ? "-" : "";
  text += std::to_string(magnitude / 20);
  // One twip is 0.05pt, so the remainder times 5 is hundredths: 730 leaves 10, hence 50 and ".5";
  // 721 leaves 1, hence 5 and ".05".
  const int64_t hundredths = magnitude % 20 * 5;
  if (hundredths != 0) {
    text += '.';
    text += static_cast<char>('0' + hundredths / 10);
    if (hundredths % 10 != 0) text += static_cast<char>('0' + hundredths % 10);
  }
  return text + "pt";
}

std::string HalfPointsAsPoints(uint32_t halfPoints) {
  return std::to_string(halfPoints / 2) + (halfPoints % 2 != 0 ? ".5pt" : "pt");
}

std::string RtfParameter(int64_t value) {
  return std::to_string(std::clamp<int64_t>(value, INT16_MIN, INT16_MAX));
}

std::string RomanNumeral(int number) {
  static constexpr struct {
    int value;
    const char* digits;
  } kDigits[] = {{1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"},
                 {50, "l"},   {40, "xl"},  {10, "x"},  {9, "ix"},   {5, "v"},   {4, "iv"},
                 {1, "i"}};
  std::string text;
  // Pairs such as "iv" sit in the table, so 9 is taken whole; zero or less adds nothing.
  for (const auto& digit : kDigits)
    for (; number >= digit.value; number -= digit.value) text += digit.digits;
  return text;
}

}  // namespace wp4conv
