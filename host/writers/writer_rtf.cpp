// RTF that word processors open, in the filter's own units: twips for indents (\li \ri \fi),
// tab stops (\tx with \tqr \tqc \tqdec and \tldot), line spacing (\sl) and the page;
// half-points for the font size (\fs). Character formats \b \strike \ul \uldb \sub \super;
// alignment \qr \qc; page and column breaks \page \column; column mode as a continuous
// section with \cols (the definition's own gaps where they are known).
//
// Pages as WordPerfect prints them: headers and footers A and B are kept apart, each with the
// pages it prints on, and a page number position (0xC6) is one more paragraph with \chpgn in
// the header or footer. Every section that changes them begins a new page and names all four
// of \headerl \headerr \footerl \footerr (the document has \facingp, so that odd and even
// pages may differ): a header defined before the page's text applies to that page, one defined
// after it from the next page on, as WordPerfect does. A new page number (0xC7) restarts the
// numbering there (\pgnrestart\pgnstarts, \pgnlcrm for Roman). A page number (^B) is \chpgn.
//
// Notes are footnotes ({\footnote}) and endnotes ({\footnote\ftnalt}, collected at the end
// of the document by \aenddoc) where they are referred to, numbered by the reader from the
// document's first number (\ftnstart, \aftnstart); a note numbered otherwise carries its
// number as its mark. Comments are annotations (\chatn); the summary is the {\info} group.
#include <string>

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
  out += std::to_string(static_cast<int16_t>(static_cast<uint16_t>(c)));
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
  std::string noteMark{};  // a note's mark: its number, or "\\chftn" for the reader's own
  bool noteMarked = false;
  int32_t leftIndent = 0;
  int32_t rightIndent = 0;
};

// What a header or footer of each kind holds (its Slot of writer_flow.h).
struct Defined {
  std::string content;  // its paragraphs, the last without \par
  bool odd = false, even = false;
};

