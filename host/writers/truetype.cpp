/*
 * Reads a TrueType font held in memory and writes a smaller one holding only the outlines a
 * document drew. Read checks the table directory and the table sizes first, and the lookups and
 * Subset rely on those checks instead of repeating them. GlyphOf takes a character to a glyph
 * number through the one character map Read chose, and Advance and GlyphBytes take that number to
 * its width and outline. Subset keeps the glyph numbers unchanged, so numbers got from GlyphOf on
 * the full font also hold in the font it returns.
 */
#include "truetype.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace wp4conv {
namespace {

// Big-endian reads that give 0 past the end, so that a short table reads as zeros rather than
// outside the font; the tables' sizes are checked where a zero would mislead.
uint32_t U32(std::span<const uint8_t> b, size_t at) {
  if (at + 4 > b.size()) return 0;
  return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}
uint16_t U16(std::span<const uint8_t> b, size_t at) {
  if (at + 2 > b.size()) return 0;
  return static_cast<uint16_t>(b[at] << 8 | b[at + 1]);
}
int16_t S16(std::span<const uint8_t> b, size_t at) { return static_cast<int16_t>(U16(b, at)); }

void Put16(std::string& out, uint32_t value) {
  out += static_cast<char>(value >> 8 & 0xFF);
  out += static_cast<char>(value & 0xFF);
}
void Put32(std::string& out, uint32_t value) {
  Put16(out, value >> 16);
  Put16(out, value & 0xFFFF);
}
// Overwrites four bytes already in `out`, so at + 4 must not exceed its size.
void Set32(std::string& out, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + static_cast<size_t>(i)] = static_cast<char>(value >> (24 - 8 * i) & 0xFF);
}

// The sum of a table's bytes as big-endian 32-bit words, the last padded with zeros.
uint32_t Checksum(std::string_view bytes) {
  uint32_t sum = 0;
  for (size_t i = 0; i < bytes.size(); i += 4) {
    uint32_t word = 0;
    for (size_t k = 0; k < 4; ++k)
      word = word << 8 | (i + k < bytes.size() ? static_cast<uint8_t>(bytes[i + k]) : 0u);
    sum += word;
  }
  return sum;
}

// The array of five takes exactly four characters and the terminator, so a shorter tag needs its
// space, as in "cvt ". "head" becomes 0x68656164.
constexpr uint32_t Tag(const char (&name)[5]) {
  return uint32_t{static_cast<uint8_t>(name[0])} << 24 | uint32_t{static_cast<uint8_t>(name[1])} << 16 |
         uint32_t{static_cast<uint8_t>(name[2])} << 8 | static_cast<uint8_t>(name[3]);
}

// head: where the offsets' width and the whole font's checksum adjustment lie.
constexpr size_t kHeadChecksumAdjustment = 8;
constexpr size_t kHeadIndexToLocFormat = 50;
constexpr uint32_t kChecksumMagic = 0xB1B0AFBA;
// OS/2 fsType: embedding that a document may not do (restricted licence, bitmaps only) or
// that must carry the whole font (no subsetting).
constexpr uint16_t kRestrictedLicence = 0x0002, kNoSubsetting = 0x0100, kBitmapOnly = 0x0200;
// Composite glyph components: their flags, and the bytes each flag adds.
constexpr uint16_t kArgsAreWords = 0x0001, kHaveScale = 0x0008, kMoreComponents = 0x0020,
                   kHaveXYScale = 0x0040, kHaveTwoByTwo = 0x0080;

}  // namespace

