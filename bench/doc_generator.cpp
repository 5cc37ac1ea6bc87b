#include "doc_generator.h"

#include "doc_encoder.h"
#include <algorithm>
#include <array>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace wp4bench {
namespace {

// ------------------------------------------------------------------------ the format

// The codes and their bytes come from the document encoder.
using namespace wp4enc;

// How often each code read over turns up; the marks and the font and page-layout codes are the
// usual ones, the 150-byte code a rarity.
constexpr struct {
  uint8_t code;
  uint16_t weight;
} kReadOverWeights[] = {
    {0xCA, 10}, {0xCD, 10}, {0xCF, 10}, {0xE7, 60}, {0xE8, 60}, {0xC6, 20}, {0xCE, 40},
    {0xD3, 10}, {0xD4, 10}, {0xD9, 10}, {0xDB, 10}, {0xDE, 10}, {0xEC, 10}, {0xC5, 40},
    {0xC7, 10}, {0xD0, 60}, {0xD6, 10}, {0xE4, 10}, {0xF0, 10}, {0xC8, 10}, {0xE6, 5},
    {0xEF, 5},  {0xE5, 5},  {0xEB, 5},  {0xEE, 5},  {0xE3, 2},  {0xC9, 3},
};
// Single bytes the filter skips, as they appear between text.
constexpr uint8_t kSkippedBytes[] = {0x9A, 0x80, 0x81, 0x8A, 0x9E, 0xB1};

// Accented letters as extended characters (code page 437), the common ones first.
constexpr uint8_t kExtended[] = {0x82, 0x8A, 0x85, 0x87, 0x81, 0x84, 0x94, 0x88, 0x83,
                                 0xA0, 0xA2, 0xA3, 0xA4, 0x93, 0x8B, 0xE1, 0x9C, 0xF8};

// Tab-ruler kind codes.
constexpr uint8_t kStopLeft = 0, kStopRight = 2, kStopDecimal = 3, kStopRightDots = 6;

// A page of 54 lines at margins 10 and 75 (65 characters at 10 pitch).
constexpr uint32_t kLinesPerPage = 54;
constexpr uint8_t kStartLeft = 10, kStartRight = 75;

// ---------------------------------------------------------------------- the words

// Common words first: picking from the front more often gives a natural word-length mix.
constexpr std::string_view kWords[] = {
    "the",
    "of",
    "and",
    "to",
    "a",
    "in",
    "is",
    "that",
    "for",
    "it",
    "as",
    "was",
    "with",
    "be",
    "by",
    "on",
    "not",
    "he",
    "this",
    "are",
    "or",
    "his",
    "from",
    "at",
    "which",
    "but",
    "have",
    "an",
    "had",
    "they",
    "you",
    "were",
    "their",
    "one",
    "all",
    "we",
    "can",
    "her",
    "has",
    "there",
    "been",
    "if",
    "more",
    "when",
    "will",
    "would",
    "who",
    "so",
    "no",
    "she",
    "other",
    "its",
    "may",
    "these",
    "what",
    "them",
    "than",
    "some",
    "him",
    "time",
    "into",
    "only",
    "do",
    "could",
    "new",
    "about",
    "two",
    "first",
    "then",
    "also",
    "any",
    "like",
    "our",
    "such",
    "made",
    "over",
    "after",
    "most",
    "should",
    "between",
    "must",
    "before",
    "under",
    "report",
    "letter",
    "office",
    "meeting",
    "company",
    "committee",
    "department",
    "program",
    "system",
    "service",
    "budget",
    "project",
    "section",
    "chapter",
    "figure",
    "table",
    "account",
    "contract",
    "customer",
    "agreement",
    "schedule",
    "document",
    "printer",
    "paragraph",
    "margin",
    "column",
    "quarterly",
    "division",
    "statement",
    "proposal",
    "attached",
    "following",
    "enclosed",
    "regarding",
    "additional",
    "information",
    "requirements",
    "development",
    "management",
    "production",
    "distribution",
    "responsibility",
    "recommendation",
    "approximately",
    "administration",
    "considerable",
    "particularly",
    "representative",
    "international",
    "implementation",
    "correspondence",
    "year",
    "week",
    "month",
    "people",
    "work",
    "part",
    "place",
    "case",
    "point",
    "number",
    "group",
    "problem",
    "fact",
    "order",
    "power",
    "hand",
    "line",
    "end",
    "level",
    "state",
    "result",
    "change",
    "market",
    "price",
    "cost",
    "value",
    "plan",
    "staff",
    "sales",
    "review",
    "period",
    "total",
    "board",
    "policy",
    "basis",
    "copy",
    "draft",
    "final",
    "data",
    "file",
    "disk",
    "page",
    "type",
    "form",
    "note",
    "text",
    "word",
    "view",
    "model",
    "rate",
    "good",
    "great",
    "small",
    "large",
    "long",
    "high",
    "last",
    "next",
    "early",
    "late",
    "public",
    "local",
    "general",
    "special",
    "possible",
    "important",
    "necessary",
    "several",
    "whole",
    "present",
    "current",
    "annual",
    "regional",
    "national",
    "financial",
    "technical",
    "make",
    "take",
    "give",
    "find",
    "show",
    "keep",
    "send",
    "write",
    "read",
    "print",
    "begin",
    "include",
    "provide",
    "require",
    "consider",
    "continue",
    "receive",
    "prepare",
    "discuss",
    "approve",
    "complete",
    "describe",
    "indicate",
    "determine",
    "establish",
    "maintain",
};
constexpr uint32_t kWordCount = sizeof kWords / sizeof kWords[0];
constexpr std::string_view kMonths[] = {"January",   "February", "March",    "April",
                                        "May",       "June",     "July",     "August",
                                        "September", "October",  "November", "December"};

// -------------------------------------------------------------------------- chance

// xoshiro256** seeded through splitmix64: the same sequence on every platform.
class Rng {
 public:
  explicit Rng(uint64_t seed) {
    for (uint64_t& word : state_) {
      seed += 0x9E3779B97F4A7C15u;
      uint64_t z = seed;
      z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
      z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
      word = z ^ (z >> 31);
    }
  }
  uint64_t Next() {
    const uint64_t result = Rotate(state_[1] * 5, 7) * 9;
    const uint64_t t = state_[1] << 17;
    state_[2] ^= state_[0];
    state_[3] ^= state_[1];
    state_[1] ^= state_[2];
    state_[0] ^= state_[3];
    state_[2] ^= t;
    state_[3] = Rotate(state_[3], 45);
    return result;
  }
  // 0 .. n-1.
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>(((Next() >> 32) * n) >> 32); }
  // lo .. hi.
  uint32_t Between(uint32_t lo, uint32_t hi) { return lo + Below(hi - lo + 1); }
  bool PerMille(uint32_t chance) { return Below(1000) < chance; }

