/*
 * Makes test documents through the Doc builder: one from a fixed list of codes, the others from a
 * seeded generator whose draws choose both the pieces and their arguments. Piece makes what stands
 * at the top level and hands some of the work to SimplePiece and SubdocPiece; SubdocPiece and
 * Content call each other to nest. All of them share one stream of draws, so adding, removing or
 * reordering a single draw changes everything after it for a given seed.
 */
#include "generated_docs.h"

#include <iterator>
#include <random>

namespace wp4test {
namespace {

using wp4enc::kDelimitedCodes;
using wp4enc::kReadOverCodes;

// std::mt19937 is the same everywhere; its output is reduced by hand, not by a distribution.
class Draw {
 public:
  explicit Draw(uint32_t seed) : engine_(seed) {}
  // Gives 0..n-1, and n must not be 0. The standard distributions are avoided because their
  // results may differ between libraries for the same engine output.
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>(engine_() % n); }
  // Both ends are included, so `from` must not exceed `to`: Byte(5, 60) is 5 plus a draw of 0..55.
  uint8_t Byte(uint32_t from, uint32_t to) {
    return static_cast<uint8_t>(from + Below(to - from + 1));
  }
  bool OneIn(uint32_t n) { return Below(n) == 0; }

 private:
  std::mt19937 engine_;
};

// Any single-byte code: the control codes, 0x80..0xBF and the skipped 0xF4..0xFE.
uint8_t SingleByteCode(Draw& draw) {
  // The 107 draws cover three ranges laid end to end: 0x1F stays 0x1F, 0x20 becomes 0x80, 0x60
  // becomes 0xF4 and the last, 106, becomes 0xFE.
  const uint32_t n = draw.Below(0x20 + 0x40 + 11);
  if (n < 0x20) return static_cast<uint8_t>(n);
  if (n < 0x60) return static_cast<uint8_t>(0x80 + n - 0x20);
  return static_cast<uint8_t>(0xF4 + n - 0x60);
}

void Word(Draw& draw, Doc& doc) {
  static const char* const kWords[] = {"Hi", "yo", "a", "word", "text-", "x~", "9 ", " "};
  doc.Text(kWords[draw.Below(sizeof kWords / sizeof kWords[0])]);
}

// Pieces that may appear anywhere, inside sub-documents too.
void SimplePiece(Draw& draw, Doc& doc) {
  // Repeated labels are weights: 3 in 16 for a word, 2 in 16 each for a hard return and a
  // single-byte code, 1 in 16 for each of the rest.
  switch (draw.Below(16)) {
    case 0:
    case 1:
    case 2: Word(draw, doc); break;
    case 3:
    case 4: doc.HardReturn(); break;
    case 5:
    case 6: doc.Byte(SingleByteCode(draw)); break;
    case 7: doc.Bold(draw.OneIn(2)); break;
    case 8: doc.Underline(draw.OneIn(2)); break;
    case 9: doc.Strike(draw.OneIn(2)); break;
    case 10: draw.OneIn(2) ? doc.Subscript() : doc.Superscript(); break;
    case 11: doc.Indent(draw.Byte(5, 60)); break;
    case 12: draw.OneIn(2) ? doc.Centre(draw.Byte(0, 1)) : doc.FlushRight(); break;
    case 13: {
      // Drawn before the call, not inside it: C++ leaves the order of evaluating arguments open,
      // so two draws in one argument list could swap between compilers and change the document.
      const uint8_t right = draw.OneIn(3) ? 0 : draw.Byte(40, 80);
      doc.DoubleIndent(right, draw.Byte(1, 30));
      break;
    }
    case 14: doc.Tab(); break;
    case 15: doc.MarginRelease(draw.Byte(0, 5)); break;
  }
}

void SubdocPiece(Draw& draw, Doc& doc, int depth);

// The content of a sub-document: simple pieces and, up to two levels deep, sub-documents and
// stray ends of them.
Doc Content(Draw& draw, int depth) {
  Doc content;
  const uint32_t count = 1 + draw.Below(6);
  for (uint32_t i = 0; i < count; ++i) {
    // Piece starts at depth 0, and contents at depths 0 and 1 may open another sub-document while
    // those at 2 may not, which ends the recursion after three levels. At depth 2 the first draw
    // is skipped altogether.
    if (depth < 2 && draw.OneIn(5))
      SubdocPiece(draw, content, depth + 1);
    else if (draw.OneIn(12))
      content.SubdocEnd();
    else
      SimplePiece(draw, content);
  }
  return content;
}

void SubdocPiece(Draw& draw, Doc& doc, int depth) {
  switch (draw.Below(4)) {
    case 0: {
      // The margins are drawn first because Content draws from the same stream.
      const uint8_t left = draw.Byte(5, 20);
      const uint8_t right = draw.Byte(50, 80);
      doc.Header(left, right, Content(draw, depth));
      break;
    }
    case 1: {
      const uint8_t code = draw.OneIn(2) ? 0xD2 : 0xE2;
      doc.Note(code, {1, 2}, 10, 70, Content(draw, depth));
      break;
    }
    default: doc.Block(Content(draw, depth)); break;
  }
}

void Piece(Draw& draw, Doc& doc, bool malformed) {
  // Four labels lead to a sub-document and four values fall to the default, so each of these makes
  // up a sixth of the pieces.
  switch (draw.Below(24)) {
    case 0: {
      const uint8_t left = draw.Byte(0, 20);
      doc.Margins(left, draw.Byte(50, 90));
      break;
    }
    case 1: doc.LineSpacing(draw.Byte(1, 6)); break;
    case 2: doc.Pitch(draw.Byte(0, 20)); break;
    case 3: doc.LinesPerInch(draw.Byte(0, 12)); break;
    case 4: doc.UnderlineStyle(draw.Byte(0, 7)); break;
    case 5:
      // Several draws in one call are fine here, since a braced list is evaluated from left to
      // right. The column ranges do not overlap, which keeps the stops in column order.
      doc.Ruler({{draw.Byte(0, 30), draw.Byte(0, 7)},
                 {draw.Byte(31, 60), draw.Byte(0, 7)},
                 {draw.Byte(61, 255), draw.Byte(0, 15)}});
      break;
    case 6: doc.AlignChar(draw.OneIn(2) ? ',' : '.'); break;
    case 7: doc.ExtendedChar(draw.Byte(0, 255)); break;
    case 8: {
      const uint8_t code = kReadOverCodes[draw.Below(std::size(kReadOverCodes))].code;
      doc.ReadOver(code, draw.Byte(0, 255));
      break;
    }
    case 9: {
      const uint8_t code = kDelimitedCodes[draw.Below(sizeof kDelimitedCodes)];
      // The body stays below 0xC0 so that it cannot equal the delimiter, which would end the code
      // early.
      doc.Delimited(code, {draw.Byte(0, 0xBF)});
      break;
    }
    case 10: doc.ColumnsOn(); break;
    case 11: draw.OneIn(2) ? doc.ColumnsOff() : doc.Byte(0xAF); break;
    case 12: doc.Byte(draw.OneIn(2) ? 0x83 : 0x0C); break;
    case 13: doc.ColumnDef5(draw.Byte(0, 5), {{10, 40}, {45, 75}}); break;
    case 14:
    case 15:
    case 16:
    case 17: SubdocPiece(draw, doc, 0); break;
    case 18: doc.TabCode(draw.Byte(1, 5)); break;
    case 19: doc.DiscardedHeader(Doc().Text("gone")); break;
    default: SimplePiece(draw, doc); break;
  }
  // `malformed` is tested first, so well-formed documents spend no draw here; the same seed
  // therefore gives different pieces with and without it. The bad code is an extra one after the
  // piece, about once in 40 pieces.
  if (malformed && draw.OneIn(40)) doc.Margins(10, 70).CloseWith(draw.OneIn(2) ? 0x0A : 'Z');
}

}  // namespace