// On failure `error` is set and nothing is returned; on success `error` is left untouched, which
// PdfFonts needs, since it takes an empty error to mean that the fonts are good.
std::optional<TrueTypeFont> TrueTypeFont::Read(std::span<const uint8_t> bytes, std::string& error) {
  TrueTypeFont font;
  font.bytes_ = bytes;
  const uint32_t version = U32(bytes, 0);
  if (version != 0x00010000 && version != Tag("true")) {
    error = "not a TrueType font";
    return std::nullopt;
  }
  const uint16_t tables = U16(bytes, 4);
  struct Wanted {
    uint32_t tag;
    Table* table;
    bool required;
  };
  Table cmap;
  // Where each directory entry goes. The cmap table stays local because only the one subtable
  // chosen below is kept in the font.
  const Wanted wanted[] = {
      {Tag("OS/2"), &font.os2_, true},  {Tag("cmap"), &cmap, true},
      {Tag("cvt "), &font.cvt_, false}, {Tag("fpgm"), &font.fpgm_, false},
      {Tag("glyf"), &font.glyf_, true}, {Tag("head"), &font.head_, true},
      {Tag("hhea"), &font.hhea_, true}, {Tag("hmtx"), &font.hmtx_, true},
      {Tag("loca"), &font.loca_, true}, {Tag("maxp"), &font.maxp_, true},
      {Tag("name"), &font.name_, true}, {Tag("post"), &font.post_, true},
      {Tag("prep"), &font.prep_, false},
  };
  for (uint16_t i = 0; i < tables; ++i) {
    const size_t record = 12 + size_t{i} * 16;
    const uint32_t tag = U32(bytes, record), offset = U32(bytes, record + 8),
                   length = U32(bytes, record + 12);
    // The offset is tested before it is subtracted, so the subtraction cannot wrap, and the length
    // is compared with what remains instead of being added to the offset, which could overflow 32
    // bits. A directory cut short fails on its first incomplete record.
    if (record + 16 > bytes.size() || offset > bytes.size() || length > bytes.size() - offset) {
      error = "a table lies outside the font";
      return std::nullopt;
    }
    for (const Wanted& w : wanted)
      if (w.tag == tag) *w.table = Table{offset, length};
  }
  // A length of 0 counts as lacking, so a required table listed without bytes is refused too.
  for (const Wanted& w : wanted)
    if (w.required && w.table->length == 0) {
      error = "the font lacks a table a PDF needs";
      return std::nullopt;
    }
  const std::span<const uint8_t> head = font.TableBytes(font.head_), hhea = font.TableBytes(font.hhea_),
                                 os2 = font.TableBytes(font.os2_), post = font.TableBytes(font.post_);
  // These minimums cover the fixed fields read below and the ones Subset overwrites: head up to
  // its offset format at 50, and the 32 bytes of post that Subset keeps.
  if (head.size() < 54 || hhea.size() < 36 || font.maxp_.length < 6 || os2.size() < 78 ||
      post.size() < 32) {
    error = "a table of the font is too short";
    return std::nullopt;
  }
  const uint16_t fsType = U16(os2, 8);
  if ((fsType & (kRestrictedLicence | kNoSubsetting | kBitmapOnly)) != 0) {
    error = "the font's licence does not let a document embed a subset of it";
    return std::nullopt;
  }
  font.longOffsets_ = S16(head, kHeadIndexToLocFormat) == 1;
  font.glyphCount_ = U16(font.TableBytes(font.maxp_), 4);
  font.metricCount_ = U16(hhea, 34);
  // The loca table has one entry more than there are glyphs, since a glyph ends where the next
  // begins: 3 glyphs with long offsets need 16 bytes. GlyphBytes relies on this, and Advance on
  // there being at least one metric.
  if (font.glyphCount_ == 0 || font.metricCount_ == 0 ||
      font.loca_.length < (size_t{font.glyphCount_} + 1) * (font.longOffsets_ ? 4 : 2) ||
      font.hmtx_.length < size_t{font.metricCount_} * 4) {
    error = "the font's glyph tables do not agree";
    return std::nullopt;
  }

  Metrics& m = font.metrics_;
  m.unitsPerEm = U16(head, 18);
  m.xMin = S16(head, 36);
  m.yMin = S16(head, 38);
  m.xMax = S16(head, 40);
  m.yMax = S16(head, 42);
  m.ascent = S16(hhea, 4);
  m.descent = S16(hhea, 6);
  m.weight = U16(os2, 4);
  m.strikeoutSize = S16(os2, 26);
  m.strikeoutPosition = S16(os2, 28);
  // The capital height exists only from version 2 of OS/2 on, at byte 88; an older or shorter
  // table gets the ascent instead.
  m.capHeight = U16(os2, 0) >= 2 && os2.size() >= 90 ? S16(os2, 88) : m.ascent;
  // A signed 16.16 fixed-point number: 0xFFF40000 is -786432, which gives -12.0.
  m.italicAngle = static_cast<int32_t>(U32(post, 4)) / 65536.0;
  m.underlinePosition = S16(post, 8);
  m.underlineThickness = S16(post, 10);
  m.fixedPitch = U32(post, 12) != 0;
  // Callers divide by the em to scale the measures, so 0 must not get through.
  if (m.unitsPerEm == 0) {
    error = "the font has no em";
    return std::nullopt;
  }

  // The Unicode map: the full one (3, 10) in format 12 where the font has it, else the BMP
  // one (3, 1 or 0, 3) in format 4.
  const std::span<const uint8_t> maps = font.TableBytes(cmap);
  const uint16_t mapCount = U16(maps, 2);
  // The first pass accepts only the full map and the second only a BMP one, so the full map wins
  // wherever it stands in the list.
  for (int pass = 0; pass < 2 && font.cmapFormat_ == 0; ++pass) {
    for (uint16_t i = 0; i < mapCount; ++i) {
      const uint16_t platform = U16(maps, 4 + size_t{i} * 8), encoding = U16(maps, 6 + size_t{i} * 8);
      const uint32_t offset = U32(maps, 8 + size_t{i} * 8);
      if (offset >= maps.size()) continue;
      const uint16_t format = U16(maps, offset);
      const bool full = platform == 3 && encoding == 10 && format == 12;
      const bool bmp = ((platform == 3 && encoding == 1) || platform == 0) && format == 4;
      if (pass == 0 ? !full : !bmp) continue;
      // Format 12 has a 32-bit length at byte 4, format 4 a 16-bit one at byte 2. A map that runs
      // past the table is passed over, and a later one may still serve.
      const uint32_t length = format == 12 ? U32(maps, offset + 4) : U16(maps, offset + 2);
      if (length > maps.size() - offset) continue;
      // The subtable's offset counts from the start of cmap; adding the table's own makes it count
      // from the start of the font, like the other tables' offsets.
      font.cmap_ = Table{cmap.offset + offset, length};
      font.cmapFormat_ = format;
      break;
    }
  }
  if (font.cmapFormat_ == 0) {
    error = "the font has no Unicode map";
    return std::nullopt;
  }

  // The PostScript name (name 6), Windows (UTF-16) or Macintosh (Roman), in ASCII.
  const std::span<const uint8_t> names = font.TableBytes(font.name_);
  const uint16_t nameCount = U16(names, 2), storage = U16(names, 4);
  // A record with an unfit name leaves the name empty, so the search goes on to the next. If none
  // fits, the font is still returned, with an empty name.
  for (uint16_t i = 0; i < nameCount && font.postScriptName_.empty(); ++i) {
    const size_t record = 6 + size_t{i} * 12;
    const uint16_t platform = U16(names, record), id = U16(names, record + 6),
                   length = U16(names, record + 8), offset = U16(names, record + 10);
    if (id != 6 || size_t{storage} + offset + length > names.size()) continue;
    const size_t at = size_t{storage} + offset;
    std::string name;
    if (platform == 3 && length % 2 == 0) {
      for (size_t k = 0; k < length; k += 2) {
        const uint16_t unit = U16(names, at + k);
        // The space is shut out along with control characters, because PdfFonts writes the name
        // directly into a PDF name, which a space would end.
        if (unit < 0x21 || unit > 0x7E) {
          name.clear();
          break;
        }
        name += static_cast<char>(unit);
      }
    } else if (platform == 1) {
      for (size_t k = 0; k < length; ++k) {
        if (names[at + k] < 0x21 || names[at + k] > 0x7E) {
          name.clear();
          break;
        }
        name += static_cast<char>(names[at + k]);
      }
    }
    font.postScriptName_ = name;
  }
  return font;
}

