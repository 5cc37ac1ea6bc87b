// RTF that word processors open, in the filter's own units: twips for indents (\li \ri \fi),
// tab stops (\tx with \tqr \tqc \tqdec and \tldot), line spacing (\sl) and the page;
// half-points for the font size (\fs). Character formats \b \strike \ul \uldb \sub \super;
// alignment \qr \qc; page and column breaks \page \column; column mode as a continuous
// section with \cols (each column's width and gap where they differ), ended by one with
// \cols1.
//
// Each paragraph is held until it ends (up to kHoldLimit bytes, a first line's worth), so that
// its properties can say what only its end tells: the rest of a line flush right or centred
// is a \tqr or \tqc stop at the margin, the paragraph's own stops it passes over left out
// (readers take a paragraph's properties from its start). A paragraph keeps the properties of
// the one before it until \pard: one of the same layout as the paragraph before it in its
// group says none, and a section, or paragraphs written in between, makes the next one say
// them all again.
//
// Pages as the document layer settles them (document.h): each section that changes what the
// pages print begins a new page and names all four of \headerl \headerr \footerl \footerr
// (the document has \facingp, so that odd and even pages may differ), with the page-number
// paragraphs (\chpgn) among them. A new page number restarts the numbering there
// (\pgnrestart\pgnstarts); the style (\pgnlcrm for Roman) goes with every section it is in
// force in. A page number (^B) is \chpgn, which takes its section's style. LibreOffice 7.4
// takes the restart and the style but not the number: it restarts at 1.
//
// Notes are footnotes ({\footnote}) and endnotes ({\footnote\ftnalt}, collected at the end
// of the document by \aenddoc) where they are referred to, numbered by the reader from the
// document's first number (\ftnstart, \aftnstart). A note that is not the next of the
// reader's sequence carries its label as its mark, as LibreOffice writes one: the mark, and
// the note inside the same group beginning with it. Comments are annotations (\chatn); the
// summary is the {\info} group.
#include <memory>
#include <string>
#include <vector>

#include "byte_scan.h"
#include "format_units.h"
#include "writer_flow.h"
#include "writers.h"

namespace wp4conv {
namespace {

// How far the reader's underline goes: RTF has one single underline for two of ours.
enum class Underline { kNone, kSingle, kDouble };
Underline UnderlineOf(uint8_t attributes) {
  if (attributes & kUnderlineDouble) return Underline::kDouble;
  if (attributes & (kUnderline | kUnderlineContinuous)) return Underline::kSingle;
  return Underline::kNone;
}

enum class Script { kNone, kSub, kSuper };
Script ScriptOf(uint8_t attributes) {
  if (attributes & kSubscript) return Script::kSub;
  if (attributes & kSuperscript) return Script::kSuper;
  return Script::kNone;
}

// Appends one code point as RTF text: \uN with '?' for readers without Unicode.
void AppendCodePoint(std::string& out, char32_t c) {
  if (c < 0x80) {
    if (c == '\\' || c == '{' || c == '}') out += '\\';
    out += static_cast<char>(c);
    return;
  }
  if (c > 0xFFFF) {  // as a surrogate pair
    const char32_t v = c - 0x10000;
    AppendCodePoint(out, 0xD800 + (v >> 10));
    AppendCodePoint(out, 0xDC00 + (v & 0x3FF));
    return;
  }
  out += "\\u";
  AppendNumber(out, static_cast<int16_t>(static_cast<uint16_t>(c)));
  out += '?';
}

// UTF-8 text as RTF text. Runs of ASCII other than the three that need a backslash are
// copied whole.
void AppendText(std::string& out, std::string_view utf8) {
  const auto marks = [](Bytes16 b) { return (b >= 0x80) | (b == '\\') | (b == '{') | (b == '}'); };
  const auto picked = [](uint8_t byte) {
    return byte >= 0x80 || byte == '\\' || byte == '{' || byte == '}';
  };
  size_t i = 0;
  while (i < utf8.size()) {
    const size_t plain = FindMarked(utf8, i, marks, picked);
    out.append(utf8.data() + i, plain - i);
    i = plain;
    if (i == utf8.size()) break;
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (i + static_cast<size_t>(length) > utf8.size()) break;
    auto c = static_cast<char32_t>(length == 1 ? lead : lead & (0x3F >> (length - 1)));
    for (int k = 1; k < length; ++k)
      c = (c << 6) | (static_cast<unsigned char>(utf8[i + static_cast<size_t>(k)]) & 0x3F);
    AppendCodePoint(out, c);
    i += static_cast<size_t>(length);
  }
}

// What the writer keeps for the main text and for each open header, footer, note or comment.
struct RtfContext {
  CharFormat format{};  // what the reader has in this group
  bool parPending = false;
  bool paragraphOpen = false;
  std::string noteMark{};  // a note's mark for its paragraphs: "\\chftn", or its label
  bool noteMarked = false;
  int32_t leftIndent = 0;
  int32_t rightIndent = 0;
  // A header, footer or comment: where its words go, until it ends.
  std::string* capture = nullptr;
  // A note read in line (inside a header, footer or note): its paragraphs are lines of the
  // paragraph that refers to it.
  bool inLine = false;
  bool anyParagraph = false;
  // The paragraph held until it ends: its format, the stops the rest of a line was aligned
  // to (and where the text before each ended), and its words after the layout's.
  bool holding = false;
  ParagraphFormat held;
  int extraStops = 0;
  Tab extra[4] = {};
  int32_t passed[4] = {};
  std::string words;
  // The properties the last paragraph written in this group gave, from \pard; "" when the
  // next must give its own.
  std::string layout;
};

class RtfWriter final : public WriterFlow<RtfContext> {
 public:
  using Context = RtfContext;
  // What a paragraph's first line needs: beyond it, the rest streams.
  static constexpr size_t kHoldLimit = 1024;

