// CommonMark with the GFM extensions for strikethrough and footnotes.
//
// - A paragraph per line, blank lines between; empty paragraphs are left out.
// - Bold **, strikeout ~~; underline, subscript and superscript as inline HTML (<u>, <sub>,
//   <sup>), which CommonMark passes through. Spaces next to a change of format are moved
//   outside the markers, which must touch the text to count.
// - Characters that would be read as markup are escaped: \ ` * _ [ ] # < > ~ & everywhere,
//   and - + = or a number's . ) at the start of a line; spaces and tabs at the start of a
//   line are written as character references so that they neither vanish nor make code.
// - The document summary is a YAML metadata block at the top (author, typist, date,
//   comments), as the Markdown tools that read metadata take it.
// - Headers and footers are block quotes where they are defined, each beginning with an HTML
//   comment that names it ("<!-- Header A, every page -->"); comments, and the page-number
//   settings, are HTML comments too; a page number (^B) of the main text is the number of
//   the page it prints on (as the layout found it), in a header or footer "#".
// - Notes are footnotes with their text at the end, labelled apart by kind: [^1] for footnote
//   1, [^e1] for endnote 1, [^n1] for a note of unknown kind; page breaks are thematic
//   breaks (---).
#include <array>
#include <set>
#include <string>
#include <vector>

#include "byte_scan.h"
#include "format_units.h"
#include "writer_flow.h"
#include "writers.h"

namespace wp4conv {
namespace {

// Markers in the order they nest, outermost first.
enum Marker : uint8_t { kStrong, kStrike, kUnder, kSub, kSuper, kMarkerCount };
constexpr const char* kOpeners[kMarkerCount] = {"**", "~~", "<u>", "<sub>", "<sup>"};
constexpr const char* kClosers[kMarkerCount] = {"**", "~~", "</u>", "</sub>", "</sup>"};

bool Wants(uint8_t attributes, Marker marker) {
  switch (marker) {
    case kStrong: return attributes & kBold;
    case kStrike: return attributes & kStrikeout;
    case kUnder: return attributes & kAnyUnderline;
    case kSub: return attributes & kSubscript;
    case kSuper: return (attributes & kSuperscript) && !(attributes & kSubscript);
    default: return false;
  }
}

constexpr std::string_view kAlwaysEscaped = "\\`*_[]#<>~&";
constexpr std::string_view kEscapedAtLineStart = "-+=";
constexpr std::array<bool, 256> kAlwaysEscapedSet = ByteSet(kAlwaysEscaped);
constexpr std::array<bool, 256> kEscapedAtLineStartSet = ByteSet(kEscapedAtLineStart);
// Where the run of bytes from `at` that are written as they are ends: at the first escaped
// character, or, when none follows, before the spaces that end the text, which wait for the
// next visible character.
size_t PlainRunEnd(std::string_view text, size_t at) {
  const auto marks = [](Bytes16 b) {
    return (b == '\\') | (b == '`') | (b == '*') | (b == '_') | (b == '[') | (b == ']') |
           (b == '#') | (b == '<') | (b == '>') | (b == '~') | (b == '&');
  };
  const auto picked = [](uint8_t byte) { return kAlwaysEscapedSet[byte]; };
  size_t end = FindMarked(text, at, marks, picked);
  if (end == text.size())
    while (end > at && text[end - 1] == ' ') --end;
  return end;
}

constexpr size_t kMaxHeldSpace = 4096;

enum class Block : uint8_t { kMain, kQuote, kNote, kComment };

struct Paragraph {
  bool started = false;   // the line has begun
  bool lineStart = true;  // nothing visible yet
  int digits = 0;         // digits at the line's start (1..9), or -1 when past them
  std::string heldSpace;  // spaces after the last visible character, not yet written
  std::vector<Marker> markers;
  size_t emitted = 0;  // markers whose openers are written
};

// What the writer keeps for the main text and for each open header, footer and note.
struct MarkdownContext {
  Output* out;
  Block kind;
  std::string note;  // the note's label
  int blocks = 0;
  Paragraph paragraph{};
};

class MarkdownWriter final : public WriterFlow<MarkdownContext> {
 public:
  explicit MarkdownWriter(Output& out) : WriterFlow(out, {&out, Block::kMain, ""}) {}

