// RTF that word processors open, in the filter's own units: twips for indents (\li \ri \fi),
// tab stops (\tx with \tqr \tqc \tqdec and \tldot), line spacing (\sl) and the page;
// half-points for the font size (\fs). Character formats \b \strike \ul \uldb \sub \super;
// alignment \qr \qc; page and column breaks \page \column; column mode as a section with
// \cols. Notes are footnotes ({\footnote}) where they are referred to. Headers and footers
// go into {\header}: the document format gives both the same code, so wp4conv cannot tell a
// footer from a header, and headers that follow one another share one group so that none
// replaces another.
#include <string>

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

// UTF-8 text as RTF text.
void AppendText(std::string& out, std::string_view utf8) {
  size_t i = 0;
  while (i < utf8.size()) {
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

// What the writer keeps for the main text and for each open header, footer and note.
struct RtfContext {
  CharFormat format{};  // what the reader has in this group
  bool parPending = false;
  int note = 0;
  bool noteMarked = false;
  int32_t leftIndent = 0;
  int32_t rightIndent = 0;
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
    head += "}}\n\\paperw" + std::to_string(kPageWidth) + "\\paperh" + std::to_string(kPageHeight) +
            "\\margl" + std::to_string(kLeftMargin) + "\\margr" + std::to_string(kRightMargin) +
            "\\margt1440\\margb1440\\deftab720\\widowctrl\n\\sectd\\plain\\f0\\fs24\n";
    main_.Append(head);
  }

  void EndDocument() override {
    Settle();
    FlushPar(top());
    main_.Append("}\n");
  }

  void BeginParagraph(const ParagraphFormat& format) override {
    Settle();
    Context& c = top();
    FlushPar(c);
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
    props += ' ';
    if (InMainText()) textWritten_ = true;
    if (c.note != 0 && !c.noteMarked) {
      props += "{\\super\\chftn} ";
      c.noteMarked = true;
    }
    main_.Append(props);
    c.leftIndent = format.leftIndent;
    c.rightIndent = format.rightIndent;
  }

  // The paragraph mark waits, so that the last paragraph of a note or header needs none.
  void EndParagraph() override { top().parPending = true; }

  void Inline(const CharFormat& format) override {
    Settle();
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
    if (!words.empty()) main_.Append(words + " ");
    c.format = format;
  }

  void Text(std::string_view utf8) override {
    Settle();
    text_.clear();
    AppendText(text_, utf8);
    main_.Append(text_);
  }

  void Special(SpecialChar special) override {
    Settle();
    switch (special) {
      case SpecialChar::kTab: main_.Append("\\tab "); break;
      case SpecialChar::kHardSpace: main_.Append("\\~"); break;
      case SpecialChar::kSoftHyphen: main_.Append("\\-"); break;
    }
  }

  // A stop at the right edge (or the middle) and a tab to it.
  void AlignRest(Alignment alignment) override {
    Settle();
    const Context& c = top();
    const int64_t right = int64_t{kTextWidth} - c.rightIndent;
    if (alignment == Alignment::kRight)
      main_.Append("\\tqr\\tx" + RtfParameter(right) + "\\tab ");
    else
      main_.Append("\\tqc\\tx" + RtfParameter((c.leftIndent + right) / 2) + "\\tab ");
  }

  void PageBreak() override { MainBreak("\\page\n"); }
  void ColumnBreak() override { MainBreak("\\column\n"); }

  void ColumnsOn(const ColumnLayout& layout) override {
    const uint32_t count = layout.count;
    std::string words = "\\cols" + std::to_string(count) + "\\colsx720";
    bool even = true;
    for (int i = 1; i < layout.widthCount && i < static_cast<int>(count); ++i)
      even = even && layout.widths[i] == layout.widths[0];
    if (!even)
      for (int i = 0; i < layout.widthCount && i < static_cast<int>(count); ++i)
        if (layout.widths[i] > 0)
          words += "\\colno" + std::to_string(i + 1) + "\\colw" + RtfParameter(layout.widths[i]) +
                   "\\colsr720";
    columns_ = words;
    MainBreak("\\sect\\sectd\\sbknone" + columns_ + "\n");
  }
  void ColumnsOff() override {
    columns_.clear();
    MainBreak("\\sect\\sectd\\sbknone\n");
  }

  void BeginHeaderFooter() override {
    Context c;
    if (headerGroupOpen_) {
      headerGroupOpen_ = false;
      c = headerContext_;  // the group goes on
    } else {
      Settle();
      FlushPar(top());
      // After text, a header or footer applies from here on: a section of its own, which
      // keeps the columns in force.
      if (InMainText() && textWritten_)
        main_.Append("\\sect\\sectd\\sbknone" + columns_ + "\n");
      main_.Append("{\\header\\plain\\f0\\fs24 ");
    }
    Push(c);
  }
  // The group stays open until something else than another header follows. A header that
  // ends inside another first closes the group that ended before it.
  void EndHeaderFooter() override {
    Settle();
    headerContext_ = top();
    Pop();
    headerGroupOpen_ = true;
  }

  void NoteReference(int) override {
    Settle();
    main_.Append("{\\super\\chftn}");
  }
  void BeginNote(int number) override {
    Settle();
    main_.Append("{\\footnote\\plain\\f0\\fs24 ");
    Context c;
    c.note = number;
    Push(c);
  }
  void EndNote(int) override {
    if (!top().noteMarked) main_.Append("\\pard{\\super\\chftn}");
    main_.Append("}");
    Pop();
  }

 private:

  void FlushPar(Context& c) {
    if (!c.parPending) return;
    main_.Append("\\par\n");
    c.parPending = false;
  }

  // Closes a header group that nothing more joins.
  void Settle() {
    if (!headerGroupOpen_) return;
    main_.Append("}\n");
    headerGroupOpen_ = false;
  }

  // Breaks and sections belong to the main text; inside a note or header they are dropped.
  void MainBreak(const std::string& words) {
    Settle();
    if (!InMainText()) return;
    FlushPar(top());
    main_.Append(words);
  }

  bool headerGroupOpen_ = false;
  Context headerContext_;
  bool textWritten_ = false;  // a paragraph of the main text has begun
  std::string columns_;       // the column words of the section in force
  std::string text_;
};

}  // namespace

std::unique_ptr<Writer> MakeRtfWriter(Output& out) { return std::make_unique<RtfWriter>(out); }

}  // namespace wp4conv
