#include "pdf_fonts.h"

#include <algorithm>
#include <cstdio>
#include <span>
#include <utility>

#include "pdf_resources.h"
#include "text.h"

namespace wp4conv {
namespace {

// Bytes a literal string must escape (and a carriage return, which a reader would take for a
// line feed): no code holds one, so that codes go into a string as they are.
constexpr bool NeedsEscape(uint8_t byte) {
  return byte == '(' || byte == ')' || byte == '\\' || byte == '\r';
}
constexpr uint16_t kNoCode = 0;  // for a character past the last code: drawn as kStandIn
constexpr char32_t kStandIn = 0x25A1;  // WHITE SQUARE
// Characters the font lacks that another of its glyphs draws well enough: the superscript
// zero as the degree sign, a small circle at the height of the font's other superscripts.
constexpr std::pair<char32_t, char32_t> kLookalikes[] = {{0x2070, 0x00B0}};
// The codes: a character's number (its CID) below kOneByte is one byte, the others two,
// 0x8000 and up, so that the text of most documents costs a byte a character.
constexpr uint16_t kOneByte = 0x80;
constexpr uint16_t kLastCode = kOneByte + 0x7FFF;
constexpr uint16_t TwoBytesOf(uint16_t code) { return static_cast<uint16_t>(0x8000 + code - kOneByte); }
// The map from those bytes to the characters' numbers, which every font embeds.
constexpr const char* kEncoding =
    "/CIDInit/ProcSet findresource begin\n12 dict begin\nbegincmap\n"
    "/CIDSystemInfo<</Registry(Adobe)/Ordering(Identity)/Supplement 0>>def\n"
    "/CMapName/WP4-Codes def\n/CMapType 1 def\n"
    "2 begincodespacerange\n<00><7F>\n<8000><FFFF>\nendcodespacerange\n"
    "2 begincidrange\n<00><7F>0\n<8000><FFFF>128\nendcidrange\n"
    "endcmap\nCMapName currentdict/CMap defineresource pop\nend\nend\n";

// Font descriptor flags: fixed pitch, and glyphs beyond the standard Latin set.
constexpr int kFixedPitch = 1, kSymbolic = 4;
// The vertical stem widths a descriptor states, in thousandths of the em; readers use them
// only to draw a substitute font, and Liberation Mono's stems are about these.
constexpr int kStemRegular = 80, kStemBold = 140;

int Thousandths(int value, uint16_t unitsPerEm) {
  const long scaled = static_cast<long>(value) * 1000;
  const long half = unitsPerEm / 2;
  return static_cast<int>(scaled >= 0 ? (scaled + half) / unitsPerEm : -((-scaled + half) / unitsPerEm));
}

std::string& AppendHex4(std::string& out, uint32_t value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[value >> shift & 15];
  return out;
}

// The six capital letters that name a subset, from what it holds.
std::string SubsetTag(const std::vector<bool>& glyphs, int face) {
  uint64_t hash = uint64_t{14695981039346656037u} ^ static_cast<uint64_t>(face);
  for (size_t g = 0; g < glyphs.size(); ++g)
    if (glyphs[g]) hash = (hash ^ g) * uint64_t{1099511628211u};
  std::string tag;
  for (int i = 0; i < 6; ++i) {
    tag += static_cast<char>('A' + hash % 26);
    hash /= 26;
  }
  return tag;
}

}  // namespace

PdfFonts::PdfFonts() {
  const std::span<const uint8_t> files[kFaces] = {resources::LiberationMonoRegular(),
                                                  resources::LiberationMonoBold()};
  for (int face = 0; face < kFaces; ++face) {
    std::optional<TrueTypeFont> font = TrueTypeFont::Read(files[face], error_);
    if (!font) {
      error_ = "cannot read the PDF's font: " + error_;
      return;
    }
    const TrueTypeFont::Metrics& m = font->metrics();
    Lines& l = lines_[face];
    l.advance = Thousandths(font->Advance(font->GlyphOf(' ')), m.unitsPerEm);
    l.underlinePosition = Thousandths(m.underlinePosition, m.unitsPerEm);
    l.underlineThickness = Thousandths(m.underlineThickness, m.unitsPerEm);
    l.strikeoutPosition = Thousandths(m.strikeoutPosition, m.unitsPerEm);
    l.strikeoutThickness = Thousandths(m.strikeoutSize, m.unitsPerEm);
    fonts_.push_back(std::move(*font));
    bmpCodes_ = std::make_unique<uint16_t[]>(0x10000);
    drawn_[face].assign(size_t{kLastCode} + 1, 0);
  }
}

uint16_t PdfFonts::CodeOf(char32_t c) {
  uint16_t* slot = nullptr;
  if (c < 0x10000) {
    slot = &bmpCodes_[c];
    if (*slot != kNoCode) return *slot;
  } else if (auto found = otherCodes_.find(c); found != otherCodes_.end()) {
    return found->second;
  }
  while (nextCode_ < kLastCode &&
         NeedsEscape(static_cast<uint8_t>(nextCode_ < kOneByte ? nextCode_
                                                               : TwoBytesOf(nextCode_) & 0xFF)))
    ++nextCode_;
  if (nextCode_ == kLastCode) return kNoCode;
  const uint16_t code = nextCode_++;
  characters_.resize(size_t{code} + 1, 0);
  characters_[code] = c;
  if (slot != nullptr)
    *slot = code;
  else
    otherCodes_.emplace(c, code);
  return code;
}

size_t PdfFonts::AppendCodes(std::string& out, Face face, std::string_view text) {
  if (!ok()) return 0;
  used_[face] = true;
  uint8_t* drawn = drawn_[face].data();
  // At most two bytes for each byte of the text: written in place, then cut to what was written.
  const size_t start = out.size();
  out.resize(start + 2 * text.size());
  char* to = out.data() + start;
  size_t count = 0;
  for (size_t at = 0; at < text.size(); ++count) {
    char32_t c = static_cast<uint8_t>(text[at]);
    uint16_t code = 0;
    if (c < 0x80 && (code = bmpCodes_[c]) != kNoCode) {
      ++at;
    } else {
      if (c < 0x80) {
        ++at;
      } else {
        const size_t length = Utf8At(text, at, c);
        if (length == 0) c = 0xFFFD;
        at += length == 0 ? 1 : length;
      }
      code = CodeOf(c);
    }
    drawn[code] = 1;
    if (code < kOneByte) {
      *to++ = static_cast<char>(code);
    } else {
      const uint16_t bytes = TwoBytesOf(code);
      *to++ = static_cast<char>(bytes >> 8);
      *to++ = static_cast<char>(bytes & 0xFF);
    }
  }
  out.resize(static_cast<size_t>(to - out.data()));
  return count;
}

bool PdfFonts::Write(PdfFile& file, uint32_t numbers[kFaces]) {
  uint32_t encoding = 0;
  for (int face = 0; face < kFaces; ++face) {
    numbers[face] = 0;
    if (!used_[face] || !ok()) continue;
    const TrueTypeFont& font = fonts_[static_cast<size_t>(face)];
    const TrueTypeFont::Metrics& m = font.metrics();
    const std::vector<uint8_t>& drawn = drawn_[face];
    const size_t codes = characters_.size();  // 0 .. codes - 1

    // Each code's glyph, the glyphs the subset keeps, the widths that differ from the
    // space's, and the codes' characters, a hundred to a block as CMaps allow.
    std::string glyphMap, widths, characters;
    std::vector<bool> glyphs(font.glyphCount(), false);
    const int defaultWidth = lines_[face].advance;
    std::vector<uint16_t> mapped;
    // A character the font has no glyph for is drawn as a white square (the text keeps the
    // character itself): PDF/A lets no text show the missing glyph.
    uint16_t standIn = font.GlyphOf(kStandIn);
    if (standIn == 0) standIn = font.GlyphOf('?');
    for (size_t code = 0; code < codes; ++code) {
      const bool shown = drawn[code] && code != kNoCode;
      uint16_t glyph = shown ? font.GlyphOf(characters_[code]) : 0;
      for (const auto& [c, like] : kLookalikes)
        if (glyph == 0 && shown && characters_[code] == c) glyph = font.GlyphOf(like);
      if (glyph == 0 && drawn[code]) glyph = standIn;
      glyphMap += static_cast<char>(glyph >> 8);
      glyphMap += static_cast<char>(glyph & 0xFF);
      if (!drawn[code]) continue;
      glyphs[glyph] = true;
      const int width = Thousandths(font.Advance(glyph), m.unitsPerEm);
      if (width != defaultWidth) {
        widths += std::to_string(code);
        widths += '[';
        widths += std::to_string(width);
        widths += ']';
      }
      if (shown) mapped.push_back(static_cast<uint16_t>(code));
    }
    for (size_t i = 0; i < mapped.size(); ++i) {
      if (i % 100 == 0) {
        if (i > 0) characters += "endbfchar\n";
        characters += std::to_string(std::min<size_t>(100, mapped.size() - i));
        characters += " beginbfchar\n";
      }
      characters += '<';
      if (mapped[i] < kOneByte) {
        std::string hex;
        characters += AppendHex4(hex, mapped[i]).substr(2);
      } else {
        AppendHex4(characters, TwoBytesOf(mapped[i]));
      }
      characters += "><";
      const char32_t c = characters_[mapped[i]];
      if (c >= 0x10000) {
        AppendHex4(characters, 0xD800 + ((c - 0x10000) >> 10));
        AppendHex4(characters, 0xDC00 + ((c - 0x10000) & 0x3FF));
      } else {
        AppendHex4(characters, c);
      }
      characters += ">\n";
    }
    if (!mapped.empty()) characters += "endbfchar\n";
    std::string toUnicode =
        "/CIDInit/ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo<</Registry(Adobe)/Ordering(UCS)/Supplement 0>>def\n"
        "/CMapName/Adobe-Identity-UCS def\n/CMapType 2 def\n"
        "2 begincodespacerange\n<00><7F>\n<8000><FFFF>\nendcodespacerange\n";
    toUnicode += characters;
    toUnicode += "endcmap\nCMapName currentdict/CMap defineresource pop\nend\nend\n";

    const std::string program = font.Subset(glyphs);
    std::string name = "/";
    name += SubsetTag(glyphs, face);
    name += '+';
    name += font.postScriptName();
    const uint32_t fontFile = file.Stream(0, "/Length1 " + std::to_string(program.size()), program);
    std::string d = "<</Type/FontDescriptor/FontName" + name + "/Flags " +
                    std::to_string(kFixedPitch | kSymbolic) + "/FontBBox[";
    d += std::to_string(Thousandths(m.xMin, m.unitsPerEm)) + " " +
         std::to_string(Thousandths(m.yMin, m.unitsPerEm)) + " " +
         std::to_string(Thousandths(m.xMax, m.unitsPerEm)) + " " +
         std::to_string(Thousandths(m.yMax, m.unitsPerEm)) + "]";
    char angle[32];
    std::snprintf(angle, sizeof angle, "%.1f", m.italicAngle);
    d += "/ItalicAngle " + std::string(angle) +
         "/Ascent " + std::to_string(Thousandths(m.ascent, m.unitsPerEm)) +
         "/Descent " + std::to_string(Thousandths(m.descent, m.unitsPerEm)) +
         "/CapHeight " + std::to_string(Thousandths(m.capHeight, m.unitsPerEm)) +
         "/FontWeight " + std::to_string(m.weight) +
         "/StemV " + std::to_string(m.weight >= 600 ? kStemBold : kStemRegular) +
         "/FontFile2 " + std::to_string(fontFile) + " 0 R>>";
    const uint32_t descriptor = file.Begin();
    file.Append(d);
    file.End();
    const uint32_t cidToGid = file.Stream(0, "", glyphMap);
    const uint32_t unicode = file.Stream(0, "", toUnicode);
    const uint32_t descendant = file.Begin();
    file.Append("<</Type/Font/Subtype/CIDFontType2/BaseFont" + name +
                "/CIDSystemInfo<</Registry(Adobe)/Ordering(Identity)/Supplement 0>>"
                "/FontDescriptor " + std::to_string(descriptor) + " 0 R/DW " +
                std::to_string(defaultWidth) + (widths.empty() ? "" : "/W[" + widths + "]") +
                "/CIDToGIDMap " + std::to_string(cidToGid) + " 0 R>>");
    file.End();
    if (encoding == 0)
      encoding = file.Stream(0,
                             "/Type/CMap/CMapName/WP4-Codes/CIDSystemInfo<</Registry(Adobe)"
                             "/Ordering(Identity)/Supplement 0>>/WMode 0",
                             kEncoding);
    numbers[face] = file.Begin();
    file.Append("<</Type/Font/Subtype/Type0/BaseFont" + name + "/Encoding " +
                std::to_string(encoding) + " 0 R/DescendantFonts[" +
                std::to_string(descendant) + " 0 R]/ToUnicode " + std::to_string(unicode) +
                " 0 R>>");
    file.End();
  }
  return ok();
}

}  // namespace wp4conv