  void BeginDocument(const DocumentInfo& info) override {
    if (!info.summary) return;
    const DocumentSummary& s = *info.summary;
    main_.Append("---\n");
    const std::pair<const char*, const std::string*> fields[] = {
        {"author", &s.author}, {"typist", &s.typist}, {"date", &s.created},
        {"comments", &s.comments}};
    for (const auto& [name, value] : fields) {
      if (value->empty()) continue;
      main_.Append(name);
      main_.Append(": ");
      YamlString(*value);
      main_.Put('\n');
    }
    main_.Append("---\n");
    mainWritten_ = true;
  }
  void EndDocument() override {
    bool first = true;
    for (const auto& list : kNoteLists) {
      if (!HasNotes(list.kind)) continue;
      if (first) main_.Put('\n');  // the lists after it begin with their own blank line
      first = false;
      if (!AppendNotes(list.kind)) return;
    }
  }

  void BeginParagraph(const ParagraphFormat&) override { top().paragraph = Paragraph{}; }

  void EndParagraph() override {
    Context& c = top();
    if (c.kind == Block::kComment) {
      comment_ += '\n';
      return;
    }
    Paragraph& p = c.paragraph;
    for (size_t i = p.emitted; i-- > 0;) c.out->Append(kClosers[p.markers[i]]);
    if (p.started) c.out->Put('\n');
    p = Paragraph{};
  }

  void Inline(const CharFormat& format) override {
    Context& c = top();
    Paragraph& p = c.paragraph;
    // Close from the innermost marker down to the outermost that is no longer wanted.
    size_t keep = 0;
    while (keep < p.markers.size() && Wants(format.attributes, p.markers[keep])) ++keep;
    while (p.markers.size() > keep) {
      if (p.markers.size() <= p.emitted) {
        c.out->Append(kClosers[p.markers.back()]);
        --p.emitted;
      }
      p.markers.pop_back();
    }
    // Open what is missing, outermost first; written with the next visible character.
    for (int m = 0; m < kMarkerCount; ++m) {
      const auto marker = static_cast<Marker>(m);
      if (!Wants(format.attributes, marker)) continue;
      bool present = false;
      for (const Marker open : p.markers) present = present || open == marker;
      if (!present) p.markers.push_back(marker);
    }
  }

  void Text(std::string_view utf8) override {
    Context& c = top();
    if (c.kind == Block::kComment) {
      comment_ += utf8;
      return;
    }
    size_t i = 0;
    while (i < utf8.size()) {
      const Paragraph& p = c.paragraph;
      // Past the line's start, a run of bytes that need no escape is written as it is, spaces
      // before a visible character too, unless openers wait to go before them.
      if (!p.lineStart && p.digits < 0 &&
          (utf8[i] != ' ' || p.emitted == p.markers.size())) {
        const size_t end = PlainRunEnd(utf8, i);
        if (end > i) {
          BeforeVisible(c);
          c.out->Append(utf8.substr(i, end - i));
          i = end;
          continue;
        }
      }
      const char ch = utf8[i++];
      if (ch == ' ')
        Space(c, "&#32;", ' ');
      else
        Visible(c, ch);
    }
  }

