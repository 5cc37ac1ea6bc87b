// Raised and lowered digits (note numbers, H2O) as the Unicode superscript and subscript
// digits: the layout text prints them so, and a PDF draws them so, so that its text reads
// back the same.
#ifndef WP4CONV_SCRIPT_DIGITS_H
#define WP4CONV_SCRIPT_DIGITS_H

#include <string_view>

namespace wp4conv {

inline constexpr std::string_view kSuperscriptDigits[] = {"⁰", "¹", "²", "³", "⁴",
                                                          "⁵", "⁶", "⁷", "⁸", "⁹"};
inline constexpr std::string_view kSubscriptDigits[] = {"₀", "₁", "₂", "₃", "₄",
                                                        "₅", "₆", "₇", "₈", "₉"};

// The digit `c` raised (superscript) or lowered.
inline std::string_view ScriptDigit(char c, bool raised) {
  return (raised ? kSuperscriptDigits : kSubscriptDigits)[c - '0'];
}

}  // namespace wp4conv

#endif
