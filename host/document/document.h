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
// - Columns: each column set with its widths and gaps settled for the page (ColumnsOf); the
//   columns still on at the end of the document end there. While parallel columns are on,
//   the pages wait: a table's rows cannot carry them.
//
// The writer is told every event in the order the document gives them; the layer only adds
// what it settled. A layout of the pages (lines and page breaks) would be settled here too.
#ifndef WP4CONV_DOCUMENT_H
#define WP4CONV_DOCUMENT_H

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

  // A paragraph's content goes straight through.
  void Inline(const CharFormat& format) { writer_.Inline(format); }
  void Text(std::string_view utf8) { writer_.Text(utf8); }
  void Special(SpecialChar special) { writer_.Special(special); }
  void AlignRest(Alignment alignment) { writer_.AlignRest(alignment); }
  void PageNumber(int known, NumberStyle style) { writer_.PageNumber(known, style); }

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

  bool InMainText() const { return flows_.empty(); }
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