// Gives 0, the missing glyph, for a character the map lacks or a glyph number beyond the font's
// count. Both searches are binary and need the map's ranges in ascending order.
uint16_t TrueTypeFont::GlyphOf(char32_t c) const {
  const std::span<const uint8_t> map = TableBytes(cmap_);
  if (cmapFormat_ == 12) {
    size_t low = 0, high = U32(map, 12);
    while (low < high) {
      const size_t mid = (low + high) / 2, group = 16 + mid * 12;
      const uint32_t start = U32(map, group), end = U32(map, group + 4);
      if (c < start) {
        high = mid;
      } else if (c > end) {
        low = mid + 1;
      } else {
        // A group maps consecutive characters to consecutive glyphs: if it starts at 0x41 with
        // glyph 36, 0x43 gives 38.
        const uint32_t glyph = U32(map, group + 8) + (c - start);
        return glyph < glyphCount_ ? static_cast<uint16_t>(glyph) : 0;
      }
    }
    return 0;
  }
  if (c > 0xFFFF) return 0;
  const size_t segments = U16(map, 6) / 2;
  // Four parallel arrays follow the 14-byte header, with two bytes of padding after the first.
  // With 2 segments they begin at 14, 20, 24 and 28.
  const size_t ends = 14, starts = ends + 2 * segments + 2, deltas = starts + 2 * segments,
               ranges = deltas + 2 * segments;
  size_t low = 0, high = segments;
  while (low < high) {  // the first segment whose end is at or above c
    const size_t mid = (low + high) / 2;
    if (U16(map, ends + 2 * mid) < c)
      low = mid + 1;
    else
      high = mid;
  }
  if (low == segments) return 0;
  const uint16_t start = U16(map, starts + 2 * low);
  if (c < start) return 0;
  const uint16_t delta = U16(map, deltas + 2 * low), range = U16(map, ranges + 2 * low);
  uint32_t glyph;
  if (range == 0) {
    // The delta is added modulo 65536, which lets it act as a negative number: 65 + 65507 = 65572,
    // which leaves 36.
    glyph = (c + delta) & 0xFFFF;
  } else {
    // The range offset counts in bytes from the position of its own entry, hence the entry's
    // address in the sum. A 0 found there means no glyph and must not have the delta added.
    glyph = U16(map, ranges + 2 * low + range + 2 * (c - start));
    if (glyph != 0) glyph = (glyph + delta) & 0xFFFF;
  }
  return glyph < glyphCount_ ? static_cast<uint16_t>(glyph) : 0;
}