 private:
  static uint64_t Rotate(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
  std::array<uint64_t, 4> state_;
};

// ----------------------------------------------------------------------- generator

// Where text goes and how wide its lines are.
struct Layout {
  uint32_t column = 0;  // characters on the current line
  uint32_t width = kStartRight - kStartLeft;
  uint32_t lines = 0;  // lines on the current page
};

// Words left before an attribute that is on goes off again; 0 while it is off.
struct Spans {
  uint32_t bold = 0, underline = 0, strike = 0;
};

// What a stretch of text may contain.
struct TextStyle {
  bool notes = true;      // footnotes and endnotes (never inside a sub-document)
  bool pageCodes = true;  // soft page ends
  bool fontCodes = true;  // pitch changes at sentence starts
};

class Generator {
 public:
  Generator(uint64_t size, uint64_t seed, ByteSink& sink, Mix mix, bool prologue = true)
      : size_(size), rng_(seed), sink_(sink), plain_(mix == Mix::kPlain), prologue_(prologue) {
    block_.reserve(64 * 1024);
    out_.reserve(kFlushSize + 64 * 1024);
  }

  bool Run() {
    if (prologue_) Prologue();
    while (Commit()) Body();
    Filler();
    return Flush();
  }

 private:
  static constexpr size_t kFlushSize = 1 << 20;

