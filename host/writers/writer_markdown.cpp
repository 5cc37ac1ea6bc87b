// CommonMark with the GFM extensions for strikethrough and footnotes.
//
// - A paragraph per line, blank lines between; empty paragraphs are left out.
// - Bold **, strikeout ~~; underline, subscript and superscript as inline HTML (<u>, <sub>,
//   <sup>), which CommonMark passes through. Spaces next to a change of format are moved
//   outside the markers, which must touch the text to count.
// - Characters that would be read as markup are escaped: \ ` * _ [ ] # < > ~ & everywhere,
//   and - + = or a number's . ) at the start of a line; spaces and tabs at the start of a
//   line are written as character references so that they neither vanish nor make code.
// - Headers and footers are block quotes where they occur; notes are footnotes ([^1]) with
//   their text at the end; page breaks are thematic breaks (---).
#include <string>
#include <vector>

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
constexpr size_t kMaxHeldSpace = 4096;

enum class Block : uint8_t { kMain, kQuote, kNote };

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
  int note;
  int blocks = 0;
  Paragraph paragraph{};
};

class MarkdownWriter final : public WriterFlow<MarkdownContext> {
 public:
  explicit MarkdownWriter(Output& out) : WriterFlow(out, {&out, Block::kMain, 0}) {}

  void BeginDocument(const DocumentInfo&) override {}
  void EndDocument() override {
    if (!HasNotes()) return;
    main_.Put('\n');
    AppendNotes();
  }

  void BeginParagraph(const ParagraphFormat&) override { top().paragraph = Paragraph{}; }

  void EndParagraph() override {
    Context& c = top();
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
    for (const char ch : utf8) {
      if (ch == ' ')
        Space(c, "&#32;", ' ');
      else
        Visible(c, ch);
    }
  }

  void Special(SpecialChar special) override {
    Context& c = top();
    switch (special) {
      case SpecialChar::kTab: Space(c, "&#9;", '\t'); break;
      case SpecialChar::kHardSpace: VisibleBytes(c, "\u00A0"); break;
      case SpecialChar::kSoftHyphen: break;
    }
  }
  void AlignRest(Alignment) override { Space(top(), "&#9;", '\t'); }

  void PageBreak() override {
    Context& c = top();
    if (c.kind != Block::kMain) return;
    StartBlock(c);
    c.out->Append("---\n");
  }
  void ColumnBreak() override {}
  void ColumnsOn(const ColumnLayout&) override {}
  void ColumnsOff() override {}

  void BeginHeaderFooter() override { Push({&main_, Block::kQuote, 0}); }
  void EndHeaderFooter() override { Pop(); }

  void NoteReference(int number) override {
    Context& c = top();
    BeforeVisible(c);
    c.out->Append("[^" + std::to_string(number) + "]");
  }
  void BeginNote(int number) override {
    Push({&NoteOutput(), Block::kNote, number});
  }
  void EndNote(int) override {
    Context& c = top();
    if (c.blocks == 0) {  // a note with no text still needs its definition
      StartBlock(c);
      c.out->Append("&#32;\n");
    }
    Pop();
  }

 private:
  using Context = MarkdownContext;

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
      case Block::kNote:
        if (c.blocks == 0) {
          if (any) out.Put('\n');
          out.Append("[^" + std::to_string(c.note) + "]: ");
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
    bool escape = kAlwaysEscaped.find(ch) != std::string_view::npos;
    if (p.lineStart) {
      escape = escape || kEscapedAtLineStart.find(ch) != std::string_view::npos;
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

  bool mainWritten_ = false;
  bool notesWritten_ = false;
};

}  // namespace

std::unique_ptr<Writer> MakeMarkdownWriter(Output& out) {
  return std::make_unique<MarkdownWriter>(out);
}

}  // namespace wp4conv