  explicit RtfWriter(Output& out) : WriterFlow(out, RtfContext{}) {}

  void BeginDocument(const DocumentInfo& info) override {
    std::string head =
        "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n"
        "{\\fonttbl{\\f0\\fmodern\\fprq1\\fcharset0 Courier New;}}\n"
        "{\\info{\\title ";
    AppendText(head, info.title);
    head += "}";
    if (info.summary) {
      const DocumentSummary& s = *info.summary;
      if (!s.author.empty()) Group(head, "author", s.author);
      if (!s.typist.empty()) Group(head, "operator", s.typist);
      std::string comments;
      if (!s.created.empty()) comments = "Created " + s.created;
      if (!s.comments.empty()) comments += (comments.empty() ? "" : "\n") + s.comments;
      if (!comments.empty()) Group(head, "doccomm", comments);
    }
    head += "}\n\\paperw" + std::to_string(kPageWidth) + "\\paperh" + std::to_string(kPageHeight) +
            "\\margl" + std::to_string(kLeftMargin) + "\\margr" + std::to_string(kRightMargin) +
            "\\margt1440\\margb1440\\deftab720\\widowctrl\\facingp\\ftnnar\\aenddoc\\aftnnar";
    preamble_ = std::move(head);
    start_[0] = info.firstFootnote;
    start_[1] = info.firstEndnote;
  }

  void EndDocument() override {
    WritePreamble();
    FlushPar(top());
    if (InMainText()) {
      if (pendingPage_ && changed_) Section(true);  // what follows the last page break
      else if (changed_) Section(false);  // defined after the last page's text: kept all the same
      if (!annotation_.empty()) {
        Emit("\\pard " + annotation_);
        annotation_.clear();
      }
    }
    main_.Append("}\n");
  }

  void BeginParagraph(const ParagraphFormat& format) override {
    Context& c = top();
    if (c.inLine) {
      if (c.anyParagraph) Emit("\\line ");
      c.anyParagraph = c.paragraphOpen = true;
      return;
    }
    FlushPar(c);
    if (InMainText()) BeforeText();
    c.words.clear();  // its buffer serves the paragraphs in turn
    if (!c.noteMark.empty() && !c.noteMarked) {
      c.words += "{\\super " + c.noteMark + "} ";
      c.noteMarked = true;
    }
    if (InMainText() && !annotation_.empty()) {
      c.words += annotation_;
      annotation_.clear();
    }
    c.holding = true;
    c.held = format;
    c.extraStops = 0;
    c.paragraphOpen = true;
    c.leftIndent = format.leftIndent;
    c.rightIndent = format.rightIndent;
  }

