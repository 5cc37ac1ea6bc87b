// Plain text in UTF-8: a line per paragraph, tabs as TAB, page breaks as form feeds, hard
// spaces as U+00A0; soft hyphens are dropped. What does not print as text is marked on lines
// of its own in square brackets:
// - the document summary first, between "[Summary]" and "[End of summary]", a field a line
//   ("Author: ...");
// - headers and footers where they are defined, between "[Header A, every page]" (or
//   "[Footer B, even pages]", "[Header or footer]") and "[End of header A]";
// - page-number settings where they stand: "[Page number: bottom centre]", "[Page number
//   set to 5]".
// A page number (^B) is "#": the text has no pages. Notes are labelled in the text ("[1]")
// and listed at the end under "Footnotes", "Endnotes" (and "Notes" for notes of unknown
// kind), each beginning "[1] ". Comments never print, so they are left out.
#include <optional>
#include <string>

#include "writer_flow.h"
#include "writers.h"

namespace wp4conv {
namespace {

std::string Roman(int number) {
  static constexpr struct {
    int value;
    const char* digits;
  } kDigits[] = {{1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"},
                 {50, "l"},   {40, "xl"},  {10, "x"},  {9, "ix"},   {5, "v"},   {4, "iv"},
                 {1, "i"}};
  std::string text;
  for (const auto& digit : kDigits)
    for (; number >= digit.value; number -= digit.value) text += digit.digits;
  return text;
}

// The contexts are the outputs in use: the main one, the notes' for the text of a note, or one
// that keeps nothing for a comment.
class TextWriter final : public WriterFlow<Output*> {
 public:
  explicit TextWriter(Output& out) : WriterFlow(out, &out), nothing_(nullSink_, 256) {}

  void BeginDocument(const DocumentInfo& info) override {
    if (!info.summary) return;
    const DocumentSummary& s = *info.summary;
    main_.Append("[Summary]\n");
    const std::pair<const char*, const std::string*> fields[] = {
        {"Created: ", &s.created}, {"Author: ", &s.author}, {"Typist: ", &s.typist},
        {"Comments: ", &s.comments}};
    for (const auto& [label, value] : fields) {
      if (value->empty()) continue;
      main_.Append(label);
      main_.Append(*value);
      main_.Put('\n');
    }
    main_.Append("[End of summary]\n");
  }
  void EndDocument() override {
    for (const auto& list : kNoteLists) {
      if (!HasNotes(list.kind)) continue;
      main_.Append("\n");
      main_.Append(list.heading);
      main_.Put('\n');
      if (!AppendNotes(list.kind)) return;
    }
  }

  void BeginParagraph(const ParagraphFormat&) override {
    if (pendingNote_) {
      NoteLabel(*pendingNote_);
      top()->Put(' ');
      pendingNote_.reset();
    }
  }
  void EndParagraph() override { top()->Put('\n'); }
  void Inline(const CharFormat&) override {}
  void Text(std::string_view utf8) override { top()->Append(utf8); }
  void Special(SpecialChar special) override {
    switch (special) {
      case SpecialChar::kTab: top()->Put('\t'); break;
      case SpecialChar::kHardSpace: top()->Append("\u00A0"); break;
      case SpecialChar::kSoftHyphen: break;
    }
  }
  void AlignRest(Alignment) override { top()->Put('\t'); }
  void PageNumber(int known, NumberStyle style) override {
    top()->Append(known == 0 ? "#" : style == NumberStyle::kRoman ? Roman(known)
                                                                   : std::to_string(known));
  }

  void PageBreak() override { top()->Put('\f'); }
  void ColumnBreak() override {}
  void ColumnsOn(const ColumnLayout&) override {}
  void ColumnsOff() override {}

  void PageNumberPosition(PagePosition position) override {
    main_.Append(position == PagePosition::kNone
                     ? std::string("[No page number]\n")
                     : "[Page number: " + std::string(NameOf(position)) + "]\n");
  }
  void NewPageNumber(int number, NumberStyle style) override {
    main_.Append("[Page number set to " +
                 (style == NumberStyle::kRoman ? Roman(number) : std::to_string(number)) + "]\n");
  }

  void BeginHeaderFooter(const HeaderFooter& hf) override {
    std::string line = "[";
    line += DescribeHeaderFooter(hf);
    line += "]\n";
    top()->Append(line);
  }
  void EndHeaderFooter(const HeaderFooter& hf) override {
    std::string name(NameOf(hf.kind));
    name[0] = static_cast<char>(name[0] - 'A' + 'a');
    top()->Append("[End of ");
    top()->Append(name);
    top()->Append("]\n");
  }

  void NoteReference(const Note& note) override { NoteLabel(note); }
  void BeginNote(const Note& note) override {
    Push(&NoteOutput(note.kind));
    pendingNote_ = note;
  }
  void EndNote(const Note&) override {
    if (pendingNote_) {  // a note without a paragraph still gets its line
      NoteLabel(*pendingNote_);
      top()->Put('\n');
      pendingNote_.reset();
    }
    Pop();
  }

  void BeginComment() override { Push(&nothing_); }
  void EndComment() override { Pop(); }

 private:
  void NoteLabel(const Note& note) {
    top()->Put('[');
    top()->Append(note.Label());
    top()->Put(']');
  }

  NullSink nullSink_;
  Output nothing_;
  std::optional<Note> pendingNote_;  // the note whose first paragraph is still to begin
};

}  // namespace

std::unique_ptr<Writer> MakeTextWriter(Output& out) { return std::make_unique<TextWriter>(out); }

}  // namespace wp4conv
