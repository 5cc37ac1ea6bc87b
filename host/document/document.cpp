/*
 * Tracks the state a page needs settled while passing each event on to the writer. Open headers,
 * footers, notes and comments form a stack of flows, each with its own line measure; an empty
 * stack means the main text, and only there do breaks, columns and note numbering change state.
 * Redefinitions of what pages print just mark the pages as owed, and NextMainText settles them
 * once the main text reaches a page without text. Begin and end calls must nest, since each end
 * pops the innermost flow.
 */
#include "document.h"

#include <algorithm>

namespace wp4conv {

void Document::BeginDocument(const DocumentInfo& info) {
  firstNumber_[0] = expected_[0] = info.firstFootnote;
  firstNumber_[1] = expected_[1] = info.firstEndnote;
  writer_.BeginDocument(info);
}

// Emptying the flows first puts the document back in the main text; otherwise ColumnsOff would
// return at once and leave the columns on.
void Document::EndDocument() {
  // The reading side closes what it opened before the document ends.
  flows_.clear();
  // The first line is the main text's and must stay: the measuring methods take lines_.back()
  // without a check.
  lines_.resize(1);
  definitions_.clear();
  notes_.clear();
  if (columnsOn_) ColumnsOff();
  // A break that ends the document, or a comment after its last paragraph, is followed by an
  // empty paragraph in the page formats.
  if (pageBreakPending_ || columnBreakPending_ || commentWaiting_) NextMainText();
  // Redefined after the last page's text: for the pages that would follow.
  if (pagesOwed_) Settle(true);
  writer_.EndDocument();
}

// With a header redefined after a page's text, pageHasText_ holds it back; the next page break and
// paragraph clear that flag and settle the header before the paragraph reaches the writer. The
// pending flags are left for the caller to clear.
void Document::NextMainText() {
  if (pageBreakPending_) pageHasText_ = false;
  if (pagesOwed_ && !pageHasText_ && !parallel_) Settle(false);
}

void Document::Settle(bool atEnd) {
  pagesOwed_ = false;
  const PageFurniture pages = Compose();
  // Only after Compose has copied it, or the new page number would be lost.
  restart_.reset();  // the pages after these count on
  styleInForce_ = pages.style;
  writer_.PagesChanged(pages, atEnd);
}

PageFurniture Document::Compose() const {
  PageFurniture pages;
  pages.headers = headersDefined_;
  pages.footers = footersDefined_;
  pages.style = pageStyle_;
  pages.restart = restart_;
  const bool top =
      position_ >= PagePosition::kTopLeft && position_ <= PagePosition::kTopAlternating;
  const bool alternating = position_ == PagePosition::kTopAlternating ||
                           position_ == PagePosition::kBottomAlternating;
  // Indexed by the numeric value of PagePosition, so the entries must keep that enum's order. The
  // alternating positions do not use their entries; parity decides for them below.
  constexpr Alignment kAlignments[] = {Alignment::kLeft,  Alignment::kLeft,   Alignment::kCentre,
                                       Alignment::kRight, Alignment::kRight,  Alignment::kLeft,
                                       Alignment::kCentre, Alignment::kRight, Alignment::kRight};
  for (const bool footer : {false, true}) {
    for (const int parity : {0, 1}) {  // odd, even
      std::vector<PagePiece>& pieces = footer ? pages.footer[parity] : pages.header[parity];
      const auto add = [&](Slot slot) {
        const Defined& d = defined_[slot];
        if (parity == 0 ? d.odd : d.even) pieces.push_back({PagePiece::Kind::kSlot, slot});
      };
      add(footer ? kFooterA : kHeaderA);
      add(footer ? kFooterB : kHeaderB);
      if (!footer) add(kUnknownSlot);  // at the top of every page
      // A top position adds its number in the header pass, any other in the footer pass, after the
      // slots' pieces.
      if (position_ != PagePosition::kNone && top != footer) {
        // Alternating: on the outer edge, the right of odd pages and the left of even ones.
        const Alignment alignment =
            !alternating ? kAlignments[static_cast<int>(position_)]
            : parity == 0 ? Alignment::kRight
                          : Alignment::kLeft;
        pieces.push_back({PagePiece::Kind::kPageNumber, kUnknownSlot, alignment});
      }
    }
  }
  if (position_ != PagePosition::kNone) (top ? pages.headers : pages.footers) = true;
  return pages;
}

void Document::EmptyParagraph() {
  NextMainText();
  unknownJoins_ = false;
  pageBreakPending_ = columnBreakPending_ = false;
  pageHasText_ = true;
  commentWaiting_ = false;  // it stands in that paragraph
}

// Searches the whole stack, so a comment opened inside a header still counts as in the header.
bool Document::InHeaderFooter() const {
  for (const Flow flow : flows_)
    if (flow == Flow::kHeaderFooter) return true;
  return false;
}

// Both stacks grow and shrink together: lines_ has one entry more than flows_.
void Document::OpenFlow(Flow flow) {
  flows_.push_back(flow);
  lines_.emplace_back();
}

void Document::CloseFlow() {
  flows_.pop_back();
  lines_.pop_back();
}

// Measures from the margin, not from the indent, and takes the first listed stop strictly beyond
// the current place. With 720 twips to the half inch and no ruler stop left, 800 goes to 1440, and
// 720 also to 1440. A negative place goes to 0, which the truncating division would otherwise
// skip.
int64_t Document::NextStop(const Line& line) {
  const int64_t here = int64_t{line.firstLineIndent} + line.advance;
  for (int i = 0; i < line.tabCount; ++i)
    if (line.tabs[i].position > here) return line.tabs[i].position;
  // WordPerfect's stops every half inch, after the ruler's last one too.
  return here < 0 ? 0 : (here / kDefaultTabInterval + 1) * kDefaultTabInterval;
}

void Document::Special(SpecialChar special) {
  Line& line = lines_.back();
  if (line.advance < kMeasuredReach) {
    // NextStop counts the indent and advance does not: with an indent of 300 and an advance of
    // 200, the stop at 720 makes the advance 420.
    if (special == SpecialChar::kTab) line.advance = NextStop(line) - line.firstLineIndent;
    if (special == SpecialChar::kHardSpace) line.advance += line.characterWidth;
  }
  writer_.Special(special);
}

// Centres between the paragraph's indents, not on the page: were the text width 9360 and the right
// indent 720, with no left indent, flush right would stop at 8640 and centring at 4320. The 64-bit
// sums are clamped so that extreme indents cannot overflow.
void Document::AlignRest(Alignment alignment) {
  const Line& line = lines_.back();
  const int64_t right = int64_t{kTextWidth} - line.rightIndent;
  const int64_t stop =
      alignment == Alignment::kCentre ? (int64_t{line.leftIndent} + right) / 2 : right;
  AlignedRest rest;
  rest.alignment = alignment;
  rest.stop = static_cast<int32_t>(std::clamp<int64_t>(stop, INT32_MIN, INT32_MAX));
  rest.from = static_cast<int32_t>(
      std::clamp<int64_t>(int64_t{line.firstLineIndent} + line.advance, INT32_MIN, INT32_MAX));
  writer_.AlignRest(rest);
}

void Document::PageNumber(int known, NumberStyle style) {
  PageNumberField field;
  field.known = known;
  field.ofPage = InHeaderFooter();
  field.style = field.ofPage ? style : styleInForce_;
  Line& line = lines_.back();
  // Counts as one character, however many digits the number prints with.
  if (line.advance < kMeasuredReach) line.advance += line.characterWidth;
  writer_.PageNumber(field);
}

// The character width carries over from the last format. The tab count must not exceed
// kMaxTabStops, the size of the line's own array.
void Document::BeginParagraph(const ParagraphFormat& format) {
  Line& line = lines_.back();
  line.firstLineIndent = format.firstLineIndent;
  line.leftIndent = format.leftIndent;
  line.rightIndent = format.rightIndent;
  line.tabCount = format.tabCount;
  std::copy(format.tabs, format.tabs + format.tabCount, line.tabs);
  line.advance = 0;
  if (InMainText()) {
    // Must come before the flags are reset, as it reads the pending page break to know that a new
    // page begins.
    NextMainText();
    unknownJoins_ = false;
    pageBreakPending_ = columnBreakPending_ = false;
    pageHasText_ = true;
    paragraphOpen_ = true;
    commentWaiting_ = false;
  }
  writer_.BeginParagraph(format);
}

void Document::EndParagraph() {
  // A paragraph inside a note or comment leaves the flag alone, so the main paragraph around it
  // still counts as open.
  if (InMainText()) paragraphOpen_ = false;
  writer_.EndParagraph();
}

void Document::PageBreak() {
  if (InMainText()) {
    if (pageBreakPending_) EmptyParagraph();  // the page between two breaks
    pageBreakPending_ = true;
  }
  writer_.PageBreak();
}

void Document::ColumnBreak() {
  if (InMainText() && !parallel_) {  // in parallel columns: the next cell
    if (columnBreakPending_) EmptyParagraph();
    columnBreakPending_ = true;
  }
  writer_.ColumnBreak();
}

void Document::ColumnsOn(const ColumnLayout& layout) {
  if (!InMainText()) return;
  parallel_ = false;  // a table of parallel columns ends first
  // A column change settles owed pages but does not count as text: a header defined after it and
  // before the first paragraph still applies to this page.
  NextMainText();
  const ColumnSet set{layout, OwnColumns(layout), ColumnsOf(layout), layout.textWidth};
  columnsOn_ = true;
  parallel_ = set.columns.parallel;
  writer_.ColumnsOn(set);
}

void Document::ColumnsOff() {
  if (!InMainText()) return;
  if (!parallel_) NextMainText();
  columnsOn_ = parallel_ = false;
  writer_.ColumnsOff();
}

void Document::PageNumberPosition(PagePosition position) {
  position_ = position;
  pagesOwed_ = true;
  writer_.PageNumberPosition(position);
}

void Document::NewPageNumber(int number, NumberStyle style) {
  pageStyle_ = style;
  restart_ = number;
  pagesOwed_ = true;
  writer_.NewPageNumber(number, style);
}

void Document::BeginHeaderFooter(const HeaderFooter& hf) {
  HeaderFooterDefinition definition;
  definition.headerFooter = hf;
  // Asked before OpenFlow, after which the answer would always be no.
  definition.ofPages = InMainText();
  definition.slot = SlotOf(hf.kind);
  // Headers and footers of no known kind in a row may be a header and a footer: none
  // replaces another.
  definition.joins = definition.ofPages && definition.slot == kUnknownSlot && unknownJoins_;
  OpenFlow(Flow::kHeaderFooter);
  definitions_.push_back(definition);
  writer_.BeginHeaderFooter(definition);
}

void Document::EndHeaderFooter(const HeaderFooter&) {
  if (definitions_.empty()) return;
  const HeaderFooterDefinition definition = definitions_.back();
  definitions_.pop_back();
  CloseFlow();
  writer_.EndHeaderFooter(definition);
  if (!definition.ofPages) return;
  const HeaderFooter& hf = definition.headerFooter;
  const bool unknown = definition.slot == kUnknownSlot;
  unknownJoins_ = unknown;
  const Occurrence o = hf.occurrence;
  Defined& slot = defined_[definition.slot];
  // Both flags are replaced: a header A for even pages ends an earlier one for odd pages. An
  // occurrence that matches none of these clears both, which discontinues the slot.
  slot.odd = o == Occurrence::kEveryPage || o == Occurrence::kOddPages || unknown;
  slot.even = o == Occurrence::kEveryPage || o == Occurrence::kEvenPages || unknown;
  (hf.footer() ? footersDefined_ : headersDefined_) = true;
  pagesOwed_ = true;
  PlaceComments();
}

void Document::NoteReference(const Note& note) {
  Line& line = lines_.back();
  if (line.advance < kMeasuredReach)
    line.advance += static_cast<int64_t>(note.Label().size()) * line.characterWidth;
  NoteMark mark;
  mark.note = note;
  mark.label = note.Label();
  mark.inMainText = InMainText();
  if (mark.inMainText) {
    // A reader numbers its notes in turn from the first one's number; a note that breaks the
    // sequence, or has a mark, shows its own label.
    const int sequence = note.kind == NoteKind::kEndnote ? 1 : 0;
    // The first note sets the start unless it has a mark; either way it is counted, so a later
    // note cannot. Numbers 5, 9, 6 give a start of 5: 5 is automatic and 6 expected, 9 shows its
    // own label and leaves 6 expected, then 6 is automatic again.
    if (noteCount_[sequence]++ == 0 && note.mark.empty())
      firstNumber_[sequence] = expected_[sequence] = note.number;
    mark.automatic = note.mark.empty() && note.number == expected_[sequence];
    if (mark.automatic) ++expected_[sequence];
    mark.firstNumber = firstNumber_[sequence];
  }
  referred_ = mark;
  writer_.NoteReference(mark);
}

// Takes over the mark settled at the reference, so that text and note agree on label and
// numbering; the place is asked again, before the note's own flow opens.
void Document::BeginNote(const Note& note) {
  NoteMark mark = referred_;
  if (!(mark.note == note)) {  // a note the document does not refer to first
    mark = NoteMark{};
    mark.note = note;
    mark.label = note.Label();
  }
  mark.inMainText = InMainText();
  OpenFlow(Flow::kNote);
  notes_.push_back(mark);
  writer_.BeginNote(mark);
}

void Document::EndNote(const Note&) {
  if (notes_.empty()) return;
  const NoteMark mark = notes_.back();
  notes_.pop_back();
  CloseFlow();
  writer_.EndNote(mark);
  PlaceComments();
}

void Document::BeginComment() {
  ++commentDepth_;
  OpenFlow(Flow::kComment);
  writer_.BeginComment();
}

void Document::EndComment() {
  if (commentDepth_ == 0) return;
  CloseFlow();
  writer_.EndComment();
  // Only the outermost comment's end needs a paragraph; an inner one is part of it.
  if (--commentDepth_ > 0) return;
  commentWaiting_ = true;
  PlaceComments();
}

// Called whenever a flow closes, since a comment that ended inside a note or header can be placed
// only once the main text is reached. With no paragraph open it waits for the next one, or for
// EndDocument.
void Document::PlaceComments() {
  if (commentWaiting_ && InMainText() && paragraphOpen_) commentWaiting_ = false;
}

}  // namespace wp4conv