  // The paragraph properties of `format`, from \pard to its tab stops, the ones `c` aligned
  // the rest of a line to after the format's own, and those left out that the line passed.
  static std::string LayoutWords(const ParagraphFormat& format, const Context* c = nullptr) {
    std::string props = "\\pard";
    const auto word = [&props](const char* name, int64_t value) {
      props += name;
      AppendRtfParameter(props, value);
    };
    if (format.alignment == Alignment::kRight) props += "\\qr";
    if (format.alignment == Alignment::kCentre) props += "\\qc";
    if (format.leftIndent != 0) word("\\li", format.leftIndent);
    if (format.rightIndent != 0) word("\\ri", format.rightIndent);
    if (format.firstLineIndent != format.leftIndent)
      word("\\fi", int64_t{format.firstLineIndent} - format.leftIndent);
    if (format.lineSpacing != kDefaultLineSpacing) {
      word("\\sl", format.lineSpacing);
      props += "\\slmult0";
    }
    const auto stop = [&props, &word](const Tab& tab) {
      if (tab.kind == TabKind::kRight) props += "\\tqr";
      if (tab.kind == TabKind::kCentre) props += "\\tqc";
      if (tab.kind == TabKind::kDecimal) props += "\\tqdec";
      if (tab.dotLeader) props += "\\tldot";
      word("\\tx", tab.position);
    };
    const auto applies = [c](int32_t position) {
      for (int i = 0; c != nullptr && i < c->extraStops; ++i)
        if (position > c->passed[i] && position < c->extra[i].position) return false;
      return true;
    };
    for (int i = 0; i < format.tabCount; ++i)
      if (applies(format.tabs[i].position)) stop(format.tabs[i]);
    for (int i = 0; c != nullptr && i < c->extraStops; ++i) stop(c->extra[i]);
    return props;
  }

  // The paragraph mark waits, so that the last paragraph of a note or header needs none.
  void EndParagraph() override {
    Context& c = top();
    c.paragraphOpen = false;
    if (c.inLine) return;
    Release(c);
    c.parPending = true;
  }

  void Inline(const CharFormat& format) override {
    Context& c = top();
    if (c.format == format) return;
    std::string words;
    const uint8_t was = c.format.attributes;
    const uint8_t now = format.attributes;
    if ((was ^ now) & kBold) words += now & kBold ? "\\b" : "\\b0";
    if ((was ^ now) & kStrikeout) words += now & kStrikeout ? "\\strike" : "\\strike0";
    if (UnderlineOf(was) != UnderlineOf(now)) {
      constexpr const char* kWords[] = {"\\ulnone", "\\ul", "\\uldb"};
      words += kWords[static_cast<int>(UnderlineOf(now))];
    }
    if (ScriptOf(was) != ScriptOf(now)) {
      constexpr const char* kWords[] = {"\\nosupersub", "\\sub", "\\super"};
      words += kWords[static_cast<int>(ScriptOf(now))];
    }
    if (c.format.halfPoints != format.halfPoints) {
      words += "\\fs";
      AppendRtfParameter(words, format.halfPoints);
    }
    if (!words.empty()) {
      words += ' ';
      Emit(words);
    }
    c.format = format;
  }

  void Text(std::string_view utf8) override {
    if (top().holding) {  // the usual place: in place, into the paragraph
      AppendText(top().words, utf8);
      if (top().words.size() > kHoldLimit) Release(top());
      return;
    }
    text_.clear();
    AppendText(text_, utf8);
    Emit(text_);
  }
  // Words within the text.
  void Words(std::string_view words) {
    if (top().holding && top().words.size() + words.size() <= kHoldLimit) {
      top().words += words;
      return;
    }
    Emit(words);
  }

  void Special(SpecialChar special) override {
    switch (special) {
      case SpecialChar::kTab: Words("\\tab "); break;
      case SpecialChar::kHardSpace: Words("\\~"); break;
      case SpecialChar::kSoftHyphen: Words("\\-"); break;
    }
  }

  // A stop at the right margin (or the middle) and a tab to it; a paragraph that could not be
  // held has the stop where it stands.
  void AlignRest(const AlignedRest& rest) override {
    Context& c = top();
    const bool right = rest.alignment == Alignment::kRight;
    if (c.holding && c.extraStops < 4) {
      Tab& stop = c.extra[c.extraStops];
      stop = Tab{};
      stop.kind = right ? TabKind::kRight : TabKind::kCentre;
      stop.position = rest.stop;
      c.passed[c.extraStops++] = rest.from;
      Emit("\\tab ");
      return;
    }
    Emit(std::string(right ? "\\tqr" : "\\tqc") + "\\tx" + RtfParameter(rest.stop) + "\\tab ");
  }

