// One standalone HTML5 file with its style sheet.
//
// - Paragraphs are <p> with their alignment, indents (margin-left, margin-right and
//   text-indent, twips as points), line spacing (line-height) and white space kept
//   (pre-wrap), so that spaces and tabs stand as typed.
// - Layouts are classes, each a rule written once: a paragraph's ("p1") in a <style> element
//   before the first paragraph in it, a tab's block ("t1") in one after the first paragraph
//   that holds it (the page streams, and a rule holds for the whole page wherever it stands).
//   Notes are appended at the end: a class they use first is defined among them. Past
//   kRemembered classes a layout is a style attribute in place, so that memory stays bounded.
// - Tab stops: CSS has no stops at chosen positions, so each tab is a TAB character in an
//   inline block as wide as the way to the next stop of the paragraph's ruler (every half
//   inch without one, and after its last stop); the text after a right, decimal or centred
//   stop is set in a block that ends or is centred at the stop. The way is measured in the
//   page's fixed-pitch font, where a character at 12 points is one WordPerfect column
//   (1/10 inch), from the start of the line: the stops hold on a paragraph's first line, as
//   in the tables that tabs make. The blocks and the page's width are in characters of that
//   font (ch), so that a font a little wider than 1/10 inch moves the stops with the text
//   and a stop at the right margin still ends the line there. Tabs in a row to left stops are
//   one block, as wide as their way.
// - Character formats: <b>, <s>, <u> (class "continuous" or "double" for those styles),
//   <sub>, <sup>, and a <span> with the font size when it is not 12 points.
// - Headers and footers are <header> and <footer> where they are defined, with classes for
//   the kind and the pages they print on ("header-a every-page", "footer-b even-pages"), or
//   <aside class="header-footer"> where the bytes do not say which; each is labelled by its
//   title ("Header A, every page"). A page number (^B) is <span class="page-number">: the
//   number of the page it prints on in the main text, "#" in a header or footer; the
//   page-number settings are empty labelled <div>s. Where each page after the first begins
//   stands an empty <span class="page-start" id="page-N" data-page="12">, N counting pages
//   from 1 and data-page the number the page prints; the screen shows it in the margin.
// - Notes: a reference "[1]" (a superscript link) in the text, the notes at the end, the
//   footnotes in <section class="footnotes">, the endnotes in <section class="endnotes">,
//   each linking back. Comments are hidden <aside class="comment">s where they stand; the
//   summary is <meta> in the head (author, contributor for the typist, date, description).
//   A comment in the middle of a paragraph is a hidden <span> there, its paragraphs as lines,
//   so that the paragraph stays whole.
// - Column mode is a <div class="columns"> as wide as the document's columns (each holding its
//   right position): newspaper columns are CSS columns, which flow in order, with the
//   definition's gap; parallel columns are a grid with each column's own width and gap, a
//   cell for each column's text between column breaks, row by row. A set wider than the
//   page's line widens the page, on screen, to the document's margins. Column and page breaks are <div>s that break after themselves
//   when printed (a dashed line on screen for pages).
#include <array>
#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "byte_scan.h"
#include "format_units.h"
#include "writer_flow.h"
#include "writers.h"

