// The event model that every writer formats. The filter's reports arrive as single calls
// (a character, a property, a break); the model (model.h) settles them into what a document
// format wants: paragraphs with their format, runs of text with their character format,
// breaks, columns, headers and footers, and notes. Writers only format; they never see the
// filter's numbers.
#ifndef WP4CONV_EVENTS_H
#define WP4CONV_EVENTS_H

#include <cstdint>
#include <string>
#include <string_view>

namespace wp4conv {

// The page the filter measures from: its margins are never reported, so writers that need a
// page assume WordPerfect's starting one (8.5 x 11 inches, margins at 1 inch and 7.5 inches).
inline constexpr int32_t kPageWidth = 12240;   // twips
inline constexpr int32_t kPageHeight = 15840;  // twips
inline constexpr int32_t kLeftMargin = 1440;   // twips from the left edge
inline constexpr int32_t kRightMargin = 1440;  // twips from the right edge
inline constexpr int32_t kTextWidth = kPageWidth - kLeftMargin - kRightMargin;
inline constexpr uint16_t kDefaultHalfPoints = 24;
inline constexpr int32_t kDefaultLineSpacing = 240;  // twips: six lines to the inch
inline constexpr int32_t kDefaultTabInterval = 720;  // twips: WordPerfect's half inch

// Character attributes, one bit each.
enum Attribute : uint8_t {
  kBold = 1 << 0,
  kStrikeout = 1 << 1,
  kUnderline = 1 << 2,            // single underline
  kUnderlineContinuous = 1 << 3,  // continuous single underline
  kUnderlineDouble = 1 << 4,
  kSubscript = 1 << 5,
  kSuperscript = 1 << 6,
};
inline constexpr uint8_t kAnyUnderline = kUnderline | kUnderlineContinuous | kUnderlineDouble;

// The format of a run of text.
struct CharFormat {
  uint8_t attributes = 0;
  uint16_t halfPoints = kDefaultHalfPoints;  // font size
  friend bool operator==(const CharFormat&, const CharFormat&) = default;
};

enum class Alignment : uint8_t { kLeft, kRight, kCentre };

inline constexpr int kMaxTabStops = 40;

enum class TabKind : uint8_t { kLeft, kRight, kCentre, kDecimal };

// A stop of a paragraph's tab ruler.
struct Tab {
  TabKind kind = TabKind::kLeft;
  bool dotLeader = false;
  int32_t position = 0;  // twips from the left margin
  char alignChar = '.';  // what a decimal stop aligns on: printable ASCII
};

// The format of a paragraph, as in force when its first content arrived.
struct ParagraphFormat {
  Alignment alignment = Alignment::kLeft;
  int32_t leftIndent = 0;                     // twips from the left margin
  int32_t rightIndent = 0;                    // twips from the right margin
  int32_t firstLineIndent = 0;                // twips from the left margin (not from leftIndent)
  int32_t lineSpacing = kDefaultLineSpacing;  // twips from one line to the next
  int tabCount = 0;                           // 0: WordPerfect's stops every half inch
  Tab tabs[kMaxTabStops];                     // ascending by position
};

inline constexpr int kMaxColumns = 24;

// A column layout, as the last column definition gave it.
struct ColumnLayout {
  bool parallel = false;  // parallel columns; otherwise newspaper columns
  uint32_t count = 1;     // 1..kMaxColumns: the document's count (0..127), held to that range
  int widthCount = 0;
  int32_t widths[kMaxColumns] = {};  // twips, one per column the definition holds
};

// Characters that are not text: a tab, a hard (non-breaking) space, a soft hyphen.
enum class SpecialChar : uint8_t { kTab, kHardSpace, kSoftHyphen };

struct DocumentInfo {
  std::string title;  // the input's file name without directory and extension
};

// What a writer is told, in document order. Between BeginParagraph and EndParagraph come the
// paragraph's content: Inline (before the first text, and whenever the character format
// changes), Text, Special, AlignRest and NoteReference. Headers and footers, and notes, are
// flows of their own with their own paragraphs; a note begins in the middle of the
// paragraph that refers to it, which goes on after EndNote.
class Writer {
 public:
  virtual ~Writer() = default;

  virtual void BeginDocument(const DocumentInfo& info) = 0;
  virtual void EndDocument() = 0;

  virtual void BeginParagraph(const ParagraphFormat& format) = 0;
  virtual void EndParagraph() = 0;

  // The character format of the text that follows.
  virtual void Inline(const CharFormat& format) = 0;
  // Text in UTF-8; never holds a tab, a line end or a control character.
  virtual void Text(std::string_view utf8) = 0;
  virtual void Special(SpecialChar special) = 0;
  // The rest of the line is flush right or centred (the code came in the middle of a line).
  virtual void AlignRest(Alignment alignment) = 0;

  // Breaks come between paragraphs.
  virtual void PageBreak() = 0;
  virtual void ColumnBreak() = 0;
  // Column mode, in the main text only.
  virtual void ColumnsOn(const ColumnLayout& layout) = 0;
  virtual void ColumnsOff() = 0;

  // A header or footer: the document format gives both the same code, so they are alike.
  virtual void BeginHeaderFooter() = 0;
  virtual void EndHeaderFooter() = 0;

  // Note `number` (from 1): its reference in the text, then its content.
  virtual void NoteReference(int number) = 0;
  virtual void BeginNote(int number) = 0;
  virtual void EndNote(int number) = 0;

  // Why the writer could not produce its output (after EndDocument), or "".
  virtual std::string Failure() const { return {}; }
};

}  // namespace wp4conv

#endif
