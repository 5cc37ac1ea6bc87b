/*
 * Turns the document's events into the paragraphs, notes, tables and page contents of a package,
 * leaving the XML of each format to the derived writer. Events act on the top context of a stack;
 * its paragraph gathers run content in a body, which Release writes with its opening and closing,
 * or Ran streams once it grows too long. The main text's last paragraph stays held, so code that
 * writes after it must call ReleaseHeld first. Headers and footers are captured into slots and
 * composed into pages when those change.
 */
#include "package_writer.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <vector>

#include "byte_scan.h"
#include "text.h"

namespace wp4conv {
namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

}  // namespace

void AppendXmlText(std::string& out, std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  // Characters from `start` to `i` pass unchanged and are still to be copied; they go out as one
  // run when a marked byte stops the scan.
  size_t start = 0;
  size_t i = 0;
  const auto marks = [](Bytes16 b) {
    return (b < 0x20) | (b >= 0x80) | (b == '&') | (b == '<') | (b == '>') | (b == '"');
  };
  const auto picked = [](uint8_t c) {
    return c < 0x20 || c >= 0x80 || c == '&' || c == '<' || c == '>' || c == '"';
  };
  for (;;) {
    i = FindMarked(text, i, marks, picked);  // printable ASCII but the four passes
    if (i == text.size()) break;
    const unsigned char c = bytes[i];
    out.append(text.data() + start, i - start);
    if (c < 0x80) {
      switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\t':
        case '\n':
        case '\r': out += static_cast<char>(c); break;
        default: out += kReplacement; break;
      }
      ++i;
    } else {
      char32_t code = 0;
      const size_t length = Utf8At(text, i, code);
      // Malformed input is skipped one byte at a time, so the loop advances and decoding starts
      // again at the next byte; a decoded U+FFFE or U+FFFF is replaced once as a whole.
      if (length == 0 || code == 0xFFFE || code == 0xFFFF) {
        out += kReplacement;
        i += length == 0 ? 1 : length;
      } else {
        out.append(text.data() + i, length);
        i += length;
      }
    }
    start = i;
  }
  out.append(text.data() + start, text.size() - start);
}


namespace {

// The months as a summary may spell them: the first three letters name one.
constexpr std::string_view kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                        "jul", "aug", "sep", "oct", "nov", "dec"};

bool IsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

std::optional<std::string> DateOf(int year, int month, int day) {
  constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 100) year += 1900;  // WordPerfect 4.2's documents are of the 20th century
  // The month is tested before it indexes kDays, which also turns away the -1 of an unknown month
  // name. Two-digit years are already widened, so 100 to 999 fail here.
  if (year < 1000 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > kDays[month - 1] || (month == 2 && day == 29 && !IsLeap(year)))
    return std::nullopt;
  const auto twoDigits = [](int n) {
    return std::string{static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)};
  };
  return std::to_string(year) + "-" + twoDigits(month) + "-" + twoDigits(day);
}

}  // namespace

