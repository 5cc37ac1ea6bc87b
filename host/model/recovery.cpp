#include "recovery.h"

#include <algorithm>

#include "filter_api.h"

namespace wp4conv {
namespace {

// 0xD1: the code, the old definition byte, the half-lines it used, FF FF, the margins, then the
// content; it ends FF, half-lines, the new definition byte, 0xD1.
constexpr size_t kOldDefinitionAt = 1;
constexpr size_t kHeaderContentAt = 7;
constexpr size_t kHeaderEndLength = 4;
constexpr uint8_t kHeaderFooterCode = 0xD1;
constexpr uint8_t kSubdocEnd = 0xFF;

// A definition byte is type | occurrence << 2.
constexpr HeaderFooterKind kTypes[] = {HeaderFooterKind::kHeaderA, HeaderFooterKind::kHeaderB,
                                       HeaderFooterKind::kFooterA, HeaderFooterKind::kFooterB};
constexpr struct {
  uint8_t bits;
  Occurrence occurrence;
} kOccurrences[] = {
    {0, Occurrence::kDiscontinued},
    {1, Occurrence::kEveryPage},
    {2, Occurrence::kOddPages},
    {4, Occurrence::kEvenPages},
};

// 0xE2: the code, the definition (bit 0 marked with characters, bit 1 endnote), two bytes of
// number (or the count and the character of the mark), the rest of its header up to FF, then
// two margin bytes. 0xD2, the older footnote: the code, its number, its half-lines, FF.
constexpr uint8_t kNoteCode = 0xE2;
constexpr uint8_t kOldNoteCode = 0xD2;
constexpr uint8_t kMarkedWithCharacters = 1;
constexpr uint8_t kEndnoteBit = 2;
constexpr size_t kOldNoteEndAt = 3;
constexpr size_t kNoteMargins = 2;
constexpr size_t kMaxMark = 8;

// 0xF2: the code, the definition (bit 0: the document summary), the old one, the lines, 00.
constexpr size_t kBlockContentAt = 5;
constexpr size_t kBlockZeroAt = 4;
constexpr uint8_t kSummaryBit = 1;

constexpr PagePosition kPositions[] = {
    PagePosition::kNone,           PagePosition::kTopLeft,     PagePosition::kTopCentre,
    PagePosition::kTopRight,       PagePosition::kTopAlternating, PagePosition::kBottomLeft,
    PagePosition::kBottomCentre,   PagePosition::kBottomRight, PagePosition::kBottomAlternating,
};
constexpr uint16_t kRomanBit = 0x8000;

// A fixed-length code with all its bytes and its closing byte.
bool Whole(const ReachedCode& code, size_t length) {
  return code.bytes.size() == length && code.bytes.back() == code.bytes.front();
}

}  // namespace

std::optional<SubdocOpening> ReadHeaderFooterOpening(const ReachedCode& code) {
  const std::span<const uint8_t> b = code.bytes;
  if (b.size() < kHeaderContentAt || b[0] != kHeaderFooterCode) return std::nullopt;
  SubdocOpening opening;
  opening.kind = SubdocOpening::Kind::kHeaderFooter;
  opening.content = code.offset + kHeaderContentAt;
  const size_t n = b.size();
  if (n < kHeaderContentAt + kHeaderEndLength || b[n - 4] != kSubdocEnd ||
      b[n - 1] != kHeaderFooterCode)
    return opening;  // it does not end as the format says: a header or footer
  const uint8_t definition = b[n - 2];
  opening.halfLines = b[n - 3];
  if ((definition & 3) != (b[kOldDefinitionAt] & 3)) return opening;
  for (const auto& entry : kOccurrences)
    if (definition >> 2 == entry.bits)
      opening.headerFooter = {kTypes[definition & 3], entry.occurrence};
  return opening;
}

std::optional<SubdocOpening> ReadNoteOpening(const ReachedCode& code) {
  const std::span<const uint8_t> b = code.bytes;
  if (b.size() < 2 || (b[0] != kNoteCode && b[0] != kOldNoteCode)) return std::nullopt;
  size_t end = 1;  // the FF that ends the header
  while (end < b.size() && b[end] != kSubdocEnd) ++end;
  if (end == b.size()) return std::nullopt;
  SubdocOpening opening;
  opening.kind = SubdocOpening::Kind::kNote;
  opening.content = code.offset + end + 1 + kNoteMargins;
  if (b[0] == kOldNoteCode) {
    if (end == kOldNoteEndAt) opening.noteKind = NoteKind::kFootnote;
    return opening;
  }
  // The header holds seven-bit bytes only; the definition two bits.
  if (end < 4) return opening;
  for (size_t i = 1; i < end; ++i)
    if (b[i] >= 0x80) return opening;
  const uint8_t definition = b[1];
  if (definition > (kMarkedWithCharacters | kEndnoteBit)) return opening;
  opening.noteKind = definition & kEndnoteBit ? NoteKind::kEndnote : NoteKind::kFootnote;
  if (definition & kMarkedWithCharacters) {
    const uint8_t count = b[2];
    const char character = b[3] >= 0x21 && b[3] < 0x7F ? static_cast<char>(b[3]) : '*';
    opening.mark.assign(std::clamp<size_t>(count, 1, kMaxMark), character);
  }
  return opening;
}

std::optional<SubdocOpening> ReadBlockOpening(const ReachedCode& code) {
  const std::span<const uint8_t> b = code.bytes;
  if (b.size() < kBlockContentAt) return std::nullopt;
  SubdocOpening opening;
  opening.content = code.offset + kBlockContentAt;
  if (b[kBlockZeroAt] == 0)
    opening.kind = b[1] & kSummaryBit ? SubdocOpening::Kind::kSummary : SubdocOpening::Kind::kComment;
  return opening;
}

// 0xC6: the code, the old position, the new one, the code.
std::optional<PagePosition> ReadPagePosition(const ReachedCode& code) {
  if (!Whole(code, 4) || code.bytes[2] >= std::size(kPositions)) return std::nullopt;
  return kPositions[code.bytes[2]];
}

// 0xC7: the code, the old number and the new one (16 bits each, high byte first), the code.
std::optional<PageNumberSetting> ReadNewPageNumber(const ReachedCode& code) {
  if (!Whole(code, 6)) return std::nullopt;
  const auto value = static_cast<uint16_t>(code.bytes[3] << 8 | code.bytes[4]);
  const int number = value & ~kRomanBit;
  if (number == 0) return std::nullopt;
  return PageNumberSetting{number, value & kRomanBit ? NumberStyle::kRoman : NumberStyle::kArabic};
}

// 0xE4: old high, old low, new high, new low, seven bits each. 0xD3: old, new.
std::optional<int> ReadNewFootnoteNumber(const ReachedCode& code) {
  int number = 0;
  if (code.bytes.size() == 6 && code.bytes[0] == 0xE4 && Whole(code, 6))
    number = (code.bytes[3] & 0x7F) << 7 | (code.bytes[4] & 0x7F);
  else if (code.bytes.size() == 4 && code.bytes[0] == 0xD3 && Whole(code, 4))
    number = code.bytes[2];
  if (number == 0) return std::nullopt;
  return number;
}

// 0xCC: the code, the old column, the new one, the code.
std::optional<uint8_t> ReadIndentColumn(const ReachedCode& code) {
  if (!Whole(code, 4)) return std::nullopt;
  return code.bytes[2];
}

// 0xDD: 11 bytes, the count, 5 pairs. 0xF3: 49 bytes, the count, 24 pairs.
std::optional<ColumnPositions> ReadColumnPositions(const ReachedCode& code) {
  const bool old = !code.bytes.empty() && code.bytes[0] == 0xDD;
  const size_t length = old ? 24 : 100;
  const size_t pairsAt = old ? 13 : 51;
  if (!Whole(code, length)) return std::nullopt;
  ColumnPositions columns;
  columns.count = old ? 5 : 24;
  for (int i = 0; i < columns.count; ++i) {
    columns.left[i] = code.bytes[pairsAt + 2 * static_cast<size_t>(i)];
    columns.right[i] = code.bytes[pairsAt + 2 * static_cast<size_t>(i) + 1];
  }
  return columns;
}

namespace {

using After = StoredBreakCode::After;
// The stored breaks: the byte, the break, and the report of the byte that the break follows.
constexpr struct {
  uint8_t code;
  StoredBreak stored;
  After after;
} kStoredBreaks[] = {
    {0x0B, StoredBreak::kPage, After::kCharacter},        // soft end of page
    {0x0D, StoredBreak::kLine, After::kCharacter},        // soft end of line
    {0x8C, StoredBreak::kPageAtReturn, After::kNothing},  // hard return, soft end of page
    {0xAA, StoredBreak::kLine, After::kCharacter},        // hard hyphen at the end of a line
    {0xAB, StoredBreak::kPage, After::kCharacter},        // ... of a page
    {0xAD, StoredBreak::kLine, After::kSoftHyphen},       // soft hyphen at the end of a line
    {0xAE, StoredBreak::kPage, After::kSoftHyphen},       // ... of a page
};

using LayoutKind = LayoutCode::Kind;
// The one-byte codes that shape the page, and the value each sets.
constexpr struct {
  uint8_t code;
  LayoutKind kind;
  int a;
} kLayoutSwitches[] = {
    {0x81, LayoutKind::kJustification, 1}, {0x82, LayoutKind::kJustification, 0},
    {0x83, LayoutKind::kEndAlign, 0},      {0x84, LayoutKind::kEndAlign, 0},
    {0x86, LayoutKind::kCentrePage, 0},    {0x8A, LayoutKind::kWidowOrphan, 1},
    {0x8B, LayoutKind::kWidowOrphan, 0},   {0x8D, LayoutKind::kNoteNumber, 0},
};

// The multi-byte codes that shape the page: their length and where their new values stand
// (a byte index, or 0 for none).
constexpr struct {
  uint8_t code;
  LayoutKind kind;
  uint8_t length;
  uint8_t a, b, c;
} kLayoutValues[] = {
    {0xC0, LayoutKind::kMargins, 6, 3, 4, 0},
    {0xC3, LayoutKind::kCentre, 5, 1, 2, 3},
    {0xC4, LayoutKind::kAlign, 5, 2, 1, 1},  // b and c from the align character, below
    {0xC8, LayoutKind::kPageNumberColumns, 8, 4, 5, 6},
    {0xCA, LayoutKind::kConditionalEnd, 3, 1, 0, 0},
    {0xCB, LayoutKind::kPitch, 6, 3, 3, 0},  // a and b from the signed pitch, below
    {0xCE, LayoutKind::kTopMargin, 4, 2, 0, 0},
    {0xCF, LayoutKind::kSuppress, 3, 1, 0, 0},
    {0xD0, LayoutKind::kFormLength, 6, 3, 4, 0},
    {0xD4, LayoutKind::kAdvanceToLine, 4, 2, 0, 0},
    {0xD5, LayoutKind::kLinesPerInch, 4, 2, 0, 0},
    {0xE3, LayoutKind::kNoteOptions, 150, 75, 76, 78},  // new values from byte 75 on
    {0xEC, LayoutKind::kBlockProtect, 4, 1, 0, 0},      // a from the definition, below
};
constexpr uint8_t kFlushRightChar = 0x0A;
constexpr uint8_t kDotLeaderBit = 0x80;
constexpr int kSeparatorShift = 5;  // the footnote options' flags: the separator's two bits

}  // namespace

std::optional<StoredBreakCode> ReadStoredBreak(const ReachedCode& code) {
  if (code.bytes.empty()) return std::nullopt;
  for (const auto& entry : kStoredBreaks)
    if (entry.code == code.bytes[0]) return StoredBreakCode{entry.stored, entry.after};
  return std::nullopt;
}

std::optional<LayoutCode> ReadLayoutCode(const ReachedCode& code) {
  if (code.bytes.empty()) return std::nullopt;
  const uint8_t first = code.bytes[0];
  for (const auto& entry : kLayoutSwitches)
    if (entry.code == first) return LayoutCode{entry.kind, entry.a};
  for (const auto& entry : kLayoutValues) {
    if (entry.code != first) continue;
    if (!Whole(code, entry.length)) return std::nullopt;  // 0xC4 as a tab is four bytes
    const auto at = [&code](uint8_t index) { return index == 0 ? 0 : int{code.bytes[index]}; };
    LayoutCode layout{entry.kind, at(entry.a), at(entry.b), at(entry.c)};
    switch (entry.kind) {
      case LayoutKind::kAlign:
        layout.b = (layout.b & ~kDotLeaderBit) == kFlushRightChar;
        layout.c = (code.bytes[1] & kDotLeaderBit) != 0;
        break;
      case LayoutKind::kPitch:  // a negative pitch is proportional
        layout.b = layout.a >= 0x80;
        layout.a = layout.a >= 0x80 ? 0x100 - layout.a : layout.a;
        break;
      case LayoutKind::kNoteOptions: layout.c = (layout.c >> kSeparatorShift) & 3; break;
      case LayoutKind::kBlockProtect: layout.a = layout.a == 0; break;
      default: break;
    }
    return layout;
  }
  return std::nullopt;
}

Recovery::Fact Recovery::Reach(const ReachedCode& code) {
  Fact fact;
  if (code.bytes.empty()) return fact;
  using Kind = Fact::Kind;
  switch (code.bytes[0]) {
    case 0x02:
      fact.kind = Kind::kPageNumber;
      fact.style = pageStyle_;  // as the last new page number set it
      break;
    case 0x83:
      // The end of centred text; in column mode a line end as well.
      fact.kind = Kind::kColumnLineEnd;
      fact.layout = {LayoutCode::Kind::kEndAlign};
      break;
    case 0xC6:
      if (const auto position = ReadPagePosition(code)) {
        fact.kind = Kind::kPagePosition;
        fact.position = *position;
      }
      break;
    case 0xC7:
      if (const auto setting = ReadNewPageNumber(code)) {
        fact.kind = Kind::kNewPageNumber;
        fact.number = setting->number;
        fact.style = pageStyle_ = setting->style;
      }
      break;
    case 0xCC:
      if (const auto column = ReadIndentColumn(code)) {
        fact.kind = Kind::kIndent;
        fact.number = *column;
      }
      break;
    case 0xD3:
    case 0xE4:
      if (const auto number = ReadNewFootnoteNumber(code)) {
        fact.kind = Kind::kFootnoteNumber;
        fact.number = nextNumber_[static_cast<int>(NoteKind::kFootnote)] = *number;
      }
      break;
    case 0xDD:
    case 0xF3:
      if (const auto columns = ReadColumnPositions(code)) {
        fact.kind = Kind::kColumns;
        fact.columns = *columns;
      }
      break;
    case 0xD1:
      fact.kind = Kind::kSubdoc;
      opening_ = ReadHeaderFooterOpening(code);
      break;
    case 0xD2:
    case 0xE2:
      fact.kind = Kind::kSubdoc;
      opening_ = ReadNoteOpening(code);
      break;
    case 0xF2:
      fact.kind = Kind::kSubdoc;
      opening_ = ReadBlockOpening(code);
      break;
    default:
      if (const auto stored = ReadStoredBreak(code)) {
        fact.kind = Kind::kStored;
        fact.stored = *stored;
      } else if (const auto layout = ReadLayoutCode(code)) {
        fact.kind = Kind::kLayout;
        fact.layout = *layout;
      }
      break;
  }
  return fact;
}

Recovery::Subdoc Recovery::Begun(int16_t filterKind, uint32_t position) {
  Subdoc subdoc;
  std::optional<SubdocOpening> opening;
  opening.swap(opening_);
  // The opening the scanner read is this one when its content begins where the filter's does.
  if (opening && static_cast<uint32_t>(opening->content) != position) opening.reset();
  switch (filterKind) {
    case WP4_SUBDOC_HEADER_FOOTER:
      subdoc.kind = SubdocOpening::Kind::kHeaderFooter;
      if (opening && opening->kind == SubdocOpening::Kind::kHeaderFooter) {
        subdoc.headerFooter = opening->headerFooter;
        subdoc.halfLines = opening->halfLines;
      }
      break;
    case WP4_SUBDOC_NOTE: {
      subdoc.kind = SubdocOpening::Kind::kNote;
      if (opening && opening->kind == SubdocOpening::Kind::kNote) {
        subdoc.note.kind = opening->noteKind;
        subdoc.note.mark = opening->mark;
      }
      int& next = nextNumber_[static_cast<int>(subdoc.note.kind)];
      subdoc.note.number = next;
      next = next < 0x3FFF ? next + 1 : next;
      break;
    }
    default:
      if (opening && (opening->kind == SubdocOpening::Kind::kComment ||
                      opening->kind == SubdocOpening::Kind::kSummary))
        subdoc.kind = opening->kind;
      break;
  }
  return subdoc;
}

}  // namespace wp4conv
