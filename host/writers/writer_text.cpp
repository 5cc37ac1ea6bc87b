// Plain text in UTF-8: a line per paragraph, tabs as TAB, page breaks as form feeds, hard
// spaces as U+00A0; soft hyphens are dropped. What does not print as text is marked on lines
// of its own in square brackets:
// - the document summary first, between "[Summary]" and "[End of summary]", a field a line
//   ("Author: ...");
// - headers and footers where they are defined, between "[Header A, every page]" (or
//   "[Footer B, even pages]", "[Header or footer]") and "[End of header A]";
// - page-number settings where they stand: "[Page number: bottom centre]", "[Page number
//   set to 5]".
// A page number (^B) of the main text is the number of the page it prints on, as the layout
// found it; in a header or footer, which prints on many pages, it is "#". Parallel columns stand side by side, each
// paragraph wrapped to its column's width (a character a tenth of an inch), where every word
// fits; otherwise, and for newspaper columns, one column follows another. Notes are labelled
// in the text ("[1]")
// and listed at the end under "Footnotes", "Endnotes" (and "Notes" for notes of unknown
// kind), each beginning "[1] ". Comments never print, so they are left out.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "byte_scan.h"
#include "format_units.h"
#include "writer_flow.h"
#include "writers.h"

namespace wp4conv {
namespace {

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
  void AlignRest(const AlignedRest&) override { top()->Put('\t'); }
  void PageNumber(const PageNumberField& field) override {
    top()->Append(field.known == 0                        ? "#"
                  : field.style == NumberStyle::kRoman ? RomanNumeral(field.known)
                                                       : std::to_string(field.known));
  }

  void PageBreak() override { top()->Put('\f'); }
  void ColumnBreak() override {
    if (top() != &cellOut_) return;
    EndCell();
    if (cells_.size() == widths_.size()) WriteRow();
  }
  void ColumnsOn(const ColumnSet& set) override {
    const Columns& own = set.own;
    if (!own.parallel || own.count < 2 || !InMainText()) return;
    widths_.clear();
    gaps_.clear();
    for (int i = 0; i < own.count; ++i) {
      widths_.push_back(static_cast<size_t>(std::max(own.widths[i], 0) / kTwipsPerCharacter));
      gaps_.push_back(static_cast<size_t>(std::clamp(own.gaps[i] / kTwipsPerCharacter, 1, 20)));
    }
    cells_.clear();
    cell_.clear();
    Push(&cellOut_);
  }
  void ColumnsOff() override {
    if (top() != &cellOut_) return;
    EndCell();
    WriteRow();
    Pop();
  }

  void PageNumberPosition(PagePosition position) override {
    main_.Append(position == PagePosition::kNone
                     ? std::string("[No page number]\n")
                     : "[Page number: " + std::string(NameOf(position)) + "]\n");
  }
  void NewPageNumber(int number, NumberStyle style) override {
    main_.Append("[Page number set to " +
                 (style == NumberStyle::kRoman ? RomanNumeral(number) : std::to_string(number)) + "]\n");
  }

  void BeginHeaderFooter(const HeaderFooterDefinition& definition) override {
    const HeaderFooter& hf = definition.headerFooter;
    std::string line = "[";
    line += DescribeHeaderFooter(hf);
    line += "]\n";
    top()->Append(line);
  }
  void EndHeaderFooter(const HeaderFooterDefinition& definition) override {
    const HeaderFooter& hf = definition.headerFooter;
    std::string name(NameOf(hf.kind));
    name[0] = static_cast<char>(name[0] - 'A' + 'a');
    top()->Append("[End of ");
    top()->Append(name);
    top()->Append("]\n");
  }

  void NoteReference(const NoteMark& mark) override { NoteLabel(mark.note); }
  void BeginNote(const NoteMark& mark) override {
    Push(&NoteOutput(mark.note.kind));
    pendingNote_ = mark.note;
  }
  void EndNote(const NoteMark&) override {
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
  static constexpr int32_t kTwipsPerCharacter = 144;  // at 10 pitch
  static constexpr size_t kMaxRow = 256 * 1024;       // bytes of a row held to lay it out

  void EndCell() {
    cellOut_.Flush();
    cells_.push_back(std::move(cell_));
    cell_.clear();
  }

  // The characters of UTF-8 text (its code points).
  static size_t Characters(std::string_view text) { return CountUtf8Characters(text); }

  // A paragraph's words (split at spaces, tabs and form feeds) in lines of at most `width`
  // characters; false when a word is longer.
  static bool Wrap(std::string_view paragraph, size_t width, std::vector<std::string>& lines) {
    std::string line;
    size_t lineLength = 0;
    bool any = false;
    size_t at = 0;
    while (at < paragraph.size()) {
      const size_t end = paragraph.find_first_of(" \t\f", at);
      const std::string_view word = paragraph.substr(at, end == std::string_view::npos ? end : end - at);
      at = end == std::string_view::npos ? paragraph.size() : end + 1;
      if (word.empty()) continue;
      const size_t length = Characters(word);
      if (length > width) return false;
      if (any && lineLength + 1 + length > width) {
        lines.push_back(std::move(line));
        line.clear();
        lineLength = 0;
        any = false;
      }
      if (any) {
        line += ' ';
        ++lineLength;
      }
      line += word;
      lineLength += length;
      any = true;
    }
    lines.push_back(std::move(line));
    return true;
  }

  // The row's cells side by side where every word fits its column, else one after another.
  void WriteRow() {
    std::vector<std::vector<std::string>> columns(cells_.size());
    bool fits = true;
    size_t held = 0;
    for (size_t i = 0; i < cells_.size() && fits; ++i) {
      held += cells_[i].size();
      const std::string_view cell = cells_[i];
      for (size_t at = 0; fits && at < cell.size();) {
        const size_t end = cell.find('\n', at);
        const size_t stop = end == std::string_view::npos ? cell.size() : end;
        fits = Wrap(cell.substr(at, stop - at), std::max<size_t>(widths_[i], 1), columns[i]);
        at = stop + 1;
      }
    }
    Output& out = main_;
    if (!fits || held > kMaxRow) {
      for (const std::string& cell : cells_) out.Append(cell);
    } else {
      size_t rows = 0;
      for (const auto& column : columns) rows = std::max(rows, column.size());
      for (size_t r = 0; r < rows; ++r) {
        std::string line;
        for (size_t i = 0; i < columns.size(); ++i) {
          const std::string text = r < columns[i].size() ? columns[i][r] : "";
          line += text;
          if (i + 1 == columns.size()) break;
          line.append(widths_[i] - std::min(widths_[i], Characters(text)) + gaps_[i], ' ');
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out.Append(line);
        out.Put('\n');
      }
    }
    cells_.clear();
  }

  void NoteLabel(const Note& note) {
    top()->Put('[');
    top()->Append(note.Label());
    top()->Put(']');
  }

  NullSink nullSink_;
  Output nothing_;
  // Parallel columns: the text of the column being read, and the row's columns before it.
  std::string cell_;
  StringSink cellSink_{cell_};
  Output cellOut_{cellSink_, 4096};
  std::vector<std::string> cells_;
  std::vector<size_t> widths_, gaps_;  // characters
  std::optional<Note> pendingNote_;  // the note whose first paragraph is still to begin
};

}  // namespace

std::unique_ptr<Writer> MakeTextWriter(Output& out) { return std::make_unique<TextWriter>(out); }

}  // namespace wp4conv
