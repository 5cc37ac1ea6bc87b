#include "layout.h"

#include <algorithm>
#include <array>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "line_builder.h"

namespace wp4conv {
namespace {

constexpr int32_t kHalfLine = 120;  // twips: half a line at six lines to the inch
constexpr int32_t kLine = 2 * kHalfLine;
// A paragraph held whole while the document has shown no stored break: at most this much text,
// then it is laid out by the rules.
constexpr size_t kMostHeld = 256 * 1024;
constexpr int kSeparatorCells = 20;  // a 2-inch rule at 10 pitch

// The suppress code's bits (0xCF): for the page it stands on.
enum : int {
  kSuppressAll = 0x01,
  kSuppressNumber = 0x02,
  kNumberAtBottom = 0x04,
  kSuppressHeaders = 0x08,
  kSuppressHeaderA = 0x10,
  kSuppressHeaderB = 0x20,
  kSuppressFooterA = 0x40,
  kSuppressFooterB = 0x80,
};

std::string LayoutRoman(int number) {
  constexpr struct {
    int value;
    const char* digits;
  } kDigits[] = {{1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
                 {40, "xl"},  {10, "x"},   {9, "ix"},  {5, "v"},   {4, "iv"},  {1, "i"}};
  if (number <= 0) return std::to_string(number);
  std::string text;
  for (const auto& digit : kDigits)
    for (; number >= digit.value; number -= digit.value) text += digit.digits;
  return text;
}

// What a flow of the document says, kept to be laid out later: a header's or footer's content
// for each page it prints on, or a paragraph held until the document shows whether it stores
// its breaks.
struct Item {
  enum class Kind : uint8_t {
    kParagraph,  // `paragraph` indexes the script's formats
    kEnd,
    kFormat,
    kText,
    kTab,
    kHardSpace,
    kSoftHyphen,
    kCentre,      // a: the column (0: between the margins)
    kFlushRight,  // a: the column (0: the right margin)
    kAlignTab,    // a: the column, b: dot leader
    kEndAlign,
    kPageNumber,
    kStored,  // a: 1 page
    kMark,    // text: the label, a: note id
  };
  Item(Kind k, CharFormat f = {}, std::string t = {}, int first = 0, int second = 0, size_t p = 0)
      : kind(k), format(f), text(std::move(t)), a(first), b(second), paragraph(p) {}
  Kind kind;
  CharFormat format;
  std::string text;
  int a = 0, b = 0;
  size_t paragraph = 0;
};
struct Script {
  std::vector<Item> items;
  std::vector<ParagraphFormat> formats;
  void Add(Item item) { items.push_back(std::move(item)); }
};

// A header or footer being defined. Past this many items it is longer than any page prints
// (a page holds 255 lines, and these items lay out more): the rest is not kept, so that a
// header of a million lines costs what a page of it costs. Paragraphs laid out alike share
// their format.
struct FurnitureScript : Script {
  static constexpr size_t kMostItems = size_t{1} << 18;
  void Add(Item item) {
    if (items.size() < kMostItems) items.push_back(std::move(item));
  }
  void AddParagraph(const ParagraphFormat& format) {
    if (items.size() >= kMostItems) return;
    if (formats.empty() || !SameLayout(formats.back(), format, true)) formats.push_back(format);
    Add({Item::Kind::kParagraph, {}, {}, 0, 0, formats.size() - 1});
  }
};

// Lays `script` out into `lines`. A header or footer taller than `tallest` twips is cut where
// it is printed, so its replay stops once the lines done are taller: a sub-document of a
// hundred thousand lines costs no more on each page than what the page can hold.
void Replay(const Script& script, LineBuilder& lines, const LineContext& context,
            const std::string& pageLabel, bool honourStored,
            int32_t tallest = std::numeric_limits<int32_t>::max()) {
  int64_t height = 0;
  size_t measured = 0;
  for (const Item& item : script.items) {
    const std::vector<Line>& done = lines.done();
    for (; measured < done.size(); ++measured) height += done[measured].spacing;
    if (height > tallest) return;
    switch (item.kind) {
      case Item::Kind::kParagraph: lines.BeginParagraph(script.formats[item.paragraph], context); break;
      case Item::Kind::kEnd: lines.EndParagraph(); break;
      case Item::Kind::kFormat: lines.Format(item.format); break;
      case Item::Kind::kText: lines.Text(item.text); break;
      case Item::Kind::kTab: lines.Tab(); break;
      case Item::Kind::kHardSpace: lines.HardSpace(); break;
      case Item::Kind::kSoftHyphen: lines.SoftHyphen(); break;
      case Item::Kind::kCentre: lines.Centre(item.a); break;
      case Item::Kind::kFlushRight: lines.FlushRight(item.a); break;
      case Item::Kind::kAlignTab: lines.AlignNextTab(item.a, item.b != 0); break;
      case Item::Kind::kEndAlign: lines.EndAlign(); break;
      case Item::Kind::kPageNumber: lines.Text(pageLabel); break;
      case Item::Kind::kStored:
        if (honourStored) lines.StoredEnd(item.a != 0);
        break;
      case Item::Kind::kMark: lines.Mark(item.text, item.format, item.a, -1); break;
    }
  }
  if (lines.open()) lines.EndParagraph();
}

class LayoutEngine final : public Writer {
 public:
  // Lays the pages out into `pages`, or tells `forward` every event with the pages as they
  // begin (and, with `numbers`, the main text's page numbers).
  LayoutEngine(std::unique_ptr<PageSink> pages, std::unique_ptr<Writer> forward, bool numbers,
               const LayoutOptions& options)
      : ownedPages_(std::move(pages)),
        ownedForward_(std::move(forward)),
        pages_(ownedPages_.get()),
        forward_(ownedForward_.get()),
        numbers_(numbers),
        options_(options) {
    if (options.reflow) mode_ = Mode::kReflow;
  }

  int PageCount() const override { return sheets_; }
  std::string Failure() const override {
    return pages_ != nullptr ? pages_->Failure() : forward_ != nullptr ? forward_->Failure() : std::string();
  }

  void BeginDocument(const DocumentInfo& info) override {
    if (pages_ != nullptr) pages_->BeginDocument(info);
    if (forward_ != nullptr) forward_->BeginDocument(info);
  }

  void EndDocument() override {
    flows_.clear();
    if (mainLines_.open() || counted_.open) EndMainParagraph();
    PlaceEndnotes();
    while (!spill_.empty() || page_.open) {
      if (!page_.open) OpenPage();
      EndPage();
    }
    if (sheets_ == 0) {
      OpenPage();
      EndPage();
    }
    if (pages_ != nullptr) pages_->EndDocument({sheets_, noteCount_, mode_ == Mode::kStored});
    if (forward_ != nullptr) forward_->EndDocument();
  }

  // Until the document shows whether it stores its breaks, and where it does for pages to
  // print, the line ends too; counting pages beside a format of paragraphs, the page ends do.
  Breaks WantsBreaks() const override {
    return Counting() ? Breaks::kPageEnds : mode_ == Mode::kReflow ? Breaks::kPages : Breaks::kLines;
  }

  void BeginParagraph(const ParagraphFormat& format) override {
    switch (Top()) {
      case FlowKind::kMain: {
        MainGoesOn();
        counted_.spacing = format.lineSpacing;
        if (Counting()) {
          counted_.open = true;
          counted_.start = true;
          break;
        }
        mainLines_.BeginParagraph(format, MainContext());
        if (pageAtReturn_) mainLines_.PageAtReturn();
        pageAtReturn_ = false;
        // Until the paragraph shows a stored break, it is held: should it pass the margin, it
        // is laid out by the rules.
        holding_ = mode_ != Mode::kReflow;
        if (holding_) {
          held_ = Script{};
          heldBytes_ = 0;
          held_.formats.push_back(format);
          held_.Add({Item::Kind::kParagraph});
        }
        ApplyPendingAlignment(format.alignment);
        break;
      }
      case FlowKind::kHeaderFooter:
        capture_.AddParagraph(format);
        break;
      case FlowKind::kNote: BeginNoteParagraph(format); break;
      case FlowKind::kOther: break;
    }
    if (forward_ != nullptr) forward_->BeginParagraph(format);
  }

  void EndParagraph() override {
    switch (Top()) {
      case FlowKind::kMain: EndMainParagraph(); break;
      case FlowKind::kHeaderFooter: capture_.Add({Item::Kind::kEnd}); break;
      case FlowKind::kNote: noteLines_.EndParagraph(); break;
      case FlowKind::kOther: break;
    }
    if (forward_ != nullptr) forward_->EndParagraph();
  }

  void Inline(const CharFormat& format) override {
    if (Top() == FlowKind::kMain && Counting()) {
      if (forward_ != nullptr) forward_->Inline(format);
      return;
    }
    Do({Item::Kind::kFormat, format}, [&](LineBuilder& lines) { lines.Format(format); });
    if (forward_ != nullptr) forward_->Inline(format);
  }

  void Text(std::string_view utf8) override {
    if (Top() == FlowKind::kMain) {
      MainGoesOn();
      if (Counting()) {  // the text the page holds does not matter: the document ends it
        if (forward_ != nullptr) forward_->Text(utf8);
        return;
      }
    }
    Do({Item::Kind::kText, {}, std::string(utf8)}, [&](LineBuilder& lines) { lines.Text(utf8); });
    if (forward_ != nullptr) forward_->Text(utf8);
  }

  void Special(SpecialChar special) override {
    if (Top() == FlowKind::kMain) MainGoesOn();
    const Item::Kind kind = special == SpecialChar::kTab         ? Item::Kind::kTab
                            : special == SpecialChar::kHardSpace ? Item::Kind::kHardSpace
                                                                 : Item::Kind::kSoftHyphen;
    Do({kind}, [&](LineBuilder& lines) {
      if (kind == Item::Kind::kTab) lines.Tab();
      else if (kind == Item::Kind::kHardSpace) lines.HardSpace();
      else lines.SoftHyphen();
    });
    if (forward_ != nullptr) forward_->Special(special);
  }

  void AlignRest(const AlignedRest& rest) override {
    const bool centre = rest.alignment == Alignment::kCentre;
    const int column = centre ? CentreColumn() : flushColumn_;
    centre_.reset();
    flushColumn_ = 0;
    Do({centre ? Item::Kind::kCentre : Item::Kind::kFlushRight, {}, {}, column},
       [&](LineBuilder& lines) { centre ? lines.Centre(column) : lines.FlushRight(column); });
    if (forward_ != nullptr) forward_->AlignRest(rest);
  }

  void PageNumber(const PageNumberField& field) override {
    const bool main = Top() == FlowKind::kMain;
    if (main) MainGoesOn();
    const std::string label = Label(page_.number, field.style);
    Do({Item::Kind::kPageNumber}, [&](LineBuilder& lines) { lines.Text(label); });
    if (forward_ == nullptr) return;
    PageNumberField told = field;
    if (told.known == 0 && main && !field.ofPage && numbers_) told.known = page_.number;
    forward_->PageNumber(told);
  }

  void PageBreak() override {
    if (Top() == FlowKind::kMain) {
      if (mainLines_.open() || counted_.open) EndMainParagraph();
      if (!page_.open) OpenPage();  // the page between two breaks
      EndPage();
    }
    if (forward_ != nullptr) forward_->PageBreak();
  }

  void ColumnBreak() override {
    if (forward_ != nullptr) forward_->ColumnBreak();
  }
  void ColumnsOn(const ColumnSet& set) override {
    if (forward_ != nullptr) forward_->ColumnsOn(set);
  }
  void ColumnsOff() override {
    if (forward_ != nullptr) forward_->ColumnsOff();
  }

  void PageNumberPosition(PagePosition position) override {
    furniture_.position = position;
    if (forward_ != nullptr) forward_->PageNumberPosition(position);
  }

  void NewPageNumber(int number, NumberStyle style) override {
    restart_ = number;  // for the page that has not begun yet
    style_ = style;
    if (forward_ != nullptr) forward_->NewPageNumber(number, style);
  }

  void PagesChanged(const PageFurniture& pages, bool atEnd) override {
    if (forward_ != nullptr) forward_->PagesChanged(pages, atEnd);
  }

  void BeginHeaderFooter(const HeaderFooterDefinition& hf) override {
    flows_.push_back(hf.ofPages ? FlowKind::kHeaderFooter : FlowKind::kOther);
    if (hf.ofPages) capture_ = FurnitureScript{};
    if (forward_ != nullptr) forward_->BeginHeaderFooter(hf);
  }

  void EndHeaderFooter(const HeaderFooterDefinition& hf) override {
    if (!flows_.empty()) flows_.pop_back();
    if (hf.ofPages) {
      SlotContent& slot = furniture_.slots[hf.slot];
      auto script = std::make_shared<Script>(std::move(capture_));
      if (hf.joins && slot.script != nullptr) {
        auto joined = std::make_shared<Script>(*slot.script);
        const size_t base = joined->formats.size();
        for (auto& format : script->formats) joined->formats.push_back(format);
        for (Item item : script->items) {
          if (joined->items.size() >= FurnitureScript::kMostItems) break;
          item.paragraph += base;
          joined->items.push_back(std::move(item));
        }
        script = joined;
      }
      const Occurrence o = hf.headerFooter.occurrence;
      const bool unknown = hf.slot == kUnknownSlot;
      slot.script = script;
      slot.odd = o == Occurrence::kEveryPage || o == Occurrence::kOddPages || unknown;
      slot.even = o == Occurrence::kEveryPage || o == Occurrence::kEvenPages || unknown;
      slot.footer = hf.headerFooter.footer();
    }
    if (forward_ != nullptr) forward_->EndHeaderFooter(hf);
  }

  void NoteReference(const NoteMark& mark) override {
    if (Top() == FlowKind::kMain) MainGoesOn();
    CharFormat raised;
    raised.attributes = kSuperscript;
    if (Top() == FlowKind::kMain && mark.inMainText) {
      currentNote_ = noteCount_++;
      Do({Item::Kind::kMark, raised, mark.label, currentNote_},
         [&](LineBuilder& lines) { lines.Mark(mark.label, raised, currentNote_, -1); });
    } else {
      currentNote_ = -1;
      Do({Item::Kind::kMark, raised, mark.label, -1},
         [&](LineBuilder& lines) { lines.Mark(mark.label, raised, -1, -1); });
    }
    if (forward_ != nullptr) forward_->NoteReference(mark);
  }

  void BeginNote(const NoteMark& mark) override {
    const bool laid = Top() == FlowKind::kMain && mark.inMainText && currentNote_ >= 0;
    flows_.push_back(laid ? FlowKind::kNote : FlowKind::kOther);
    if (laid) {
      noteMarks_.push_back(mark);
      notePrefix_ = true;
      noteStartGiven_ = false;
      noteNumberDue_ = false;
    }
    if (forward_ != nullptr) forward_->BeginNote(mark);
  }

  void EndNote(const NoteMark& mark) override {
    if (!flows_.empty()) {
      if (flows_.back() == FlowKind::kNote) {
        if (noteLines_.open()) noteLines_.EndParagraph();
        if (notePrefix_) {  // a note without a paragraph still shows its mark
          BeginNoteParagraph(ParagraphFormat{});
          noteLines_.EndParagraph();
        }
        NoteText note;
        note.endnote = mark.note.kind == NoteKind::kEndnote;
        note.lines = std::move(noteLines_.done());
        noteLines_.done().clear();
        // A note whose text prints no number is still a place its mark links to.
        if (!noteStartGiven_)
          for (Line& line : note.lines)
            if (!line.pieces.empty()) {
              line.pieces.front().noteStart = currentNote_;
              break;
            }
        for (const Line& line : note.lines) note.height += line.spacing;
        if (note.endnote)
          endnotes_.push_back(std::move(note));
        else if (!Counting())  // counting pages, a page the document ended holds its notes
          footnotes_[currentNote_] = std::move(note);
        noteMarks_.pop_back();
      }
      flows_.pop_back();
    }
    if (forward_ != nullptr) forward_->EndNote(mark);
  }

  void BeginComment() override {
    flows_.push_back(FlowKind::kOther);
    if (forward_ != nullptr) forward_->BeginComment();
  }
  void EndComment() override {
    if (!flows_.empty()) flows_.pop_back();
    if (forward_ != nullptr) forward_->EndComment();
  }

  void Stored(StoredBreak stored) override {
    if (mode_ != Mode::kReflow) {
      if (mode_ == Mode::kUndecided) mode_ = Mode::kStored;
      switch (Top()) {
        case FlowKind::kMain:
          holding_ = false;
          held_ = Script{};
          if (Counting()) {
            if (stored == StoredBreak::kPageAtReturn)
              counted_.pageAtReturn = true;
            else if (stored == StoredBreak::kPage)
              PlaceCounted(true, false);
            break;
          }
          if (stored == StoredBreak::kPageAtReturn && !mainLines_.open())
            pageAtReturn_ = true;  // an empty line's: its paragraph is still to begin
          else if (stored == StoredBreak::kPageAtReturn)
            mainLines_.PageAtReturn();
          else
            mainLines_.StoredEnd(stored == StoredBreak::kPage);
          Drain();
          if (pages_ == nullptr) StartCounting();
          break;
        case FlowKind::kHeaderFooter:
          if (stored != StoredBreak::kPageAtReturn)
            capture_.Add({Item::Kind::kStored, {}, {}, stored == StoredBreak::kPage});
          break;
        case FlowKind::kNote:
          if (stored != StoredBreak::kPageAtReturn) noteLines_.StoredEnd(false);
          break;
        case FlowKind::kOther: break;
      }
    }
    if (forward_ != nullptr) forward_->Stored(stored);
  }

  void Layout(const LayoutCode& code) override {
    using Kind = LayoutCode::Kind;
    switch (code.kind) {
      case Kind::kMargins:
        if (code.a > 0 && code.b >= code.a) {
          left_ = code.a;
          right_ = code.b;
        }
        break;
      case Kind::kPitch:
        if (code.a > 0) pitch_ = code.a;
        break;
      case Kind::kLinesPerInch:
        if (code.a == 6 || code.a == 8) linesPerInch_ = code.a;
        break;
      case Kind::kTopMargin: SetPageValue(&Settings::topHalfLines, code.a); break;
      case Kind::kFormLength:
        if (code.a > 0 && code.b > 0) {
          SetPageValue(&Settings::formLines, code.a);
          SetPageValue(&Settings::textHalfLines, code.b);
        }
        break;
      case Kind::kSuppress:
        if (page_.open) page_.suppress |= code.a;
        else nextSuppress_ |= code.a;
        break;
      case Kind::kConditionalEnd:
        conditionalLines_ = code.a;
        conditionalBlock_ = ++blocks_;
        break;
      case Kind::kBlockProtect: mainLines_.block = code.a != 0 ? ++blocks_ : 0; break;
      case Kind::kWidowOrphan: widowOrphan_ = code.a != 0; break;
      case Kind::kPageNumberColumns:
        if (code.a > 0 && code.b >= code.a && code.c >= code.b) numberColumns_ = {code.a, code.b, code.c};
        break;
      case Kind::kNoteOptions:
        if (code.a > 0) noteSpacing_ = code.a;
        noteGap_ = code.b;
        separator_ = code.c;
        break;
      case Kind::kCentrePage:
        if (page_.open) page_.centre = true;
        else nextCentre_ = true;
        break;
      case Kind::kAdvanceToLine:
        if (page_.open) page_.used = std::max(page_.used, code.a * kHalfLine - BodyTop());
        break;
      case Kind::kJustification: justify_ = code.a != 0; break;
      case Kind::kCentre: centre_ = std::pair(code.a, code.b); break;
      case Kind::kAlign:
        if (code.b != 0) {
          flushColumn_ = code.a;
        } else {
          Do({Item::Kind::kAlignTab, {}, {}, code.a, code.c},
             [&](LineBuilder& lines) { lines.AlignNextTab(code.a, code.c != 0); });
        }
        break;
      case Kind::kEndAlign:
        Do({Item::Kind::kEndAlign}, [](LineBuilder& lines) { lines.EndAlign(); });
        break;
      case Kind::kNoteNumber:
        if (Top() == FlowKind::kNote && !noteMarks_.empty()) {
          if (noteLines_.open())
            NoteNumber();
          else
            noteNumberDue_ = true;  // before the paragraph's first text
        }
        break;
      case Kind::kHeaderHeight: break;  // laid out from its lines: the stored figure can be stale
    }
    if (forward_ != nullptr) forward_->Layout(code);
  }

  void PageBegins(int, int, NumberStyle) override {}

 private:
  enum class Mode : uint8_t { kUndecided, kStored, kReflow };
  enum class FlowKind : uint8_t { kMain, kHeaderFooter, kNote, kOther };

  struct SlotContent {
    std::shared_ptr<const Script> script;
    bool odd = false, even = false, footer = false;
  };
  struct Furniture {
    SlotContent slots[kSlotCount];
    PagePosition position = PagePosition::kNone;
  };
  struct Settings {
    int formLines = 66;
    int textHalfLines = 108;
    int topHalfLines = 12;
  };
  struct NoteText {
    std::vector<Line> lines;
    int32_t height = 0;
    bool endnote = false;
  };
  struct PageState {
    bool open = false;
    int number = 1;
    NumberStyle style = NumberStyle::kArabic;
    Furniture furniture;
    Settings settings;
    int suppress = 0;
    bool centre = false;
    std::vector<Line> header, footer;  // laid out for this page
    int32_t headerHeight = 0, footerHeight = 0;
    std::vector<Line> body;
    std::vector<int32_t> bodyNotes;  // the note height each body line brought
    int32_t used = 0;
    int32_t notesHeight = 0;  // of the notes referenced on the page, with the separator
    int32_t spillIn = 0;      // of the note lines carried over from the last page
    std::vector<int> notes;
    PageFrame frame;
  };

  FlowKind Top() const { return flows_.empty() ? FlowKind::kMain : flows_.back(); }

  // Beside a format of paragraphs, where the document stores its breaks, the main text's lines
  // are counted, not set: a line is its spacing and its notes.
  bool Counting() const { return pages_ == nullptr && mode_ == Mode::kStored; }
  struct CountedLine {
    bool open = false;   // a paragraph of the main text is open
    bool start = false;  // at its first line
    bool pageAtReturn = false;
    int32_t spacing = kDefaultLineSpacing;
  };
  void StartCounting() {
    const bool open = mainLines_.open();
    const int block = mainLines_.block;
    mainLines_ = LineBuilder{};
    mainLines_.block = block;
    counted_.open = open;
    counted_.start = false;
  }
  // A stored page end, or a paragraph's end that may be one, while counting.
  void PlaceCounted(bool pageEnd, bool paragraphEnd) {
    const bool ends = pageEnd || (paragraphEnd && counted_.pageAtReturn);
    counted_.start = false;
    if (paragraphEnd) {
      counted_.open = false;
      counted_.pageAtReturn = false;
    }
    if (!ends) return;
    if (!page_.open) OpenPage();
    EndPage();
  }

  LineContext MainContext() const {
    return {left_, right_, pitch_, justify_ && pages_ != nullptr, mode_ == Mode::kReflow};
  }

  // Hands an item to the flow it belongs to.
  template <typename Fn>
  void Do(Item&& item, Fn&& fn) {
    switch (Top()) {
      case FlowKind::kMain:
        if (Counting()) break;
        fn(mainLines_);
        if (holding_ && mainLines_.open()) {
          heldBytes_ += item.text.size() + 1;
          held_.Add(std::move(item));
          if (heldBytes_ > kMostHeld) Rewrap();
        }
        Drain();
        break;
      case FlowKind::kHeaderFooter: capture_.Add(std::move(item)); break;
      case FlowKind::kNote:
        // Counting pages, only an endnote's lines matter: they follow the text.
        if (!Counting() || noteMarks_.back().note.kind == NoteKind::kEndnote) fn(noteLines_);
        break;
      case FlowKind::kOther: break;
    }
  }

  // A paragraph of a note. The note's text holds what prints at its head: WordPerfect puts
  // its template there (five spaces and the raised number, by default) when the note is made,
  // the number as a code of its own (0x8D), which prints the note's label in the format in
  // force.
  void BeginNoteParagraph(const ParagraphFormat& format) {
    ParagraphFormat noteFormat = format;
    noteFormat.lineSpacing = noteSpacing_ * kHalfLine;
    noteLines_.BeginParagraph(noteFormat, MainContext());
    notePrefix_ = false;
    if (noteNumberDue_) NoteNumber();
  }

  void NoteNumber() {
    noteNumberDue_ = false;
    noteLines_.Mark(noteMarks_.back().label, -1, noteStartGiven_ ? -1 : currentNote_);
    noteStartGiven_ = true;
  }

  int CentreColumn() const {
    if (!centre_) return 0;
    const auto [type, column] = *centre_;
    if (type == 1 || (column >= left_ && column <= right_)) return column;
    return 0;
  }

  void ApplyPendingAlignment(Alignment alignment) {
    if (alignment == Alignment::kCentre && centre_) {
      const int column = CentreColumn();
      if (column > 0) {
        Do({Item::Kind::kCentre, {}, {}, column}, [&](LineBuilder& lines) { lines.Centre(column); });
      }
    } else if (alignment == Alignment::kRight && flushColumn_ > 0) {
      const int column = flushColumn_;
      Do({Item::Kind::kFlushRight, {}, {}, column}, [&](LineBuilder& lines) { lines.FlushRight(column); });
    }
    centre_.reset();
    flushColumn_ = 0;
  }

  void EndMainParagraph() {
    if (Counting()) {
      if (counted_.open) PlaceCounted(false, true);
      return;
    }
    if (holding_ && mainLines_.overfull()) Rewrap();
    holding_ = false;
    mainLines_.EndParagraph();
    held_ = Script{};
    heldBytes_ = 0;
    Drain();
  }

  // A paragraph passes the margin with no stored break in it: the rules lay it out. Before the
  // document has shown a stored break, it holds none: the rules lay out the rest too.
  void Rewrap() {
    if (mode_ == Mode::kUndecided) mode_ = Mode::kReflow;
    holding_ = false;
    Script held = std::move(held_);
    held_ = Script{};
    const int block = mainLines_.block;
    mainLines_ = LineBuilder{};
    mainLines_.block = block;
    LineContext context = MainContext();
    context.wrap = true;
    // The held items, less the paragraph's end, which is still to come.
    for (const Item& item : held.items) {
      switch (item.kind) {
        case Item::Kind::kParagraph: mainLines_.BeginParagraph(held.formats[item.paragraph], context); break;
        case Item::Kind::kFormat: mainLines_.Format(item.format); break;
        case Item::Kind::kText: mainLines_.Text(item.text); break;
        case Item::Kind::kTab: mainLines_.Tab(); break;
        case Item::Kind::kHardSpace: mainLines_.HardSpace(); break;
        case Item::Kind::kSoftHyphen: mainLines_.SoftHyphen(); break;
        case Item::Kind::kCentre: mainLines_.Centre(item.a); break;
        case Item::Kind::kFlushRight: mainLines_.FlushRight(item.a); break;
        case Item::Kind::kAlignTab: mainLines_.AlignNextTab(item.a, item.b != 0); break;
        case Item::Kind::kEndAlign: mainLines_.EndAlign(); break;
        case Item::Kind::kPageNumber: mainLines_.Text(Label(page_.number, style_)); break;
        case Item::Kind::kMark: mainLines_.Mark(item.text, item.format, item.a, -1); break;
        case Item::Kind::kEnd:
        case Item::Kind::kStored: break;
      }
    }
    Drain();
  }

  static std::string Label(int number, NumberStyle style) { return PageLabel(number, style); }

  // The main text goes on: the page it goes on begins.
  void MainGoesOn() {
    if (!page_.open) OpenPage();
  }

  // Settings that fit the form: the text no longer than the form, the top margin no more than
  // what the text leaves of it, a line of text at least.
  static Settings Sane(Settings s) {
    s.formLines = std::max(s.formLines, 1);
    s.textHalfLines = std::clamp(s.textHalfLines, 2, 2 * s.formLines);
    s.topHalfLines = std::clamp(s.topHalfLines, 0, 2 * s.formLines - s.textHalfLines);
    return s;
  }

  // The page's settings change for the page that has not begun yet.
  void SetPageValue(int Settings::*field, int value) { settings_.*field = value; }

  void OpenPage() {
    page_ = PageState{};
    page_.open = true;
    ++sheets_;
    page_.number = restart_.value_or(nextNumber_);
    restart_.reset();
    nextNumber_ = page_.number + 1;
    page_.style = style_;
    page_.furniture = furniture_;
    page_.settings = Sane(settings_);
    page_.suppress = nextSuppress_;
    page_.centre = nextCentre_;
    nextSuppress_ = 0;
    nextCentre_ = false;
    page_.frame.formLines = page_.settings.formLines;
    page_.frame.textHalfLines = page_.settings.textHalfLines;
    page_.frame.topHalfLines = page_.settings.topHalfLines;
    page_.frame.height = page_.settings.formLines * kLine;
    page_.frame.leftColumn = left_;
    page_.frame.rightColumn = right_;
    page_.frame.linesPerInch = linesPerInch_;
    page_.frame.pitch = pitch_;
    if (!Counting()) LayFurniture();
    if (forward_ != nullptr) forward_->PageBegins(sheets_, page_.number, page_.style);
    // Lines held for this page: notes that spilled from the last.
    for (Line& line : spill_) page_.spillIn += line.spacing;
    page_.notesHeight = page_.spillIn;
  }

  // The header and footer lines of the page being opened, with its number.
  void LayFurniture() {
    const Furniture& f = page_.furniture;
    const int suppress = page_.suppress;
    const bool all = suppress & kSuppressAll;
    const int parity = page_.number % 2 != 0 ? 0 : 1;
    const std::string label = Label(page_.number, page_.style);
    const LineContext context{left_, right_, pitch_, false, mode_ != Mode::kStored};
    // Headers and footers leave a line of the text at least: what would take more is cut.
    const int32_t room = page_.settings.textHalfLines * kHalfLine - kLine;
    const auto lay = [&](Slot slotIndex, std::vector<Line>& into) {
      const SlotContent& slot = f.slots[slotIndex];
      if (slot.script == nullptr || !(parity == 0 ? slot.odd : slot.even)) return;
      LineBuilder lines;
      Replay(*slot.script, lines, context, label, mode_ == Mode::kStored, room);
      for (Line& line : lines.done()) into.push_back(std::move(line));
    };
    if (!all && !(suppress & kSuppressHeaders)) {
      if (!(suppress & kSuppressHeaderA)) lay(kHeaderA, page_.header);
      if (!(suppress & kSuppressHeaderB)) lay(kHeaderB, page_.header);
      lay(kUnknownSlot, page_.header);
    }
    if (!all) {
      if (!(suppress & kSuppressFooterA)) lay(kFooterA, page_.footer);
      if (!(suppress & kSuppressFooterB)) lay(kFooterB, page_.footer);
    }
    PagePosition position = f.position;
    if (suppress & kNumberAtBottom) {
      if (position >= PagePosition::kTopLeft && position <= PagePosition::kTopAlternating)
        position = static_cast<PagePosition>(static_cast<int>(position) + 4);
    }
    if (position != PagePosition::kNone && !all && !(suppress & kSuppressNumber)) {
      const bool top = position <= PagePosition::kTopAlternating;
      const int which = (static_cast<int>(position) - 1) % 4;  // left, centre, right, alternating
      const int cells = static_cast<int>(label.size());
      int column = numberColumns_[0];
      if (which == 1) column = numberColumns_[1] - cells / 2;
      if (which == 2 || (which == 3 && parity == 0)) column = numberColumns_[2] - cells + 1;
      Line line;
      line.pitch = pitch_;
      line.pieces.push_back({label, CharFormat{}, std::max(column, 0), cells});
      line.pageNumber = true;
      (top ? page_.header : page_.footer).push_back(std::move(line));
    }
    // Cut from the end, each line's height taken off as it goes.
    const auto height = [](const std::vector<Line>& lines) {
      int64_t total = lines.empty() ? 0 : kLine;  // the blank line between them and the text
      for (const Line& line : lines) total += line.spacing;
      return total;
    };
    const auto cut = [](std::vector<Line>& lines, int64_t& total, int64_t others, int64_t most) {
      while (!lines.empty() && total + others > most) {
        total -= lines.back().spacing;
        lines.pop_back();
        if (lines.empty()) total = 0;
      }
    };
    int64_t header = height(page_.header);
    int64_t footer = height(page_.footer);
    cut(page_.header, header, footer, room);
    cut(page_.footer, footer, 0, room);
    page_.headerHeight = static_cast<int32_t>(header);
    page_.footerHeight = static_cast<int32_t>(footer);
  }

  int32_t Capacity() const {
    return page_.settings.textHalfLines * kHalfLine - page_.headerHeight - page_.footerHeight;
  }
  int32_t BodyTop() const { return page_.settings.topHalfLines * kHalfLine + page_.headerHeight; }
  int32_t SeparatorHeight() const { return separator_ == 0 ? kLine : 2 * kLine; }

  int32_t NotesOf(const Line& line) const {
    int32_t height = 0;
    for (const int id : line.notes) {
      const auto found = footnotes_.find(id);
      if (found == footnotes_.end()) continue;
      height += found->second.height + noteGap_ * kHalfLine;
    }
    if (height > 0 && page_.notes.empty() && spill_.empty()) height += SeparatorHeight();
    return height;
  }

  // Takes the lines the main flow finished and puts them on the pages.
  void Drain() {
    std::vector<Line>& done = mainLines_.done();
    if (done.empty()) return;
    std::vector<Line> lines = std::move(done);
    done.clear();
    for (Line& line : lines) Place(std::move(line));
  }

  void Place(Line&& line) {
    if (!page_.open) OpenPage();
    if (conditionalLines_ > 0) {
      if (line.block == 0) line.block = conditionalBlock_;
      --conditionalLines_;
    }
    const int32_t notes = NotesOf(line);
    const int32_t after = page_.used + line.spacing + page_.notesHeight + notes;
    bool fits = after <= Capacity();
    if (!fits && notes > 0 && page_.spillIn == 0) {
      // The note may break over to the next page, a few lines of it kept here (where no
      // note goes on from the last page: the notes never fall further behind).
      const int32_t kept = std::min<int32_t>(notes, SeparatorHeight() + 2 * kLine);
      fits = page_.used + line.spacing + page_.notesHeight + kept <= Capacity();
    }
    // Stored pages end where the document says, and only there.
    if (mode_ == Mode::kStored) fits = true;
    if (!fits && !page_.body.empty()) {
      std::vector<Line> carried = TakeBack(line);
      EndPage();
      OpenPage();
      for (Line& back : carried) Put(std::move(back));
    }
    const bool pageEnd = line.pageEnd && mode_ == Mode::kStored;
    Put(std::move(line));
    if (pageEnd) EndPage();
  }

  void Put(Line&& line) {
    const int32_t notes = NotesOf(line);
    page_.used += line.spacing;
    page_.notesHeight += notes;
    page_.bodyNotes.push_back(notes);
    for (const int id : line.notes)
      if (footnotes_.count(id) != 0) page_.notes.push_back(id);
    page_.body.push_back(std::move(line));
  }

  // The lines that go to the next page with `line`: a widow or an orphan, a protected block.
  std::vector<Line> TakeBack(const Line& line) {
    size_t keep = page_.body.size();
    const auto sameParagraph = [&](size_t at) { return at > 0 && !page_.body[at - 1].paragraphEnd; };
    if (widowOrphan_) {
      // The last line of a paragraph does not begin a page alone, nor its first end one.
      if (line.paragraphEnd && !line.paragraphStart && sameParagraph(keep) && keep > 1) --keep;
      if (keep > 1 && page_.body[keep - 1].paragraphStart && !page_.body[keep - 1].paragraphEnd &&
          !line.paragraphStart)
        --keep;
    }
    if (line.block != 0) {
      size_t first = keep;
      while (first > 0 && page_.body[first - 1].block == line.block) --first;
      if (first > 0) keep = first;
    }
    std::vector<Line> carried;
    for (size_t i = keep; i < page_.body.size(); ++i) {
      page_.used -= page_.body[i].spacing;
      page_.notesHeight -= page_.bodyNotes[i];
      for (const int id : page_.body[i].notes) {
        const auto at = std::find(page_.notes.begin(), page_.notes.end(), id);
        if (at != page_.notes.end()) page_.notes.erase(at);
      }
      carried.push_back(std::move(page_.body[i]));
    }
    page_.body.resize(keep);
    page_.bodyNotes.resize(keep);
    return carried;
  }

  void PlaceEndnotes() {
    if (endnotes_.empty()) return;
    std::vector<NoteText> notes = std::move(endnotes_);
    endnotes_.clear();
    bool first = true;
    for (NoteText& note : notes) {
      Line blank;
      if (first || noteGap_ > 0) Place(Line(blank));
      first = false;
      for (Line& line : note.lines) Place(std::move(line));
    }
  }

  static PlacedRun RunOf(Piece& piece, int pitch) {
    PlacedRun run;
    run.text = std::move(piece.text);
    run.column = piece.column;
    run.cells = piece.cells;
    run.pitch = pitch;
    run.advance = kTwipsPerInch / std::max(pitch, 1);
    run.x = piece.column * run.advance;
    run.format = piece.format;
    run.noteMark = piece.noteMark;
    run.noteStart = piece.noteStart;
    return run;
  }

  // Moves the line's text into the page.
  void AddLine(LaidOutPage& out, Line& line, LineRole role, int32_t y) const {
    PlacedLine placed;
    placed.role = role;
    placed.y = y;
    const int32_t height = kTwipsPerInch / linesPerInch_;
    placed.height = height;
    placed.line = (y + height / 2) / height;
    if (!out.lines.empty() && placed.line <= out.lines.back().line) placed.line = out.lines.back().line + 1;
    placed.runs.reserve(line.pieces.size());
    for (Piece& piece : line.pieces)
      if (!piece.text.empty()) placed.runs.push_back(RunOf(piece, line.pitch));
    if (placed.runs.empty()) return;
    out.lines.push_back(std::move(placed));
  }

  void EndPage() {
    if (!page_.open) return;
    page_.open = false;
    // The footnotes: those carried over first, then the page's own, as far as they fit; the
    // rest go on at the foot of the next page. A page WordPerfect broke itself made room for
    // its notes: they all print on it, as do the notes of a page with no text.
    for (const int id : page_.notes) {
      auto found = footnotes_.find(id);
      if (found == footnotes_.end()) continue;
      if (!spill_.empty() && noteGap_ > 0) {
        Line gap;
        gap.spacing = noteGap_ * kHalfLine;
        spill_.push_back(std::move(gap));
      }
      for (Line& line : found->second.lines) spill_.push_back(std::move(line));
      footnotes_.erase(found);
    }
    const bool all = mode_ == Mode::kStored || page_.body.empty();
    const int32_t room = Capacity() - page_.used - (spill_.empty() ? 0 : SeparatorHeight());
    std::vector<Line> notes;
    int32_t noteHeight = 0;
    while (!spill_.empty() && (all || noteHeight + spill_.front().spacing <= room)) {
      noteHeight += spill_.front().spacing;
      notes.push_back(std::move(spill_.front()));
      spill_.pop_front();
    }
    if (pages_ != nullptr) Emit(notes, noteHeight);
  }

  void Emit(std::vector<Line>& notes, int32_t noteHeight) {
    LaidOutPage out;
    out.sheet = sheets_;
    out.number = page_.number;
    out.style = page_.style;
    out.label = Label(page_.number, page_.style);
    out.frame = page_.frame;
    const int32_t top = page_.settings.topHalfLines * kHalfLine;
    const int32_t bottom = top + page_.settings.textHalfLines * kHalfLine;
    int32_t y = top;
    out.lines.reserve(page_.header.size() + page_.body.size() + notes.size() + page_.footer.size() + 1);
    for (Line& line : page_.header) {
      AddLine(out, line, line.pageNumber ? LineRole::kPageNumber : LineRole::kHeader, y);
      y += line.spacing;
    }
    if (!page_.header.empty()) y += kLine;
    if (page_.centre) y += std::max(0, (Capacity() - page_.used - noteHeight) / 2);
    for (Line& line : page_.body) {
      AddLine(out, line, LineRole::kText, y);
      y += line.spacing;
    }
    const int32_t footerTop = bottom - page_.footerHeight;
    if (!notes.empty()) {
      int32_t noteY = footerTop - noteHeight;
      if (separator_ != 0) {
        Line rule;
        rule.pitch = pitch_;
        const int cells = separator_ == 2 ? right_ - left_ + 1 : kSeparatorCells;
        rule.pieces.push_back({std::string(static_cast<size_t>(cells), '_'), CharFormat{}, left_, cells});
        AddLine(out, rule, LineRole::kNoteSeparator, noteY - kLine);
      }
      for (Line& line : notes) {
        AddLine(out, line, LineRole::kFootnote, noteY);
        noteY += line.spacing;
      }
    }
    y = footerTop + (page_.footer.empty() ? 0 : kLine);
    for (Line& line : page_.footer) {
      AddLine(out, line, line.pageNumber ? LineRole::kPageNumber : LineRole::kFooter, y);
      y += line.spacing;
    }
    std::stable_sort(out.lines.begin(), out.lines.end(),
                     [](const PlacedLine& a, const PlacedLine& b) { return a.y < b.y; });
    for (size_t i = 1; i < out.lines.size(); ++i)
      if (out.lines[i].line <= out.lines[i - 1].line) out.lines[i].line = out.lines[i - 1].line + 1;
    pages_->Page(out);
  }

  std::unique_ptr<PageSink> ownedPages_;
  std::unique_ptr<Writer> ownedForward_;
  PageSink* pages_;
  Writer* forward_;
  bool numbers_;
  LayoutOptions options_;
  Mode mode_ = Mode::kUndecided;
  std::vector<FlowKind> flows_;

  LineBuilder mainLines_;
  LineBuilder noteLines_;
  Script held_;  // the paragraph held while the document's breaks are unknown
  size_t heldBytes_ = 0;
  bool holding_ = false;  // the paragraph is held: it has shown no stored break yet
  FurnitureScript capture_;  // the header or footer being defined
  CountedLine counted_;
  bool pageAtReturn_ = false;  // the next paragraph's hard return ends the page

  // The page's settings.
  int left_ = 10, right_ = 74;
  int pitch_ = 10;
  int linesPerInch_ = 6;
  bool justify_ = true;
  bool widowOrphan_ = false;
  int conditionalLines_ = 0;
  int conditionalBlock_ = 0;
  int blocks_ = 0;
  std::array<int, 3> numberColumns_ = {10, 42, 74};
  int noteSpacing_ = 2;  // half-lines
  int noteGap_ = 2;      // half-lines
  int separator_ = 1;    // a 2-inch line
  std::optional<std::pair<int, int>> centre_;  // the last centre code: type, column
  int flushColumn_ = 0;
  Settings settings_;
  int nextSuppress_ = 0;
  bool nextCentre_ = false;

  // What the pages print.
  Furniture furniture_;  // for the pages from the next one on
  std::optional<int> restart_;
  NumberStyle style_ = NumberStyle::kArabic;
  int nextNumber_ = 1;

  // The notes.
  int noteCount_ = 0;
  int currentNote_ = -1;
  bool notePrefix_ = false;      // the note has had no paragraph yet
  bool noteStartGiven_ = false;  // the note's number has printed in it
  bool noteNumberDue_ = false;   // it prints at the head of the next paragraph
  std::vector<NoteMark> noteMarks_;
  std::map<int, NoteText> footnotes_;  // laid out, not yet on a page
  std::vector<NoteText> endnotes_;
  std::deque<Line> spill_;  // footnote lines for the next page

  PageState page_;
  int sheets_ = 0;
};

}  // namespace

std::unique_ptr<Writer> MakeLayoutWriter(std::unique_ptr<PageSink> pages, const LayoutOptions& options) {
  return std::make_unique<LayoutEngine>(std::move(pages), nullptr, false, options);
}

std::unique_ptr<Writer> MakePaginatingWriter(std::unique_ptr<Writer> inner, bool numbers,
                                             const LayoutOptions& options) {
  return std::make_unique<LayoutEngine>(nullptr, std::move(inner), numbers, options);
}

std::string PageLabel(int number, NumberStyle style) {
  return style == NumberStyle::kRoman ? LayoutRoman(number) : std::to_string(number);
}

}  // namespace wp4conv
