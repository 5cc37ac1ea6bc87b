// The document layer: what the reading side tells of a document, settled once for every
// writer. The event model (model.h) calls a Document in document order; the Document tells its
// Writer (events.h) the same events with what a page needs settled:
//
// - Headers and footers: each definition of the main text goes into the slot of its kind (A
//   or B header or footer, or the slot of those whose bytes named no kind, where two in a row
//   join rather than replace), printed on odd pages, even pages, both, or no longer
//   (discontinued). A definition before a page's first text applies to that page; one after
//   it from the next page on, as WordPerfect prints them. The page-number position (a
//   paragraph with the page number in the header or footer, on the outer edge when it
//   alternates) and a new page number (the number the page takes, and its style) are settled
//   the same way. When what the pages print changes, the writer is told so (PagesChanged)
//   just before the main text goes on on the first page it applies to.
// - Notes: each note of the main text carries its label and its place in the sequence a
//   reader numbers by itself (footnotes with plain notes, and endnotes, each from the first
//   number the document gives), so that a note that breaks the sequence, or has a mark, shows
//   its own label.
// - Columns: each column set with its widths and gaps as the document lays them out and as
//   they fit the assumed page (OwnColumns, ColumnsOf); the columns still on at the end of the
//   document end there. While parallel columns are on, the pages wait: a table's rows cannot
//   carry them.
// - Page numbers: one in a header or footer is each page's own number, in the style in force
//   there; one in the text takes the style in force on its page.
// - The rest of a line flush right or centred: where the text before it ends, measured in the
//   document's fixed pitch (a character at 12 points is a tenth of an inch) from the start of
//   the paragraph's first line, tabs reaching the paragraph's stops; the stops it passes over
//   do not apply to it.
//
// The writer is told every event in the order the document gives them; the layer only adds
// what it settled. A layout of the pages (lines and page breaks) would be settled here too.
#ifndef WP4CONV_DOCUMENT_H
#define WP4CONV_DOCUMENT_H

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "events.h"

namespace wp4conv {

class Document {
 public:
  explicit Document(Writer& writer) : writer_(writer) {}
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  void BeginDocument(const DocumentInfo& info);
  void EndDocument();

  void BeginParagraph(const ParagraphFormat& format);
  void EndParagraph();

  // A paragraph's content goes straight through; the layer keeps where the line has got to.
  void Inline(const CharFormat& format) {
    lines_.back().characterWidth = CharacterWidth(format);
    writer_.Inline(format);
  }
  void Text(std::string_view utf8) {
    Line& line = lines_.back();
    if (line.advance < kMeasuredReach)
      line.advance += static_cast<int64_t>(utf8.size()) * line.characterWidth;
    writer_.Text(utf8);
  }
  void Special(SpecialChar special);
  void AlignRest(Alignment alignment);
  void PageNumber(int known, NumberStyle style);

  // What the writer wants recovered, and what was: straight through.
  Breaks WantsBreaks() const { return writer_.WantsBreaks(); }
  void Stored(StoredBreak stored) { writer_.Stored(stored); }
  void Layout(const LayoutCode& code) { writer_.Layout(code); }

  void PageBreak();
  void ColumnBreak();
  void ColumnsOn(const ColumnLayout& layout);
  void ColumnsOff();

  void PageNumberPosition(PagePosition position);
  void NewPageNumber(int number, NumberStyle style);

  void BeginHeaderFooter(const HeaderFooter& hf);
  void EndHeaderFooter(const HeaderFooter& hf);

  void NoteReference(const Note& note);
  void BeginNote(const Note& note);
  void EndNote(const Note& note);

  void BeginComment();
  void EndComment();

  // Why the writer could not produce its output (after EndDocument), or "".
  std::string Failure() const { return writer_.Failure(); }

 private:
  enum class Flow : uint8_t { kMain, kHeaderFooter, kNote, kComment };
  // What a slot holds: whether it prints on odd and on even pages.
  struct Defined {
    bool odd = false, even = false;
  };

  // Where a flow's paragraph has got to on its first line. Text is measured by its bytes, a
  // character each: one beyond ASCII takes two or three, which can only put the place further
  // on (a stop the rest of the line passes over may then stay), never back, and costs no count
  // on the way.
  struct Line {
    int32_t firstLineIndent = 0;
    int32_t leftIndent = 0;
    int32_t rightIndent = 0;
    int tabCount = 0;
    Tab tabs[kMaxTabStops];
    int64_t advance = 0;  // twips from the first line's indent to the next character
    int32_t characterWidth = kColumnWidth;
  };
  // Past this the line is long gone: no alignment is measured from there.
  static constexpr int64_t kMeasuredReach = 4 * int64_t{kPageWidth};
  static constexpr int32_t kColumnWidth = 144;  // twips: a character at 10 pitch
  // A character's width in the fixed-pitch font, in twips: 3/5 of the font size.
  static int32_t CharacterWidth(const CharFormat& format) { return 6 * format.halfPoints; }
  // The place the next tab reaches on `line`.
  static int64_t NextStop(const Line& line);


  bool InMainText() const { return flows_.empty(); }
  bool InHeaderFooter() const;
  void OpenFlow(Flow flow);
  void CloseFlow();
  // The main text goes on (a paragraph, a column change): a pending page break begins a new
  // page, where what the pages print changes if it was redefined.
  void NextMainText();
  // A paragraph the page formats make of their own, for a page or column between two breaks.
  void EmptyParagraph();
  PageFurniture Compose() const;
  void Settle(bool atEnd);
  // A comment waits for a paragraph of the main text to stand in.
  void PlaceComments();

  Writer& writer_;
  std::vector<Flow> flows_;  // the open headers, footers, notes and comments
  std::vector<Line> lines_ = std::vector<Line>(1);  // the main text's, then each open flow's
  std::vector<HeaderFooterDefinition> definitions_;  // of the open headers and footers
  std::vector<NoteMark> notes_;                      // of the open notes

  // The main text.
  bool paragraphOpen_ = false;
  bool pageBreakPending_ = false;    // a page break waits for the main text to go on
  bool columnBreakPending_ = false;  // the same of a column break
  bool pageHasText_ = false;         // the current page has had main text
  bool columnsOn_ = false;
  bool parallel_ = false;            // parallel columns are on
  int commentDepth_ = 0;             // open comments: one inside another joins it
  bool commentWaiting_ = false;      // a comment ended where no paragraph could hold it

  // The pages.
  Defined defined_[kSlotCount];
  bool unknownJoins_ = false;  // a header of no known kind just defined: the next joins it
  bool headersDefined_ = false, footersDefined_ = false;
  PagePosition position_ = PagePosition::kNone;
  NumberStyle pageStyle_ = NumberStyle::kArabic;
  NumberStyle styleInForce_ = NumberStyle::kArabic;  // on the current page
  std::optional<int> restart_;
  bool pagesOwed_ = false;  // redefined, not yet in force

  // The notes: by sequence, footnotes (with plain notes) and endnotes.
  int expected_[2] = {1, 1};     // the number a reader gives the next note
  int firstNumber_[2] = {1, 1};  // where its numbers begin
  int noteCount_[2] = {0, 0};    // notes of the main text so far
  NoteMark referred_;            // the note just referred to, until it begins
};

}  // namespace wp4conv

#endif
