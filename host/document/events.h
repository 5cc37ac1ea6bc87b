// The document's events: what the reading side (the event model, model.h) tells the document
// layer (document.h), and what the layer, having settled the pages, tells every writer. The
// types here are the whole vocabulary between the two sides: paragraphs with their format,
// runs of text with their character format, breaks, columns, headers and footers, notes and
// comments, and the page furniture the layer settles. Writers only format; they never see the
// filter's numbers, and the reading side never sees a writer.
#ifndef WP4CONV_EVENTS_H
#define WP4CONV_EVENTS_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wp4conv {

// The page the filter measures from: its margins are never reported, so writers that need a
// page assume WordPerfect's starting one (8.5 x 11 inches, margins at 1 inch and 7.5 inches).
inline constexpr int32_t kPageWidth = 12240;   // twips
inline constexpr int32_t kPageHeight = 15840;  // twips
inline constexpr int32_t kLeftMargin = 1440;   // twips from the left edge
inline constexpr int32_t kRightMargin = 1440;  // twips from the right edge
inline constexpr int32_t kTextWidth = kPageWidth - kLeftMargin - kRightMargin;
inline constexpr uint16_t kDefaultHalfPoints = 24;
inline constexpr int32_t kDefaultLineSpacing = 240;  // twips: six lines to the inch
inline constexpr int32_t kDefaultTabInterval = 720;  // twips: WordPerfect's half inch

// Character attributes, one bit each.
enum Attribute : uint8_t {
  kBold = 1 << 0,
  kStrikeout = 1 << 1,
  kUnderline = 1 << 2,            // single underline
  kUnderlineContinuous = 1 << 3,  // continuous single underline
  kUnderlineDouble = 1 << 4,
  kSubscript = 1 << 5,
  kSuperscript = 1 << 6,
};
inline constexpr uint8_t kAnyUnderline = kUnderline | kUnderlineContinuous | kUnderlineDouble;

// The format of a run of text.
struct CharFormat {
  uint8_t attributes = 0;
  uint16_t halfPoints = kDefaultHalfPoints;  // font size
  friend bool operator==(const CharFormat&, const CharFormat&) = default;
};

enum class Alignment : uint8_t { kLeft, kRight, kCentre };

inline constexpr int kMaxTabStops = 40;

enum class TabKind : uint8_t { kLeft, kRight, kCentre, kDecimal };

// A stop of a paragraph's tab ruler.
struct Tab {
  TabKind kind = TabKind::kLeft;
  bool dotLeader = false;
  int32_t position = 0;  // twips from the left margin
  char alignChar = '.';  // what a decimal stop aligns on: printable ASCII
  friend bool operator==(const Tab&, const Tab&) = default;
};

// The format of a paragraph, as in force when its first content arrived.
struct ParagraphFormat {
  Alignment alignment = Alignment::kLeft;
  int32_t leftIndent = 0;                     // twips from the left margin
  int32_t rightIndent = 0;                    // twips from the right margin
  int32_t firstLineIndent = 0;                // twips from the left margin (not from leftIndent)
  int32_t lineSpacing = kDefaultLineSpacing;  // twips from one line to the next
  int tabCount = 0;                           // 0: WordPerfect's stops every half inch
  Tab tabs[kMaxTabStops];                     // ascending by position
};

// Whether two paragraph formats have the same margins, alignment and spacing (`tabs` false),
// or those and the same tab stops.
inline bool SameLayout(const ParagraphFormat& a, const ParagraphFormat& b, bool tabs) {
  if (a.alignment != b.alignment || a.leftIndent != b.leftIndent ||
      a.rightIndent != b.rightIndent || a.firstLineIndent != b.firstLineIndent ||
      a.lineSpacing != b.lineSpacing)
    return false;
  if (!tabs) return true;
  if (a.tabCount != b.tabCount) return false;
  for (int i = 0; i < a.tabCount; ++i)
    if (!(a.tabs[i] == b.tabs[i])) return false;
  return true;
}

inline constexpr int kMaxColumns = 24;

// A column layout, as the last column definition gave it.
struct ColumnLayout {
  bool parallel = false;  // parallel columns; otherwise newspaper columns
  uint32_t count = 1;     // 1..kMaxColumns: the document's count (0..127), held to that range
  int widthCount = 0;
  int32_t widths[kMaxColumns] = {};  // twips, one per column the definition holds, as reported
  // From the definition's own bytes, when they could be read: where each column begins and
  // where its last character ends, in twips from the left margin.
  bool edgesKnown = false;
  int32_t left[kMaxColumns] = {};
  int32_t right[kMaxColumns] = {};
  // The width of the line between the document's margins where the columns begin.
  int32_t textWidth = kTextWidth;
};

