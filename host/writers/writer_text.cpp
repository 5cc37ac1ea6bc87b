// Plain text in UTF-8: a line per paragraph, tabs as TAB, page breaks as form feeds, hard
// spaces as U+00A0; soft hyphens are dropped. Headers and footers stand where they occur,
// between a "[Header or footer]" line and an "[End of header or footer]" line. Notes are
// numbered in the text ("[1]") and listed at the end under "Notes", each beginning "[1] ".
#include <string>

#include "writer_flow.h"
#include "writers.h"

namespace wp4conv {
namespace {

// The contexts are the outputs in use: the main one, or the notes' for the text of a note.
class TextWriter final : public WriterFlow<Output*> {
 public:
  explicit TextWriter(Output& out) : WriterFlow(out, &out) {}

  void BeginDocument(const DocumentInfo&) override {}
  void EndDocument() override {
    if (!HasNotes()) return;
    main_.Append("\nNotes\n");
    AppendNotes();
  }

  void BeginParagraph(const ParagraphFormat&) override {
    if (pendingNote_ != 0) {
      NoteLabel(pendingNote_);
      top()->Put(' ');
      pendingNote_ = 0;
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

  void PageBreak() override { top()->Put('\f'); }
  void ColumnBreak() override {}
  void ColumnsOn(const ColumnLayout&) override {}
  void ColumnsOff() override {}

  void BeginHeaderFooter() override { top()->Append("[Header or footer]\n"); }
  void EndHeaderFooter() override { top()->Append("[End of header or footer]\n"); }

  void NoteReference(int number) override { NoteLabel(number); }
  void BeginNote(int number) override {
    Push(&NoteOutput());
    pendingNote_ = number;
  }
  void EndNote(int) override {
    if (pendingNote_ != 0) {  // a note without a paragraph still gets its line
      NoteLabel(pendingNote_);
      top()->Put('\n');
      pendingNote_ = 0;
    }
    Pop();
  }

 private:
  void NoteLabel(int number) {
    top()->Put('[');
    top()->Append(std::to_string(number));
    top()->Put(']');
  }

  int pendingNote_ = 0;  // the note whose first paragraph is still to begin
};

}  // namespace

std::unique_ptr<Writer> MakeTextWriter(Output& out) { return std::make_unique<TextWriter>(out); }

}  // namespace wp4conv
