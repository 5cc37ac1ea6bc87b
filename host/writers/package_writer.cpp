#include "package_writer.h"

#include <algorithm>
#include <cstdint>

namespace wp4conv {
namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

// The length of the well-formed UTF-8 sequence at `p` (of `left` bytes) and its code point;
// 0 when it is malformed.
size_t DecodeUtf8(const unsigned char* p, size_t left, char32_t& c) {
  const unsigned char lead = p[0];
  size_t length;
  char32_t min;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, min = 0x80, c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, min = 0x800, c = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, min = 0x10000, c = lead & 0x07;
  } else {
    return 0;
  }
  if (length > left) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((p[k] & 0xC0) != 0x80) return 0;
    c = c << 6 | (p[k] & 0x3F);
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

void AppendXmlText(std::string& out, std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  size_t start = 0;
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = bytes[i];
    if (c >= 0x20 && c < 0x80 && c != '&' && c != '<' && c != '>' && c != '"') {
      ++i;
      continue;
    }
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
      const size_t length = DecodeUtf8(bytes + i, text.size() - i, code);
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


Columns ColumnsOf(const ColumnLayout& layout) {
  Columns columns;
  columns.count = static_cast<int>(layout.count);
  const int n = columns.count;
  if (n == 1) return columns;
  int64_t total = 0;
  bool usable = layout.widthCount >= n;
  for (int i = 0; usable && i < n; ++i) {
    usable = layout.widths[i] > 0;
    total += layout.widths[i];
  }
  if (usable && total <= kTextWidth) {
    const auto gap = static_cast<int32_t>((kTextWidth - total) / (n - 1));
    for (int i = 0; i < n; ++i) {
      columns.widths[i] = layout.widths[i];
      columns.gaps[i] = i + 1 < n ? gap : 0;
      columns.equal = columns.equal && layout.widths[i] == layout.widths[0];
    }
    return columns;
  }
  const int32_t gap = std::min<int32_t>(720, kTextWidth / (4 * n));
  const int32_t width = (kTextWidth - gap * (n - 1)) / n;
  for (int i = 0; i < n; ++i) {
    columns.widths[i] = width;
    columns.gaps[i] = i + 1 < n ? gap : 0;
  }
  return columns;
}

void PackageWriter::BeginDocument(const DocumentInfo& info) {
  Start(info);
  at(0).out = &MainText();
}

void PackageWriter::EndDocument() {
  SettleMain();
  if (pageBreakPending_ || columnBreakPending_) {  // a break that ends the document
    BeginParagraph(ParagraphFormat{});
    EndParagraph();
  }
  Finish();
}

void PackageWriter::Put(Context& c, std::string_view xml) {
  if (c.inlined) return Put(at(c.into), xml);
  Paragraph& p = c.paragraph;
  if (p.streaming) return Emit(c, xml);
  p.body.append(xml);
  if (p.body.size() <= kHoldLimit) return;
  const std::string opening = Opening(c, "");
  Emit(c, opening);
  Emit(c, p.body);
  p.body.clear();
  p.body.shrink_to_fit();
  p.streaming = true;
}

void PackageWriter::Emit(Context& c, std::string_view xml) {
  if (c.out != nullptr)
    c.out->Append(xml);
  else
    Put(at(c.into), xml);
}

void PackageWriter::Release(Context& c, std::string_view section) {
  Paragraph& p = c.paragraph;
  if (!p.open && !p.held) return;
  CloseRun(c);
  if (p.streaming) {
    Emit(c, Closing());
  } else {
    std::string xml = Opening(c, section);
    xml += p.body;
    xml += Closing();
    Emit(c, xml);
  }
  p = Paragraph{};
}

bool PackageWriter::ReleaseHeld(std::string_view section) {
  Context& m = at(0);
  if (!m.paragraph.held) return false;
  const bool carried = !m.paragraph.streaming;
  Release(m, carried ? section : "");
  return carried;
}

void PackageWriter::SettleMain() {
  if (!headerJoinable_) return;
  headerJoinable_ = false;
  HeaderDone();
}

void PackageWriter::BeginParagraph(const ParagraphFormat& format) {
  Context& c = top();
  if (c.inlined) {
    if (c.marked) LineBreak(c);
    c.marked = true;
    return;
  }
  if (InMainText()) {
    SettleMain();
    ReleaseHeld("");
  } else {
    Release(c, "");
  }
  Paragraph& p = c.paragraph;
  p.format = format;
  p.open = true;
  if (InMainText()) {
    p.pageBreak = pageBreakPending_;
    p.columnBreak = columnBreakPending_;
    pageBreakPending_ = columnBreakPending_ = false;
    mainHasText_ = true;
  }
  c.runOpen = c.textOpen = false;
  c.lastSpace = true;
}

void PackageWriter::EndParagraph() {
  Context& c = top();
  CloseRun(c);
  if (c.inlined) return;
  c.paragraph.open = false;
  c.paragraph.held = true;
  if (!InMainText()) Release(c, "");
}

void PackageWriter::Inline(const CharFormat& format) { top().chars = format; }

void PackageWriter::Text(std::string_view utf8) { RunText(top(), utf8); }

void PackageWriter::Special(SpecialChar special) { RunSpecial(top(), special); }

void PackageWriter::AlignRest(Alignment alignment) {
  Context& c = top();
  Paragraph& p = c.paragraph;
  if (!c.inlined && !p.streaming && p.extraStops < 4) {
    const int64_t right = int64_t{kTextWidth} - p.format.rightIndent;
    const int64_t position =
        alignment == Alignment::kCentre ? (p.format.leftIndent + right) / 2 : right;
    Tab& stop = p.extra[p.extraStops++];
    stop = Tab{};
    stop.kind = alignment == Alignment::kCentre ? TabKind::kCentre : TabKind::kRight;
    stop.position = static_cast<int32_t>(std::clamp<int64_t>(position, INT32_MIN, INT32_MAX));
  }
  RunSpecial(c, SpecialChar::kTab);
}

void PackageWriter::PageBreak() {
  if (!InMainText()) return;
  SettleMain();
  if (pageBreakPending_) {  // the page between two breaks
    BeginParagraph(ParagraphFormat{});
    EndParagraph();
  }
  pageBreakPending_ = true;
}

void PackageWriter::ColumnBreak() {
  if (!InMainText()) return;
  SettleMain();
  if (columnBreakPending_) {
    BeginParagraph(ParagraphFormat{});
    EndParagraph();
  }
  columnBreakPending_ = true;
}

void PackageWriter::ColumnsOn(const ColumnLayout& layout) {
  if (!InMainText()) return;
  SettleMain();
  columns_ = ColumnsOf(layout);
  ColumnsChanged(columns_);
}

void PackageWriter::ColumnsOff() {
  if (!InMainText()) return;
  SettleMain();
  columns_ = Columns{};
  ColumnsChanged(columns_);
}

void PackageWriter::PageNumber(int, NumberStyle) {}
void PackageWriter::PageNumberPosition(PagePosition) {}
void PackageWriter::NewPageNumber(int, NumberStyle) {}

void PackageWriter::BeginHeaderFooter(const HeaderFooter&) {
  Context& t = top();
  Context c;
  c.flow = Flow::kHeaderFooter;
  if (t.inlined) {
    c.inlined = true;
    c.into = t.into;
    c.marked = true;  // its first paragraph is a new line of the note
  } else if (InMainText()) {
    if (!headerJoinable_) headerOut_ = &OpenHeader();
    c.out = headerOut_;
    headerJoinable_ = false;
  } else {
    c.out = t.out;
    c.into = t.into;
  }
  Push(c);
}

void PackageWriter::EndHeaderFooter(const HeaderFooter&) {
  Context& c = top();
  CloseRun(c);
  if (!c.inlined) Release(c, "");
  const bool ofMain = depth() == 2 && !c.inlined;
  Pop();
  if (ofMain) headerJoinable_ = true;
}

void PackageWriter::NoteReference(const Note&) {
  Context& t = top();
  CloseRun(t);
  if (InMainText())
    NoteMark(t, notes_ + 1);
  else
    InlineNoteMark(t, notes_ + 1);
}

void PackageWriter::BeginNote(const Note&) {
  const int number = ++notes_;
  const bool real = InMainText();
  Context& t = top();
  Context c;
  c.flow = Flow::kNote;
  c.note = number;
  if (real) {
    c.into = 0;
  } else {
    c.inlined = true;
    c.into = t.inlined ? t.into : depth() - 1;
  }
  Push(c);
  if (real) top().out = OpenNote(at(0), top());
}

void PackageWriter::EndNote(const Note&) {
  Context& c = top();
  CloseRun(c);
  if (c.inlined) {
    InlineNoteEnd(c);
  } else {
    Release(c, "");
    CloseNote(at(0), c);
  }
  Pop();
}

void PackageWriter::BeginComment() {
  Context c;
  c.flow = Flow::kComment;
  c.out = &nothing_;
  Push(c);
}

void PackageWriter::EndComment() {
  Context& c = top();
  CloseRun(c);
  Release(c, "");
  Pop();
}

}  // namespace wp4conv