// Characters that are not text: a tab, a hard (non-breaking) space, a soft hyphen.
enum class SpecialChar : uint8_t { kTab, kHardSpace, kSoftHyphen };

// Headers and footers: WordPerfect has two of each, A and B, each printed on every page, on
// odd or on even pages, or discontinued (no longer printed from that page on).
enum class HeaderFooterKind : uint8_t {
  kUnknown,  // a header or a footer: its bytes are not what the format says
  kHeaderA,
  kHeaderB,
  kFooterA,
  kFooterB,
};
enum class Occurrence : uint8_t { kUnknown, kEveryPage, kOddPages, kEvenPages, kDiscontinued };
struct HeaderFooter {
  HeaderFooterKind kind = HeaderFooterKind::kUnknown;
  Occurrence occurrence = Occurrence::kUnknown;  // kUnknown exactly when kind is
  bool footer() const { return kind == HeaderFooterKind::kFooterA || kind == HeaderFooterKind::kFooterB; }
  friend bool operator==(const HeaderFooter&, const HeaderFooter&) = default;
};
// "Header A, every page", "Footer B, even pages", "Header or footer".
std::string DescribeHeaderFooter(const HeaderFooter& hf);
// "Header A", "Footer B", "Header or footer".
std::string_view NameOf(HeaderFooterKind kind);
// "every page", "odd pages", "even pages", "discontinued", "".
std::string_view NameOf(Occurrence occurrence);

// Notes: footnotes and endnotes are numbered apart, from 1, as WordPerfect numbers them (the
// document may set the next footnote number). A note whose bytes are not what the format
// says is a plain note, numbered on its own.
enum class NoteKind : uint8_t { kNote, kFootnote, kEndnote };
struct Note {
  NoteKind kind = NoteKind::kNote;
  int number = 0;    // from 1, within its kind
  std::string mark;  // the characters that stand for the note in place of its number, or ""
  // What the reference shows: the mark, or the number.
  std::string Label() const { return mark.empty() ? std::to_string(number) : mark; }
  friend bool operator==(const Note&, const Note&) = default;
};
// "footnote", "endnote", "note".
std::string_view NameOf(NoteKind kind);

// Where WordPerfect prints the page number on every page (code 0xC6), from the page it is set.
enum class PagePosition : uint8_t {
  kNone,
  kTopLeft,
  kTopCentre,
  kTopRight,
  kTopAlternating,  // left on even pages, right on odd ones
  kBottomLeft,
  kBottomCentre,
  kBottomRight,
  kBottomAlternating,
};
// "top left", ..., "bottom alternating", "none".
std::string_view NameOf(PagePosition position);

enum class NumberStyle : uint8_t { kArabic, kRoman };  // Roman: lower case, as WordPerfect prints

// The document summary: four fields the document keeps for itself; none is printed.
struct DocumentSummary {
  std::string created;  // the date of creation, as the document writes it
  std::string author;
  std::string typist;
  std::string comments;  // its paragraphs joined by line ends
};

struct DocumentInfo {
  DocumentInfo() = default;
  explicit DocumentInfo(std::string name) : title(std::move(name)) {}

  std::string title;  // the input's file name without directory and extension
  // The document's summary, when the document begins with it (where WordPerfect keeps it).
  std::optional<DocumentSummary> summary;
  // The numbers the first footnote and the first endnote take (the document may set them
  // before its text).
  int firstFootnote = 1;
  int firstEndnote = 1;
};

// Where the layer keeps the headers and footers that the pages print: the four kinds of the
// format, then the ones whose bytes named no kind.
enum Slot : uint8_t { kHeaderA, kHeaderB, kFooterA, kFooterB, kUnknownSlot, kSlotCount };
constexpr Slot SlotOf(HeaderFooterKind kind) {
  switch (kind) {
    case HeaderFooterKind::kHeaderA: return kHeaderA;
    case HeaderFooterKind::kHeaderB: return kHeaderB;
    case HeaderFooterKind::kFooterA: return kFooterA;
    case HeaderFooterKind::kFooterB: return kFooterB;
    case HeaderFooterKind::kUnknown: break;
  }
  return kUnknownSlot;
}

// A header or footer as the layer settled it: its kind, and whether it is one the pages print
// (defined in the main text, not inside a note or another header). Such a definition's
// content goes into `slot`, after what the slot holds when `joins` (a header or footer of no
// known kind just after another: the two may be a header and a footer, so neither replaces
// the other), in place of it otherwise.
struct HeaderFooterDefinition {
  HeaderFooter headerFooter;
  bool ofPages = false;
  Slot slot = kUnknownSlot;
  bool joins = false;
};

