// Lines of fixed-pitch text, as WordPerfect sets a paragraph: the text from the margins and
// indents in force, tabs to their stops (left, right, centred, decimal, with dot leaders),
// centred and flush-right text on its column, soft hyphens that print only at a line's end,
// right justification by added spaces. A line ends where the document stored its end, or, when
// the builder wraps, before the first word that would print past the right margin.
#ifndef WP4CONV_LINE_BUILDER_H
#define WP4CONV_LINE_BUILDER_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "events.h"

namespace wp4conv {

// A stretch of one format on a line being built.
struct Piece {
  std::string text;  // UTF-8, spaces included
  CharFormat format;
  int column = 0;  // of its first character, from the paper's left edge
  int cells = 0;
  int noteMark = -1;
  int noteStart = -1;
};

// A finished line of a flow.
struct Line {
  std::vector<Piece> pieces;
  int pitch = 10;
  int32_t spacing = kDefaultLineSpacing;  // twips down to the next line
  bool paragraphStart = false;
  bool paragraphEnd = false;
  bool pageEnd = false;         // the document stored a page end after it
  std::vector<int> notes;       // the footnotes whose marks it holds, by id
  int block = 0;                // lines of one block to keep on one page share it; 0: none
  bool pageNumber = false;      // the line of the page number (0xC6)
};

// Where a paragraph's lines go across the page.
struct LineContext {
  int left = 10;    // the left margin's column
  int right = 74;   // the right margin's column (printed)
  int pitch = 10;
  bool justify = true;
  bool wrap = true;  // end a line before the word that would pass the right margin
};

class LineBuilder {
 public:
  void BeginParagraph(const ParagraphFormat& format, const LineContext& context);
  void Format(const CharFormat& format) { format_ = format; }
  void Text(std::string_view utf8);
  void Tab();
  void HardSpace();
  void SoftHyphen();
  // The rest of the line, up to EndAlign, centred on `column` (0: between the margins), or
  // ending at `column` (0: the right margin), or with its align character on `column`.
  void Centre(int column);
  void FlushRight(int column);
  // The next tab aligns on the document's alignment character at `column` (0xC4).
  void AlignNextTab(int column, bool dotLeader);
  void EndAlign();
  // A note's mark: its label as a run of its own.
  void Mark(std::string_view label, const CharFormat& format, int noteMark, int noteStart);
  // The same in the format in force.
  void Mark(std::string_view label, int noteMark, int noteStart) {
    Mark(label, format_, noteMark, noteStart);
  }
  // The line ends here, as the document stored it (`page`: and the page).
  void StoredEnd(bool page);
  // The hard return that ends the paragraph also ends the page.
  void PageAtReturn() { pageAtReturn_ = true; }
  void EndParagraph();
  bool open() const { return open_; }
  // Whether the line being built holds more than fits between the margins.
  bool overfull() const { return col_ > right_ + 1; }
  int col() const { return col_; }
  int block = 0;  // the block the lines made from now on belong to

  // The lines finished so far; the caller takes them.
  std::vector<Line>& done() { return done_; }

 private:
  enum class SegmentKind : uint8_t { kRight, kCentre, kDecimal };
  struct Segment {
    bool active = false;
    SegmentKind kind = SegmentKind::kRight;
    int anchor = 0;
    size_t firstPiece = 0;
    int start = 0;   // the column its text began at
    int alignAt = -1;  // decimal: the cells before the align character
    bool leader = false;
  };
  struct BreakPoint {
    bool have = false;
    size_t piece = 0;
    size_t byte = 0;
    int column = 0;  // where the next word begins
    bool hyphen = false;  // at a soft hyphen: the line that ends here ends with a hyphen
  };

  Piece& Open();  // the piece new text of `format_` goes into
  void Put(std::string_view bytes, int cells);
  void StartSegment(SegmentKind kind, int anchor, bool leader);
  void EndSegment();
  void Wrap();
  void FinishLine(bool soft);
  void Justify(Line& line) const;
  int NextStop(int column, TabKind& kind, bool& leader) const;

  ParagraphFormat format_paragraph_;
  LineContext context_;
  CharFormat format_;
  bool open_ = false;
  bool firstLine_ = true;
  int left_ = 10, right_ = 74;
  int col_ = 10;
  bool pieceClosed_ = true;  // the next text starts a piece of its own
  std::vector<Piece> pieces_;
  std::vector<int> notes_;
  BreakPoint break_;
  Segment segment_;
  size_t justifyFrom_ = 0;  // pieces before it are fixed by a tab
  bool lastSoftHyphen_ = false;
  int alignTab_ = -1;  // the column an aligning tab code set for the next tab
  bool alignLeader_ = false;
  bool pageAtReturn_ = false;
  std::vector<Line> done_;
};

}  // namespace wp4conv

#endif
