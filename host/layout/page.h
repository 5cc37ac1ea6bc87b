// The printed page: what the layout (layout.h) hands on, a page at a time, as WordPerfect put
// it on paper with a fixed-pitch printer. A page is a sheet with its frame (size, margins,
// lines per inch) and its lines from the top down; each line holds runs of one character
// format placed at their columns. Headers, footers, the page number, footnotes and their
// separator are lines of the page like the text, already placed where they print; margins,
// indents, tabs, centred and flush-right text are already resolved into each run's column.
//
// Units: horizontal positions are columns (one a character cell of the run's pitch, counted
// from the paper's left edge, which is column 0) and twips from the same edge; vertical
// positions are twips from the paper's top edge and the printer's line on the page.
//
// Notes: every note of the document has an id, its place among the document's notes (0, 1,
// ...). The run that shows a note's mark in the text carries the id in `noteMark`; the run that
// begins the note's own text (its mark at the foot of the page, or at the end for endnotes)
// carries it in `noteStart`: a link from one to the other. A note's text may begin on a later
// page than its mark (endnotes always do): a consumer that links them resolves the ids at the
// end.
//
// Streaming: each page is handed on as soon as it is laid out, and only the page in hand and
// what it waits for (notes that spill to the next page) is kept; the reference passed to
// PageSink::Page is valid for that call only.
#ifndef WP4CONV_PAGE_H
#define WP4CONV_PAGE_H

#include <cstdint>
#include <string>
#include <vector>

#include "events.h"

namespace wp4conv {

inline constexpr int32_t kTwipsPerInch = 1440;
inline constexpr int32_t kTwipsPerColumn = 144;  // the format's column: a tenth of an inch

// The sheet and where its text goes, as the document set them for the page (at its first line).
struct PageFrame {
  int32_t width = kPageWidth;    // twips: the format stores no width; 8.5 inches
  int32_t height = kPageHeight;  // twips: the form length
  int formLines = 66;            // the form length in lines of a sixth of an inch (0xD0)
  int textHalfLines = 108;       // the lines of text a page holds, in half-lines (0xD0)
  int topHalfLines = 12;         // the top margin in half-lines (0xCE)
  // The first and the last column of the text, both printed: 10 and 74 make a line of 65
  // characters at 10 pitch (0xC0).
  int leftColumn = 10;
  int rightColumn = 74;
  int linesPerInch = 6;  // 6 or 8 (0xD5)
  int pitch = 10;        // characters per inch of the text at the page's start (0xCB)
  friend bool operator==(const PageFrame&, const PageFrame&) = default;
};

// A stretch of text in one character format, where it prints on its line.
struct PlacedRun {
  std::string text;  // UTF-8: printable characters and spaces; never a tab or a control
  int column = 0;    // the cell its first character prints in, from the paper's left edge
  int cells = 0;     // the cells it covers: one a character
  int32_t x = 0;     // twips from the paper's left edge to its first character
  int32_t advance = kTwipsPerColumn;  // twips from one character to the next (1440 / pitch)
  int pitch = 10;    // characters per inch (a proportional font's nominal pitch, printed fixed)
  // Bold, strikeout, super- and subscript, the size, and the underline: kUnderline under the
  // run's characters only (not the gap a tab or an indent leaves before the next run),
  // kUnderlineContinuous under the gaps between underlined runs of a line too,
  // kUnderlineDouble doubled, under the characters only.
  CharFormat format;
  int noteMark = -1;   // the id of the note whose mark this is, in the text
  int noteStart = -1;  // the id of the note whose own text this run begins
  friend bool operator==(const PlacedRun&, const PlacedRun&) = default;
};

// What a line of the page is.
enum class LineRole : uint8_t {
  kText,           // the document's text (the body, or endnotes where they print)
  kHeader,         // a header's line, at the top
  kFooter,         // a footer's line, at the bottom
  kPageNumber,     // the line WordPerfect prints the page number on (0xC6)
  kNoteSeparator,  // the rule above the footnotes; its run is the rule as characters
  kFootnote,       // a footnote's line, at the foot of the page
};

struct PlacedLine {
  LineRole role = LineRole::kText;
  int line = 0;    // the printer's line on the page, from 0 at the top of the form, at the
                   // page's lines per inch; ascending down the page, a line at a time or more
  int32_t y = 0;   // twips from the paper's top edge to the top of the line
  int32_t height = kDefaultLineSpacing;  // twips: one line at the lines per inch in force
  std::vector<PlacedRun> runs;           // left to right, never overlapping
  friend bool operator==(const PlacedLine&, const PlacedLine&) = default;
};

struct LaidOutPage {
  int sheet = 1;   // its place in the document: 1, 2, ...
  int number = 1;  // the number WordPerfect gives it (restarts and all)
  NumberStyle style = NumberStyle::kArabic;
  std::string label;  // that number as printed: "12", "iv"
  PageFrame frame;
  std::vector<PlacedLine> lines;  // from the top down
};

// What the whole document came to, told at its end.
struct LayoutTotals {
  int pages = 0;
  int notes = 0;  // ids 0 .. notes - 1 were given
  // Whether the lines and pages are the document's own stored breaks (WordPerfect's last
  // formatting) rather than laid out by its rules here.
  bool storedBreaks = false;
};

// What takes the pages: a format of printed pages (the layout text, PDF).
class PageSink {
 public:
  virtual ~PageSink() = default;
  // The document's title and summary (DocumentInfo::summary), before the first page.
  virtual void BeginDocument(const DocumentInfo& info) = 0;
  // The next page, in order; at least one page comes, even for an empty document.
  virtual void Page(const LaidOutPage& page) = 0;
  virtual void EndDocument(const LayoutTotals& totals) = 0;
  // Why the output could not be produced (after EndDocument), or "".
  virtual std::string Failure() const { return {}; }
};

}  // namespace wp4conv

#endif
