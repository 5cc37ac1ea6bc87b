// PDF: the laid-out pages (layout/page.h) drawn as a fixed-pitch printer printed them, through
// PdfDocument (pdf_document.h, which says why the PDF is written here and not by a library).
// Each run's characters sit in their cells at the run's pitch, in Liberation Mono or its bold
// at the run's size; underlines, double underlines and strikeouts are bars drawn under or
// through them, superscripts and subscripts raised or lowered. A note's mark links to the
// note, and the note's own mark back to the text.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "page.h"
#include "package_writer.h"
#include "pdf_document.h"
#include "script_digits.h"
#include "text.h"
#include "writers.h"

namespace wp4conv {
namespace {

// Where a line's characters stand: the baseline is this share of the line below its top,
// which leaves a capital's height above it and a descender's below at six lines an inch.
constexpr int32_t kBaselineFifths = 4;
// A superscript or subscript other than a digit is drawn at the size of its text, as a
// fixed-pitch printer's one font printed it, raised or lowered by these shares of the size
// (percent): at a smaller size, text readers (pdftotext) take it and the rest of its line for
// a line of its own.
constexpr int kSuperscriptRisePercent = 25;
constexpr int kSubscriptDropPercent = 20;
// The thinnest bar drawn, in twips (half a point), and the gap between a double underline's
// two bars as a share of a bar's thickness (percent).
constexpr int32_t kThinnestBar = 10;
constexpr int kDoubleGapPercent = 100;

// Twips of a measure the fonts give in thousandths of the em, at `halfPoints` (an em is
// ten twips a half-point).
int32_t EmTwips(int thousandths, uint16_t halfPoints) {
  return static_cast<int32_t>(int64_t{thousandths} * halfPoints / 100);
}

class PdfPages final : public PageSink {
 public:
  explicit PdfPages(Output& out) : out_(out) {}

  void BeginDocument(const DocumentInfo& info) override {
    PdfMetadata metadata;
    metadata.title = ValidUtf8(info.title, true);
    if (info.summary) {
      const DocumentSummary& s = *info.summary;
      metadata.author = s.author;
      metadata.contributor = s.typist;
      metadata.subject = SummaryDescription(s);
      if (std::optional<std::string> created = IsoDate(s.created)) metadata.created = *created;
    }
    pdf_ = std::make_unique<PdfDocument>(out_, metadata);
  }

  void Page(const LaidOutPage& page) override {
    if (pdf_ == nullptr) BeginDocument(DocumentInfo());
    pdf_->BeginPage(page.frame.width, page.frame.height, page.number, page.style);
    for (const PlacedLine& line : page.lines) {
      const int32_t baseline = line.y + line.height * kBaselineFifths / 5;
      for (size_t i = 0; i < line.runs.size(); ++i) {
        const PlacedRun* next = i + 1 < line.runs.size() ? &line.runs[i + 1] : nullptr;
        const PlacedRun& run = line.runs[i];
        if (run.x + int64_t{run.cells} * run.advance <= page.frame.width) {
          DrawRun(line, run, next, baseline);
        } else if (run.x < page.frame.width && run.advance > 0) {
          DrawRun(line, OnThePaper(run, page.frame.width), next, baseline);
        }
      }
    }
    pdf_->EndPage();
  }

  void EndDocument(const LayoutTotals&) override {
    if (pdf_ == nullptr) BeginDocument(DocumentInfo());
    pdf_->Finish();
  }

  std::string Failure() const override { return pdf_ == nullptr ? "" : pdf_->Failure(); }

 private:
  // The part of a run that reaches past the paper's right edge that a printer printed: the
  // characters that begin on the paper.
  static PlacedRun OnThePaper(const PlacedRun& run, int32_t width) {
    PlacedRun cut = run;
    const int64_t cells = (int64_t{width} - run.x + run.advance - 1) / run.advance;
    size_t end = 0;
    for (int64_t cell = 0; cell < cells && end < run.text.size(); ++cell)
      end += std::max<size_t>(1, Utf8SequenceAt(run.text, end));
    cut.text.erase(end);
    cut.cells = static_cast<int>(cells);
    return cut;
  }

  // The size a run is drawn at: its own, but never wider than its cells (a fixed-pitch
  // printer's characters do not overlap) nor less than half of them (a size the pitch of a
  // proportional font left meaningless).
  static uint16_t SizeOf(const PlacedRun& run, int advance) {
    const int32_t fitting = static_cast<int32_t>(int64_t{run.advance} * 100 / advance);
    const int32_t size = run.format.halfPoints;
    if (size > fitting || size * 2 < fitting) return static_cast<uint16_t>(fitting > 0 ? fitting : 1);
    return static_cast<uint16_t>(size);
  }