  // ---------------------------------------------------------------- output

  void Put(uint8_t byte) { block_.push_back(byte); }
  void Put(std::initializer_list<uint8_t> bytes) {
    block_.insert(block_.end(), bytes.begin(), bytes.end());
  }
  void PutText(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    block_.insert(block_.end(), bytes, bytes + text.size());
  }

  // Keeps the block made since the last commit if it fits; false when it does not, and the
  // document is then finished with plain text.
  bool Commit() {
    if (written_ + block_.size() > size_) return false;
    out_.insert(out_.end(), block_.begin(), block_.end());
    written_ += block_.size();
    block_.clear();
    if (out_.size() >= kFlushSize) return Flush();
    return true;
  }

  bool Flush() {
    if (!ok_ || out_.empty()) return ok_;
    ok_ = sink_.Write(out_.data(), out_.size());
    out_.clear();
    return ok_;
  }

  // ---------------------------------------------------------------- lines

  void LineEnd() {
    layout_.column = 0;
    if (style_.pageCodes && ++layout_.lines >= kLinesPerPage) {
      layout_.lines = 0;
      Put(kSoftPage);
    } else {
      Put(kSoftReturn);
    }
  }

  void HardReturn() {
    layout_.column = 0;
    if (style_.pageCodes && ++layout_.lines >= kLinesPerPage) {
      layout_.lines = 0;
      Put(kHardReturnSoftPage);
    } else {
      Put(kHardReturn);
    }
  }

  void HardPage() {
    Put(kHardPage);
    layout_.column = 0;
    layout_.lines = 0;
  }

  // Before a word of `visible` characters: a space, or a soft return where the word would
  // run past the margin.
  void Separator(size_t visible) {
    if (layout_.column == 0) return;
    if (layout_.column + 1 + visible > layout_.width) {
      LineEnd();
      return;
    }
    Put(rng_.PerMille(5) ? kHardSpace : static_cast<uint8_t>(' '));
    ++layout_.column;
  }

  // ---------------------------------------------------------------- words

  std::string_view PickWord() {
    const uint32_t roll = rng_.Below(100);
    if (roll < 45) return kWords[rng_.Below(40)];
    if (roll < 75) return kWords[rng_.Below(120)];
    return kWords[rng_.Below(kWordCount)];
  }

  // The characters of the next word, punctuation included, into word_.
  void MakeWord(bool capital, bool last) {
    word_.clear();
    const uint32_t roll = rng_.Below(1000);
    if (roll < 30) {
      const uint32_t digits = rng_.Between(1, 4);
      for (uint32_t i = 0; i < digits; ++i)
        word_.push_back(static_cast<char>('0' + (i == 0 ? rng_.Between(1, 9) : rng_.Below(10))));
    } else {
      word_.append(PickWord());
      if (roll < 45) {  // a compound, with the hyphen the typist typed
        word_.push_back('-');
        word_.append(PickWord());
      }
    }
    if (capital && word_[0] >= 'a' && word_[0] <= 'z') word_[0] = static_cast<char>(word_[0] - 32);
    if (last) {
      const uint32_t end = rng_.Below(100);
      word_.push_back(end < 85 ? '.' : end < 93 ? '?' : end < 97 ? '!' : ':');
    } else if (rng_.PerMille(70)) {
      word_.push_back(rng_.PerMille(850) ? ',' : ';');
    }
  }