Doc EveryCodeDocument() {
  Doc doc;
  // Two letters give codes such as 0xBC and 0xBD, which act on the next character only, one letter
  // they act on and one they do not.
  for (int code = 0; code < 0xC0; ++code) doc.Byte(static_cast<uint8_t>(code)).Text("ab");
  for (int code = 0xF4; code <= 0xFE; ++code) doc.Byte(static_cast<uint8_t>(code)).Text("ab");
  doc.Text("Hello").HardReturn();
  for (const auto& [code, length] : kReadOverCodes) doc.ReadOver(code, 0x41);
  for (const uint8_t code : kDelimitedCodes) doc.Delimited(code, {1, 2});
  doc.Margins(12, 70).LineSpacing(3).MarginRelease(2).Centre().Text("c").HardReturn();
  doc.FlushRight().Text("r").HardReturn().TabCode(5).TabCode(1, 2, 3).Pitch(12).Indent(20);
  doc.LinesPerInch(8).UnderlineStyle(1).Underline(true).DoubleIndent(60, 20).DoubleIndent(0, 2);
  doc.ExtendedChar(0xE9).Underline(false).Ruler({{15}, {20, 3}, {30, 7}}).AlignChar(',');
  doc.Header(10, 70, Doc().Text("head").HardReturn()).DiscardedHeader(Doc().Text("gone"));
  doc.Note(0xD2, {1, 2}, 10, 70, Doc().Text("note").HardReturn());
  doc.Note(0xE2, {}, 10, 70, Doc().Text("note"));
  doc.Block(Doc().Text("block").HardReturn().Text("end")).SubdocEnd();
  doc.ColumnDef5(2, {{10, 40}, {45, 75}}).ColumnsOn().Text("col").Byte(0x83).HardPage();
  doc.ColumnDef24(0x82, {{10, 40}}).ColumnsOff().Text("Done").HardReturn();
  return doc;
}

Doc RandomDocument(uint32_t seed, size_t pieces, bool malformed) {
  Draw draw(seed);
  Doc doc;
  // Pieces are drawn strictly in turn, so a smaller count gives the beginning of the same
  // document, which helps to shorten a failing case.
  for (size_t i = 0; i < pieces; ++i) Piece(draw, doc, malformed);
  return doc;
}

}  // namespace wp4test