class RtfWriter final : public WriterFlow<RtfContext> {
 public:
  using Context = RtfContext;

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
    expected_[static_cast<int>(NoteKind::kFootnote)] = info.firstFootnote;
    expected_[static_cast<int>(NoteKind::kEndnote)] = info.firstEndnote;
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
    FlushPar(c);
    if (InMainText()) BeforeText();
    // Paragraphs in a row mostly share their format: its words are made once for them all.
    if (!layoutKnown_ || !SameLayout(format, layout_, true)) {
      layoutKnown_ = true;
      layout_ = format;
      layoutWords_ = LayoutWords(format);
    }
    std::string& props = props_;
    props = layoutWords_;
    props += ' ';
    if (!c.noteMark.empty() && !c.noteMarked) {
      props += "{\\super " + c.noteMark + "} ";
      c.noteMarked = true;
    }
    if (InMainText() && !annotation_.empty()) {
      props += annotation_;
      annotation_.clear();
    }
    Emit(props);
    c.paragraphOpen = true;
    c.leftIndent = format.leftIndent;
    c.rightIndent = format.rightIndent;
  }

  // The paragraph properties of `format`, from \pard to its tab stops.
  static std::string LayoutWords(const ParagraphFormat& format) {
    std::string props = "\\pard";
    if (format.alignment == Alignment::kRight) props += "\\qr";
    if (format.alignment == Alignment::kCentre) props += "\\qc";
    if (format.leftIndent != 0) props += "\\li" + RtfParameter(format.leftIndent);
    if (format.rightIndent != 0) props += "\\ri" + RtfParameter(format.rightIndent);
    if (format.firstLineIndent != format.leftIndent)
      props += "\\fi" + RtfParameter(int64_t{format.firstLineIndent} - format.leftIndent);
    if (format.lineSpacing != kDefaultLineSpacing)
      props += "\\sl" + RtfParameter(format.lineSpacing) + "\\slmult0";
    for (int i = 0; i < format.tabCount; ++i) {
      const Tab& stop = format.tabs[i];
      if (stop.kind == TabKind::kRight) props += "\\tqr";
      if (stop.kind == TabKind::kCentre) props += "\\tqc";
      if (stop.kind == TabKind::kDecimal) props += "\\tqdec";
      if (stop.dotLeader) props += "\\tldot";
      props += "\\tx" + RtfParameter(stop.position);
    }
    return props;
  }

  // The paragraph mark waits, so that the last paragraph of a note or header needs none.
  void EndParagraph() override {
    top().parPending = true;
    top().paragraphOpen = false;
  }

  void Inline(const CharFormat& format) override {
    Context& c = top();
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
    if (c.format.halfPoints != format.halfPoints)
      words += "\\fs" + RtfParameter(format.halfPoints);
    if (!words.empty()) Emit(words + " ");
    c.format = format;
  }

  void Text(std::string_view utf8) override {
    text_.clear();
    AppendText(text_, utf8);
    Emit(text_);
  }

  void Special(SpecialChar special) override {
    switch (special) {
      case SpecialChar::kTab: Emit("\\tab "); break;
      case SpecialChar::kHardSpace: Emit("\\~"); break;
      case SpecialChar::kSoftHyphen: Emit("\\-"); break;
    }
  }

  // A stop at the right edge (or the middle) and a tab to it.
  void AlignRest(Alignment alignment) override {
    const Context& c = top();
    const int64_t right = int64_t{kTextWidth} - c.rightIndent;
    if (alignment == Alignment::kRight)
      Emit("\\tqr\\tx" + RtfParameter(right) + "\\tab ");
    else
      Emit("\\tqc\\tx" + RtfParameter((c.leftIndent + right) / 2) + "\\tab ");
  }

  void PageNumber(int, NumberStyle) override { Emit("\\chpgn "); }

  void PageBreak() override {
    if (!InMainText()) return;
    FlushPar(top());
    if (pendingPage_) {
      BeforeText();  // two breaks: an empty page between them
      Emit("\\pard\\par\n");
    }
    pendingPage_ = true;
  }
  void ColumnBreak() override {
    if (!InMainText()) return;
    FlushPar(top());
    BeforeText();
    Emit("\\column\n");
  }

  void ColumnsOn(const ColumnSet& set) override {
    if (!InMainText()) return;
    const ColumnLayout& layout = set.layout;
    FlushPar(top());
    const uint32_t count = layout.count;
    const int32_t gap = layout.gapsKnown && count > 1 ? layout.gaps[0] : 720;
    std::string words = "\\cols" + std::to_string(count) + "\\colsx" + RtfParameter(gap);
    bool even = true;
    for (int i = 1; i < layout.widthCount && i < static_cast<int>(count); ++i)
      even = even && layout.widths[i] == layout.widths[0] &&
             (!layout.gapsKnown || i + 1 >= static_cast<int>(count) || layout.gaps[i] == gap);
    if (!even)
      for (int i = 0; i < layout.widthCount && i < static_cast<int>(count); ++i)
        if (layout.widths[i] > 0)
          words += "\\colno" + std::to_string(i + 1) + "\\colw" + RtfParameter(layout.widths[i]) +
                   "\\colsr" +
                   RtfParameter(layout.gapsKnown && i + 1 < static_cast<int>(count) ? layout.gaps[i]
                                                                                   : 720);
    columns_ = words;
    ColumnsChange();
  }
  void ColumnsOff() override {
    if (!InMainText()) return;
    FlushPar(top());
    columns_.clear();
    ColumnsChange();
  }

  void PageNumberPosition(PagePosition position) override {
    pagePosition_ = position;
    changed_ = true;
  }
  void NewPageNumber(int number, NumberStyle style) override {
    pageNumbering_ = "\\pgnrestart\\pgnstarts" + RtfParameter(number) +
                     (style == NumberStyle::kRoman ? "\\pgnlcrm" : "\\pgndec");
    changed_ = true;
  }

  void BeginHeaderFooter(const HeaderFooterDefinition&) override {
    captures_.emplace_back();
    Push(Context{});
  }
  void EndHeaderFooter(const HeaderFooterDefinition& definition) override {
    const HeaderFooter& hf = definition.headerFooter;
    Pop();
    Defined& slot = defined_[SlotOf(hf.kind)];
    slot.content = std::move(captures_.back());
    captures_.pop_back();
    const Occurrence o = hf.occurrence;
    slot.odd = o == Occurrence::kEveryPage || o == Occurrence::kOddPages || o == Occurrence::kUnknown;
    slot.even = o == Occurrence::kEveryPage || o == Occurrence::kEvenPages || o == Occurrence::kUnknown;
    changed_ = true;
  }

  void NoteReference(const NoteMark& mark) override {
    const Note& note = mark.note;
    // The reader numbers the notes from the first one's number; a note numbered otherwise
    // shows its own mark.
    int& expected = expected_[static_cast<int>(note.kind)];
    if (!preambleWritten_ && note.mark.empty()) expected = note.number;
    WritePreamble();
    mark_ = note.mark.empty() && note.number == expected ? "\\chftn" : Escaped(note.Label());
    expected = note.number + 1;  // a marked note takes a number too
    Emit("{\\super " + mark_ + "}");
  }
  void BeginNote(const NoteMark& mark) override {
    Emit(mark.note.kind == NoteKind::kEndnote ? "{\\footnote\\ftnalt\\plain\\f0\\fs24 "
                                         : "{\\footnote\\plain\\f0\\fs24 ");
    Context c;
    c.noteMark = mark_;
    Push(c);
  }
  void EndNote(const NoteMark&) override {
    if (!top().noteMarked) Emit("\\pard{\\super " + top().noteMark + "}");
    Emit("}");
    Pop();
  }

  // An annotation where the comment stands; one between paragraphs goes with the next.
  void BeginComment() override {
    captures_.emplace_back();
    Push(Context{});
  }
  void EndComment() override {
    Pop();
    std::string group = "{\\*\\atnid WP}{\\*\\atnauthor WordPerfect}\\chatn{\\*\\annotation ";
    group += captures_.back().empty() ? "\\pard " : captures_.back();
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

  // Into the header, footer or comment being written, else the document. The document's
  // own words wait for the first note (which tells where the numbering starts) or until a
  // little of it has gathered.
  void Emit(std::string_view words) {
    if (!captures_.empty()) {
      captures_.back() += words;
    } else if (preambleWritten_) {
      main_.Append(words);
    } else {
      waiting_ += words;
      if (waiting_.size() > kPreambleWait) WritePreamble();
    }
  }

  void WritePreamble() {
    if (preambleWritten_) return;
    preambleWritten_ = true;
    const int footnote = expected_[static_cast<int>(NoteKind::kFootnote)];
    const int endnote = expected_[static_cast<int>(NoteKind::kEndnote)];
    if (footnote != 1) preamble_ += "\\ftnstart" + std::to_string(footnote);
    if (endnote != 1) preamble_ += "\\aftnstart" + std::to_string(endnote);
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

  // Before the main text goes on: the page break it owes, as a new section when the headers,
  // footers or page numbering changed, and those defined before the page's first text.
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
      pageNumbering_.clear();
      changed_ = false;
    }
    pageHasText_ = true;
    sectionHasText_ = true;
  }

  // Columns begin or end: a continuous section, or a new page's when a page break is owed.
  void ColumnsChange() {
    if (pendingPage_) {
      pendingPage_ = false;
      Section(true);
      return;
    }
    Emit("\\sect\\sectd\\sbknone" + columns_ + "\n");
    sectionHasText_ = false;
  }

  void Section(bool newPage) {
    Emit(std::string("\\sect\\sectd") + (newPage ? "\\sbkpage" : "\\sbknone") + columns_);
    Emit(SectionWords());
    pageNumbering_.clear();
    changed_ = false;
    sectionHasText_ = false;
    if (newPage) pageHasText_ = false;
  }

  // The page numbering and all four headers and footers, as now defined.
  std::string SectionWords() const {
    std::string words = pageNumbering_ + "\n";
    const bool top = pagePosition_ >= PagePosition::kTopLeft && pagePosition_ <= PagePosition::kTopAlternating;
    const bool alternating = pagePosition_ == PagePosition::kTopAlternating ||
                             pagePosition_ == PagePosition::kBottomAlternating;
    constexpr const char* kAlign[] = {"", "\\ql", "\\qc", "\\qr", "", "\\ql", "\\qc", "\\qr", ""};
    const std::string number = "\\pard" + std::string(kAlign[static_cast<int>(pagePosition_)]);
    for (const bool footer : {false, true}) {
      for (const bool odd : {true, false}) {
        std::string content;
        const auto add = [&content](const std::string& paragraphs) {
          if (!content.empty()) content += "\\par\n";
          content += paragraphs.empty() ? "\\pard " : paragraphs;
        };
        const Slot a = footer ? kFooterA : kHeaderA;
        const Slot b = footer ? kFooterB : kHeaderB;
        for (const Slot slot : {a, b}) {
          const Defined& d = defined_[slot];
          if (odd ? d.odd : d.even) add(d.content);
        }
        const Defined& unknown = defined_[kUnknownSlot];
        if (!footer && (odd ? unknown.odd : unknown.even)) add(unknown.content);
        if (pagePosition_ != PagePosition::kNone && top != footer)
          add((alternating ? (odd ? "\\pard\\qr" : "\\pard\\ql") : number) + " \\chpgn ");
        words += std::string("{\\") + (footer ? "footer" : "header") + (odd ? "r" : "l") +
                 "\\pard\\plain\\f0\\fs24 " + content + "}\n";
      }
    }
    return words;
  }

  static constexpr size_t kPreambleWait = 256 * 1024;
  std::string preamble_;
  bool preambleWritten_ = false;
  std::string waiting_;  // the document's words before the preamble is written
  std::vector<std::string> captures_;  // what the open headers, footers and comments hold
  Defined defined_[kSlotCount];
  PagePosition pagePosition_ = PagePosition::kNone;
  std::string pageNumbering_;
  bool changed_ = false;       // the headers, footers or numbering differ from the section's
  bool pendingPage_ = false;   // a page break the main text owes
  bool pageHasText_ = false;   // the page has main text
  bool sectionHasText_ = false;
  std::string annotation_;     // a comment that waits for the next paragraph
  std::string mark_;           // the mark of the note being referred to
  int expected_[3] = {1, 1, 1};  // the number the reader gives the next note, by kind
  std::string columns_;        // the column words of the section in force
  std::string text_;
  std::string props_;
  // The last paragraph format met and its words.
  bool layoutKnown_ = false;
  ParagraphFormat layout_;
  std::string layoutWords_;
};

}  // namespace

std::unique_ptr<Writer> MakeRtfWriter(Output& out) { return std::make_unique<RtfWriter>(out); }

}  // namespace wp4conv