  // One word with its spacing, attributes and perhaps an extended character.
  void Word(bool capital, bool last) {
    MakeWord(capital, last);
    const size_t length = word_.size();

    // An accented letter in place of one of the word's letters.
    size_t accent = length;
    if (rng_.PerMille(15)) {
      const size_t at = rng_.Below(static_cast<uint32_t>(length));
      if (word_[at] >= 'a' && word_[at] <= 'z') accent = at;
    }
    // A long word that runs past the margin is now and then hyphenated softly instead of
    // moving to the next line.
    size_t split = length;
    if (accent == length && length >= 9 && layout_.column != 0 &&
        layout_.column + 1 + length > layout_.width &&
        layout_.column + 2 + length / 2 <= layout_.width && rng_.PerMille(300)) {
      split = length / 2;
      Put(' ');
      ++layout_.column;
    } else {
      Separator(length);
    }

    if (spans_.bold == 0 && rng_.PerMille(20)) {
      Put(kBoldOn);
      spans_.bold = rng_.Between(1, 4);
    }
    if (spans_.underline == 0 && rng_.PerMille(12)) {
      Put(kUnderlineOn);
      spans_.underline = rng_.Between(1, 5);
    }
    if (spans_.strike == 0 && rng_.PerMille(2)) {
      Put(kStrikeOn);
      spans_.strike = rng_.Between(1, 3);
    }
    if (rng_.PerMille(3)) Put(rng_.PerMille(600) ? kSuperscript : kSubscript);

    for (size_t i = 0; i < length; ++i) {
      if (i == split) {
        Put(kSoftHyphen);
        LineEnd();
      }
      if (i == accent) {
        Put({kExtendedChar, kExtended[rng_.Below(sizeof kExtended)], kExtendedChar});
      } else {
        Put(static_cast<uint8_t>(word_[i]));
      }
      ++layout_.column;
    }

    if (spans_.bold != 0 && --spans_.bold == 0) Put(kBoldOff);
    if (spans_.underline != 0 && --spans_.underline == 0) Put(kUnderlineOff);
    if (spans_.strike != 0 && --spans_.strike == 0) Put(kStrikeOff);
  }

  void CloseAttributes() {
    if (spans_.bold != 0) Put(kBoldOff);
    if (spans_.underline != 0) Put(kUnderlineOff);
    if (spans_.strike != 0) Put(kStrikeOff);
    spans_ = Spans{};
  }

  void Sentence() {
    if (style_.fontCodes && rng_.PerMille(200)) Pitch(0xF6);
    if (!plain_ && rng_.PerMille(20)) ReadOverCode();
    const uint32_t words = rng_.Between(4, 22);
    for (uint32_t i = 0; i < words; ++i) Word(i == 0, i + 1 == words);
    if (!plain_ && style_.notes && rng_.PerMille(30)) Note();
  }

  // A paragraph's sentences, attributes closed, ended by a hard return.
  void Sentences(uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) Sentence();
    CloseAttributes();
  }

  uint32_t ParagraphLength() { return 1 + rng_.Below(3) + rng_.Below(4); }

  // ---------------------------------------------------------------- codes

  void Pitch(uint8_t pitch) { Put({kPitch, 0x0A, 0x01, pitch, 0x01, kPitch}); }

  void ReadOverCode() {
    if (rng_.PerMille(150)) {
      const uint8_t code = kDelimitedCodes[rng_.Below(sizeof kDelimitedCodes)];
      Put(code);
      const uint32_t length = rng_.Below(24);
      for (uint32_t i = 0; i < length; ++i) Put(static_cast<uint8_t>(rng_.Between(0x20, 0x7E)));
      Put(code);
      return;
    }
    if (rng_.PerMille(100)) {
      Put(kSkippedBytes[rng_.Below(sizeof kSkippedBytes)]);
      return;
    }
    uint32_t total = 0;
    for (const auto& entry : kReadOverWeights) total += entry.weight;
    uint32_t pick = rng_.Below(total);
    for (const auto& entry : kReadOverWeights) {
      if (pick >= entry.weight) {
        pick -= entry.weight;
        continue;
      }
      Put(entry.code);
      const size_t length = ReadOverLength(entry.code);
      for (size_t i = 0; i + 2 < length; ++i) Put(static_cast<uint8_t>(rng_.Below(256)));
      Put(entry.code);
      return;
    }
  }

  // A ruler with stops at the given columns and kind codes.
  void Ruler(const uint8_t* columns, const uint8_t* kinds, size_t stops) {
    std::array<RulerStop, 40> ruler{};
    for (size_t n = 0; n < stops && n < ruler.size(); ++n) ruler[n] = {columns[n], kinds[n]};
    AppendRuler(block_, std::span(ruler.data(), std::min(stops, ruler.size())));
  }

