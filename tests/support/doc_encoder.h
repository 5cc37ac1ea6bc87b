// The document encoder: WordPerfect 4.x codes as bytes, for everything that makes documents
// (the tests' Doc builder, the benchmark's generator, the example and the fuzz seeds).
//
// It is written from the format, apart from the filter's decoder, and deliberately keeps its
// own tables of codes and lengths: it is the independent check of the decoder's tables in
// src/format/, and a test fails where the two disagree. Do not make one use the other.
//
// It needs nothing but the standard library, so that programs without the test framework can
// use it too.
#ifndef WP4TEST_DOC_ENCODER_H
#define WP4TEST_DOC_ENCODER_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace wp4enc {

using Bytes = std::vector<uint8_t>;

// Single-byte codes.
inline constexpr uint8_t kPageNumber = 0x02;  // ^B: the number of the page it prints on
inline constexpr uint8_t kTab = 0x09;
inline constexpr uint8_t kHardReturn = 0x0A;
inline constexpr uint8_t kSoftPage = 0x0B;
inline constexpr uint8_t kHardPage = 0x0C;  // a column break in column mode
inline constexpr uint8_t kSoftReturn = 0x0D;
inline constexpr uint8_t kHyphen = 0x2D;
inline constexpr uint8_t kCentreEnd = 0x83;  // also a line end in column mode
inline constexpr uint8_t kColumnsOn = 0x87;
inline constexpr uint8_t kColumnsOffReturn = 0x88;
inline constexpr uint8_t kHardReturnSoftPage = 0x8C;
inline constexpr uint8_t kStrikeOn = 0x92;
inline constexpr uint8_t kStrikeOff = 0x93;
inline constexpr uint8_t kUnderlineOn = 0x94;
inline constexpr uint8_t kUnderlineOff = 0x95;
inline constexpr uint8_t kBoldOff = 0x9C;
inline constexpr uint8_t kBoldOn = 0x9D;
inline constexpr uint8_t kHardSpace = 0xA0;
inline constexpr uint8_t kSoftHyphen = 0xAC;
inline constexpr uint8_t kPageBreak = 0xB0;
inline constexpr uint8_t kSuperscript = 0xBC;  // the next character only
inline constexpr uint8_t kSubscript = 0xBD;    // the next character only

// Function codes.
inline constexpr uint8_t kMargins = 0xC0;
inline constexpr uint8_t kLineSpacing = 0xC1;
inline constexpr uint8_t kMarginRelease = 0xC2;
inline constexpr uint8_t kCentre = 0xC3;
inline constexpr uint8_t kFlushRightOrTab = 0xC4;
inline constexpr uint8_t kPagePosition = 0xC6;
inline constexpr uint8_t kNewPageNumber = 0xC7;
inline constexpr uint8_t kPitch = 0xCB;
inline constexpr uint8_t kIndent = 0xCC;
inline constexpr uint8_t kHeaderFooter = 0xD1;
inline constexpr uint8_t kEndnote = 0xD2;
inline constexpr uint8_t kLinesPerInch = 0xD5;
inline constexpr uint8_t kAlignChar = 0xD8;
inline constexpr uint8_t kUnderlineStyle = 0xDA;
inline constexpr uint8_t kColumns5 = 0xDD;
inline constexpr uint8_t kDoubleIndent = 0xE0;
inline constexpr uint8_t kExtendedChar = 0xE1;
inline constexpr uint8_t kFootnote = 0xE2;
inline constexpr uint8_t kNewFootnoteNumber = 0xE4;
inline constexpr uint8_t kRuler = 0xF1;
inline constexpr uint8_t kBlock = 0xF2;
inline constexpr uint8_t kColumns24 = 0xF3;
inline constexpr uint8_t kSubdocEnd = 0xFF;

