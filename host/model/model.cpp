#include "model.h"

#include <algorithm>

namespace wp4conv {
namespace {

// The filter's attribute ids and the bits they stand for.
constexpr struct {
  int32_t id;
  uint8_t bit;
} kAttributeBits[] = {
    {WP4_ATTR_BOLD, kBold},
    {WP4_ATTR_STRIKEOUT, kStrikeout},
    {WP4_ATTR_UNDERLINE, kUnderline},
    {WP4_ATTR_UNDERLINE_CONTINUOUS, kUnderlineContinuous},
    {WP4_ATTR_UNDERLINE_DOUBLE, kUnderlineDouble},
    {WP4_ATTR_SUBSCRIPT, kSubscript},
    {WP4_ATTR_SUPERSCRIPT, kSuperscript},
};

// The filter's tab-stop kinds as the model's; a kind it does not know is a left stop.
TabKind TabKindOf(int32_t kind) {
  switch (kind) {
    case WP4_TAB_RIGHT: return TabKind::kRight;
    case WP4_TAB_CENTRE: return TabKind::kCentre;
    case WP4_TAB_DECIMAL: return TabKind::kDecimal;
    default: return TabKind::kLeft;
  }
}

Model& Of(intptr_t userData) { return *reinterpret_cast<Model*>(userData); }

// The output routines, each handing its report to the model named by userData. The
// instance is the userHandle (see FilterSession::Start).
void OutChar(uint32_t ch, intptr_t, intptr_t user) { Of(user).Char(ch); }
void OutSpecial(int32_t kind, intptr_t, intptr_t user) { Of(user).Special(kind); }
void OutCharHeight(uint32_t halfPoints, intptr_t, intptr_t user) {
  Of(user).CharHeight(halfPoints);
}
void OutTabStop(const TabStop* stop, intptr_t, intptr_t user) { Of(user).TabStopReported(*stop); }
int16_t OutBreak(int32_t kind, int32_t, intptr_t, intptr_t user) {
  Of(user).Break(kind);
  return 0;  // never stop: each document is read in one call
}
void OutError(int32_t, intptr_t, intptr_t user) { Of(user).MalformedCode(); }
void OutSpacing(int32_t kind, int32_t twips, int32_t, int32_t, intptr_t, intptr_t user) {
  Of(user).Spacing(kind, twips);
}
void OutSubdocBegin(uint32_t, uint32_t, int32_t, intptr_t handle, intptr_t user) {
  // The filter does not pass the kind; its state says which sub-document began.
  Of(user).SubdocBegin(reinterpret_cast<const FilterInstance*>(handle)->state.subdocKind);
}
void OutSubdocEnd(uint32_t, uint32_t, intptr_t, intptr_t user) { Of(user).SubdocEnd(); }
void OutColumnsOn(intptr_t, intptr_t user) { Of(user).ColumnsOn(); }
void OutColumnsOff(intptr_t, intptr_t user) { Of(user).ColumnsOff(); }
void OutColumnSetBegin(const ColumnSetInfo* set, intptr_t, intptr_t user) {
  Of(user).ColumnSetBegin(*set);
}
void OutColumn(const ColumnInfo* column, intptr_t, intptr_t user) { Of(user).Column(*column); }
void OutProperty(int32_t kind, int32_t a, int32_t b, int32_t c, intptr_t, intptr_t user) {
  Of(user).Property(kind, a, b, c);
}

const OutputRoutine kRoutines[] = {
    Routine(WP4_OUT_CHAR, OutChar),
    Routine(WP4_OUT_SPECIAL, OutSpecial),
    Routine(WP4_OUT_CHAR_HEIGHT, OutCharHeight),
    Routine(WP4_OUT_TAB_STOP, OutTabStop),
    Routine(WP4_OUT_BREAK, OutBreak),
    Routine(WP4_OUT_ERROR, OutError),
    Routine(WP4_OUT_SPACING, OutSpacing),
    Routine(WP4_OUT_SUBDOC_BEGIN, OutSubdocBegin),
    Routine(WP4_OUT_SUBDOC_END, OutSubdocEnd),
    Routine(WP4_OUT_COLUMNS_ON, OutColumnsOn),
    Routine(WP4_OUT_COLUMNS_OFF, OutColumnsOff),
    Routine(WP4_OUT_COLUMN_SET_BEGIN, OutColumnSetBegin),
    Routine(WP4_OUT_COLUMN, OutColumn),
    Routine(WP4_OUT_PROPERTY, OutProperty),
};

}  // namespace

Model::Model(Writer& writer, const GlyphTable& glyphs)
    : writer_(writer), glyphs_(glyphs), replacement_(EncodeUtf8(U'\uFFFD')) {
  flows_.push_back(Flow{});
}

std::span<const OutputRoutine> Model::Routines() const { return kRoutines; }

Model::Flow Model::NewFlow(FlowKind kind, int note) {
  Flow flow;
  flow.kind = kind;
  flow.note = note;
  return flow;
}

void Model::Begin(const DocumentInfo& info) { writer_.BeginDocument(info); }

// Opens the paragraph at its first content and hands over a changed character format.
void Model::Prepare() {
  FlushRun();
  Flow& flow = flows_.back();
  if (!flow.paragraphOpen) {
    writer_.BeginParagraph(paragraph_);
    flow.paragraphOpen = true;
    flow.split = false;
    flow.formatGiven = false;
  }
  if (!flow.formatGiven || flow.given != chars_) {
    writer_.Inline(chars_);
    flow.given = chars_;
    flow.formatGiven = true;
  }
  ready_ = true;
}

// A break that falls inside a paragraph ends it; the hard return due there is then spent.
void Model::EndParagraphForBreak() {
  FlushRun();
  Flow& flow = flows_.back();
  if (flow.paragraphOpen) {
    writer_.EndParagraph();
    flow.paragraphOpen = false;
    flow.split = true;
  }
  ready_ = false;
}

void Model::Special(int32_t kind) {
  switch (kind) {
    case WP4_SPECIAL_TAB:
    case WP4_SPECIAL_SOFT_HYPHEN:
    case WP4_SPECIAL_HARD_SPACE: {
      if (!ready_) Prepare();
      FlushRun();
      writer_.Special(kind == WP4_SPECIAL_TAB           ? SpecialChar::kTab
                      : kind == WP4_SPECIAL_SOFT_HYPHEN ? SpecialChar::kSoftHyphen
                                                        : SpecialChar::kHardSpace);
      break;
    }
    case WP4_SPECIAL_HYPHEN: Char('-'); break;
    case WP4_SPECIAL_PAGE_BREAK:
      EndParagraphForBreak();
      writer_.PageBreak();
      break;
    case WP4_SPECIAL_COLUMN_BREAK:
      EndParagraphForBreak();
      writer_.ColumnBreak();
      break;
    default: break;
  }
}

void Model::CharHeight(uint32_t halfPoints) {
  if (halfPoints == 0 || halfPoints > 0xFFFF || halfPoints == chars_.halfPoints) return;
  FlushRun();
  chars_.halfPoints = static_cast<uint16_t>(halfPoints);
  ready_ = false;
}

void Model::TabStopReported(const TabStop& stop) {
  if (!collectingTabs_ || tabsCollected_ >= kMaxTabStops) return;
  const bool printable = stop.alignChar > 0x20 && stop.alignChar < 0x7F;
  collected_[tabsCollected_++] = {TabKindOf(stop.kind), stop.leader == WP4_LEADER_DOT,
                                  stop.position,
                                  printable ? static_cast<char>(stop.alignChar) : '.'};
}

void Model::Break(int32_t kind) {
  // The end of the data is Finish's.
  if (kind != WP4_BREAK_PARAGRAPH && kind != WP4_BREAK_COLUMN) return;
  FlushRun();
  Flow& flow = flows_.back();
  if (flow.paragraphOpen) {
    writer_.EndParagraph();
    flow.paragraphOpen = false;
  } else if (kind == WP4_BREAK_PARAGRAPH && !flow.split) {
    writer_.BeginParagraph(paragraph_);  // an empty paragraph
    writer_.EndParagraph();
  }
  flow.split = false;
  ready_ = false;
}

void Model::Spacing(int32_t kind, int32_t twips) {
  if (kind == WP4_SPACING_LINE && twips > 0) paragraph_.lineSpacing = twips;
}

void Model::SubdocBegin(int16_t subdocKind) {
  FlushRun();
  saved_ = {chars_, paragraph_};
  if (ignoredSubdocs_ > 0 || subdocKinds_.size() >= kMaxSubdocDepth) {
    ++ignoredSubdocs_;
    return;
  }
  subdocKinds_.push_back(subdocKind);
  if (subdocKind == WP4_SUBDOC_HEADER_FOOTER) {
    EndParagraphForBreak();
    flows_.push_back(NewFlow(FlowKind::kHeaderFooter, 0));
    writer_.BeginHeaderFooter();
  } else if (subdocKind == WP4_SUBDOC_NOTE) {
    const int number = ++notes_;
    if (!ready_) Prepare();
    writer_.NoteReference(number);
    flows_.push_back(NewFlow(FlowKind::kNote, number));
    writer_.BeginNote(number);
  }
  // A block keeps to the text around it.
  ready_ = false;
}

void Model::CloseFlow() {
  Flow& flow = flows_.back();
  if (flow.paragraphOpen) writer_.EndParagraph();
  const Flow closed = flow;
  flows_.pop_back();
  if (closed.kind == FlowKind::kNote)
    writer_.EndNote(closed.note);
  else
    writer_.EndHeaderFooter();
}

void Model::SubdocEnd() {
  FlushRun();
  chars_ = saved_.chars;
  paragraph_ = saved_.paragraph;
  ready_ = false;
  if (ignoredSubdocs_ > 0) {
    --ignoredSubdocs_;
    return;
  }
  if (subdocKinds_.empty()) return;
  const int16_t kind = subdocKinds_.back();
  subdocKinds_.pop_back();
  if (kind == WP4_SUBDOC_HEADER_FOOTER || kind == WP4_SUBDOC_NOTE) CloseFlow();
}

void Model::ColumnsOn() {
  if (flows_.size() != 1 || columnsOn_) return;
  EndParagraphForBreak();
  columnsOn_ = true;
  writer_.ColumnsOn(layout_);
}

void Model::ColumnsOff() {
  if (flows_.size() != 1 || !columnsOn_) return;
  EndParagraphForBreak();
  columnsOn_ = false;
  writer_.ColumnsOff();
}

void Model::ColumnSetBegin(const ColumnSetInfo& set) {
  layout_ = ColumnLayout{};
  layout_.parallel = set.columnKind == WP4_COLUMNS_PARALLEL;
  layout_.count = std::clamp<uint32_t>(set.columnCount, 1, kMaxColumns);
}

void Model::Column(const ColumnInfo& column) {
  if (layout_.widthCount < kMaxColumns) layout_.widths[layout_.widthCount++] = column.width;
}

void Model::Property(int32_t kind, int32_t a, int32_t b, int32_t c) {
  switch (kind) {
    case WP4_PROP_ATTRIBUTE: {
      const auto* entry = std::find_if(std::begin(kAttributeBits), std::end(kAttributeBits),
                                       [a](const auto& e) { return e.id == a; });
      if (entry == std::end(kAttributeBits)) return;
      uint8_t attributes = chars_.attributes;
      if (b != 0) {
        if (entry->bit & (kSubscript | kSuperscript))
          attributes &= static_cast<uint8_t>(~(kSubscript | kSuperscript));
        attributes |= entry->bit;
      } else {
        attributes &= static_cast<uint8_t>(~entry->bit);
      }
      if (attributes == chars_.attributes) return;
      FlushRun();
      chars_.attributes = attributes;
      ready_ = false;
      return;
    }
    case WP4_PROP_ALIGNMENT: {
      const Alignment alignment = a == WP4_ALIGN_RIGHT    ? Alignment::kRight
                                  : a == WP4_ALIGN_CENTRE ? Alignment::kCentre
                                                          : Alignment::kLeft;
      if (alignment != Alignment::kLeft && flows_.back().paragraphOpen) {
        FlushRun();
        writer_.AlignRest(alignment);
      }
      paragraph_.alignment = alignment;
      return;
    }
    case WP4_PROP_INDENTS:
      paragraph_.leftIndent = a;
      paragraph_.rightIndent = b;
      paragraph_.firstLineIndent = c;
      return;
    case WP4_PROP_TABS_BEGIN:
      collectingTabs_ = true;
      tabsCollected_ = 0;
      return;
    case WP4_PROP_TABS_END:
      if (!collectingTabs_) return;
      collectingTabs_ = false;
      paragraph_.tabCount = tabsCollected_;
      std::copy(collected_, collected_ + tabsCollected_, paragraph_.tabs);
      return;
    default: return;
  }
}

void Model::Finish() {
  FlushRun();
  while (flows_.size() > 1) CloseFlow();
  subdocKinds_.clear();
  Flow& main = flows_.back();
  if (main.paragraphOpen) writer_.EndParagraph();
  main.paragraphOpen = false;
  if (columnsOn_) writer_.ColumnsOff();
  columnsOn_ = false;
  writer_.EndDocument();
}

}  // namespace wp4conv