  // Left stops every half inch: what a document has until its author sets others.
  void EvenRuler() {
    std::array<uint8_t, 40> columns{}, kinds{};
    for (size_t n = 0; n < columns.size(); ++n) columns[n] = static_cast<uint8_t>(n * 5);
    Ruler(columns.data(), kinds.data(), columns.size());
  }

  // ---------------------------------------------------------------- blocks

  // What WordPerfect writes at the start of a document: pitch, margins, font and layout
  // codes, the alignment character and the ruler; often a header and a footer.
  void Prologue() {
    Pitch(0xF6);
    Put({kMargins, 0x0A, 0x4A, kStartLeft, kStartRight, kMargins});
    Put({0xCE, 0x0C, 0x0A, 0xCE});
    Put({0xD0, 0x42, 0x6C, 0x42, 0x70, 0xD0});
    Put({kAlignChar, '.', '.', kAlignChar});
    Put({0xC5, 0x07, 0x00, 0x05, 0x00, 0xC5});
    EvenRuler();
    if (plain_) return;
    if (rng_.PerMille(700)) HeaderFooter(false);
    if (rng_.PerMille(500)) HeaderFooter(false);
  }

  void Body() {
    if (!prologue_) return ChapterBody();
    if (plain_) return PlainBody();
    const uint32_t roll = rng_.Below(1000);
    if (roll < 663) return Paragraph();
    if (roll < 723) return Heading();
    if (roll < 743) return FlushRightLine();
    if (roll < 755) return Table();
    if (roll < 795) return Quotation();
    if (roll < 830) return List();
    if (roll < 850) return HeaderFooter(rng_.PerMille(150));
    if (roll < 900) return FormatChange();
    if (roll < 960) return ReadOverCode();
    if (roll < 980) return HardPage();
    if (roll < 990) return Columns();
    return Block();
  }

  // The plain mix: paragraphs, headings, quotations, lists, format changes and page breaks.
  void PlainBody() {
    const uint32_t roll = rng_.Below(1000);
    if (roll < 700) return Paragraph();
    if (roll < 780) return Heading();
    if (roll < 850) return Quotation();
    if (roll < 900) return List();
    if (roll < 980) return FormatChange();
    return HardPage();
  }

  // A chapter of a manual: short paragraphs, headings, numbered steps and reference lines of
  // keys and what they do, set on the tab stops in force; in the full mix now and then a
  // note, a code read over, a table or a change of format.
  void ChapterBody() {
    const uint32_t roll = rng_.Below(1000);
    if (roll < 300) return ShortParagraph();
    if (roll < 420) return Heading();
    if (roll < 600) return List();
    if (roll < 850) return ReferenceLines();
    if (roll < 900) return Quotation();
    if (roll < 930) return FormatChange();
    if (roll < 950) return HardPage();
    if (plain_) return ShortParagraph();
    if (roll < 980) return ReadOverCode();
    return Table();
  }

  void ShortParagraph() {
    if (rng_.PerMille(300)) {
      Put(kTab);
      layout_.column = 5;
    }
    Sentences(rng_.Between(1, 2));
    HardReturn();
    HardReturn();
  }

  // Lines of a key or a term, a tab or two, and a few words on what it does.
  void ReferenceLines() {
    const uint32_t lines = rng_.Between(3, 10);
    for (uint32_t line = 0; line < lines; ++line) {
      layout_.column = 0;
      Word(true, false);
      CloseAttributes();
      const uint32_t tabs = rng_.Between(1, 3);
      for (uint32_t i = 0; i < tabs; ++i) Put(kTab);
      layout_.column = 5 * (tabs + 2);
      const uint32_t words = rng_.Between(2, 7);
      for (uint32_t i = 0; i < words; ++i) Word(false, false);
      CloseAttributes();
      HardReturn();
    }
    HardReturn();
  }

  void Paragraph() {
    const uint32_t opening = rng_.Below(100);
    if (opening < 45) {
      Put(kTab);
      layout_.column = 5;
    } else if (opening < 53) {
      Put({kIndent, 0x00, static_cast<uint8_t>(left_ + 5), kIndent});
    }
    Sentences(ParagraphLength());
    HardReturn();
    if (rng_.PerMille(550)) HardReturn();
  }

