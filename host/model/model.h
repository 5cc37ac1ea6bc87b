// The event model: takes the filter's reports, one output-routine call at a time, and tells
// the document layer (document.h) what the document holds.
//
// What it settles:
// - Characters become UTF-8 through the glyph table and are handed over in runs, so the
//   per-character cost is a table load and a copy; the document is told once a run.
// - A paragraph opens at its first content, with the paragraph format then in force, and
//   the character format is handed over only when it changed; repeated reports (each read
//   re-announces the formatting) change nothing.
// - The one-character attributes (subscript, superscript) exclude each other: the filter
//   keeps only one pending, so a new one replaces the old.
// - Headers, footers and notes save and restore the formatting around them, as the filter
//   does with its state, which it does not re-announce afterwards.
// - Page breaks, column breaks, column mode and headers end the paragraph they fall in; the
//   hard return that then follows at once makes no empty paragraph.
// - What the filter leaves out comes from the document's bytes (recovery.h): the kind of each
//   header, footer, note and block, the notes' numbers, the page-number codes, the indent in
//   column mode, the columns' gaps. A page break (0xB0) in column mode ends the columns; an
//   indent in the middle of a line is a tab to the next stop, as WordPerfect shows it.
// - A comment is a flow of its own; the document summary is gathered into the DocumentInfo,
//   so the document is told it begins only at its first content.
#ifndef WP4CONV_MODEL_H
#define WP4CONV_MODEL_H

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <span>
#include <string_view>
#include <vector>

#include "charset.h"
#include "document.h"
#include "document_sink.h"
#include "recovery.h"

namespace wp4conv {

class Model : public DocumentSink {
 public:
  Model(Document& document, const GlyphTable& glyphs);

  std::span<const OutputRoutine> Routines() const override { return Table(); }
  // The model's routines, the same for every model.
  static std::span<const OutputRoutine> Table();

  // Keeps what the document is told when it begins.
  void Begin(const DocumentInfo& info) override;
  // A code the filter reads over, in its place.
  void Reached(const ReachedCode& code) override;
  // Ends whatever is still open and the document.
  void Finish() override;
  // What the document's writer wants recovered beside the text.
  Breaks WantsBreaks() const override { return document_.WantsBreaks(); }

  // The filter's reports, by output routine (the arguments as the filter passes them).
  // A character is a load and a copy: one test covers the paragraph's readiness, the room in
  // the run and the code's range, and nothing is kept on the stack.
  void Char(uint32_t code) {
    if (code < 256 && runLength_ < runLimit_) [[likely]] {
      const Glyph& glyph = glyphs_[code];
      std::memcpy(run_ + runLength_, glyph.bytes, sizeof glyph.bytes);
      runLength_ += glyph.length;
      return;
    }
    CharAfterPause(code);
  }
  void Special(int32_t kind);
  void CharHeight(uint32_t halfPoints);
  void TabStopReported(const TabStop& stop);
  void Break(int32_t kind);
  void Spacing(int32_t kind, int32_t twips);
  void SubdocBegin(int16_t subdocKind, uint32_t position);
  void SubdocEnd();
  void ColumnsOn();
  void ColumnsOff();
  void ColumnSetBegin(const ColumnSetInfo& set);
  void Column(const ColumnInfo& column);
  void Property(int32_t kind, int32_t a, int32_t b, int32_t c);

 private:
  enum class FlowKind : uint8_t { kMain, kHeaderFooter, kNote, kComment, kSummary, kNone };
  struct Flow {
    FlowKind kind = FlowKind::kMain;
    HeaderFooter headerFooter;
    Note note;
    bool paragraphOpen = false;
    bool split = false;        // a break ended the paragraph; its hard return is still due
    bool formatGiven = false;  // the document has this paragraph's character format
    CharFormat given;
  };
  // The formatting the filter saves and restores around a sub-document.
  struct Formatting {
    CharFormat chars;
    ParagraphFormat paragraph;
  };

  static constexpr size_t kRunCapacity = 4096;
  // While the run may take a character, its length stays below this: room for one glyph.
  static constexpr size_t kRunLimit = kRunCapacity - sizeof(Glyph::bytes) + 1;
  static constexpr size_t kMaxSubdocDepth = 32;

  void Prepare();
  // A character that needs more than the copy: the paragraph to open or its format to hand
  // over, a full run, or a code beyond the table.
  [[gnu::noinline]] void CharAfterPause(uint32_t code);
  void FlushRun() {
    if (runLength_ != 0) HandOverRun();
  }
  // Out of line, so that the per-character path stays a load and a copy.
  [[gnu::noinline]] void HandOverRun();
  // Tells the document it begins, at its first content.
  void Start() {
    if (!started_) StartDocument();
  }
  void StartDocument();
  void EndParagraphForBreak();
  void CloseFlow();
  void OpenFlow(Flow flow);
  void ReachedIndent(int column);
  void PageSettings();
  // A stored break or a layout code, for the document once it has begun.
  void TellStored(StoredBreak stored);
  void TellLayout(const LayoutCode& code);
  // The stored break that follows the character or soft hyphen the filter reports next.
  [[gnu::noinline]] void StoredAfter(StoredBreakCode::After reported);

  Document& document_;
  const GlyphTable& glyphs_;
  const Glyph replacement_;
  // 0 until a paragraph is open with the wanted character format; then kRunLimit.
  size_t runLimit_ = 0;
  size_t runLength_ = 0;
  char run_[kRunCapacity];

  CharFormat chars_;
  ParagraphFormat paragraph_;
  Formatting saved_;
  bool collectingTabs_ = false;
  int tabsCollected_ = 0;
  Tab collected_[kMaxTabStops];
  ColumnLayout layout_;
  bool columnsOn_ = false;
  std::optional<ColumnPositions> positions_;  // of the column definition the filter reads next
  bool skipLineEnd_ = false;  // the filter reports the line end of columns that have ended

  DocumentInfo info_;
  bool started_ = false;
  Recovery recovery_;
  std::vector<std::string>* summary_ = nullptr;  // the summary's paragraphs, while in it
  std::vector<std::string> summaryParagraphs_;
  std::optional<StoredBreakCode> storedDue_;  // waits for the report of its byte
  std::vector<LayoutCode> layoutDue_;         // before the document began
  std::optional<PagePosition> pagePosition_;      // owed at the next paragraph boundary
  std::optional<PageNumberSetting> newPageNumber_;

  std::vector<Flow> flows_;            // the main text, then open headers, footers, notes, ...
  std::vector<FlowKind> subdocKinds_;  // every open sub-document (kNone for a block in line)
  int ignoredSubdocs_ = 0;             // opened beyond kMaxSubdocDepth
};

}  // namespace wp4conv

#endif
