// What the DOCX and ODT writers share: the flows of the document (the main text, headers and
// footers, notes, comments), each paragraph gathered until it ends so that what only its end
// tells (a section that ends with it, a stop for the rest of the line) still reaches its
// properties, and the main text's breaks, columns and pages as the calls a package format
// wants. The document layer (document.h) settles what the pages print, the notes' labels and
// the columns; this class decides where each goes in a package, and a derived writer formats.
//
// - A paragraph is held until it ends, up to kHoldLimit bytes; beyond that its opening is
//   written and the rest streams. The main text's last paragraph waits for the next event,
//   which may end a section with it.
// - What each page prints beside its text (Pages): the layer's pieces, each slot's content as
//   this writer captured it where the header or footer was defined, and the page-number
//   paragraphs, composed when the layer says the pages change; a change that composes to what
//   is already in force is none.
// - Notes in the main text are real footnotes and endnotes (a plain note is a footnote); a
//   note that is not the next of the reader's sequence carries its own label. A note inside a
//   header, footer or note (which neither format allows) goes in line where it is referred
//   to: its label, then its text in brackets, its paragraphs as line breaks.
// - A comment is anchored in the main text where it stands; one between paragraphs, or
//   inside a header, footer or note, goes with the main text's next paragraph.
// - Parallel columns are a table, one row per set of columns; a column break moves to the
//   next cell. Newspaper columns are the derived format's columns.
// - Page and column breaks wait for the paragraph that follows them.
//
// host/writers/README.md maps each event to the XML of both formats.
#ifndef WP4CONV_PACKAGE_WRITER_H
#define WP4CONV_PACKAGE_WRITER_H

#include <optional>
#include <string>
#include <string_view>

#include "events.h"
#include "output.h"
#include "writer_flow.h"

namespace wp4conv {

// Appends UTF-8 `text` to `out` as XML character data, fit for element content and for
// attribute values in double quotes: & < > " are escaped, and what XML 1.0 cannot hold
// (control characters other than tab and line ends, U+FFFE, U+FFFF, malformed UTF-8)
// becomes U+FFFD. Characters outside the BMP are kept as they are.
void AppendXmlText(std::string& out, std::string_view text);

// The date a summary gives as the document's creation, as ISO 8601 ("1988-01-05"), when it
// reads as one: "Jan 5, 1988", "January 5 1988", "5 Jan 88", "1/5/88" (month first, as
// WordPerfect's US edition writes it), "1988-01-05". Nothing otherwise.
std::optional<std::string> IsoDate(std::string_view text);

// The document properties of a package: `<name attributes>text</name>`, escaped, appended to
// `out`; nothing when `text` is empty.
void AppendXmlElement(std::string& out, const char* name, std::string_view text,
                      const char* attributes = "");
// The summary's description: its comments, after "Created DATE" when the date does not read
// as one (when it does, it is a property of its own).
std::string SummaryDescription(const DocumentSummary& summary);

// What every page prints beside its text, from a page on: the XML of the paragraphs at its
// top and at its foot, odd pages ([0]) and even pages ([1]) apart, and its numbering.
struct Pages {
  std::string header[2];
  std::string footer[2];
  bool headers = false;  // a header has been defined (or the page number put at the top)
  bool footers = false;  // the same of footers
  std::optional<int> restart;  // the number the first of these pages takes
  NumberStyle style = NumberStyle::kArabic;
  bool OddEvenDiffer() const { return header[0] != header[1] || footer[0] != footer[1]; }
  friend bool operator==(const Pages&, const Pages&) = default;
};

enum class Flow : uint8_t { kMain, kHeaderFooter, kNote, kComment };

// A paragraph on its way to the package.
struct HeldParagraph {
  ParagraphFormat format;
  int extraStops = 0;  // stops the rest of a line was aligned to, after the format's own
  Tab extra[4] = {};
  int32_t passed[4] = {};  // where the text before each ended: the stops between do not apply
  // Whether the format's stop at `position` applies: none the rest of a line passes over.
  bool Applies(int32_t position) const {
    for (int i = 0; i < extraStops; ++i)
      if (position > passed[i] && position < extra[i].position) return false;
    return true;
  }
  uint32_t spills = 0;  // how often its content so far was handed on, streaming
  bool pageBreak = false;    // begins on a new page
  bool columnBreak = false;  // begins in the next column
  std::string body;          // its content so far
  bool open = false;
  bool held = false;       // ended, not yet written
  bool streaming = false;  // its opening is written and its content goes straight on
};

// The main text, and each open header, footer, note or comment.
struct PackageContext {
  Flow flow = Flow::kMain;
  bool footer = false;  // a header or footer flow that is a footer
  NoteKind noteKind = NoteKind::kNote;
  int note = 0;       // a real note's number among the notes of its part
  int number = 0;     // a note's number in the document
  std::string label;  // a note's own label, or "" for the reader's number
  bool inlined = false;   // writes into the paragraph of context `into`
  Output* out = nullptr;  // where its paragraphs go; null: into the paragraph of `into`
  size_t into = 0;
  bool marked = false;  // a note's first paragraph has its mark
  HeldParagraph paragraph;
  CharFormat chars;  // the format of the text that follows
  // The derived writer's run state.
  bool runOpen = false;
  bool textOpen = false;
  size_t textAt = 0;      // where the open text's characters begin in Runs()
  uint32_t textSpills = 0;  // and the paragraph's spills then
  bool lastSpace = true;
  CharFormat runFormat;
};

class PackageWriter : public WriterFlow<PackageContext> {
 public:
  static constexpr size_t kHoldLimit = 64 * 1024;

