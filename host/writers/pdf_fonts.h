// The fonts of wp4conv's PDF: Liberation Mono and Liberation Mono Bold (resources/, SIL Open
// Font License 1.1; Courier's widths), compiled into the program so that every platform
// draws with the same font, as two Type 0 fonts over one set of codes. Each character a
// document uses gets a code the first time it is drawn, the same in both fonts (one byte for
// the first 124 characters, two for the others, through an encoding the file embeds); at
// the end each font that drew anything is embedded as a subset of the glyphs it drew, with
// the map from codes to glyphs, the widths, and the map from codes back to the characters
// (ToUnicode), which keeps the text extractable whatever glyph drew it: a character the font
// has no glyph for is drawn as a white square and still read back as itself.
#ifndef WP4CONV_PDF_FONTS_H
#define WP4CONV_PDF_FONTS_H

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pdf_file.h"
#include "truetype.h"

namespace wp4conv {

class PdfFonts {
 public:
  enum Face : uint8_t { kPlainFace, kBoldFace };
  static constexpr int kFaces = 2;

  // Reads the fonts compiled in; `ok()` false, with error(), if they cannot be read.
  PdfFonts();
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

  // Appends the code of each character of UTF-8 `text` (what is not UTF-8 as U+FFFD) to `out`,
  // as the bytes of a literal string: the codes never hold a byte a literal string must
  // escape. Returns the number of characters.
  size_t AppendCodes(std::string& out, Face face, std::string_view text);
  bool used(Face face) const { return used_[face]; }

  // The measures of a face in thousandths of the em: its advance (every glyph's, in a
  // fixed-pitch font), where an underline's top and a strikeout's bottom lie above the
  // baseline, and their thickness.
  struct Lines {
    int advance = 600;
    int underlinePosition = -100, underlineThickness = 50;
    int strikeoutPosition = 250, strikeoutThickness = 50;
  };
  const Lines& lines(Face face) const { return lines_[face]; }

  // Writes the font objects of each face that drew anything into `file`: `numbers[face]`
  // gets its object's number (0 for one unused). False, with error(), when a font cannot be
  // written.
  bool Write(PdfFile& file, uint32_t numbers[kFaces]);

 private:
  uint16_t CodeOf(char32_t c);

  std::vector<TrueTypeFont> fonts_;  // by Face
  Lines lines_[kFaces];
  // The characters by code, and the codes of the BMP's characters (0: none yet) and others.
  std::vector<char32_t> characters_ = {0};
  std::unique_ptr<uint16_t[]> bmpCodes_;  // 0x10000 of them, from the first character
  std::unordered_map<char32_t, uint16_t> otherCodes_;
  uint16_t nextCode_ = 1;
  // Whether each face drew each code (a byte a code: the test is in the hot path).
  std::vector<uint8_t> drawn_[kFaces];
  bool used_[kFaces] = {false, false};
  std::string error_;
};

}  // namespace wp4conv

#endif
