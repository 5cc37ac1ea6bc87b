// What wp4conv learns from the document's own bytes beyond the filter's calls: which header or
// footer a 0xD1 is and on which pages it prints, footnote or endnote and its number, comment
// or summary, the page-number codes, the footnote-number codes, the indent the filter leaves
// unreported in column mode, and where each column of a definition stands. The code scanner
// hands over each code as the filter reaches it (code_scanner.h); the event model and the
// trace ask here what it means. Bytes that are not what the format says give the plain kind
// ("header or footer", "note"), never a guess.
#ifndef WP4CONV_RECOVERY_H
#define WP4CONV_RECOVERY_H

#include <cstdint>
#include <optional>
#include <span>

#include "code_scanner.h"
#include "events.h"

namespace wp4conv {

// A sub-document's opening code, as its bytes tell it.
struct SubdocOpening {
  enum class Kind : uint8_t { kHeaderFooter, kNote, kComment, kSummary, kBlock };
  Kind kind = Kind::kBlock;
  uint64_t content = 0;  // the offset of its content
  HeaderFooter headerFooter;
  NoteKind noteKind = NoteKind::kNote;
  std::string mark;  // a note marked with characters
  int halfLines = -1;  // the half-lines a header or footer takes, as WordPerfect stored it
};

// Each reader takes a reached code (its offset and bytes) and returns what it holds, or
// nothing when the bytes are not what the format says.
std::optional<SubdocOpening> ReadHeaderFooterOpening(const ReachedCode& code);
std::optional<SubdocOpening> ReadNoteOpening(const ReachedCode& code);
std::optional<SubdocOpening> ReadBlockOpening(const ReachedCode& code);
std::optional<PagePosition> ReadPagePosition(const ReachedCode& code);
struct PageNumberSetting {
  int number = 1;
  NumberStyle style = NumberStyle::kArabic;
};
std::optional<PageNumberSetting> ReadNewPageNumber(const ReachedCode& code);
std::optional<int> ReadNewFootnoteNumber(const ReachedCode& code);  // 0xE4 or 0xD3
std::optional<uint8_t> ReadIndentColumn(const ReachedCode& code);   // 0xCC
// A column definition's columns: left and right edges, columns from the page's left edge.
struct ColumnPositions {
  int count = 0;  // pairs the code holds
  uint8_t left[kMaxColumns] = {};
  uint8_t right[kMaxColumns] = {};
};
std::optional<ColumnPositions> ReadColumnPositions(const ReachedCode& code);

// A stored break, and what the filter reports for its byte that the break follows.
struct StoredBreakCode {
  enum class After : uint8_t { kNothing, kCharacter, kSoftHyphen };
  StoredBreak stored = StoredBreak::kLine;
  After after = After::kNothing;
};
std::optional<StoredBreakCode> ReadStoredBreak(const ReachedCode& code);
// A code that shapes the page (kLayoutCodes), with its values.
std::optional<LayoutCode> ReadLayoutCode(const ReachedCode& code);

// One document's recovery: the readers above in the order the filter reaches the codes, and the
// note numbers.
class Recovery {
 public:
  // What a reached code means where it stands.
  struct Fact {
    enum class Kind : uint8_t {
      kNone,
      kPageNumber,      // a page-number field
      kPagePosition,    // `position`
      kNewPageNumber,   // `number`, `style`
      kFootnoteNumber,  // the next footnote is `number`
      kIndent,          // an indent to column `number` (1/10 inch from the page's edge)
      kColumnLineEnd,   // 0x83: a line end in column mode
      kColumns,         // a column definition: `columns`
      kSubdoc,          // a sub-document code, for Begun to match
      kStored,          // `stored`
      kLayout,          // `layout`
    };
    Kind kind = Kind::kNone;
    PagePosition position = PagePosition::kNone;
    int number = 0;
    NumberStyle style = NumberStyle::kArabic;
    ColumnPositions columns;
    StoredBreakCode stored;
    LayoutCode layout;
  };
  Fact Reach(const ReachedCode& code);

  // The sub-document the filter has begun (its state's kind, the position of its content).
  struct Subdoc {
    SubdocOpening::Kind kind = SubdocOpening::Kind::kBlock;
    HeaderFooter headerFooter;
    Note note;
    int halfLines = -1;  // of a header or footer, as stored
  };
  Subdoc Begun(int16_t filterKind, uint32_t position);

  // The number the next note of `kind` takes.
  int NextNumber(NoteKind kind) const { return nextNumber_[static_cast<int>(kind)]; }

 private:
  std::optional<SubdocOpening> opening_;  // the last sub-document code reached
  int nextNumber_[3] = {1, 1, 1};         // by NoteKind
  NumberStyle pageStyle_ = NumberStyle::kArabic;  // from the last new page number on
};

}  // namespace wp4conv

#endif