  void DrawRun(const PlacedLine& line, const PlacedRun& run, const PlacedRun* next,
               int32_t baseline) {
    const uint8_t attributes = run.format.attributes;
    const PdfFonts::Face face = (attributes & kBold) ? PdfFonts::kBoldFace : PdfFonts::kPlainFace;
    const PdfFonts::Lines& lines = pdf_->fonts().lines(face);
    const uint16_t size = SizeOf(run, lines.advance);
    if (attributes & (kSuperscript | kSubscript)) {
      DrawScript(run, face, size, baseline);
    } else {
      pdf_->Text(run.x, baseline, run.advance, face, size, run.text);
    }

    const int32_t thickness = std::max(kThinnestBar, EmTwips(lines.underlineThickness, size));
    const int32_t underline = baseline - EmTwips(lines.underlinePosition, size);
    if (attributes & (kUnderline | kUnderlineDouble)) {
      // Under the words only (single), or under every character of the run (double).
      const bool words = !(attributes & kUnderlineDouble);
      int cell = 0, from = -1;
      auto bar = [&](int begin, int end) {
        const int32_t x = run.x + begin * run.advance, width = (end - begin) * run.advance;
        if (!(attributes & kUnderlineDouble)) {
          pdf_->Bar(x, underline, width, thickness);
          return;
        }
        // A single underline's bar and one above it, so that neither reaches the next line.
        const int32_t gap = thickness * kDoubleGapPercent / 100;
        pdf_->Bar(x, underline - thickness - gap, width, thickness);
        pdf_->Bar(x, underline, width, thickness);
      };
      for (size_t at = 0; at <= run.text.size(); ++cell) {
        const bool end = at == run.text.size();
        const bool space = !end && run.text[at] == ' ';
        if (!end && !(words && space)) {
          if (from < 0) from = cell;
        } else if (from >= 0) {
          bar(from, cell);
          from = -1;
        }
        if (end) break;
        const size_t length = Utf8SequenceAt(run.text, at);
        at += length == 0 ? 1 : length;
      }
    }
    if (attributes & kUnderlineContinuous) {
      // Under the whole run, and on to the next run where that is underlined the same way.
      int32_t end = run.x + run.cells * run.advance;
      if (next != nullptr && (next->format.attributes & kUnderlineContinuous)) end = next->x;
      pdf_->Bar(run.x, underline, end - run.x, thickness);
    }
    if (attributes & kStrikeout) {
      const int32_t strike = std::max(kThinnestBar, EmTwips(lines.strikeoutThickness, size));
      pdf_->Bar(run.x, baseline - EmTwips(lines.strikeoutPosition, size) - strike,
                run.cells * run.advance, strike);
    }

    const int32_t width = run.cells * run.advance;
    if (run.noteMark >= 0) {
      const auto id = static_cast<size_t>(run.noteMark);
      if (marked_.size() <= id) marked_.resize(id + 1, false);
      marked_[id] = true;
      pdf_->Anchor(PdfDocument::Place::kReference, id, run.x, line.y);
      pdf_->Link(run.x, line.y, width, line.height, PdfDocument::Place::kNote, id,
                 "Note " + run.text);
    }
    if (run.noteStart >= 0) {
      const auto id = static_cast<size_t>(run.noteStart);
      pdf_->Anchor(PdfDocument::Place::kNote, id, run.x, line.y);
      // Back to the mark, where the text has one (a note's mark comes before the note).
      if (id < marked_.size() && marked_[id])
        pdf_->Link(run.x, line.y, width, line.height, PdfDocument::Place::kReference, id,
                   "Back to the note's mark in the text");
    }
  }

  // A raised or lowered run: its digits as the font's superscript or subscript digits (small,
  // already above or below the baseline, and read back as the layout text prints them), the
  // rest of it raised or lowered whole.
  void DrawScript(const PlacedRun& run, PdfFonts::Face face, uint16_t size, int32_t baseline) {
    const bool raised = (run.format.attributes & kSuperscript) != 0;
    const int32_t rise = raised ? size * 10 * kSuperscriptRisePercent / 100
                                : -(size * 10 * kSubscriptDropPercent / 100);
    std::string piece;
    bool digits = false;
    int from = 0, cell = 0;
    auto flush = [&] {
      if (!piece.empty())
        pdf_->Text(run.x + from * run.advance, baseline, run.advance, face, size, piece,
                   digits ? 0 : rise);
      piece.clear();
      from = cell;
    };
    for (size_t at = 0; at < run.text.size(); ++cell) {
      const char c = run.text[at];
      const bool digit = c >= '0' && c <= '9';
      if (digit != digits) flush();
      digits = digit;
      const size_t length = digit ? 1 : std::max<size_t>(1, Utf8SequenceAt(run.text, at));
      if (digit)
        piece += ScriptDigit(c, raised);
      else
        piece.append(run.text, at, length);
      at += length;
    }
    flush();
  }

  Output& out_;
  std::unique_ptr<PdfDocument> pdf_;
  std::vector<bool> marked_;  // by note: its mark is on a page so far
};

}  // namespace

std::unique_ptr<PageSink> MakePdfPages(Output& out) { return std::make_unique<PdfPages>(out); }

}  // namespace wp4conv