  void Heading() {
    if (rng_.PerMille(200)) HardPage();
    const uint32_t words = rng_.Between(2, 6);
    Put({kCentre, 0x00, 0x29, static_cast<uint8_t>(words * 4), kCentre});
    const bool marked = rng_.PerMille(400);
    if (marked) Put({0xE7, 0x00, 0xE7});
    Put(kBoldOn);
    for (uint32_t i = 0; i < words; ++i) {
      std::string_view word = PickWord();
      Separator(word.size());
      Put(static_cast<uint8_t>(word[0] >= 'a' ? word[0] - 32 : word[0]));
      PutText(word.substr(1));
      layout_.column += static_cast<uint32_t>(word.size());
    }
    Put(kBoldOff);
    if (marked) Put({0xE8, 0x00, 0xE8});
    Put(kCentreEnd);
    HardReturn();
    HardReturn();
  }

  void FlushRightLine() {
    Put({kFlushRightOrTab, 0x0A, 0x00, 0x00, kFlushRightOrTab});
    PutText(kMonths[rng_.Below(12)]);
    Put(' ');
    PutText(std::to_string(rng_.Between(1, 28)));
    PutText(", 19");
    PutText(std::to_string(rng_.Between(80, 89)));
    HardReturn();
    HardReturn();
  }

  // Figures in columns: a ruler with right and decimal stops, rows of tabbed cells, and the
  // even ruler again.
  void Table() {
    const uint8_t columns[] = {static_cast<uint8_t>(left_ + 20), static_cast<uint8_t>(left_ + 35),
                               static_cast<uint8_t>(left_ + 48), static_cast<uint8_t>(left_ + 60)};
    const uint8_t kinds[] = {kStopLeft, kStopDecimal, kStopRight, kStopRightDots};
    if (rng_.PerMille(200))
      Put({kAlignChar, '.', rng_.PerMille(500) ? uint8_t{','} : uint8_t{'.'}, kAlignChar});
    Ruler(columns, kinds, 4);
    const uint32_t rows = rng_.Between(3, 12);
    for (uint32_t row = 0; row < rows; ++row) {
      layout_.column = 0;
      Word(true, false);
      CloseAttributes();
      for (size_t cell = 0; cell < 4; ++cell) {
        if (rng_.PerMille(300)) {
          Put({kFlushRightOrTab, columns[cell], columns[cell], kFlushRightOrTab});
        } else {
          Put(kTab);
        }
        layout_.column = columns[cell] - left_;
        PutText(std::to_string(rng_.Between(1, 99999)));
        if (cell == 1) {
          Put('.');
          PutText(std::to_string(rng_.Between(10, 99)));
        }
      }
      HardReturn();
    }
    if (rng_.PerMille(500)) EvenRuler();
    HardReturn();
  }

  // A quotation indented from both margins.
  void Quotation() {
    if (rng_.PerMille(500)) {
      Put({kDoubleIndent, static_cast<uint8_t>(right_ - 5), static_cast<uint8_t>(left_ + 5),
           kDoubleIndent});
    } else {
      Put({kDoubleIndent, 0x00, 0x05, kDoubleIndent});
    }
    const uint32_t width = layout_.width;
    layout_.width = width - 10;
    Sentences(rng_.Between(1, 3));
    layout_.width = width;
    HardReturn();
    HardReturn();
  }

  // Numbered items with a hanging indent.
  void List() {
    const uint32_t items = rng_.Between(3, 8);
    const uint32_t width = layout_.width;
    layout_.width = width - 5;
    for (uint32_t item = 1; item <= items; ++item) {
      Put({kIndent, 0x00, static_cast<uint8_t>(left_ + 5), kIndent});
      Put({kMarginRelease, 0x05, kMarginRelease});
      PutText(std::to_string(item));
      Put('.');
      Put(kTab);
      layout_.column = 5;
      Sentences(rng_.Between(1, 2));
      HardReturn();
    }
    layout_.width = width;
    HardReturn();
  }

