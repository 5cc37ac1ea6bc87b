// Composes WordPerfect 4.x byte streams from named pieces, so that a fixture says what it
// holds: Doc().Text("Hello").Bold(true).Text("world").Bold(false).HardReturn(). The bytes of
// each piece come from the document encoder (doc_encoder.h).
#ifndef WP4TEST_DOC_BUILDER_H
#define WP4TEST_DOC_BUILDER_H

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

#include "doc_encoder.h"

namespace wp4test {

namespace enc = wp4enc;
using wp4enc::ReadOverLength;
using wp4enc::RulerStop;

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
  Doc& HardReturn() { return Byte(enc::kHardReturn); }
  Doc& SoftReturn() { return Byte(enc::kSoftReturn); }
  Doc& Tab() { return Byte(enc::kTab); }
  Doc& HardPage() { return Byte(enc::kHardPage); }
  Doc& PageBreak() { return Byte(enc::kPageBreak); }
  Doc& Hyphen() { return Byte(enc::kHyphen); }
  Doc& HardSpace() { return Byte(enc::kHardSpace); }
  Doc& Bold(bool on) { return Byte(on ? enc::kBoldOn : enc::kBoldOff); }
  Doc& Underline(bool on) { return Byte(on ? enc::kUnderlineOn : enc::kUnderlineOff); }
  Doc& Strike(bool on) { return Byte(on ? enc::kStrikeOn : enc::kStrikeOff); }
  Doc& Subscript() { return Byte(enc::kSubscript); }      // one-character attribute 10
  Doc& Superscript() { return Byte(enc::kSuperscript); }  // one-character attribute 11
  Doc& ColumnsOn() { return Byte(enc::kColumnsOn); }
  Doc& ColumnsOff() { return Byte(enc::kColumnsOffReturn); }

  // Fixed-length function codes; columns are 1/10 inch from the page's left edge.
  Doc& Margins(uint8_t left, uint8_t right) {
    return Bytes({enc::kMargins, 0, 0, left, right, enc::kMargins});
  }
  Doc& LineSpacing(uint8_t halfLines) {
    return Bytes({enc::kLineSpacing, 0, halfLines, enc::kLineSpacing});
  }
  Doc& MarginRelease(uint8_t columns) {
    return Bytes({enc::kMarginRelease, columns, enc::kMarginRelease});
  }
  Doc& Centre(uint8_t a = 0, uint8_t b = 0, uint8_t c = 0) {
    return Bytes({enc::kCentre, a, b, c, enc::kCentre});
  }
  Doc& FlushRight() { return Bytes({enc::kFlushRightOrTab, 0x0A, 0, 0, enc::kFlushRightOrTab}); }
  // 0xC4 as a tab: the 4-byte form (A, A) or the 5-byte form (A, B, C).
  Doc& TabCode(uint8_t a) { return Bytes({enc::kFlushRightOrTab, a, a, enc::kFlushRightOrTab}); }
  Doc& TabCode(uint8_t a, uint8_t b, uint8_t c) {
    return Bytes({enc::kFlushRightOrTab, a, b, c, enc::kFlushRightOrTab});
  }
  Doc& Pitch(uint8_t pitch) { return Bytes({enc::kPitch, 0, 0, pitch, 0, enc::kPitch}); }
  Doc& Indent(uint8_t column) { return Bytes({enc::kIndent, 0, column, enc::kIndent}); }
  Doc& LinesPerInch(uint8_t lines) {
    return Bytes({enc::kLinesPerInch, 0, lines, enc::kLinesPerInch});
  }
  Doc& UnderlineStyle(uint8_t style) {
    return Bytes({enc::kUnderlineStyle, 0, style, enc::kUnderlineStyle});
  }
  // 0xE0: absolute form (right column A, left column B) or, with A = 0, relative by B columns.
  Doc& DoubleIndent(uint8_t a, uint8_t b) {
    return Bytes({enc::kDoubleIndent, a, b, enc::kDoubleIndent});
  }
  Doc& ExtendedChar(uint8_t ch) { return Bytes({enc::kExtendedChar, ch, enc::kExtendedChar}); }

