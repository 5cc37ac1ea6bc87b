#include "charset.h"

#include "os.h"

namespace wp4conv {
namespace {

// What DOS showed for the control codes 0x00..0x1F (0x00 blank).
constexpr char32_t kControlGlyphs[32] = {
    U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',
};
constexpr char32_t kDeleteGlyph = U'\u2302';  // 0x7F, the house

// Whether a character set's character for a code is one no output may hold as it is: a
// control character (C0, DEL, C1), which would drive a terminal or break XML, or U+FFFE and
// U+FFFF, which are no characters.
constexpr bool IsControlOrNoCharacter(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0xFFFE || c == 0xFFFF;
}

}  // namespace

Glyph EncodeUtf8(char32_t c) {
  // Surrogates and values past the Unicode range have no UTF-8 form, so U+FFFD replaces them and
  // takes the three-byte branch.
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  Glyph g{};
  if (c < 0x80) {
    g.bytes[0] = static_cast<char>(c);
    g.length = 1;
  } else if (c < 0x800) {
    g.bytes[0] = static_cast<char>(0xC0 | (c >> 6));
    g.bytes[1] = static_cast<char>(0x80 | (c & 0x3F));
    g.length = 2;
  } else if (c < 0x10000) {
    // U+263A, for example, splits into 2, 0x18 and 0x3A, giving E2 98 BA.
    g.bytes[0] = static_cast<char>(0xE0 | (c >> 12));
    g.bytes[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    g.bytes[2] = static_cast<char>(0x80 | (c & 0x3F));
    g.length = 3;
  } else {
    g.bytes[0] = static_cast<char>(0xF0 | (c >> 18));
    g.bytes[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    g.bytes[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    g.bytes[3] = static_cast<char>(0x80 | (c & 0x3F));
    g.length = 4;
  }
  return g;
}

bool BuildGlyphTable(const std::string& charset, GlyphTable& table, std::string& error) {
  std::array<char32_t, 128> high{};
  if (!os::DecodeHighHalf(charset, high, error)) return false;
  for (size_t code = 0; code < 0x20; ++code) table[code] = EncodeUtf8(kControlGlyphs[code]);
  for (size_t code = 0x20; code < 0x7F; ++code) table[code] = EncodeUtf8(static_cast<char32_t>(code));
  table[0x7F] = EncodeUtf8(kDeleteGlyph);
  // The set says such a code is no printable character: the same as one it has no character for.
  for (size_t code = 0x80; code < 0x100; ++code) {
    const char32_t c = high[code - 0x80];
    table[code] = EncodeUtf8(IsControlOrNoCharacter(c) ? U'\uFFFD' : c);
  }
  return true;
}

}  // namespace wp4conv