  void Special(SpecialChar special) override {
    Context& c = top();
    if (c.kind == Block::kComment) {
      if (special != SpecialChar::kSoftHyphen) comment_ += ' ';
      return;
    }
    switch (special) {
      case SpecialChar::kTab: Space(c, "&#9;", '\t'); break;
      case SpecialChar::kHardSpace: VisibleBytes(c, "\u00A0"); break;
      case SpecialChar::kSoftHyphen: break;
    }
  }
  void AlignRest(const AlignedRest&) override {
    if (top().kind != Block::kComment) Space(top(), "&#9;", '\t');
  }
  void PageNumber(const PageNumberField& field) override {
    const int known = field.known;
    const NumberStyle style = field.style;
    Context& c = top();
    if (c.kind == Block::kComment) {
      comment_ += '#';
      return;
    }
    if (known == 0) {
      Visible(c, '#');
      return;
    }
    for (const char digit : style == NumberStyle::kRoman ? RomanNumeral(known) : std::to_string(known))
      Visible(c, digit);
  }
  void PageNumberPosition(PagePosition position) override {
    MainComment("Page number: " + std::string(NameOf(position)));
  }
  void NewPageNumber(int number, NumberStyle style) override {
    MainComment("Page number set to " + std::to_string(number) +
                (style == NumberStyle::kRoman ? " (roman)" : ""));
  }

  void PageBreak() override {
    Context& c = top();
    if (c.kind != Block::kMain) return;
    StartBlock(c);
    c.out->Append("---\n");
  }
  void ColumnBreak() override {}
  void ColumnsOn(const ColumnSet&) override {}
  void ColumnsOff() override {}

  void BeginHeaderFooter(const HeaderFooterDefinition& definition) override {
    const HeaderFooter& hf = definition.headerFooter;
    Push({top().out, Block::kQuote, ""});
    Context& c = top();
    StartBlock(c);
    c.out->Append("<!-- " + DescribeHeaderFooter(hf) + " -->\n");
  }
  void EndHeaderFooter(const HeaderFooterDefinition&) override { Pop(); }

  void NoteReference(const NoteMark& mark) override {
    label_ = LabelOf(mark.note);
    Context& c = top();
    if (c.kind == Block::kComment) return;
    BeforeVisible(c);
    c.out->Append("[^" + label_ + "]");
  }
  void BeginNote(const NoteMark& mark) override {
    Push({&NoteOutput(mark.note.kind), Block::kNote, label_});
  }
  void EndNote(const NoteMark&) override {
    Context& c = top();
    if (c.blocks == 0) {  // a note with no text still needs its definition
      StartBlock(c);
      c.out->Append("&#32;\n");
    }
    Pop();
  }

  // A comment becomes an HTML comment: in line inside a paragraph, else a block of its own.
  void BeginComment() override {
    if (commentDepth_++ == 0) comment_.clear();
    Push({top().out, Block::kComment, ""});
  }
  void EndComment() override {
    Pop();
    if (--commentDepth_ > 0) return;
    while (comment_.ends_with('\n')) comment_.pop_back();
    // "--" may not stand inside an HTML comment.
    std::string text;
    for (const char ch : comment_) {
      if (ch == '-' && !text.empty() && text.back() == '-') text += ' ';
      text += ch;
    }
    if (text.ends_with('-')) text += ' ';
    Context& c = top();
    if (c.kind == Block::kComment) return;
    if (c.paragraph.started) {
      BeforeVisible(c);
      c.out->Append("<!-- " + text + " -->");
      return;
    }
    StartBlock(c);
    c.out->Append("<!-- " + text + " -->\n");
  }

 private:
  using Context = MarkdownContext;

  // A note marked with characters by its mark ("**"), as WordPerfect prints it, where the
  // mark makes a label of its own; otherwise "1" for footnote 1, "e1" for endnote 1, "n1" for
  // note 1 of unknown kind. A mark of digits, one used before, or one with characters a label
  // cannot hold takes the number instead.
  std::string LabelOf(const Note& note) {
    const std::string& mark = note.mark;
    const bool digits = mark.find_first_not_of("0123456789") == std::string::npos;
    const bool labelled = mark.find_first_of("[]^\\ ") == std::string::npos;
    if (!mark.empty() && !digits && labelled && marks_.insert(mark).second) return mark;
    const char* prefix = note.kind == NoteKind::kEndnote ? "e" : note.kind == NoteKind::kNote ? "n" : "";
    std::string label = prefix;
    label += std::to_string(note.number);
    return label;
  }