  // Page numbers: ^B, the number of the page it prints on; where the number prints on every
  // page (0xC6: 0 none, 1 to 4 top left, centre, right, alternating, 5 to 8 the same at the
  // bottom); the number the page takes (0xC7, 15 bits, Roman numerals with `roman`).
  Doc& PageNumber() { return Byte(enc::kPageNumber); }
  Doc& PageNumberPosition(uint8_t position) {
    return Bytes({enc::kPagePosition, 0, position, enc::kPagePosition});
  }
  Doc& NewPageNumber(uint16_t number, bool roman = false) {
    const auto value = static_cast<uint16_t>(number | (roman ? 0x8000 : 0));
    return Bytes({enc::kNewPageNumber, 0, 1, static_cast<uint8_t>(value >> 8),
                  static_cast<uint8_t>(value & 0xFF), enc::kNewPageNumber});
  }
  // The number the next footnote takes (0xE4: old and new number, seven bits a byte).
  Doc& NewFootnoteNumber(uint16_t number) {
    return Bytes({enc::kNewFootnoteNumber, 0, 1, static_cast<uint8_t>(number >> 7 & 0x7F),
                  static_cast<uint8_t>(number & 0x7F), enc::kNewFootnoteNumber});
  }
  // A code that carries nothing for the reader, at its own length, its body `filler` bytes.
  Doc& ReadOver(uint8_t code, uint8_t filler = 0);
  // A code that runs to the next occurrence of itself (0xD7, 0xDC, 0xDF, 0xE9, 0xEA, 0xED).
  Doc& Delimited(uint8_t code, std::initializer_list<uint8_t> body = {});

  // Tab rulers: 0xF1 with the given stops (52 unused bytes, the 32-byte column bitmap, the 20
  // kind bytes, the closing byte), and the alignment character 0xD8.
  Doc& Ruler(std::initializer_list<RulerStop> stops);
  Doc& Ruler(std::vector<RulerStop> stops);
  Doc& AlignChar(uint8_t ch) { return Bytes({enc::kAlignChar, 0, ch, enc::kAlignChar}); }

  // Sub-documents. A header or footer (0xD1 with its definition and margins, the content,
  // 0xFF, its half-lines, the definition again and 0xD1; header A and footer A on every page
  // unless told); a header discarded whole (marker 0xFF, `body`, 0xD1); a note (opening code,
  // header bytes, 0xFF, margins, content, closing code, the opening code by default); a block
  // (0xF2, the definition, three bytes, content, 0xF2: a comment, or with definition 1 the
  // document summary); the bare 0xFF code.
  Doc& Header(uint8_t left, uint8_t right, const Doc& content,
              uint8_t definition = enc::kHeaderA | enc::kEveryPage);
  Doc& Footer(uint8_t left, uint8_t right, const Doc& content,
              uint8_t definition = enc::kFooterA | enc::kEveryPage) {
    return Header(left, right, content, definition);
  }
  Doc& DiscardedHeader(const Doc& body);
  Doc& Note(uint8_t code, std::initializer_list<uint8_t> header, uint8_t left, uint8_t right,
            const Doc& content, uint8_t closingCode = 0);
  Doc& Block(const Doc& content, uint8_t definition = 0);
  // A WordPerfect 4.2 footnote or endnote (0xE2 with number 0, as WordPerfect stores it, one
  // line, and margins at columns 10 and 75); a footnote marked with `count` times `mark`.
  Doc& Footnote(const Doc& content) { return Note(enc::kFootnote, {0, 0, 0, 0, 1, 0}, 10, 75, content); }
  Doc& Endnote(const Doc& content) { return Note(enc::kFootnote, {2, 0, 0, 0, 1, 0}, 10, 75, content); }
  Doc& MarkedFootnote(uint8_t count, uint8_t mark, const Doc& content) {
    return Note(enc::kFootnote, {1, count, mark, 0, 1, 0}, 10, 75, content);
  }
  // A comment; the document summary, its fields a paragraph each.
  Doc& Comment(const Doc& content) { return Block(content, 0); }
  Doc& Summary(const Doc& content) { return Block(content, 1); }
  Doc& SubdocEnd();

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
  Doc& ColumnDef(uint8_t code, uint8_t countByte,
                 std::initializer_list<std::pair<uint8_t, uint8_t>> pairs);
  std::vector<uint8_t> bytes_;
};

}  // namespace wp4test

#endif