std::optional<std::string> IsoDate(std::string_view text) {
  // The date as words and numbers: "jan", "5", "1988".
  std::vector<std::string> words;
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (!std::isalnum(c)) {
      ++i;
      continue;
    }
    const bool digits = std::isdigit(c) != 0;
    std::string word;
    while (i < text.size() &&
           (digits ? std::isdigit(static_cast<unsigned char>(text[i])) != 0
                   : std::isalpha(static_cast<unsigned char>(text[i])) != 0))
      word += static_cast<char>(std::tolower(static_cast<unsigned char>(text[i++])));
    // A fourth word rejects the text, so "Jan 5th, 1988" is no date: "5th" splits into "5" and
    // "th". Four digits keep std::stoi in range, and nine letters fit "september".
    if (words.size() == 3 || word.size() > (digits ? 4u : 9u)) return std::nullopt;
    words.push_back(std::move(word));
  }
  if (words.size() != 3) return std::nullopt;
  const auto number = [](const std::string& word) {
    return std::isdigit(static_cast<unsigned char>(word[0])) ? std::stoi(word) : -1;
  };
  const auto month = [](const std::string& word) {
    if (word.size() < 3) return -1;
    for (size_t m = 0; m < std::size(kMonths); ++m)
      if (word.substr(0, 3) == kMonths[m]) return static_cast<int>(m) + 1;
    return -1;
  };
  const int a = number(words[0]), b = number(words[1]), c = number(words[2]);
  if (a < 0 && b >= 0 && c >= 0) return DateOf(c, month(words[0]), b);          // Jan 5, 1988
  if (a >= 0 && b < 0 && c >= 0) return DateOf(c, month(words[1]), a);          // 5 Jan 1988
  if (a < 0 || b < 0 || c < 0) return std::nullopt;
  // Four digits in front mean year first; otherwise the month comes first, so "13/5/88" fails in
  // DateOf rather than being read as 13 May.
  if (words[0].size() == 4) return DateOf(a, b, c);                             // 1988-01-05
  return DateOf(c, a, b);                                                       // 1/5/88
}

void AppendXmlElement(std::string& out, const char* name, std::string_view text,
                      const char* attributes) {
  if (text.empty()) return;
  out.append("<").append(name).append(attributes).append(">");
  AppendXmlText(out, text);
  out.append("</").append(name).append(">");
}

std::string SummaryDescription(const DocumentSummary& summary) {
  std::string description =
      summary.created.empty() || IsoDate(summary.created) ? "" : "Created " + summary.created;
  if (!summary.comments.empty())
    description += (description.empty() ? "" : "\n") + summary.comments;
  return description;
}

void PackageWriter::BeginDocument(const DocumentInfo& info) {
  firstNumber_[0] = info.firstFootnote;
  firstNumber_[1] = info.firstEndnote;
  Start(info);
  at(0).out = &MainText();
}

void PackageWriter::EndDocument() {
  if (pageBreakPending_ || pageBreakTaken_ || columnBreakPending_ || !comments_.empty()) {
    // A break that ends the document, or comments after its last paragraph.
    BeginParagraph(ParagraphFormat{});
    EndParagraph();
  }
  if (InTable()) EndTable();
  if (atEnd_) Settle(*atEnd_);  // redefined after the last page's text: for pages to come
  Finish();
}

void PackageWriter::Ran(Context& c) {
  Context& r = Receiver(c);
  Paragraph& p = r.paragraph;
  if (!p.streaming && p.body.size() <= kHoldLimit) return;
  if (!p.streaming) {
    std::string opening;
    Opening(r, "", opening);
    Emit(r, opening);
    p.streaming = true;
  }
  Emit(r, p.body);
  p.body.clear();
  // Offsets into the body, such as textAt, hold only while this count is unchanged, because the
  // body was just emptied.
  ++p.spills;
}

// A context without an output of its own writes into the paragraph of `into`, whose own limit Put
// then applies; a note whose OpenNote returns null ends up this way in the main text's paragraph.
void PackageWriter::Emit(Context& c, std::string_view xml) {
  if (c.out != nullptr)
    c.out->Append(xml);
  else
    Put(at(c.into), xml);
}

void PackageWriter::Reset(Paragraph& p) {
  // As Paragraph{} but for the stops past tabCount, which nothing reads.
  ParagraphFormat& f = p.format;
  f.alignment = Alignment::kLeft;
  f.leftIndent = f.rightIndent = f.firstLineIndent = 0;
  f.lineSpacing = kDefaultLineSpacing;
  f.tabCount = 0;
  p.extraStops = 0;
  p.spills = 0;
  p.pageBreak = p.columnBreak = p.open = p.held = p.streaming = false;
  p.body.clear();
}