  void PageNumber(const PageNumberField&) override { Emit("\\chpgn "); }

  void PageBreak() override {
    if (!InMainText()) return;
    FlushPar(top());
    if (pendingPage_) {
      BeforeText();  // two breaks: an empty page between them
      Emit("\\pard\\par\n");
      top().layout.clear();
    }
    pendingPage_ = true;
  }
  void ColumnBreak() override {
    if (!InMainText()) return;
    FlushPar(top());
    BeforeText();
    Emit("\\column\n");
  }

  // The columns as they fit the page RTF describes (WordPerfect's starting one).
  void ColumnsOn(const ColumnSet& set) override {
    if (!InMainText()) return;
    FlushPar(top());
    const Columns& c = set.columns;
    std::string words =
        "\\cols" + std::to_string(c.count) + "\\colsx" + RtfParameter(c.count > 1 ? c.gaps[0] : 720);
    if (!c.equal)
      for (int i = 0; i < c.count; ++i)
        words += "\\colno" + std::to_string(i + 1) + "\\colw" + RtfParameter(c.widths[i]) +
                 "\\colsr" + RtfParameter(c.gaps[i]);
    columns_ = words;
    ColumnsChange("");
  }
  // A section of one column ends them: a reader keeps a section's columns until told.
  void ColumnsOff() override {
    if (!InMainText()) return;
    FlushPar(top());
    columns_.clear();
    ColumnsChange("\\cols1");
  }

  void PageNumberPosition(PagePosition) override {}
  void NewPageNumber(int, NumberStyle) override {}
  void PagesChanged(const PageFurniture& pages, bool) override {
    pages_ = pages;
    changed_ = true;
  }

  void BeginHeaderFooter(const HeaderFooterDefinition&) override {
    captures_.push_back(std::make_unique<std::string>());
    Context c;
    c.capture = captures_.back().get();
    Push(c);
  }
  void EndHeaderFooter(const HeaderFooterDefinition& definition) override {
    Release(top());
    Pop();
    std::string captured = std::move(*captures_.back());
    captures_.pop_back();
    if (!definition.ofPages) {
      // A header or footer inside a note or another one: its paragraphs stand where it is.
      if (captured.empty()) return;
      FlushPar(top());
      Emit(captured);
      top().parPending = true;
      top().layout.clear();
      return;
    }
    std::string& slot = content_[definition.slot];
    if (definition.joins && !slot.empty() && !captured.empty())
      slot += "\\par\n" + captured;
    else if (!definition.joins || slot.empty())
      slot = std::move(captured);
  }

  void NoteReference(const NoteMark& mark) override {
    if (!mark.inMainText) {  // in line: its label, then its text in brackets
      Emit("{\\super " + Escaped(mark.label) + "}[");
      return;
    }
    const int sequence = mark.note.kind == NoteKind::kEndnote ? 1 : 0;
    if (mark.inMainText && !preambleWritten_) start_[sequence] = mark.firstNumber;
    WritePreamble();
    // The reader numbers the notes from the start the preamble gave; any other note shows
    // its own label.
    custom_ = !(mark.automatic && mark.firstNumber == start_[sequence]);
    mark_ = custom_ ? Escaped(mark.label) : "\\chftn";
    if (!custom_) Emit("{\\super " + mark_ + "}");
  }
  void BeginNote(const NoteMark& mark) override {
    if (!mark.inMainText) {
      Context c;
      c.inLine = true;
      Push(c);
      noteGroups_.push_back("]");
      return;
    }
    const char* note = mark.note.kind == NoteKind::kEndnote ? "\\footnote\\ftnalt" : "\\footnote";
    if (custom_)  // the mark, and the note in its group beginning with it
      Emit("{\\super " + mark_ + "{\\*" + note + " " + mark_ + "\\plain\\f0\\fs24 ");
    else
      Emit(std::string("{") + note + "\\plain\\f0\\fs24 ");
    Context c;
    c.noteMark = custom_ ? "" : mark_;
    c.noteMarked = custom_;
    noteGroups_.push_back(custom_ ? "}}" : "}");
    Push(c);
  }
  void EndNote(const NoteMark&) override {
    Release(top());
    if (!top().noteMarked && !top().inLine) Emit("\\pard{\\super " + top().noteMark + "}");
    Pop();
    Emit(noteGroups_.back());
    noteGroups_.pop_back();
  }