namespace wp4conv {
namespace {

constexpr const char* kStyleSheet = R"(html { background: #fff; }
body { margin: 0 auto; max-width: 65ch; padding: 72pt 12pt; color: #000;
  font-family: "Courier New", Courier, "Liberation Mono", monospace; font-size: 12pt; }
p { margin: 0; line-height: 12pt; white-space: pre-wrap; tab-size: 36pt;
  overflow-wrap: break-word; }
p:empty::before { content: "\200B"; }
.tab, .tab-right, .tab-centre { display: inline-block; white-space: pre; tab-size: 0; }
.tab-right { text-align: right; }
.tab-centre { text-align: center; }
u.double { text-decoration-style: double; }
.flush-right { float: right; }
.page-break { break-after: page; border-top: 1px dashed #aaa; margin: 12pt 0; }
.page-start::before { content: "page " attr(data-page); float: right; color: #888; font: 8pt sans-serif; }
.column-break { break-after: column; }
.columns { column-gap: 36pt; }
.parallel { display: grid; align-items: start; column-gap: 0; }
.header-footer, header, footer { border: 1px dotted #aaa; color: #444; margin: 6pt 0;
  padding: 3pt 6pt; }
.header-footer::before, header::before, footer::before, .page-numbering::before {
  display: block; color: #888; font: 8pt sans-serif; }
.header-footer::before, header::before, footer::before { content: attr(title); }
.page-numbering::before { content: "Page number: " attr(data-position); }
.page-numbering[data-number]::before { content: "Page number set to " attr(data-number); }
.note-ref a, .note-back { text-decoration: none; }
.notes { border-top: 1px solid #aaa; margin-top: 24pt; padding-top: 6pt; }
.notes h2 { font-size: 12pt; margin: 0 0 6pt; }
.note { margin-bottom: 6pt; }
@media print {
  body { padding: 0; max-width: none; }
  .page-break { border: 0; margin: 0; }
  .page-start::before { content: none; }
}
@page { size: 8.5in 11in; margin: 1in; }
)";

constexpr std::array<bool, 256> kHtmlEscaped = ByteSet("&<>\"");

void AppendEscaped(Output& out, std::string_view text) {
  const auto marks = [](Bytes16 b) { return (b == '&') | (b == '<') | (b == '>') | (b == '"'); };
  const auto picked = [](uint8_t byte) { return kHtmlEscaped[byte]; };
  size_t start = 0;
  for (size_t i = FindMarked(text, 0, marks, picked); i < text.size();
       i = FindMarked(text, i + 1, marks, picked)) {
    const char* entity = nullptr;
    switch (text[i]) {
      case '&': entity = "&amp;"; break;
      case '<': entity = "&lt;"; break;
      case '>': entity = "&gt;"; break;
      default: entity = "&quot;"; break;
    }
    out.Append(text.substr(start, i - start));
    out.Append(entity);
    start = i + 1;
  }
  out.Append(text.substr(start));
}

// What the writer keeps for the main text and for each open header, footer and note.
struct HtmlContext {
  Output* out;
  std::string note{};  // the note's id ("footnote-1"), or ""
  std::string label{};
  bool noteLabelled = false;
  bool flushRight = false;
  // A comment (or what stands in one) in the middle of a paragraph: its paragraphs are lines of
  // a span, so that the paragraph around it stays whole.
  bool inLine = false;
  bool paragraphOpen = false;
  bool anyParagraph = false;
  CharFormat format{};          // what the open tags give
  std::string closing{};        // the end tags of the open ones, innermost first
  ParagraphFormat paragraph{};  // the open paragraph's format, for its tab stops
  int64_t advance = 0;          // twips from the start of the line to the next character
  int tabs = 0;                 // tabs to left stops in a row, not yet written
  int64_t tabWidth = 0;         // and their way
  std::optional<TabKind> stopBlock{};  // the kind of the stop whose block is open
  int64_t stop = 0;             // that stop's position
  int64_t blockStart = 0;       // where its block begins
  int64_t blockLeast = 0;       // its least width
  int64_t blockRoom = 0;        // and its greatest: the room left on the line
};

class HtmlWriter final : public WriterFlow<HtmlContext> {
 public:
  using Context = HtmlContext;

  explicit HtmlWriter(Output& out) : WriterFlow(out, HtmlContext{&out}) {}

  void BeginDocument(const DocumentInfo& info) override {
    main_.Append("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n");
    main_.Append("<meta name=\"generator\" content=\"wp4conv\">\n<title>");
    AppendEscaped(main_, info.title);
    main_.Append("</title>\n");
    if (info.summary) {
      const DocumentSummary& s = *info.summary;
      const std::pair<const char*, const std::string*> fields[] = {
          {"author", &s.author}, {"contributor", &s.typist}, {"date", &s.created},
          {"description", &s.comments}};
      for (const auto& [name, value] : fields) {
        if (value->empty()) continue;
        main_.Append(std::string("<meta name=\"") + name + "\" content=\"");
        AppendEscaped(main_, *value);
        main_.Append("\">\n");
      }
    }
    main_.Append("<style>\n");
    main_.Append(kStyleSheet);
    main_.Append("</style>\n</head>\n<body>\n");
  }

  void EndDocument() override {
    WriteTabs(top());
    for (const auto& list : kNoteLists) {
      if (!HasNotes(list.kind)) continue;
      std::string heading = list.heading;
      for (char& c : heading) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      main_.Append("<section class=\"notes " + heading + "\">\n<h2>" + list.heading + "</h2>\n");
      if (!AppendNotes(list.kind)) return;
      main_.Append("</section>\n");
    }
    main_.Append("</body>\n</html>\n");
  }

  void BeginParagraph(const ParagraphFormat& format) override {
    Context& c = top();
    Output& out = *c.out;
    c.paragraphOpen = true;
    if (c.inLine) {
      if (c.anyParagraph) out.Append("<br>");
      c.anyParagraph = true;
      c.format = CharFormat{};
      c.paragraph = format;
      c.advance = 0;
      return;
    }
    // Paragraphs in a row mostly share their format: its opening tag is made once for them.
    if (!openingKnown_ || !SameLayout(format, opened_, false)) {
      openingKnown_ = true;
      opened_ = format;
      opening_ = ParagraphOpening(format, openingClass_);
    }
    if (openingClass_ != 0) Define(out, openingClass_);
    out.Append(opening_);
    out.Put('>');
    if (!c.note.empty() && !c.noteLabelled) {
      out.Append("<a class=\"note-back\" href=\"#" + c.note + "-ref\">[");
      AppendEscaped(out, c.label);
      out.Append("]</a> ");
      c.noteLabelled = true;
    }
    c.format = CharFormat{};
    c.paragraph = format;
    c.advance = 0;
  }

  void EndParagraph() override {
    Context& c = top();
    WriteTabs(c);
    CloseInline(c);
    if (c.stopBlock) c.out->Append("</span>");
    c.stopBlock.reset();
    if (c.flushRight) c.out->Append("</span>");
    c.flushRight = false;
    c.paragraphOpen = false;
    if (c.inLine) return;
    c.out->Append("</p>\n");
    WriteRules(*c.out);
  }

  void Inline(const CharFormat& format) override {
    Context& c = top();
    WriteTabs(c);
    CloseInline(c);
    OpenInline(c, format);
  }

  void Text(std::string_view utf8) override {
    Context& c = top();
    WriteTabs(c);
    AppendEscaped(*c.out, utf8);
    c.advance += static_cast<int64_t>(CountUtf8Characters(utf8)) * CharacterWidth(c);
  }

  void Special(SpecialChar special) override {
    Context& c = top();
    if (special == SpecialChar::kTab) return Tab(c);
    WriteTabs(c);
    Output& out = *c.out;
    switch (special) {
      case SpecialChar::kTab: break;
      case SpecialChar::kHardSpace:
        out.Append("&nbsp;");
        c.advance += CharacterWidth(c);
        break;
      case SpecialChar::kSoftHyphen: out.Append("&shy;"); break;
    }
  }

  // Flush right floats the rest of the line to the right; centring cannot be had for part
  // of a line, so it becomes a tab.
  void AlignRest(const AlignedRest& rest) override {
    Context& c = top();
    WriteTabs(c);
    if (rest.alignment != Alignment::kRight || c.flushRight) {
      c.out->Put('\t');
      return;
    }
    CloseStopBlock(c);
    const CharFormat format = c.format;
    CloseInline(c);
    c.out->Append("<span class=\"flush-right\">");
    c.flushRight = true;
    OpenInline(c, format);
  }

  void PageBreak() override {
    WriteTabs(top());
    top().out->Append("<div class=\"page-break\"></div>\n");
  }
  void ColumnBreak() override {
    WriteTabs(top());
    if (parallel_ && InMainText()) {
      main_.Append("</div>\n");
      cell_ = (cell_ + 1) % columns_;
      OpenCell();
      return;
    }
    top().out->Append("<div class=\"column-break\"></div>\n");
  }
  void ColumnsOn(const ColumnSet& set) override {
    WriteTabs(top());
    // Each column's width and the gap after it, as the document lays them out.
    const Columns& own = set.own;
    columns_ = own.count;
    parallel_ = own.parallel && columns_ > 1;
    // CSS's newspaper columns are all as wide, with one gap: as wide as the widest, so that
    // none holds less than the document's.
    int64_t total = 0;
    int32_t widest = 0;
    for (int i = 0; i < columns_; ++i) {
      total += int64_t{own.widths[i]} + own.gaps[i];
      widest = std::max(widest, own.widths[i]);
    }
    if (!parallel_ && columns_ > 1)
      total = int64_t{widest} * columns_ + int64_t{own.gaps[0]} * (columns_ - 1);
    // A set wider than the page's line widens the page to the document's margins.
    const int64_t needed = std::max<int64_t>(own.indent, 0) + total;
    if (needed > pageWidth_) {
      pageWidth_ = std::max<int64_t>(needed, set.textWidth);
      main_.Append("<style>@media screen { body { max-width: " + Characters(pageWidth_) +
                   "; } }</style>\n");
    }
    std::string style = "width:" + TwipsAsPoints(total) + ";";
    if (own.indent > 0) style += "margin-left:" + TwipsAsPoints(own.indent) + ";";
    if (parallel_) {
      style += "grid-template-columns:";
      for (int i = 0; i < columns_; ++i) {
        style += ' ';
        style += TwipsAsPoints(own.widths[i]);
        if (i + 1 == columns_) break;
        style += ' ';
        style += TwipsAsPoints(own.gaps[i]);
      }
    } else {
      style += "column-count:" + std::to_string(columns_) + ";column-gap:" +
               TwipsAsPoints(columns_ > 1 ? own.gaps[0] : 0);
    }
    main_.Append(std::string("<div class=\"columns ") + (parallel_ ? "parallel" : "newspaper") +
                 "\" style=\"" + style + "\">\n");
    cell_ = 0;
    if (parallel_) OpenCell();
  }
  void ColumnsOff() override {
    WriteTabs(top());
    if (parallel_) main_.Append("</div>\n");
    parallel_ = false;
    main_.Append("</div>\n");
  }

  void PageNumber(const PageNumberField& field) override {
    WriteTabs(top());
    const int known = field.known;
    const NumberStyle style = field.style;
    Context& c = top();
    c.out->Append("<span class=\"page-number\">" +
                  (known == 0                       ? std::string("#")
                   : style == NumberStyle::kRoman ? RomanNumeral(known)
                                                   : std::to_string(known)) +
                  "</span>");
    c.advance += CharacterWidth(c);
  }
  // Where each page after the first begins, with the number it prints, for a reader to find
  // (and link to: "#page-5" is the fifth sheet).
  void PageBegins(int sheet, int number, NumberStyle style) override {
    if (sheet == 1) return;
    top().out->Append("<span class=\"page-start\" id=\"page-" + std::to_string(sheet) +
                      "\" data-page=\"" +
                      (style == NumberStyle::kRoman ? RomanNumeral(number) : std::to_string(number)) +
                      "\"></span>");
  }
  void PageNumberPosition(PagePosition position) override {
    WriteTabs(top());
    std::string name(NameOf(position));
    main_.Append("<div class=\"page-numbering\" data-position=\"" + name + "\"></div>\n");
  }
  void NewPageNumber(int number, NumberStyle style) override {
    WriteTabs(top());
    main_.Append("<div class=\"page-numbering\" data-number=\"" + std::to_string(number) +
                 (style == NumberStyle::kRoman ? " (roman)" : "") + "\"></div>\n");
  }

  void BeginHeaderFooter(const HeaderFooterDefinition& definition) override {
    WriteTabs(top());
    const HeaderFooter& hf = definition.headerFooter;
    const bool inLine = top().inLine || top().paragraphOpen;
    const std::string_view element = inLine ? "span" : ElementOf(hf);
    std::string classes;
    if (hf.kind == HeaderFooterKind::kUnknown) {
      classes = "header-footer";
    } else {
      classes = ClassOf(NameOf(hf.kind)) + " " + ClassOf(NameOf(hf.occurrence));
    }
    Output& out = *top().out;
    out.Put('<');
    out.Append(element);
    out.Append(" class=\"");
    out.Append(classes);
    out.Append("\" title=\"");
    out.Append(DescribeHeaderFooter(hf));
    out.Append(inLine ? "\">" : "\">\n");
    HtmlContext c{top().out};
    c.inLine = inLine;
    Push(c);
  }
  void EndHeaderFooter(const HeaderFooterDefinition& definition) override {
    WriteTabs(top());
    const HeaderFooter& hf = definition.headerFooter;
    const bool inLine = top().inLine;
    Pop();
    top().out->Append("</");
    top().out->Append(inLine ? "span" : ElementOf(hf));
    top().out->Append(inLine ? ">" : ">\n");
  }

  void NoteReference(const NoteMark& mark) override {
    WriteTabs(top());
    const Note& note = mark.note;
    const std::string id = IdOf(note);
    Output& out = *top().out;
    out.Append("<sup class=\"note-ref\"><a href=\"#" + id + "\" id=\"" + id + "-ref\">[");
    AppendEscaped(out, note.Label());
    out.Append("]</a></sup>");
  }
  void BeginNote(const NoteMark& mark) override {
    WriteTabs(top());
    const Note& note = mark.note;
    Output& out = NoteOutput(note.kind);
    out.Append("<div class=\"note\" id=\"" + IdOf(note) + "\">\n");
    HtmlContext c{&out};
    c.note = IdOf(note);
    c.label = note.Label();
    Push(c);
  }
  void EndNote(const NoteMark& mark) override {
    WriteTabs(top());
    const Note& note = mark.note;
    Output& out = *top().out;
    if (!top().noteLabelled) {
      out.Append("<p><a class=\"note-back\" href=\"#" + IdOf(note) + "-ref\">[");
      AppendEscaped(out, note.Label());
      out.Append("]</a></p>\n");
    }
    out.Append("</div>\n");
    Pop();
  }

  // A comment never prints: it is kept in the page, hidden, where it stands: between
  // paragraphs a block, in the middle of one a span.
  void BeginComment() override {
    WriteTabs(top());
    const bool inLine = top().inLine || top().paragraphOpen;
    top().out->Append(inLine ? "<span class=\"comment\" hidden>" : "<aside class=\"comment\" hidden>\n");
    HtmlContext c{top().out};
    c.inLine = inLine;
    Push(c);
  }
  void EndComment() override {
    WriteTabs(top());
    const bool inLine = top().inLine;
    Pop();
    top().out->Append(inLine ? "</span>" : "</aside>\n");
  }

 private:
  // "<p" and the class of a paragraph in `format` (its number in `id`, 0 for none), or its
  // style where no more classes are remembered; without the closing '>'.
  std::string ParagraphOpening(const ParagraphFormat& format, uint32_t& id) {
    std::string opening = "<p";
    id = 0;
    std::string style;
    if (format.alignment == Alignment::kRight) style += "text-align:right;";
    if (format.alignment == Alignment::kCentre) style += "text-align:center;";
    if (format.leftIndent != 0) style += "margin-left:" + TwipsAsPoints(format.leftIndent) + ";";
    if (format.rightIndent != 0) style += "margin-right:" + TwipsAsPoints(format.rightIndent) + ";";
    if (format.firstLineIndent != format.leftIndent)
      style += "text-indent:" +
               TwipsAsPoints(int64_t{format.firstLineIndent} - format.leftIndent) + ";";
    if (format.lineSpacing != kDefaultLineSpacing)
      style += "line-height:" + TwipsAsPoints(format.lineSpacing) + ";";
    if (!style.empty()) {
      style.pop_back();
      std::string key = "p" + style;
      if (const auto found = paragraphClasses_.find(key); found != paragraphClasses_.end()) {
        id = found->second;
      } else if (rules_.size() < kRemembered) {
        id = NewClass('p', style);
        paragraphClasses_.emplace(std::move(key), id);
      }
      if (id != 0) {
        opening += " class=\"";
        opening += rules_[id - 1].name;
        opening += '"';
      } else {
        opening += " style=\"";
        opening += style;
        opening += '"';
      }
    }
    return opening;
  }

  // A class of the page's own, "p1" or "t1", with the rule of `declarations`; its number.
  uint32_t NewClass(char prefix, std::string_view declarations) {
    ClassRule rule;
    rule.name = prefix;
    rule.name += std::to_string(++classCount_[prefix == 'p' ? 0 : 1]);
    rule.rule = "." + rule.name + "{" + std::string(declarations) + "}\n";
    rules_.push_back(std::move(rule));
    return static_cast<uint32_t>(rules_.size());
  }
  // Whether `out` is the main text's output (notes are appended after it).
  uint8_t PlaceOf(const Output& out) const { return &out == &main_ ? 1 : 2; }
  bool Defined(const Output& out, uint32_t id) const {
    const uint8_t where = rules_[id - 1].defined;
    return PlaceOf(out) == 1 ? (where & 1) != 0 : where != 0;
  }
  // Defines class `id` in `out` where it is not yet, before what follows.
  void Define(Output& out, uint32_t id) {
    if (Defined(out, id)) return;
    rules_[id - 1].defined |= PlaceOf(out);
    out.Append("<style>\n");
    out.Append(rules_[id - 1].rule);
    out.Append("</style>\n");
  }
  // Defines class `id` in `out` after the paragraph being written.
  void DefineAfter(Output& out, uint32_t id) {
    if (Defined(out, id)) return;
    rules_[id - 1].defined |= PlaceOf(out);
    pendingRules_[PlaceOf(out) - 1] += rules_[id - 1].rule;
  }
  void WriteRules(Output& out) {
    std::string& pending = pendingRules_[PlaceOf(out) - 1];
    if (pending.empty()) return;
    out.Append("<style>\n");
    out.Append(pending);
    out.Append("</style>\n");
    pending.clear();
  }

  // The class of a tab's block: kind 0 a left stop's (or the way to a centred block), 1 a
  // right or decimal stop's, 2 a centred one's; `least` its width or least width, `room` the
  // greatest. 0 where no more are remembered.
  uint32_t BlockClass(int kind, int64_t least, int64_t room) {
    const uint64_t key = static_cast<uint64_t>(kind) << 62 |
                         static_cast<uint64_t>(std::clamp<int64_t>(least, 0, 0x7FFFFFFF)) << 31 |
                         static_cast<uint64_t>(std::clamp<int64_t>(room, 0, 0x7FFFFFFF));
    if (const auto found = blockClasses_.find(key); found != blockClasses_.end())
      return found->second;
    if (rules_.size() >= kRemembered) return 0;
    std::string declarations = "display:inline-block;white-space:pre;tab-size:0;";
    if (kind == 0) {
      declarations += "width:" + Characters(least);
    } else {
      declarations += kind == 2 ? "text-align:center;" : "text-align:right;";
      declarations += "min-width:" + Characters(least) + ";max-width:" + Characters(room);
    }
    const uint32_t id = NewClass('t', declarations);
    blockClasses_.emplace(key, id);
    return id;
  }

  // A block reaching `width` further on the line, holding `tabs` tabs.
  void WayBlock(Context& c, int64_t width, int tabs) {
    Output& out = *c.out;
    const uint32_t id = BlockClass(0, width, 0);
    if (id != 0) {
      DefineAfter(out, id);
      out.Append("<span class=\"");
      out.Append(rules_[id - 1].name);
      out.Append("\">");
    } else {
      out.Append("<span class=\"tab\" style=\"width:" + Characters(width) + "\">");
    }
    for (int i = 0; i < tabs; ++i) out.Put('\t');
    out.Append("</span>");
  }
  // The tabs to left stops waiting to be written.
  void WriteTabs(Context& c) {
    if (c.tabs == 0) return;
    WayBlock(c, c.tabWidth, c.tabs);
    c.tabs = 0;
    c.tabWidth = 0;
  }

  // A parallel column's cell: its own column of the grid (the tracks between are the gaps).
  void OpenCell() {
    main_.Append("<div class=\"column\" style=\"grid-column:" + std::to_string(2 * cell_ + 1) +
                 "\">\n");
  }

  static std::string_view ElementOf(const HeaderFooter& hf) {
    if (hf.kind == HeaderFooterKind::kUnknown) return "aside";
    return hf.footer() ? "footer" : "header";
  }
  // "Header A" -> "header-a", "every page" -> "every-page".
  static std::string ClassOf(std::string_view name) {
    std::string text(name);
    for (char& c : text)
      c = c == ' ' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  }
  // "footnote-3", "endnote-1", "note-2".
  static std::string IdOf(const Note& note) {
    return std::string(NameOf(note.kind)) + "-" + std::to_string(note.number);
  }

  // Twips as characters of the page's font at 12 points (ch), 144 twips each: 720 -> "5ch",
  // 216 -> "1.5ch".
  static std::string Characters(int64_t twips) {
    twips = std::clamp(twips, -kMaxCssTwips, kMaxCssTwips);
    const int64_t hundredths = (twips * 100 + (twips < 0 ? -72 : 72)) / 144;
    std::string text = hundredths < 0 ? "-" : "";
    const int64_t magnitude = hundredths < 0 ? -hundredths : hundredths;
    text += std::to_string(magnitude / 100);
    if (magnitude % 100 != 0) {
      text += '.';
      text += static_cast<char>('0' + magnitude % 100 / 10);
      if (magnitude % 10 != 0) text += static_cast<char>('0' + magnitude % 10);
    }
    return text + "ch";
  }

  // A character's width in the fixed-pitch font, in twips: 3/5 of the font size.
  static int32_t CharacterWidth(const Context& c) { return 6 * c.format.halfPoints; }

  // The tab as a block that reaches the next stop after the current place on the line. The
  // text after a right, decimal or centred stop goes into a block that ends, or is centred,
  // at the stop (decimal stops align the text's end, which holds for figures with as many
  // decimals); the block closes at the next tab or at the end of the paragraph.
  void Tab(Context& c) {
    if (c.flushRight) {
      c.out->Put('\t');
      return;
    }
    CloseStopBlock(c);
    const ParagraphFormat& f = c.paragraph;
    int64_t here = int64_t{f.firstLineIndent} + c.advance;
    int64_t stop = here < 0 ? 0 : (here / kDefaultTabInterval + 1) * kDefaultTabInterval;
    TabKind kind = TabKind::kLeft;
    for (int i = 0; i < f.tabCount; ++i)
      if (f.tabs[i].position > here) {
        stop = f.tabs[i].position;
        kind = f.tabs[i].kind;
        break;
      }
    if (kind == TabKind::kLeft) {
      ++c.tabs;
      c.tabWidth += stop - here;
      c.advance = stop - f.firstLineIndent;
      return;
    }
    WriteTabs(c);
    // A centred block reaches as far right of the stop as left of it, within the line. No
    // block reaches past the line's end: a text too long for the room left runs on past the
    // margin, as it would on paper, instead of moving to a line of its own.
    const bool centred = kind == TabKind::kCentre;
    const int64_t lineEnd = int64_t{kTextWidth} - f.rightIndent;
    int64_t start = here;
    if (centred) {
      const int64_t reach = std::max<int64_t>(0, std::min(stop - here, lineEnd - stop));
      start = stop - reach;
      if (start > here) WayBlock(c, start - here, 0);
    }
    const int64_t room = std::max<int64_t>(0, lineEnd - start);
    const int64_t least = std::min(centred ? 2 * (stop - start) : stop - start, room);
    const CharFormat format = c.format;
    CloseInline(c);
    if (const uint32_t id = BlockClass(centred ? 2 : 1, least, room); id != 0) {
      DefineAfter(*c.out, id);
      c.out->Append("<span class=\"");
      c.out->Append(rules_[id - 1].name);
      c.out->Append("\">\t");
    } else {
      c.out->Append(std::string("<span class=\"") + (centred ? "tab-centre" : "tab-right") +
                    "\" style=\"min-width:" + Characters(least) + ";max-width:" +
                    Characters(room) + "\">\t");
    }
    here = start;
    c.stopBlock = kind;
    c.stop = stop;
    c.blockStart = here;
    c.blockLeast = least;
    c.blockRoom = room;
    c.advance = here - f.firstLineIndent;
    OpenInline(c, format);
  }

  // Ends the block of a right, decimal or centred stop; the line goes on after its text.
  void CloseStopBlock(Context& c) {
    if (!c.stopBlock) return;
    const CharFormat format = c.format;
    CloseInline(c);
    c.out->Append("</span>");
    const int32_t first = c.paragraph.firstLineIndent;
    const int64_t width = first + c.advance - c.blockStart;
    // The block is as wide as its text or its least width, whichever is more, within the room
    // of the line: the line goes on after it.
    c.advance = c.blockStart + std::min(std::max(width, c.blockLeast), c.blockRoom) - first;
    c.stopBlock.reset();
    OpenInline(c, format);
  }

  void CloseInline(Context& c) {
    c.out->Append(c.closing);
    c.closing.clear();
    c.format = CharFormat{};
  }

  void OpenInline(Context& c, const CharFormat& format) {
    Output& out = *c.out;
    std::string closing;
    if (format.halfPoints != kDefaultHalfPoints) {
      out.Append("<span style=\"font-size:" + HalfPointsAsPoints(format.halfPoints) + "\">");
      closing = "</span>";
    }
    const uint8_t a = format.attributes;
    if (a & kBold) {
      out.Append("<b>");
      closing = "</b>" + closing;
    }
    if (a & kStrikeout) {
      out.Append("<s>");
      closing = "</s>" + closing;
    }
    if (a & kAnyUnderline) {
      out.Append(a & kUnderlineDouble       ? "<u class=\"double\">"
                 : a & kUnderlineContinuous ? "<u class=\"continuous\">"
                                            : "<u>");
      closing = "</u>" + closing;
    }
    if (a & (kSubscript | kSuperscript)) {
      out.Append(a & kSubscript ? "<sub>" : "<sup>");
      closing = (a & kSubscript ? "</sub>" : "</sup>") + closing;
    }
    c.closing = closing;
    c.format = format;
  }


  int64_t pageWidth_ = kTextWidth;  // of the page's line, as the style sheet sets it
  bool parallel_ = false;  // in parallel columns: each column's text is a cell of the grid
  int columns_ = 1;
  int cell_ = 0;
  // The last paragraph format met, its opening tag and its class.
  bool openingKnown_ = false;
  ParagraphFormat opened_;
  std::string opening_;
  uint32_t openingClass_ = 0;
  // The page's classes, numbered from 1 in the order they were made.
  static constexpr size_t kRemembered = 4096;
  struct ClassRule {
    std::string name;
    std::string rule;
    uint8_t defined = 0;  // 1: in the main text, 2: among the notes
  };
  std::vector<ClassRule> rules_;
  int classCount_[2] = {0, 0};  // of paragraphs, of blocks
  std::unordered_map<std::string, uint32_t> paragraphClasses_;
  std::unordered_map<uint64_t, uint32_t> blockClasses_;
  std::string pendingRules_[2];  // to define after the paragraph: in the main text, in notes
};

}  // namespace

std::unique_ptr<Writer> MakeHtmlWriter(Output& out) { return std::make_unique<HtmlWriter>(out); }

}  // namespace wp4conv