void PackageWriter::Release(Context& c, std::string_view section) {
  Paragraph& p = c.paragraph;
  if (!p.open && !p.held) return;
  // Runs are closed first: what that adds belongs in the body, and if it pushes the body past
  // kHoldLimit, the test of `streaming` below must see it.
  CloseRun(c);
  if (!p.streaming) {
    opening_.clear();
    Opening(c, section, opening_);
    Emit(c, opening_);
    Emit(c, p.body);
  } else if (!p.body.empty()) {
    Emit(c, p.body);
  }
  Emit(c, Closing());
  Reset(p);
}

bool PackageWriter::ReleaseHeld(std::string_view section) {
  Context& m = at(0);
  if (!m.paragraph.held) return false;
  // Read before Release, whose Reset clears the flag. The opening of a streaming paragraph is
  // already out, so the section is not written and false tells the caller so.
  const bool carried = !m.paragraph.streaming;
  Release(m, carried ? section : "");
  return carried;
}

void PackageWriter::PagesChanged(const PageFurniture& pages, bool atEnd) {
  if (atEnd) {
    atEnd_ = pages;
    return;
  }
  if (InTable()) EndTable();  // the columns that end here were a table
  Settle(pages);
}

void PackageWriter::Settle(const PageFurniture& furniture) {
  Pages pages;
  pages.headers = furniture.headers;
  pages.footers = furniture.footers;
  pages.style = furniture.style;
  pages.restart = furniture.restart;
  for (const bool footer : {false, true})
    for (const int parity : {0, 1}) {
      std::string& content = footer ? pages.footer[parity] : pages.header[parity];
      // The captured XML is copied in now, so a slot redefined later does not alter the pages
      // already in force.
      for (const PagePiece& piece : footer ? furniture.footer[parity] : furniture.header[parity])
        content += piece.kind == PagePiece::Kind::kSlot
                       ? content_[piece.slot]
                       : PageNumberParagraph(footer, piece.alignment);
    }
  // A restart counts as a difference, and is dropped once in force: the same pages without one
  // then compare equal, while a second restart at 1 is passed on again.
  if (pages == inForce_) return;
  PagesChanged(pages);
  inForce_ = std::move(pages);
  inForce_.restart.reset();
}

void PackageWriter::BeginParagraph(const ParagraphFormat& format) {
  Context& c = top();
  if (c.inlined) {
    // In line there is no paragraph to open: a note's first paragraph follows its label directly,
    // and later ones start with a line break.
    if (c.marked) LineBreak(c);
    c.marked = true;
    return;
  }
  if (InMainText()) {
    // The held paragraph belongs to the cell before this point, so it is written before OpenCell
    // can open another.
    ReleaseHeld("");
    if (InTable()) OpenCell();
  } else {
    Release(c, "");
  }
  Paragraph& p = c.paragraph;
  p.format = format;
  p.open = true;
  if (InMainText()) {
    p.pageBreak = pageBreakPending_;
    p.columnBreak = columnBreakPending_;
    pageBreakPending_ = pageBreakTaken_ = columnBreakPending_ = false;
    mainHasText_ = cellHasText_ = true;
  }
  c.runOpen = c.textOpen = false;
  c.lastSpace = true;
  if (InMainText()) PlaceComments();
}

void PackageWriter::EndParagraph() {
  Context& c = top();
  CloseRun(c);
  if (c.inlined) return;
  c.paragraph.open = false;
  // In the main text the paragraph waits, since a coming section change may put its properties
  // there; other flows write it at once.
  c.paragraph.held = true;
  if (!InMainText()) Release(c, "");
}

void PackageWriter::Inline(const CharFormat& format) { top().chars = format; }

void PackageWriter::Text(std::string_view utf8) { RunText(top(), utf8); }

void PackageWriter::Special(SpecialChar special) { RunSpecial(top(), special); }

void PackageWriter::AlignRest(const AlignedRest& rest) {
  Context& c = top();
  Paragraph& p = c.paragraph;
  // Stops go into the opening, so none can be added once it is written. A fifth stop in a
  // paragraph is dropped as well, but its tab is still sent.
  if (!c.inlined && !p.streaming && p.extraStops < 4) {
    Tab& stop = p.extra[p.extraStops];
    stop = Tab{};
    stop.kind = rest.alignment == Alignment::kCentre ? TabKind::kCentre : TabKind::kRight;
    stop.position = rest.stop;
    p.passed[p.extraStops++] = rest.from;
  }
  RunSpecial(c, SpecialChar::kTab);
}

