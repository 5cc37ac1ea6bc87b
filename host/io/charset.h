// Character codes to UTF-8. The filter reports characters as byte values 0..255: 0x20..0x7E
// are ASCII, the others are the IBM PC character set that WordPerfect 4.2 for DOS used (or the
// set the user names). A table built once per run turns each code into its UTF-8 bytes.
#ifndef WP4CONV_CHARSET_H
#define WP4CONV_CHARSET_H

#include <array>
#include <cstdint>
#include <string>

namespace wp4conv {

// One character code's UTF-8 form.
struct Glyph {
  char bytes[4];
  uint8_t length;
};
using GlyphTable = std::array<Glyph, 256>;

// The character set of codes 0x80..0xFF unless the user names another.
inline constexpr const char* kDefaultCharset = "CP437";

// Fills `table`: 0x20..0x7E as ASCII; the control codes 0x01..0x1F and 0x7F as the glyphs DOS
// showed for them (0x00 as a space), whatever the character set; 0x80..0xFF through
// `charset`, U+FFFD where it has no character, or has a control character (some sets give C0
// or C1 controls, ISIRI-3342 for 0x80..0x9F, IBM1390 its SUB), so that no output holds a
// control character it did not write itself. False, with the reason, for an unknown set.
bool BuildGlyphTable(const std::string& charset, GlyphTable& table, std::string& error);

// The UTF-8 form of one code point (U+FFFD for anything that is not a scalar value).
Glyph EncodeUtf8(char32_t codePoint);

}  // namespace wp4conv

#endif