// What every page prints beside its text, from a page on, as the layer settled it: for the
// header and the footer of odd pages ([0]) and even pages ([1]), the pieces in order: a
// slot's content, or a paragraph that holds only the page number, aligned.
struct PagePiece {
  enum class Kind : uint8_t { kSlot, kPageNumber };
  Kind kind = Kind::kSlot;
  Slot slot = kUnknownSlot;
  Alignment alignment = Alignment::kLeft;  // of a page-number paragraph
  friend bool operator==(const PagePiece&, const PagePiece&) = default;
};
struct PageFurniture {
  std::vector<PagePiece> header[2];
  std::vector<PagePiece> footer[2];
  bool headers = false;  // a header has been defined (or the page number put at the top)
  bool footers = false;  // the same of footers
  std::optional<int> restart;  // the number the first of these pages takes
  NumberStyle style = NumberStyle::kArabic;
  friend bool operator==(const PageFurniture&, const PageFurniture&) = default;
};

// Columns laid out: their count, each column's width and the gap after it in twips, and where
// the first column begins from the left margin.
struct Columns {
  int count = 1;
  bool parallel = false;
  int32_t widths[kMaxColumns] = {};
  int32_t gaps[kMaxColumns] = {};
  int32_t indent = 0;
  bool equal = true;
  friend bool operator==(const Columns&, const Columns&) = default;
};
// The columns as the document lays them out: from the definition's own edges where they are
// known (a column holds its last character), otherwise the widths reported, the gaps half an
// inch; equal columns with half-inch gaps where the widths are missing.
Columns OwnColumns(const ColumnLayout& layout);
// The same on the page the package formats and RTF assume (kTextWidth between the margins):
// the document's own where they fit it; otherwise the gaps share out the room the widths
// leave, or, when the widths do not fit either, equal columns.
Columns ColumnsOf(const ColumnLayout& layout);
// A column set as the layer settled it: the definition, the columns as the document lays them
// out, the same on the assumed page, and the width of the document's line (between its
// margins) where the set begins.
struct ColumnSet {
  ColumnLayout layout;
  Columns own;
  Columns columns;
  int32_t textWidth = kTextWidth;
};

// The rest of a line flush right or centred, as the layer settled it: where the text before
// it ends on the line (`from`, twips from the left margin, in the document's fixed pitch), and
// the stop the rest is aligned to (`stop`: the right margin, or the middle between the
// paragraph's indents). The paragraph's own stops between the two do not apply to this line.
struct AlignedRest {
  Alignment alignment = Alignment::kRight;
  int32_t from = 0;
  int32_t stop = 0;
};

// A page number (^B): the number where the host can tell it (0 where it cannot), and the
// style. In a header or footer (`ofPage`) it is the number of each page it prints on, in the
// style in force there, which the page's format gives; elsewhere the style in force on the
// page where it stands.
struct PageNumberField {
  int known = 0;
  NumberStyle style = NumberStyle::kArabic;
  bool ofPage = false;
};

// A note as the layer settled it: the note as the document gives it, what its reference
// shows, and how it stands in the sequence a reader numbers by itself (the footnotes, plain
// notes among them, and the endnotes, each from its first number).
struct NoteMark {
  Note note;
  std::string label;       // what the reference shows: its mark, or its number
  bool inMainText = false;  // a note of the main text; others are read in line
  // A note of the main text that is the next of its sequence: a reader that numbers its notes
  // shows this very number. Otherwise it carries `label` of its own.
  bool automatic = false;
  int firstNumber = 1;  // where the sequence's numbers begin, as far as the notes tell yet
};

// The breaks WordPerfect stored when it last formatted the document, for the writers that ask
// for them (Writer::Breaks): a line ends after the character just told (a soft line end after
// its space, a hyphen at a line's end after the hyphen), or the page ends there too; or the
// hard return that ends the paragraph also ends the page.
enum class StoredBreak : uint8_t { kLine, kPage, kPageAtReturn };

// What a writer asks the reading side to recover beside the text: nothing, the page ends
// WordPerfect stored, those and the codes that shape a page, or all that and the stored line
// ends too.
enum class Breaks : uint8_t { kNone, kPageEnds, kPages, kLines };