uint16_t TrueTypeFont::Advance(uint16_t glyph) const {
  // Glyphs past the last metric share its advance, as fixed-pitch fonts use to save space: with 3
  // metrics, glyph 10 reads entry 2, at byte 8.
  const uint16_t index = glyph < metricCount_ ? glyph : static_cast<uint16_t>(metricCount_ - 1);
  return U16(TableBytes(hmtx_), size_t{index} * 4);
}

// The result's offset counts from the start of the font, so TableBytes can read it like a table.
// It is empty for a glyph with no outline, such as a space, and for offsets out of order or past
// the glyf table.
TrueTypeFont::Table TrueTypeFont::GlyphBytes(uint16_t glyph) const {
  if (glyph >= glyphCount_) return {};
  const std::span<const uint8_t> loca = TableBytes(loca_);
  uint32_t from, to;
  if (longOffsets_) {
    from = U32(loca, size_t{glyph} * 4);
    to = U32(loca, size_t{glyph} * 4 + 4);
  } else {
    // Short offsets are stored halved: entries 50 and 80 mean bytes 100 to 160.
    from = uint32_t{U16(loca, size_t{glyph} * 2)} * 2;
    to = uint32_t{U16(loca, size_t{glyph} * 2 + 2)} * 2;
  }
  if (from >= to || to > glyf_.length) return {};
  return Table{glyf_.offset + from, to - from};
}