  // An annotation where the comment stands; one between paragraphs goes with the next.
  void BeginComment() override {
    captures_.push_back(std::make_unique<std::string>());
    Context c;
    c.capture = captures_.back().get();
    Push(c);
  }
  void EndComment() override {
    Release(top());
    Pop();
    std::string group = "{\\*\\atnid WP}{\\*\\atnauthor WordPerfect}\\chatn{\\*\\annotation ";
    group += captures_.back()->empty() ? "\\pard " : *captures_.back();
    group += "}";
    captures_.pop_back();
    if (top().paragraphOpen || !InMainText())
      Emit(group);
    else
      annotation_ += group;
  }

 private:
  static void Group(std::string& out, const char* word, std::string_view text) {
    out += std::string("{\\") + word + " ";
    AppendText(out, text);
    out += "}";
  }
  static std::string Escaped(std::string_view text) {
    std::string out;
    AppendText(out, text);
    return out;
  }

  // Into the held paragraph of the innermost context that holds one (a note's words stand in
  // the paragraph that refers to it), else into the header, footer or comment being written,
  // else the document. The document's own words wait for the first note (which tells where the
  // numbering starts) or until a little of it has gathered.
  void Emit(std::string_view words) { EmitFrom(depth(), words); }
  void EmitFrom(size_t above, std::string_view words) {
    for (size_t d = above; d-- > 0;) {
      Context& c = at(d);
      if (c.holding) {
        c.words += words;
        if (c.words.size() > kHoldLimit) Release(c, d);
        return;
      }
      if (c.capture != nullptr) {
        *c.capture += words;
        return;
      }
    }
    if (preambleWritten_) {
      main_.Append(words);
    } else {
      waiting_ += words;
      if (waiting_.size() > kPreambleWait) WritePreamble();
    }
  }

  // Writes `c`'s held paragraph (`c` at `depth`, the top by default) where its words go.
  void Release(Context& c) { Release(c, depth() - 1); }
  void Release(Context& c, size_t at) {
    if (!c.holding) return;
    c.holding = false;
    if (c.extraStops > 0) {
      c.layout = LayoutWords(c.held, &c);
      EmitFrom(at + 1, c.layout);
      EmitFrom(at + 1, " ");
    } else {
      // A document has few layouts, taken in turn: the words of the last few are kept, and
      // written only where a paragraph's differ from the one's before it.
      const std::string& words = WordsOf(c.held);
      if (c.layout != words) {
        c.layout = words;
        EmitFrom(at + 1, c.layout);
        EmitFrom(at + 1, " ");
      }
    }
    EmitFrom(at + 1, c.words);
    c.words.clear();
  }

  void WritePreamble() {
    if (preambleWritten_) return;
    preambleWritten_ = true;
    if (start_[0] != 1) preamble_ += "\\ftnstart" + std::to_string(start_[0]);
    if (start_[1] != 1) preamble_ += "\\aftnstart" + std::to_string(start_[1]);
    preamble_ += "\n\\sectd\\plain\\f0\\fs24\n";
    main_.Append(preamble_);
    main_.Append(waiting_);
    waiting_.clear();
    waiting_.shrink_to_fit();
  }

  void FlushPar(Context& c) {
    if (!c.parPending) return;
    Emit("\\par\n");
    c.parPending = false;
  }

  // Before the main text goes on: the page break it owes, as a new section when what the
  // pages print changed, and what they print from the page that has no text yet.
  void BeforeText() {
    if (pendingPage_) {
      pendingPage_ = false;
      if (changed_) {
        Section(true);
      } else {
        Emit("\\page\n");
      }
    } else if (changed_ && !pageHasText_) {
      if (sectionHasText_)
        Section(true);
      else
        Emit(SectionWords());
      at(0).layout.clear();
      changed_ = false;
    }
    pageHasText_ = true;
    sectionHasText_ = true;
  }

  // Columns begin or end: a continuous section (`words` after its columns), or a new page's
  // when a page break is owed.
  void ColumnsChange(std::string_view words) {
    if (pendingPage_) {
      pendingPage_ = false;
      Section(true);
      return;
    }
    Emit("\\sect\\sectd\\sbknone" + columns_ + std::string(words) + StyleWord() + "\n");
    sectionHasText_ = false;
    at(0).layout.clear();
  }