  void BeginDocument(const DocumentInfo& info) override;
  void EndDocument() override;
  void BeginParagraph(const ParagraphFormat& format) override;
  void EndParagraph() override;
  void Inline(const CharFormat& format) override;
  void Text(std::string_view utf8) override;
  void Special(SpecialChar special) override;
  void AlignRest(const AlignedRest& rest) override;
  void PageBreak() override;
  void ColumnBreak() override;
  void ColumnsOn(const ColumnSet& set) override;
  void ColumnsOff() override;
  void PageNumber(const PageNumberField& field) override;
  void PageNumberPosition(PagePosition) override {}
  void NewPageNumber(int, NumberStyle) override {}
  void PagesChanged(const PageFurniture& pages, bool atEnd) override;
  void BeginHeaderFooter(const HeaderFooterDefinition& hf) override;
  void EndHeaderFooter(const HeaderFooterDefinition& hf) override;
  void NoteReference(const NoteMark& note) override;
  void BeginNote(const NoteMark& note) override;
  void EndNote(const NoteMark& note) override;
  void BeginComment() override;
  void EndComment() override;

 protected:
  using Context = PackageContext;
  using Paragraph = HeldParagraph;

  explicit PackageWriter(Output& out)
      : WriterFlow(out, Context{}), capture_(captureSink_, 4096) {}

  // The package: begun, and finished into main_ (with Fail on failure).
  virtual void Start(const DocumentInfo& info) = 0;
  virtual void Finish() = 0;
  // Where the main text's paragraphs go.
  virtual Output& MainText() = 0;

  // A paragraph's opening (with `section`, the properties of a section it ends, if the
  // format puts them there), appended to `xml`, and its closing.
  virtual void Opening(Context& c, std::string_view section, std::string& xml) = 0;
  virtual std::string_view Closing() = 0;
  virtual void RunText(Context& c, std::string_view utf8) = 0;
  virtual void RunSpecial(Context& c, SpecialChar special) = 0;
  virtual void CloseRun(Context& c) = 0;
  // A line break inside a paragraph (between the paragraphs of a note in line).
  virtual void LineBreak(Context& c) = 0;
  // The page number, as a field, in the run content of `c`.
  virtual void RunPageNumber(Context& c, const PageNumberField& field) = 0;
  // A paragraph of a header or footer that holds only the page number, aligned.
  virtual std::string PageNumberParagraph(bool footer, Alignment alignment) = 0;
  // An empty paragraph of the main text.
  virtual std::string_view EmptyParagraph() = 0;