void PackageWriter::PageNumber(const PageNumberField& field) { RunPageNumber(top(), field); }

void PackageWriter::PageBreak() {
  if (!InMainText()) return;
  if (pageBreakPending_ || pageBreakTaken_) {  // the page between two breaks
    BeginParagraph(ParagraphFormat{});
    EndParagraph();
  }
  pageBreakPending_ = true;
}

void PackageWriter::ColumnBreak() {
  if (!InMainText()) return;
  if (InTable()) {  // the next cell
    ReleaseHeld("");
    OpenCell();
    CloseCell();
    return;
  }
  if (columnBreakPending_) {
    BeginParagraph(ParagraphFormat{});
    EndParagraph();
  }
  columnBreakPending_ = true;
}

void PackageWriter::ColumnsOn(const ColumnSet& set) {
  if (!InMainText()) return;
  pageBreakTaken_ = false;
  if (InTable()) EndTable();
  const Columns& columns = set.columns;
  if (columns.parallel) {
    // Newspaper columns are ended before columns_ turns parallel. The table itself starts with the
    // first OpenCell, so a set without paragraphs or column breaks writes none.
    ReleaseHeld("");
    ColumnsChanged(Columns{});
    columns_ = columns;
    return;
  }
  columns_ = columns;
  ColumnsChanged(columns_);
}

void PackageWriter::ColumnsOff() {
  if (!InMainText()) return;
  pageBreakTaken_ = false;
  // EndTable resets columns_, and ColumnsOn already told the derived writer of plain columns, so
  // ColumnsChanged is not called again.
  if (InTable()) {
    EndTable();
    return;
  }
  columns_ = Columns{};
  ColumnsChanged(columns_);
}

// A cell of the table of parallel columns opens at its first paragraph or at a column
// break, and a row with its first cell.
void PackageWriter::OpenCell() {
  std::string xml;
  if (!tableOpen_) xml += TableXml(TablePart::kTable, columns_, 0);
  if (!rowOpen_) {
    xml += TableXml(TablePart::kRow, columns_, 0);
    cell_ = 0;
  }
  if (!cellOpen_) xml += TableXml(TablePart::kCell, columns_, cell_);
  tableOpen_ = rowOpen_ = true;
  // A cell that stays open keeps its flag, or CloseCell would add an empty paragraph after its
  // text.
  if (!cellOpen_) cellHasText_ = false;
  cellOpen_ = true;
  MainText().Append(xml);
}

// Ends the open cell (with an empty paragraph if it has none), and its row after the last.
void PackageWriter::CloseCell() {
  std::string xml;
  if (!cellHasText_) xml += EmptyParagraph();
  xml += TableXml(TablePart::kCellEnd, columns_, cell_);
  cellOpen_ = false;
  // With three columns, closing cell 2 makes cell_ 3 and ends the row; OpenCell sets it back to 0
  // with the next row.
  if (++cell_ == columns_.count) {
    xml += TableXml(TablePart::kRowEnd, columns_, 0);
    rowOpen_ = false;
  }
  MainText().Append(xml);
}

// The row is filled with empty cells and the table ends.
void PackageWriter::EndTable() {
  ReleaseHeld("");
  if (rowOpen_) {
    if (cellOpen_) CloseCell();
    // CloseCell advances cell_ and clears rowOpen_ after the last one: with three columns and cell
    // 0 closed, cells 1 and 2 are filled.
    while (rowOpen_) {
      OpenCell();
      CloseCell();
    }
  }
  if (tableOpen_) MainText().Append(TableXml(TablePart::kTableEnd, columns_, 0));
  tableOpen_ = false;
  columns_ = Columns{};
}

