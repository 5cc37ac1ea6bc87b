// A TrueType font read from its bytes, for a PDF that embeds it: the glyph of each character,
// the advance of each glyph, the measures a PDF font descriptor gives, and the font cut down
// to the glyphs a document used (a subset). The bytes are the caller's and must outlive it.
#ifndef WP4CONV_TRUETYPE_H
#define WP4CONV_TRUETYPE_H

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace wp4conv {

class TrueTypeFont {
 public:
  // The font `bytes` hold; nothing, with the reason in `error`, when they are not a TrueType
  // font with the tables a PDF needs (head, hhea, maxp, loca, glyf, hmtx, cmap, post, OS/2,
  // name) or one that forbids embedding.
  static std::optional<TrueTypeFont> Read(std::span<const uint8_t> bytes, std::string& error);

  // The glyph that draws `c` (through the font's Unicode map), 0 (the missing glyph) if none.
  uint16_t GlyphOf(char32_t c) const;
  // The glyph's advance in font units; the last advance the font lists for those beyond.
  uint16_t Advance(uint16_t glyph) const;
  uint16_t glyphCount() const { return glyphCount_; }

  // Measures in font units (unitsPerEm to the em), as a PDF font descriptor gives them.
  struct Metrics {
    uint16_t unitsPerEm = 1000;
    int16_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;  // the box every glyph fits in
    int16_t ascent = 0, descent = 0;                 // descent below the baseline: negative
    int16_t capHeight = 0;
    int16_t underlinePosition = 0, underlineThickness = 0;  // the top of the line, from the baseline
    int16_t strikeoutPosition = 0, strikeoutSize = 0;      // the bottom of the line
    double italicAngle = 0;
    uint16_t weight = 400;  // 400 regular, 700 bold
    bool fixedPitch = false;
  };
  const Metrics& metrics() const { return metrics_; }
  // The font's PostScript name ("LiberationMono-Bold"), "" if it has none in ASCII.
  const std::string& postScriptName() const { return postScriptName_; }

  // The font holding only the outlines of the glyphs whose bit is set in `used` (by glyph
  // number; the missing glyph and the parts of composite glyphs always come along), every
  // glyph keeping its number, so that a document can name glyphs by the full font's numbers.
  // The tables a PDF reader draws with, hints included, and the name table with the font's
  // copyright and licence.
  std::string Subset(const std::vector<bool>& used) const;

 private:
  struct Table {
    uint32_t offset = 0, length = 0;
  };
  TrueTypeFont() = default;
  std::span<const uint8_t> TableBytes(const Table& table) const {
    return bytes_.subspan(table.offset, table.length);
  }
  // Where glyph `glyph`'s outline lies in glyf (empty for a glyph with no outline).
  Table GlyphBytes(uint16_t glyph) const;

  std::span<const uint8_t> bytes_;
  // The tables a subset carries, in tag order, with the ones read here.
  Table head_, hhea_, maxp_, loca_, glyf_, hmtx_, cvt_, fpgm_, prep_, name_, os2_, post_;
  bool longOffsets_ = false;  // loca holds 32-bit offsets
  uint16_t glyphCount_ = 0;
  uint16_t metricCount_ = 0;  // advances hmtx lists
  // The Unicode map: format 12 groups, or format 4 segments.
  Table cmap_;
  uint16_t cmapFormat_ = 0;
  Metrics metrics_;
  std::string postScriptName_;
};

}  // namespace wp4conv

#endif
