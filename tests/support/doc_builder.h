// Composes WordPerfect 4.x byte streams from named pieces, so that a fixture says what it
// holds: Doc().Text("Hello").Bold(true).Text("world").Bold(false).HardReturn().
#ifndef WP4TEST_DOC_BUILDER_H
#define WP4TEST_DOC_BUILDER_H

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

namespace wp4test {

// One stop of a tab ruler: the column (1/10 inch from the page's left edge, 0..255) and the
// 4-bit kind code (0 left, 1 centre, 2 right, 3 decimal, 4 left with dots, 6 right with dots,
// 7 decimal with dots).
struct RulerStop {
  int column;
  uint8_t kindCode = 0;
};

class Doc {
 public:
  Doc() = default;

  // Raw material.
  Doc& Text(std::string_view text);
  Doc& Byte(uint8_t byte);
  Doc& Bytes(std::initializer_list<uint8_t> bytes);
  Doc& Bytes(const std::vector<uint8_t>& bytes);
  Doc& Bytes(size_t count, uint8_t value);
  Doc& Then(const Doc& more) { return Bytes(more.bytes_); }

  // Single-byte codes.
  Doc& HardReturn() { return Byte(0x0A); }
  Doc& SoftReturn() { return Byte(0x0D); }
  Doc& Tab() { return Byte(0x09); }
  Doc& HardPage() { return Byte(0x0C); }
  Doc& PageBreak() { return Byte(0xB0); }
  Doc& Hyphen() { return Byte(0x2D); }
  Doc& HardSpace() { return Byte(0xA0); }
  Doc& Bold(bool on) { return Byte(on ? 0x9D : 0x9C); }
  Doc& Underline(bool on) { return Byte(on ? 0x94 : 0x95); }
  Doc& Strike(bool on) { return Byte(on ? 0x92 : 0x93); }
  Doc& Subscript() { return Byte(0xBD); }    // one-character attribute 10
  Doc& Superscript() { return Byte(0xBC); }  // one-character attribute 11
  Doc& ColumnsOn() { return Byte(0x87); }
  Doc& ColumnsOff() { return Byte(0x88); }

  // Fixed-length function codes; columns are 1/10 inch from the page's left edge.
  Doc& Margins(uint8_t left, uint8_t right) { return Bytes({0xC0, 0, 0, left, right, 0xC0}); }
  Doc& LineSpacing(uint8_t halfLines) { return Bytes({0xC1, 0, halfLines, 0xC1}); }
  Doc& MarginRelease(uint8_t columns) { return Bytes({0xC2, columns, 0xC2}); }
  Doc& Centre(uint8_t a = 0, uint8_t b = 0, uint8_t c = 0) { return Bytes({0xC3, a, b, c, 0xC3}); }
  Doc& FlushRight() { return Bytes({0xC4, 0x0A, 0, 0, 0xC4}); }
  // 0xC4 as a tab: the 4-byte form (A, A) or the 5-byte form (A, B, C).
  Doc& TabCode(uint8_t a) { return Bytes({0xC4, a, a, 0xC4}); }
  Doc& TabCode(uint8_t a, uint8_t b, uint8_t c) { return Bytes({0xC4, a, b, c, 0xC4}); }
  Doc& Pitch(uint8_t pitch) { return Bytes({0xCB, 0, 0, pitch, 0, 0xCB}); }
  Doc& Indent(uint8_t column) { return Bytes({0xCC, 0, column, 0xCC}); }
  Doc& LinesPerInch(uint8_t lines) { return Bytes({0xD5, 0, lines, 0xD5}); }
  Doc& UnderlineStyle(uint8_t style) { return Bytes({0xDA, 0, style, 0xDA}); }
  // 0xE0: absolute form (right column A, left column B) or, with A = 0, relative by B columns.
  Doc& DoubleIndent(uint8_t a, uint8_t b) { return Bytes({0xE0, a, b, 0xE0}); }
  Doc& ExtendedChar(uint8_t ch) { return Bytes({0xE1, ch, 0xE1}); }
  // A code that carries nothing for the reader, at its own length, its body `filler` bytes.
  Doc& ReadOver(uint8_t code, uint8_t filler = 0);
  // A code that runs to the next occurrence of itself (0xD7, 0xDC, 0xDF, 0xE9, 0xEA, 0xED).
  Doc& Delimited(uint8_t code, std::initializer_list<uint8_t> body = {});

  // Tab rulers: 0xF1 with the given stops (52 unused bytes, the 32-byte column bitmap, the 20
  // kind bytes, the closing byte), and the alignment character 0xD8.
  Doc& Ruler(std::initializer_list<RulerStop> stops);
  Doc& Ruler(std::vector<RulerStop> stops);
  Doc& AlignChar(uint8_t ch) { return Bytes({0xD8, 0, ch, 0xD8}); }

  // Sub-documents. A header or footer (0xD1 with its margins, the content, 0xFF and its three
  // bytes); a header discarded whole (marker 0xFF, `body`, 0xD1); a note (opening code, header
  // bytes, 0xFF, margins, content, closing code, the opening code by default); a block (0xF2,
  // four bytes, content, 0xF2); the bare 0xFF code.
  Doc& Header(uint8_t left, uint8_t right, const Doc& content);
  Doc& Footer(uint8_t left, uint8_t right, const Doc& content) {
    return Header(left, right, content);
  }
  Doc& DiscardedHeader(const Doc& body);
  Doc& Note(uint8_t code, std::initializer_list<uint8_t> header, uint8_t left, uint8_t right,
            const Doc& content, uint8_t closingCode = 0);
  Doc& Block(const Doc& content);
  Doc& SubdocEnd() { return Bytes({0xFF, 0, 0, 0}); }

  // Column definitions: 0xDD with 5 pairs or 0xF3 with 24 (missing pairs are (0, 0)).
  Doc& ColumnDef5(uint8_t countByte, std::initializer_list<std::pair<uint8_t, uint8_t>> pairs);
  Doc& ColumnDef24(uint8_t countByte, std::initializer_list<std::pair<uint8_t, uint8_t>> pairs);

  // Breaking codes: drop the last `count` bytes; replace the last byte.
  Doc& Truncate(size_t count);
  Doc& CloseWith(uint8_t byte);

  const std::vector<uint8_t>& bytes() const { return bytes_; }
  operator const std::vector<uint8_t>&() const { return bytes_; }
  size_t size() const { return bytes_.size(); }

 private:
  Doc& ColumnDef(uint8_t code, size_t skipped, size_t pairCount, uint8_t countByte,
                 std::initializer_list<std::pair<uint8_t, uint8_t>> pairs);
  std::vector<uint8_t> bytes_;
};

// The total length (code byte and closing byte included) of a read-over code, or 0.
size_t ReadOverLength(uint8_t code);

}  // namespace wp4test

#endif