  // A comment between blocks of the main text.
  void MainComment(const std::string& text) {
    Context& c = top();
    if (c.kind != Block::kMain) return;
    StartBlock(c);
    c.out->Append("<!-- " + text + " -->\n");
  }

  // A YAML double-quoted scalar.
  void YamlString(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    main_.Put('"');
    for (const char ch : text) {
      const auto byte = static_cast<unsigned char>(ch);
      if (ch == '"' || ch == '\\') {
        main_.Put('\\');
        main_.Put(ch);
      } else if (ch == '\n') {
        main_.Append("\\n");
      } else if (byte < 0x20 || byte == 0x7F) {
        main_.Append("\\x");
        main_.Put(kHex[byte >> 4]);
        main_.Put(kHex[byte & 15]);
      } else {
        main_.Put(ch);
      }
    }
    main_.Put('"');
  }

  // The blank line before a block and the block's prefix.
  void StartBlock(Context& c) {
    Output& out = *c.out;
    bool& any = c.out == &main_ ? mainWritten_ : notesWritten_;
    switch (c.kind) {
      case Block::kMain:
        if (any) out.Put('\n');
        break;
      case Block::kQuote:
        out.Append(c.blocks > 0 ? ">\n" : any ? "\n" : "");
        out.Append("> ");
        break;
      case Block::kComment: break;
      case Block::kNote:
        if (c.blocks == 0) {
          if (any) out.Put('\n');
          out.Append("[^" + c.note + "]: ");
        } else {
          out.Append("\n    ");
        }
        break;
    }
    any = true;
    ++c.blocks;
  }

  void Space(Context& c, std::string_view atLineStart, char held) {
    Paragraph& p = c.paragraph;
    if (!p.started) {
      StartBlock(c);
      p.started = true;
    }
    if (p.lineStart) {
      c.out->Append(atLineStart);
      return;
    }
    if (p.heldSpace.size() >= kMaxHeldSpace) {
      c.out->Append(p.heldSpace);
      p.heldSpace.clear();
    }
    p.heldSpace += held;
  }

  // What comes before any visible character: the block's start, the held spaces, then the
  // openers that wait for text.
  void BeforeVisible(Context& c) {
    Paragraph& p = c.paragraph;
    if (!p.started) {
      StartBlock(c);
      p.started = true;
    }
    if (!p.heldSpace.empty()) {
      c.out->Append(p.heldSpace);
      p.heldSpace.clear();
    }
    for (; p.emitted < p.markers.size(); ++p.emitted) c.out->Append(kOpeners[p.markers[p.emitted]]);
  }

  void Visible(Context& c, char ch) {
    BeforeVisible(c);
    Paragraph& p = c.paragraph;
    const auto byte = static_cast<uint8_t>(ch);
    bool escape = kAlwaysEscapedSet[byte];
    if (p.lineStart) {
      escape = escape || kEscapedAtLineStartSet[byte];
      p.digits = ch >= '0' && ch <= '9' ? 1 : -1;
    } else if (p.digits > 0) {
      if (ch >= '0' && ch <= '9' && p.digits < 9) {
        ++p.digits;
      } else {
        escape = escape || ch == '.' || ch == ')';
        p.digits = -1;
      }
    }
    p.lineStart = false;
    if (escape) c.out->Put('\\');
    c.out->Put(ch);
  }

  void VisibleBytes(Context& c, std::string_view bytes) {
    BeforeVisible(c);
    c.paragraph.lineStart = false;
    c.paragraph.digits = -1;
    c.out->Append(bytes);
  }

  std::string label_;           // of the note being referred to
  std::set<std::string> marks_;  // the marks labels were made of
  bool mainWritten_ = false;
  bool notesWritten_ = false;
  std::string comment_;  // the text of the open comment
  int commentDepth_ = 0;
};

}  // namespace

std::unique_ptr<Writer> MakeMarkdownWriter(Output& out) {
  return std::make_unique<MarkdownWriter>(out);
}

}  // namespace wp4conv