void PackageWriter::BeginHeaderFooter(const HeaderFooterDefinition& hf) {
  Context& t = top();
  Context c;
  c.flow = Flow::kHeaderFooter;
  c.footer = hf.headerFooter.footer();
  if (t.inlined) {
    c.inlined = true;
    c.into = t.into;
    c.marked = true;  // its first paragraph is a new line of the note
  } else if (InMainText()) {
    // Flushed first so that bytes still buffered reach captured_ and are cleared with it, not
    // carried into this definition.
    capture_.Flush();
    captured_.clear();
    c.out = &capture_;
  } else {
    c.out = t.out;
    c.into = t.into;
  }
  Push(c);
}

void PackageWriter::EndHeaderFooter(const HeaderFooterDefinition& hf) {
  Context& c = top();
  CloseRun(c);
  if (!c.inlined) Release(c, "");
  Pop();
  if (!hf.ofPages) return;
  capture_.Flush();
  std::string& slot = content_[hf.slot];
  if (hf.joins)
    slot += captured_;
  else
    slot = std::move(captured_);
  captured_.clear();
  PlaceComments();
}

void PackageWriter::NoteReference(const NoteMark& mark) {
  Context& t = top();
  CloseRun(t);
  if (!InMainText()) return InlineNoteMark(t, mark.label);
  Context n;
  n.flow = Flow::kNote;
  n.noteKind = mark.note.kind;
  const int part = mark.note.kind == NoteKind::kEndnote ? 1 : 0;
  firstNumber_[part] = mark.firstNumber;
  n.note = ++noteIds_[part];
  n.number = mark.note.number;
  if (!mark.automatic) n.label = mark.label;
  ReferenceMark(t, n);
  // BeginNote moves this out when the note starts in the main text, so a reference must come
  // before its note with no other reference in between.
  pendingNote_ = std::move(n);
}

void PackageWriter::BeginNote(const NoteMark& mark) {
  const bool real = InMainText();
  Context& t = top();
  Context c = real ? std::move(pendingNote_) : Context{};
  c.flow = Flow::kNote;
  c.noteKind = mark.note.kind;
  if (real) {
    c.into = 0;
  } else {
    c.label = mark.label;
    c.inlined = true;
    // An enclosing context that is itself in line passes on its own `into`, so the target is not
    // in line and Receiver needs a single step. Otherwise depth() - 1 is the enclosing context,
    // read before Push.
    c.into = t.inlined ? t.into : depth() - 1;
  }
  Push(c);
  if (real) top().out = OpenNote(at(0), top());
}

void PackageWriter::EndNote(const NoteMark&) {
  Context& c = top();
  CloseRun(c);
  if (c.inlined) {
    InlineNoteEnd(c);
  } else {
    Release(c, "");
    CloseNote(at(0), c);
  }
  Pop();
  PlaceComments();
}

void PackageWriter::BeginComment() {
  Context& t = top();
  Context c;
  c.flow = Flow::kComment;
  // Counted on the way in and out, so a comment inside another shares the outer one's output and
  // ends without an anchor of its own.
  if (commentDepth_++ > 0) {  // it joins the comment it stands in
    c.out = t.out;
    c.into = t.into;
    c.inlined = t.inlined;
  } else {
    c.out = &OpenComment();
  }
  Push(c);
}

void PackageWriter::EndComment() {
  Context& c = top();
  CloseRun(c);
  if (!c.inlined) Release(c, "");
  Pop();
  if (--commentDepth_ > 0) return;
  comments_ += CloseComment();
  PlaceComments();
}

// Comments wait for a paragraph of the main text to anchor them.
void PackageWriter::PlaceComments() {
  // Callers need not check: without an open main-text paragraph the anchors stay in comments_
  // until the next one opens.
  if (comments_.empty() || !InMainText() || !at(0).paragraph.open) return;
  Context& m = at(0);
  CloseRun(m);
  Put(m, comments_);
  comments_.clear();
}

}  // namespace wp4conv