  // A real note: its mark in the main text's paragraph (`note` says its kind, number and
  // label), its opening and its end.
  virtual void ReferenceMark(Context& text, const Context& note) = 0;
  virtual Output* OpenNote(Context& text, Context& note) = 0;
  virtual void CloseNote(Context& text, Context& note) = 0;
  // A note in line: its label (then "[") and, after its text, "]".
  virtual void InlineNoteMark(Context& c, const std::string& label) = 0;
  virtual void InlineNoteEnd(Context& c) = 0;

  // A comment: where its paragraphs go, and at its end the XML that anchors it in the main
  // text's paragraph.
  virtual Output& OpenComment() = 0;
  virtual std::string CloseComment() = 0;

  // What the pages print changes from the page that begins with the next paragraph of the
  // main text (a page break may be pending); at the end of the document, from the page
  // that would follow.
  virtual void PagesChanged(const Pages& pages) = 0;
  // The main text's newspaper columns change; the break before the next paragraph.
  virtual void ColumnsChanged(const Columns& columns) = 0;
  // The pieces of a table of parallel columns: its start, a row's start and end, the start
  // of cell `cell` and its end, and the table's end.
  enum class TablePart : uint8_t { kTable, kRow, kCell, kCellEnd, kRowEnd, kTableEnd };
  virtual std::string TableXml(TablePart part, const Columns& columns, int cell) = 0;

  // Whether `c` writes into a header or footer of the main text (what the pages print).
  bool OfPages(Context& c) { return Receiver(c).out == &capture_; }
  // The context whose paragraph gets `c`'s runs.
  Context& Receiver(Context& c) { return c.inlined ? at(c.into) : c; }
  // Run content is built in place: appended to Runs(c), the content of the paragraph that
  // `c` writes into, and then Ran(c), which hands on what that paragraph cannot hold. Put
  // does both.
  std::string& Runs(Context& c) { return Receiver(c).paragraph.body; }
  void Ran(Context& c);
  void Put(Context& c, std::string_view xml) {
    Runs(c).append(xml);
    Ran(c);
  }
  // Writes the main text's held paragraph with `section`; false when there is none to carry
  // it (none is held, or it was already streaming).
  bool ReleaseHeld(std::string_view section);
  // A paragraph of the main text has been written since the document or the last
  // ColumnsChanged / PagesChanged that said so.
  bool mainHasText_ = false;
  // A page break waits for the next paragraph of the main text.
  bool pageBreakPending_ = false;
  // A section that begins a new page took the pending page break, and the main text has not
  // gone on since: the page still has no paragraph.
  bool pageBreakTaken_ = false;
  bool columnBreakPending_ = false;
  // The numbers the reader gives the first footnote and the first endnote.
  int firstNumber_[2] = {1, 1};

 private:
  void Emit(Context& c, std::string_view xml);
  void Release(Context& c, std::string_view section);
  // The paragraph of `c` begins anew; its content's buffer serves the next one.
  static void Reset(Paragraph& p);
  // Puts `pages` in force, if they compose to other pages than those in force.
  void Settle(const PageFurniture& pages);
  void PlaceComments();
  bool InTable() const { return columns_.parallel; }
  void OpenCell();
  void CloseCell();
  void EndTable();

  std::string opening_;  // a released paragraph's opening, made here
  std::string content_[kSlotCount];  // each slot's paragraphs' XML
  std::optional<PageFurniture> atEnd_;  // what the pages after the document's end print
  Pages inForce_;
  // A header or footer of the main text is captured here until its end.
  std::string captured_;
  StringSink captureSink_{captured_};
  Output capture_;
  int noteIds_[2] = {0, 0};   // real footnotes and endnotes so far
  Context pendingNote_;       // the note just referred to, until it begins
  int commentDepth_ = 0;      // open comments: one inside another joins it
  std::string comments_;      // anchors of comments that wait for a paragraph
  Columns columns_;
  bool tableOpen_ = false, rowOpen_ = false, cellOpen_ = false, cellHasText_ = false;
  int cell_ = 0;
};

}  // namespace wp4conv

#endif