  // Text of a sub-document: no notes inside, its own lines.
  void SubdocText(uint32_t paragraphs, uint32_t width) {
    const Layout outer = layout_;
    const TextStyle outerStyle = style_;
    const Spans outerSpans = spans_;
    spans_ = Spans{};
    layout_ = Layout{};
    layout_.width = width;
    style_ = TextStyle{false, false, false};
    for (uint32_t i = 0; i < paragraphs; ++i) {
      if (i != 0) HardReturn();
      Sentences(rng_.Between(1, 2));
    }
    style_ = outerStyle;
    layout_ = outer;
    spans_ = outerSpans;
  }

  // A header or footer: a title, perhaps flush right, perhaps a second line. A discontinued
  // one carries only undecoded bytes up to its second code byte.
  void HeaderFooter(bool discontinued) {
    const auto kind = static_cast<uint8_t>(rng_.Below(4));
    if (discontinued) {
      AppendHeaderFooterStart(block_, kDiscarded, 0, kind);
      PutText("Page ");
      PutText(std::to_string(rng_.Between(1, 400)));
      Put(kHeaderFooter);
      return;
    }
    AppendHeaderFooterStart(block_, left_, right_, kind);
    if (rng_.PerMille(500)) Put({kFlushRightOrTab, 0x0A, 0x00, 0x00, kFlushRightOrTab});
    Put(kBoldOn);
    const uint32_t words = rng_.Between(1, 4);
    for (uint32_t i = 0; i < words; ++i) {
      if (i != 0) Put(' ');
      PutText(PickWord());
    }
    Put(kBoldOff);
    if (rng_.PerMille(300)) {
      HardReturn();
      SubdocText(1, right_ - left_);
    }
    AppendSubdocEnd(block_);
  }

  // A footnote, or now and then an endnote, after the end of a sentence.
  void Note() {
    const uint8_t code = rng_.PerMille(800) ? kFootnote : kEndnote;
    ++notes_;
    const uint8_t header[] = {0x00, static_cast<uint8_t>(notes_ & 0x7F),
                              static_cast<uint8_t>((notes_ >> 7) & 0x7F), 0x00};
    AppendNoteStart(block_, code, header, left_, right_);
    Put(kSuperscript);
    PutText(std::to_string(notes_));
    Put(' ');
    SubdocText(rng_.PerMille(250) ? 2 : 1, right_ - left_);
    Put(code);
  }

  void FormatChange() {
    switch (rng_.Below(7)) {
      case 0: {
        const uint8_t left = static_cast<uint8_t>(rng_.Between(5, 20));
        const uint8_t right = static_cast<uint8_t>(rng_.Between(65, 80));
        Put({kMargins, left_, right_, left, right, kMargins});
        left_ = left;
        right_ = right;
        layout_.width = right - left;
        break;
      }
      case 1:
        Put({kLineSpacing, 0x02, static_cast<uint8_t>(rng_.Between(2, 4)), kLineSpacing});
        break;
      case 2:
        Put({kLinesPerInch, 0x06, rng_.PerMille(700) ? uint8_t{6} : uint8_t{8}, kLinesPerInch});
        break;
      case 3:
        Put({kUnderlineStyle, 0x00, static_cast<uint8_t>(rng_.Below(4)), kUnderlineStyle});
        break;
      case 4: Pitch(rng_.PerMille(600) ? 0xF4 : 0xF6); break;
      case 5:
        Put({kAlignChar, '.', rng_.PerMille(500) ? uint8_t{','} : uint8_t{'.'}, kAlignChar});
        break;
      default: EvenRuler(); break;
    }
  }