std::string TrueTypeFont::Subset(const std::vector<bool>& used) const {
  // The glyphs kept: the missing glyph, those used, and every part of a kept composite.
  std::vector<bool> keep(glyphCount_, false);
  std::vector<uint16_t> pending = {0};
  for (size_t g = 0; g < used.size() && g < glyphCount_; ++g)
    if (used[g]) pending.push_back(static_cast<uint16_t>(g));
  while (!pending.empty()) {
    const uint16_t glyph = pending.back();
    pending.pop_back();
    // A part may be shared or refer back to a glyph already seen; skipping kept ones ensures that
    // the walk ends.
    if (keep[glyph]) continue;
    keep[glyph] = true;
    const std::span<const uint8_t> outline = TableBytes(GlyphBytes(glyph));
    // A negative contour count marks a composite, whose component records follow the 10-byte
    // header. Simple glyphs have no parts to follow.
    if (outline.size() < 10 || S16(outline, 0) >= 0) continue;
    size_t at = 10;
    for (;;) {
      const uint16_t flags = U16(outline, at), part = U16(outline, at + 2);
      if (at + 4 > outline.size()) break;
      if (part < glyphCount_ && !keep[part]) pending.push_back(part);
      // Steps over the flags, the part's number, its two arguments and any scale: word arguments
      // with a single scale take 4 + 4 + 2 = 10 bytes.
      at += 4 + ((flags & kArgsAreWords) ? 4 : 2);
      if (flags & kHaveScale) at += 2;
      else if (flags & kHaveXYScale) at += 4;
      else if (flags & kHaveTwoByTwo) at += 8;
      if (!(flags & kMoreComponents)) break;
    }
  }

  std::string glyf, loca;
  for (uint16_t glyph = 0; glyph < glyphCount_; ++glyph) {
    // Dropped glyphs get an offset too, equal to the next glyph's, which marks them empty and
    // keeps the numbering. If glyph 0 has 30 bytes and glyph 1 is dropped, the offsets of glyphs
    // 0, 1 and 2 are 0, 32 and 32.
    Put32(loca, static_cast<uint32_t>(glyf.size()));
    if (!keep[glyph]) continue;
    const std::span<const uint8_t> outline = TableBytes(GlyphBytes(glyph));
    glyf.append(reinterpret_cast<const char*>(outline.data()), outline.size());
    while (glyf.size() % 4 != 0) glyf += '\0';
  }
  // The extra entry that ends the last glyph.
  Put32(loca, static_cast<uint32_t>(glyf.size()));

  auto bytesOf = [&](const Table& table) {
    const std::span<const uint8_t> b = TableBytes(table);
    return std::string(reinterpret_cast<const char*>(b.data()), b.size());
  };
  std::string head = bytesOf(head_);
  // The adjustment must be 0 while the checksums are taken; the real value goes in last. The
  // offset format becomes 1, long, whatever the source used, because loca was written above in
  // 32-bit entries.
  Set32(head, kHeadChecksumAdjustment, 0);
  head[kHeadIndexToLocFormat] = 0;
  head[kHeadIndexToLocFormat + 1] = 1;
  std::string post = bytesOf(post_).substr(0, 32);  // version 3: no glyph names
  Set32(post, 0, 0x00030000);

  struct Out {
    uint32_t tag;
    std::string bytes;
  };
  // Capitals sort before small letters, so OS/2 comes first. No cmap is written: the PDF goes from
  // codes to glyphs through its own CIDToGIDMap.
  std::vector<Out> tables;  // in tag order
  tables.push_back({Tag("OS/2"), bytesOf(os2_)});
  if (cvt_.length) tables.push_back({Tag("cvt "), bytesOf(cvt_)});
  if (fpgm_.length) tables.push_back({Tag("fpgm"), bytesOf(fpgm_)});
  tables.push_back({Tag("glyf"), std::move(glyf)});
  tables.push_back({Tag("head"), std::move(head)});
  tables.push_back({Tag("hhea"), bytesOf(hhea_)});
  tables.push_back({Tag("hmtx"), bytesOf(hmtx_)});
  tables.push_back({Tag("loca"), std::move(loca)});
  tables.push_back({Tag("maxp"), bytesOf(maxp_)});
  tables.push_back({Tag("name"), bytesOf(name_)});
  tables.push_back({Tag("post"), std::move(post)});
  if (prep_.length) tables.push_back({Tag("prep"), bytesOf(prep_)});

  const uint16_t count = static_cast<uint16_t>(tables.size());
  // The directory header's binary search fields, from the largest power of two not above the
  // count. For 12 tables that is 8, with logarithm 3, and the fields are 128, 3 and 64.
  uint16_t power = 1, log = 0;
  while (power * 2 <= count) {
    power = static_cast<uint16_t>(power * 2);
    ++log;
  }
  std::string font;
  Put32(font, 0x00010000);
  Put16(font, count);
  Put16(font, power * 16u);
  Put16(font, log);
  Put16(font, count * 16u - power * 16u);
  size_t offset = 12 + size_t{count} * 16;
  size_t headAt = 0;
  for (const Out& t : tables) {
    Put32(font, t.tag);
    Put32(font, Checksum(t.bytes));
    Put32(font, static_cast<uint32_t>(offset));
    Put32(font, static_cast<uint32_t>(t.bytes.size()));
    if (t.tag == Tag("head")) headAt = offset;
    // The directory states a table's true length, but the next offset is rounded up to a multiple
    // of 4; this must match the padding added when the tables are written below.
    offset += (t.bytes.size() + 3) / 4 * 4;
  }
  for (const Out& t : tables) {
    font += t.bytes;
    while (font.size() % 4 != 0) font += '\0';
  }
  // Makes the 32-bit sum of the whole font equal the magic number, modulo 2^32. It has to come
  // after all other bytes are in place, since a later change would spoil the sum.
  Set32(font, headAt + kHeadChecksumAdjustment, kChecksumMagic - Checksum(font));
  return font;
}

}  // namespace wp4conv
