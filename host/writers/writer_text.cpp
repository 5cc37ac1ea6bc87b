// Plain text in UTF-8: a line per paragraph, tabs as TAB, page breaks as form feeds, hard
// spaces as U+00A0; soft hyphens are dropped. Headers and footers stand where they occur,
// between a "[Header or footer]" line and an "[End of header or footer]" line. Notes are
// numbered in the text ("[1]") and listed at the end under "Notes", each beginning "[1] ".
#include <string>
#include <vector>

#include "writers.h"

namespace wp4conv {
namespace {

class TextWriter final : public Writer {
 public:
  explicit TextWriter(Output& out) : main_(out), out_(&out) {}

  void BeginDocument(const DocumentInfo&) override {}
  void EndDocument() override {
    if (noteCount_ == 0) return;
    main_.Append("\nNotes\n");
    if (!notes_.MoveTo(main_, failure_)) return;
  }

  void BeginParagraph(const ParagraphFormat&) override {
    if (pendingNote_ != 0) {
      NoteLabel(pendingNote_);
      out_->Put(' ');
      pendingNote_ = 0;
    }
  }
  void EndParagraph() override { out_->Put('\n'); }
  void Inline(const CharFormat&) override {}
  void Text(std::string_view utf8) override { out_->Append(utf8); }
  void Special(SpecialChar special) override {
    switch (special) {
      case SpecialChar::kTab: out_->Put('\t'); break;
      case SpecialChar::kHardSpace: out_->Append("\u00A0"); break;
      case SpecialChar::kSoftHyphen: break;
    }
  }
  void AlignRest(Alignment) override { out_->Put('\t'); }

  void PageBreak() override { out_->Put('\f'); }
  void ColumnBreak() override {}
  void ColumnsOn(const ColumnLayout&) override {}
  void ColumnsOff() override {}

  void BeginHeaderFooter() override { out_->Append("[Header or footer]\n"); }
  void EndHeaderFooter() override { out_->Append("[End of header or footer]\n"); }

  void NoteReference(int number) override { NoteLabel(number); }
  void BeginNote(int number) override {
    ++noteCount_;
    outer_.push_back(out_);
    out_ = &notes_.out();
    pendingNote_ = number;
  }
  void EndNote(int) override {
    if (pendingNote_ != 0) {  // a note without a paragraph still gets its line
      NoteLabel(pendingNote_);
      out_->Put('\n');
      pendingNote_ = 0;
    }
    out_ = outer_.back();
    outer_.pop_back();
  }

  std::string Failure() const override { return failure_; }

 private:
  void NoteLabel(int number) {
    out_->Put('[');
    out_->Append(std::to_string(number));
    out_->Put(']');
  }

  Output& main_;
  Output* out_;
  std::vector<Output*> outer_;
  NoteStore notes_;
  int noteCount_ = 0;
  int pendingNote_ = 0;  // the note whose first paragraph is still to begin
  std::string failure_;
};

}  // namespace

std::unique_ptr<Writer> MakeTextWriter(Output& out) { return std::make_unique<TextWriter>(out); }

}  // namespace wp4conv