  void Section(bool newPage) {
    Emit(std::string("\\sect\\sectd") + (newPage ? "\\sbkpage" : "\\sbknone") + columns_);
    Emit(SectionWords());
    at(0).layout.clear();
    pages_.restart.reset();  // the sections after it count on
    changed_ = false;
    sectionHasText_ = false;
    if (newPage) pageHasText_ = false;
  }

  // The style of the page numbers where it is not the default Arabic one.
  std::string StyleWord() const {
    return pages_.style == NumberStyle::kRoman ? "\\pgnlcrm" : "";
  }

  // The page numbering and all four headers and footers, as the pages now print them.
  std::string SectionWords() const {
    std::string words;
    if (pages_.restart)
      words = "\\pgnrestart\\pgnstarts" + RtfParameter(*pages_.restart) +
              (pages_.style == NumberStyle::kRoman ? "\\pgnlcrm" : "\\pgndec");
    else
      words = StyleWord();
    words += "\n";
    constexpr const char* kAlign[] = {"\\ql", "\\qr", "\\qc"};  // Alignment's order
    for (const bool footer : {false, true}) {
      for (const int parity : {0, 1}) {  // odd, even
        std::string content;
        const auto add = [&content](const std::string& paragraphs) {
          if (!content.empty()) content += "\\par\n";
          content += paragraphs.empty() ? "\\pard " : paragraphs;
        };
        for (const PagePiece& piece : footer ? pages_.footer[parity] : pages_.header[parity]) {
          if (piece.kind == PagePiece::Kind::kSlot)
            add(content_[piece.slot]);
          else
            add(std::string("\\pard") + kAlign[static_cast<int>(piece.alignment)] + " \\chpgn ");
        }
        words += std::string("{\\") + (footer ? "footer" : "header") + (parity == 0 ? "r" : "l") +
                 "\\pard\\plain\\f0\\fs24 " + content + "}\n";
      }
    }
    return words;
  }

  static constexpr size_t kPreambleWait = 256 * 1024;
  std::string preamble_;
  bool preambleWritten_ = false;
  std::string waiting_;  // the document's words before the preamble is written
  // What the open headers, footers and comments hold (each context points at its own).
  std::vector<std::unique_ptr<std::string>> captures_;
  std::string content_[kSlotCount];  // what each slot of the pages holds: its paragraphs
  PageFurniture pages_;        // what the pages print, as last settled
  bool changed_ = false;       // settled anew, not yet in a section
  bool pendingPage_ = false;   // a page break the main text owes
  bool pageHasText_ = false;   // the page has main text
  bool sectionHasText_ = false;
  std::string annotation_;     // a comment that waits for the next paragraph
  std::string mark_;           // the mark of the note being referred to
  bool custom_ = false;        // and whether it is a label of its own
  std::vector<std::string> noteGroups_;  // what closes each open note
  int start_[2] = {1, 1};      // where the reader numbers footnotes and endnotes from
  std::string columns_;        // the column words of the section in force
  std::string text_;
  // The layouts met last and their words, replaced in turn.
  const std::string& WordsOf(const ParagraphFormat& format) {
    if (SameLayout(layouts_[lastLayout_].format, format, true) && layouts_[lastLayout_].known)
      return layouts_[lastLayout_].words;
    for (size_t i = 0; i < kKnownLayouts; ++i)
      if (layouts_[i].known && SameLayout(layouts_[i].format, format, true)) {
        lastLayout_ = i;
        return layouts_[i].words;
      }
    lastLayout_ = nextLayout_;
    KnownLayout& next = layouts_[nextLayout_];
    nextLayout_ = (nextLayout_ + 1) % kKnownLayouts;
    next.known = true;
    next.format = format;
    next.words = LayoutWords(format);
    return next.words;
  }
  static constexpr size_t kKnownLayouts = 8;
  struct KnownLayout {
    bool known = false;
    ParagraphFormat format;
    std::string words;
  } layouts_[kKnownLayouts];
  size_t nextLayout_ = 0;
  size_t lastLayout_ = 0;  // the one met last
};

}  // namespace

std::unique_ptr<Writer> MakeRtfWriter(Output& out) { return std::make_unique<RtfWriter>(out); }

}  // namespace wp4conv
