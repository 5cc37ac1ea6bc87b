// What the DOCX and ODT writers share: the flows of the document (the main text, headers and
// footers, notes), each paragraph gathered until it ends so that what only its end tells
// (a section that ends with it, a stop for the rest of the line) still reaches its
// properties, and the main text's breaks, columns and headers settled into the calls a
// package format wants. A derived writer formats; this class decides what goes where.
//
// - A paragraph is held until it ends, up to kHoldLimit bytes; beyond that its opening is
//   written and the rest streams. The main text's last paragraph waits for the next event,
//   which may end a section with it.
// - A note in the main text is a real note; a note inside a header, footer or note (which
//   neither format allows) goes in line where it is referred to: its number, then its text in
//   brackets, its paragraphs as line breaks.
// - A header or footer that comes right after another, with no main text between, joins it:
//   the document format has one code for both, and one part holds both.
// - Page and column breaks wait for the paragraph that follows them.
//
// host/writers/README.md maps each event to the XML of both formats.
#ifndef WP4CONV_PACKAGE_WRITER_H
#define WP4CONV_PACKAGE_WRITER_H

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

// A column layout as the package formats take it: the model's count of columns, each
// column's width and the gap after it in twips (the gaps share out the room the widths
// leave; equal columns with half-inch gaps when the widths do not fit).
struct Columns {
  int count = 1;
  int32_t widths[kMaxColumns] = {};
  int32_t gaps[kMaxColumns] = {};
  bool equal = true;
  friend bool operator==(const Columns&, const Columns&) = default;
};
Columns ColumnsOf(const ColumnLayout& layout);

enum class Flow : uint8_t { kMain, kHeaderFooter, kNote, kComment };

// A paragraph on its way to the package.
struct HeldParagraph {
  ParagraphFormat format;
  int extraStops = 0;  // stops the rest of a line was aligned to, after the format's own
  Tab extra[4] = {};
  bool pageBreak = false;    // begins on a new page
  bool columnBreak = false;  // begins in the next column
  std::string body;          // its content so far
  bool open = false;
  bool held = false;       // ended, not yet written
  bool streaming = false;  // its opening is written and its content goes straight on
};

// The main text, and each open header, footer or note.
struct PackageContext {
  Flow flow = Flow::kMain;
  int note = 0;
  bool inlined = false;   // writes into the paragraph of context `into`
  Output* out = nullptr;  // where its paragraphs go; null: into the paragraph of `into`
  size_t into = 0;
  bool marked = false;  // a note's first paragraph has its number
  HeldParagraph paragraph;
  CharFormat chars;  // the format of the text that follows
  // The derived writer's run state.
  bool runOpen = false;
  bool textOpen = false;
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
  void AlignRest(Alignment alignment) override;
  void PageBreak() override;
  void ColumnBreak() override;
  void ColumnsOn(const ColumnLayout& layout) override;
  void ColumnsOff() override;
  void PageNumber(int known, NumberStyle style) override;
  void PageNumberPosition(PagePosition position) override;
  void NewPageNumber(int number, NumberStyle style) override;
  void BeginHeaderFooter(const HeaderFooter& hf) override;
  void EndHeaderFooter(const HeaderFooter& hf) override;
  void NoteReference(const Note& note) override;
  void BeginNote(const Note& note) override;
  void EndNote(const Note& note) override;
  void BeginComment() override;
  void EndComment() override;

 protected:
  using Context = PackageContext;
  using Paragraph = HeldParagraph;

  explicit PackageWriter(Output& out) : WriterFlow(out, Context{}), nothing_(nullSink_, 256) {}

  // The package: begun, and finished into main_ (with Fail on failure).
  virtual void Start(const DocumentInfo& info) = 0;
  virtual void Finish() = 0;
  // Where the main text's paragraphs go.
  virtual Output& MainText() = 0;

  // A paragraph's opening (with `section`, the properties of a section it ends, if the
  // format puts them there) and its closing.
  virtual std::string Opening(Context& c, std::string_view section) = 0;
  virtual std::string_view Closing() = 0;
  virtual void RunText(Context& c, std::string_view utf8) = 0;
  virtual void RunSpecial(Context& c, SpecialChar special) = 0;
  virtual void CloseRun(Context& c) = 0;
  // A line break inside a paragraph (between the paragraphs of a note in line).
  virtual void LineBreak(Context& c) = 0;

  // A real note: its mark in the main text's paragraph, its opening and its end.
  virtual void NoteMark(Context& text, int number) = 0;
  virtual Output* OpenNote(Context& text, Context& note) = 0;
  virtual void CloseNote(Context& text, Context& note) = 0;
  // A note in line: its number (then "[") and, after its text, "]".
  virtual void InlineNoteMark(Context& c, int number) = 0;
  virtual void InlineNoteEnd(Context& c) = 0;

  // A header or footer of the main text: where its paragraphs go, and its end (Done is
  // called once no further header or footer can join it).
  virtual Output& OpenHeader() = 0;
  virtual void HeaderDone() = 0;
  // The main text's columns change; the break before the next paragraph.
  virtual void ColumnsChanged(const Columns& columns) = 0;

  // The context whose paragraph gets `c`'s runs.
  Context& Receiver(Context& c) { return c.inlined ? at(c.into) : c; }
  // Appends run content to the paragraph that `c` writes into.
  void Put(Context& c, std::string_view xml);
  // Writes the main text's held paragraph with `section`; false when there is none to carry
  // it (none is held, or it was already streaming).
  bool ReleaseHeld(std::string_view section);
  // A paragraph of the main text has been written since the document or the last
  // ColumnsChanged / HeaderDone that said so.
  bool mainHasText_ = false;
  // A page break waits for the next paragraph of the main text.
  bool pageBreakPending_ = false;
  bool columnBreakPending_ = false;

 private:
  void Emit(Context& c, std::string_view xml);
  void Release(Context& c, std::string_view section);
  void SettleMain();

  NullSink nullSink_;
  Output nothing_;  // what a comment holds
  int notes_ = 0;   // the notes so far: each note's own id
  bool headerJoinable_ = false;
  Output* headerOut_ = nullptr;  // where the header or footer last opened goes
  Columns columns_;
};

}  // namespace wp4conv

#endif