// Codes that carry nothing the filter reports, with their total length (code byte and
// closing byte included); the tab-ruler code 0xC9 is the last.
struct FixedLength {
  uint8_t code, length;
};
inline constexpr FixedLength kReadOverCodes[] = {
    {0xCA, 3},  {0xCD, 3},  {0xCF, 3},  {0xE7, 3},  {0xE8, 3},   {0xC6, 4},  {0xCE, 4},
    {0xD3, 4},  {0xD4, 4},  {0xD9, 4},  {0xDB, 4},  {0xDE, 4},   {0xEC, 4},  {0xC5, 6},
    {0xC7, 6},  {0xD0, 6},  {0xD6, 6},  {0xE4, 6},  {0xF0, 6},   {0xC8, 8},  {0xE6, 11},
    {0xEF, 18}, {0xE5, 23}, {0xEB, 32}, {0xEE, 44}, {0xE3, 150}, {0xC9, 42},
};
// Codes that run to the next byte equal to themselves.
inline constexpr uint8_t kDelimitedCodes[] = {0xD7, 0xDC, 0xDF, 0xE9, 0xEA, 0xED};

// The total length of read-over code `code`, or 0 for any other byte.
size_t ReadOverLength(uint8_t code);

// A read-over code with `body` (length - 2 bytes; the caller gives exactly that many).
void AppendReadOver(Bytes& out, uint8_t code, std::span<const uint8_t> body);
// A delimited code around `body`.
void AppendDelimited(Bytes& out, uint8_t code, std::span<const uint8_t> body);

// One stop of a tab ruler: the column (1/10 inch from the page's left edge, 0..255) and the
// 4-bit kind code (0 left, 1 centre, 2 right, 3 decimal, 4 left with dots, 6 right with dots,
// 7 decimal with dots).
struct RulerStop {
  int column;
  uint8_t kindCode = 0;
};
// 0xF1: 52 unused bytes, the 32-byte column bitmap, the 20 bytes of kind nibbles (for the
// first 40 stops), the closing byte. `stops` are in column order, each column 0..255.
void AppendRuler(Bytes& out, std::span<const RulerStop> stops);

// A column definition: 0xDD with 11 unused bytes and 5 pairs, or 0xF3 with 49 and 24; the
// count byte, then each pair (left and right column), (0, 0) for those not given and
// those beyond the code's room dropped.
using ColumnPair = std::pair<uint8_t, uint8_t>;
void AppendColumnDefinition(Bytes& out, uint8_t code, uint8_t countByte,
                            std::span<const ColumnPair> pairs);
// How many pairs a column definition code holds.
size_t ColumnPairsOf(uint8_t code);

// A header or footer's definition byte: its type (0 header A, 1 header B, 2 footer A, 3 footer
// B) and the pages it prints on, shifted left by 2 (0 discontinued, 1 every page, 2 odd pages,
// 4 even pages).
inline constexpr uint8_t kHeaderA = 0, kHeaderB = 1, kFooterA = 2, kFooterB = 3;
inline constexpr uint8_t kEveryPage = 1 << 2, kOddPages = 2 << 2, kEvenPages = 4 << 2;
// The opening of a header or footer: 0xD1, the old definition byte, the half-lines it used,
// FF FF, the left and right margin columns; its content then ends with
// AppendHeaderFooterEnd. A left margin of 0xFF marks one that is discarded up to the next
// 0xD1 (and `right` is not written).
void AppendHeaderFooterStart(Bytes& out, uint8_t left, uint8_t right,
                             uint8_t oldDefinition = kHeaderA | kEveryPage);
inline constexpr uint8_t kDiscarded = 0xFF;
// 0xFF, the half-lines this header or footer uses, its definition byte and 0xD1.
void AppendHeaderFooterEnd(Bytes& out, uint8_t definition);
// 0xFF and three bytes of 0: the bare code that ends a sub-document.
void AppendSubdocEnd(Bytes& out);
// The opening of a note: its code (0xD2 or 0xE2), `header`, 0xFF, the margin columns; its
// content then ends with the code again.
void AppendNoteStart(Bytes& out, uint8_t code, std::span<const uint8_t> header, uint8_t left,
                     uint8_t right);
// The opening of a block: 0xF2, the definition byte (bit 0: the document summary, else a
// comment), the old one, the lines and 00; its content then ends with 0xF2.
void AppendBlockStart(Bytes& out, uint8_t definition = 0);

}  // namespace wp4enc

#endif