  // Newspaper columns: a definition, column mode on, narrow paragraphs with a column break,
  // and column mode off with the last hard return.
  void Columns() {
    const uint8_t count = rng_.PerMille(300) ? 3 : 2;
    const uint8_t width = count == 2 ? 30 : 20;
    std::array<ColumnPair, 3> pairs{};
    for (uint8_t i = 0; i < count; ++i) {
      const auto start = static_cast<uint8_t>(left_ + i * (width + 3));
      pairs[i] = {start, static_cast<uint8_t>(start + width)};
    }
    const std::span<const ColumnPair> given(pairs.data(), count);
    if (rng_.PerMille(850)) {
      const auto countByte = static_cast<uint8_t>(count | (rng_.PerMille(200) ? 0x80 : 0));
      AppendColumnDefinition(block_, kColumns5, countByte, given);
    } else {
      AppendColumnDefinition(block_, kColumns24, count, given);
    }
    Put(kColumnsOn);
    const uint32_t outerWidth = layout_.width;
    layout_.width = width;
    const uint32_t paragraphs = rng_.Between(2, 5);
    for (uint32_t i = 0; i < paragraphs; ++i) {
      if (i == paragraphs / 2) {
        Put(kHardPage);  // the column break
        layout_.column = 0;
      }
      Sentences(ParagraphLength());
      if (i + 1 == paragraphs) {
        Put(kColumnsOffReturn);
        layout_.column = 0;
      } else {
        HardReturn();
      }
    }
    layout_.width = outerWidth;
    HardReturn();
  }

  // A block of text kept together.
  void Block() {
    AppendBlockStart(block_);
    const TextStyle outer = style_;
    style_.notes = false;
    Sentences(ParagraphLength());
    HardReturn();
    style_ = outer;
    Put(kBlock);
  }

  // Plain words to make up the exact size, and a last hard return.
  void Filler() {
    block_.clear();
    const uint64_t room = size_ - written_;
    if (room == 0) return;
    layout_.column = 0;
    for (;;) {
      const std::string_view word = PickWord();
      const size_t need = word.size() + (layout_.column == 0 ? 0 : 1);
      if (block_.size() + need + 1 > room) break;
      Separator(word.size());
      PutText(word);
      layout_.column += static_cast<uint32_t>(word.size());
    }
    while (block_.size() + 1 < room) Put('.');
    Put(kHardReturn);
    Commit();
  }

  const uint64_t size_;
  Rng rng_;
  ByteSink& sink_;
  bool plain_;
  bool prologue_;  // false: a chapter that carries on with the settings of what precedes it
  bool ok_ = true;
  uint64_t written_ = 0;
  std::vector<uint8_t> block_;
  std::vector<uint8_t> out_;
  std::string word_;

  Layout layout_;
  TextStyle style_;
  uint8_t left_ = kStartLeft, right_ = kStartRight;
  Spans spans_;
  uint32_t notes_ = 0;
};

class VectorSink : public ByteSink {
 public:
  explicit VectorSink(std::vector<uint8_t>& bytes) : bytes_(bytes) {}
  bool Write(const uint8_t* data, size_t size) override {
    bytes_.insert(bytes_.end(), data, data + size);
    return true;
  }

 private:
  std::vector<uint8_t>& bytes_;
};

}  // namespace

bool GenerateDocument(uint64_t size, uint64_t seed, ByteSink& sink, Mix mix) {
  return Generator(size, seed, sink, mix).Run();
}

bool GenerateRealMix(uint64_t size, uint64_t seed, std::span<const uint8_t> sample,
                     ByteSink& sink, Mix mix) {
  uint64_t written = 0;
  for (uint64_t chapter = 0; written < size; ++chapter) {
    const uint64_t room = size - written;
    if (room > sample.size()) {
      if (!sink.Write(sample.data(), sample.size())) return false;
      written += sample.size();
    }
    const uint64_t length = std::min<uint64_t>(kChapterSize, size - written);
    if (!Generator(length, seed + chapter, sink, mix, false).Run()) return false;
    written += length;
  }
  return true;
}


std::vector<uint8_t> GenerateRealMix(uint64_t size, uint64_t seed,
                                     std::span<const uint8_t> sample, Mix mix) {
  std::vector<uint8_t> bytes;
  bytes.reserve(size);
  VectorSink sink(bytes);
  GenerateRealMix(size, seed, sample, sink, mix);
  return bytes;
}

std::vector<uint8_t> GenerateDocument(uint64_t size, uint64_t seed, Mix mix) {
  std::vector<uint8_t> bytes;
  bytes.reserve(size);
  VectorSink sink(bytes);
  GenerateDocument(size, seed, sink, mix);
  return bytes;
}

}  // namespace wp4bench