// How the document shapes its pages beyond what the other formats carry, for the writers that
// ask for breaks: each code as the document sets it, its values in the format's own units.
struct LayoutCode {
  enum class Kind : uint8_t {
    kMargins,            // a: left column, b: right column (both printed)
    kPitch,              // a: characters per inch, b: 1 when proportional
    kLinesPerInch,       // a: 6 or 8
    kTopMargin,          // a: half-lines
    kFormLength,         // a: form length in lines of a sixth of an inch, b: text half-lines
    kSuppress,           // a: the suppress mask for the current page (0xCF's bits)
    kConditionalEnd,     // a: lines to keep together
    kBlockProtect,       // a: 1 on, 0 off
    kWidowOrphan,        // a: 1 on, 0 off
    kPageNumberColumns,  // a, b, c: the left, centre and right columns of the page number
    kNoteOptions,        // a: spacing in notes (half-lines), b: between notes (half-lines),
                         // c: the separator (0 none, 1 a 2-inch line, 2 margin to margin,
                         // 3 a 2-inch line and "continued")
    kCentrePage,         // centre the page's text from top to bottom
    kAdvanceToLine,      // a: the half-line from the top of the page
    kJustification,      // a: 1 right justification on, 0 off
    kCentre,             // a: 1 centred on column b, 0 between the margins (b their centre);
                         // c: the column the text began at
    kAlign,              // a: the column the text aligns on or ends at; b: 1 flush right,
                         // c: 1 with a dot leader
    kEndAlign,           // the end of centred, flush-right or aligned text
    kNoteNumber,         // in a note's text: where its number prints
    kHeaderHeight,       // a: the half-lines the header or footer just begun takes
  };
  Kind kind = Kind::kMargins;
  int a = 0, b = 0, c = 0;
  friend bool operator==(const LayoutCode&, const LayoutCode&) = default;
};

// What a writer is told, in document order, once the document layer has settled it. Between
// BeginParagraph and EndParagraph come the paragraph's content: Inline (before the first text,
// and whenever the character format changes), Text, Special, AlignRest, PageNumber and
// NoteReference. Headers and footers, notes and comments are flows of their own with their
// own paragraphs; a note or comment begins in the middle of the paragraph that holds it, which
// goes on after its end. The page-number settings come between paragraphs, in the main text.
class Writer {
 public:
  virtual ~Writer() = default;

  virtual void BeginDocument(const DocumentInfo& info) = 0;
  virtual void EndDocument() = 0;

  virtual void BeginParagraph(const ParagraphFormat& format) = 0;
  virtual void EndParagraph() = 0;

  // The character format of the text that follows.
  virtual void Inline(const CharFormat& format) = 0;
  // Text in UTF-8; never holds a tab, a line end or a control character.
  virtual void Text(std::string_view utf8) = 0;
  virtual void Special(SpecialChar special) = 0;
  // The rest of the line is flush right or centred (the code came in the middle of a line).
  virtual void AlignRest(const AlignedRest& rest) = 0;
  // The number of the page it is printed on (^B).
  virtual void PageNumber(const PageNumberField& field) = 0;

  // Breaks come between paragraphs.
  virtual void PageBreak() = 0;
  virtual void ColumnBreak() = 0;
  // Column mode, in the main text only.
  virtual void ColumnsOn(const ColumnSet& set) = 0;
  virtual void ColumnsOff() = 0;

  // The page-number settings where the document makes them: where the page number is
  // printed, and the number the page takes (the pages after it count on from there).
  virtual void PageNumberPosition(PagePosition position) = 0;
  virtual void NewPageNumber(int number, NumberStyle style) = 0;

  // What the pages print changes: from the page that the main text's next paragraph (or
  // column change) is on; with `atEnd`, the document ends first and these are the pages
  // that would follow. Formats without pages need not listen.
  virtual void PagesChanged(const PageFurniture& pages, bool atEnd) {
    static_cast<void>(pages);
    static_cast<void>(atEnd);
  }

  // A header or footer, where the document defines it.
  virtual void BeginHeaderFooter(const HeaderFooterDefinition& hf) = 0;
  virtual void EndHeaderFooter(const HeaderFooterDefinition& hf) = 0;

  // A note: its reference in the text, then its content.
  virtual void NoteReference(const NoteMark& note) = 0;
  virtual void BeginNote(const NoteMark& note) = 0;
  virtual void EndNote(const NoteMark& note) = 0;

  // A comment: text kept in the document that is never printed.
  virtual void BeginComment() = 0;
  virtual void EndComment() = 0;

  // What the writer asks the reading side to recover (StoredBreak, LayoutCode); the other
  // events come whatever it answers. Asked as the document is read: the answer may change.
  virtual Breaks WantsBreaks() const { return Breaks::kNone; }
  virtual void Stored(StoredBreak stored) { static_cast<void>(stored); }
  virtual void Layout(const LayoutCode& code) { static_cast<void>(code); }

  // A page of the document begins here, as the layout found it (told only by a writer that
  // lays the pages out for another, layout.h): `sheet` counts pages from 1; `number` is the
  // number the page prints, in `style`.
  virtual void PageBegins(int sheet, int number, NumberStyle style) {
    static_cast<void>(sheet);
    static_cast<void>(number);
    static_cast<void>(style);
  }

  // The pages the writer laid out (after EndDocument), or 0 for a writer that lays none out.
  virtual int PageCount() const { return 0; }

  // Why the writer could not produce its output (after EndDocument), or "".
  virtual std::string Failure() const { return {}; }
};

}  // namespace wp4conv

#endif
