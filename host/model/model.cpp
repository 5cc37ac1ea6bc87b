#include "model.h"

#include <algorithm>

namespace wp4conv {
namespace {

// A column of the document's positions (margins, tabs, columns): a tenth of an inch.
constexpr int32_t kTwipsPerColumn = 144;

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

// The user data is the sink FilterSession::Start hands the filter.
Model& Of(intptr_t userData) {
  // The integer is turned back into the pointer type it was made from, and only then cast down to
  // Model; a direct cast to Model* would depend on where the base lies in the object.
  return static_cast<Model&>(*reinterpret_cast<DocumentSink*>(userData));
}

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
void OutSubdocBegin(uint32_t, uint32_t position, int32_t, intptr_t handle, intptr_t user) {
  // The filter does not pass the kind; its state says which sub-document began.
  Of(user).SubdocBegin(reinterpret_cast<const FilterInstance*>(handle)->state.subdocKind,
                       position);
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

// The table has static storage, so the span that Routines returns does not depend on the life of a
// model.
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

Model::Model(Document& document, const GlyphTable& glyphs)
    : document_(document), glyphs_(glyphs), replacement_(EncodeUtf8(U'\uFFFD')) {
  flows_.push_back(Flow{});
}

std::span<const OutputRoutine> Model::Table() { return kRoutines; }

void Model::Begin(const DocumentInfo& info) { info_ = info; }

void Model::HandOverRun() {
  if (summary_ != nullptr)
    summary_->back().append(run_, runLength_);
  else
    document_.Text(std::string_view(run_, runLength_));
  runLength_ = 0;
}

void Model::CharAfterPause(uint32_t code) {
  if (runLimit_ == 0) Prepare();
  const Glyph& glyph = code < 256 ? glyphs_[code] : replacement_;
  if (runLength_ >= kRunLimit) FlushRun();
  std::memcpy(run_ + runLength_, glyph.bytes, sizeof glyph.bytes);
  runLength_ += glyph.length;
  if (storedDue_) StoredAfter(StoredBreakCode::After::kCharacter);
}

void Model::StoredAfter(StoredBreakCode::After reported) {
  if (storedDue_->after != reported) return;
  const StoredBreak stored = storedDue_->stored;
  storedDue_.reset();
  TellStored(stored);
}

void Model::TellStored(StoredBreak stored) {
  if (!started_ || flows_.back().kind == FlowKind::kSummary) return;
  FlushRun();
  document_.Stored(stored);
}

void Model::TellLayout(const LayoutCode& code) {
  if (flows_.back().kind == FlowKind::kSummary) return;
  if (!started_) {
    layoutDue_.push_back(code);
    return;
  }
  FlushRun();
  document_.Layout(code);
}

void Model::StartDocument() {
  started_ = true;
  info_.firstFootnote = recovery_.NextNumber(NoteKind::kFootnote);
  info_.firstEndnote = recovery_.NextNumber(NoteKind::kEndnote);
  document_.BeginDocument(info_);
  for (const LayoutCode& code : layoutDue_) document_.Layout(code);
  layoutDue_.clear();
}

// Opens the paragraph at its first content and hands over a changed character format.
void Model::Prepare() {
  FlushRun();
  Flow& flow = flows_.back();
  if (flow.kind == FlowKind::kSummary) {
    runLimit_ = kRunLimit;  // its text is gathered, not written
    return;
  }
  Start();
  if (!flow.paragraphOpen) {
    document_.BeginParagraph(paragraph_);
    flow.paragraphOpen = true;
    flow.split = false;
    flow.formatGiven = false;
  }
  if (!flow.formatGiven || flow.given != chars_) {
    document_.Inline(chars_);
    flow.given = chars_;
    flow.formatGiven = true;
  }
  runLimit_ = kRunLimit;
}

// A break that falls inside a paragraph ends it; the hard return due there is then spent.
void Model::EndParagraphForBreak() {
  FlushRun();
  Flow& flow = flows_.back();
  if (flow.paragraphOpen) {
    document_.EndParagraph();
    flow.paragraphOpen = false;
    flow.split = true;
  }
  runLimit_ = 0;
  PageSettings();
}

// The page-number settings wait for the main text's paragraph to end.
void Model::PageSettings() {
  if (flows_.size() != 1 || flows_.back().paragraphOpen) return;
  if (!pagePosition_ && !newPageNumber_) return;
  Start();
  if (pagePosition_) document_.PageNumberPosition(*pagePosition_);
  if (newPageNumber_) document_.NewPageNumber(newPageNumber_->number, newPageNumber_->style);
  pagePosition_.reset();
  newPageNumber_.reset();
}

void Model::Special(int32_t kind) {
  if (flows_.back().kind == FlowKind::kSummary) {
    if (kind == WP4_SPECIAL_TAB || kind == WP4_SPECIAL_HARD_SPACE) Char(' ');
    if (kind == WP4_SPECIAL_HYPHEN) Char('-');
    return;
  }
  switch (kind) {
    case WP4_SPECIAL_TAB:
    case WP4_SPECIAL_SOFT_HYPHEN:
    case WP4_SPECIAL_HARD_SPACE: {
      if (runLimit_ == 0) Prepare();
      FlushRun();
      document_.Special(kind == WP4_SPECIAL_TAB           ? SpecialChar::kTab
                      : kind == WP4_SPECIAL_SOFT_HYPHEN ? SpecialChar::kSoftHyphen
                                                        : SpecialChar::kHardSpace);
      if (storedDue_ && kind == WP4_SPECIAL_SOFT_HYPHEN) StoredAfter(StoredBreakCode::After::kSoftHyphen);
      break;
    }
    case WP4_SPECIAL_HYPHEN: Char('-'); break;
    case WP4_SPECIAL_PAGE_BREAK:
      Start();
      EndParagraphForBreak();
      // A page break in column mode (0xB0) ends the columns; the filter stays in column mode.
      if (columnsOn_ && flows_.size() == 1 && InColumns()) {
        columnsOn_ = false;
        document_.ColumnsOff();
      }
      document_.PageBreak();
      break;
    case WP4_SPECIAL_COLUMN_BREAK:
      Start();
      EndParagraphForBreak();
      // After columns that a page break ended, the filter's column break is a page break.
      if (columnsOn_ || flows_.size() != 1)
        document_.ColumnBreak();
      else
        document_.PageBreak();
      break;
    default: break;
  }
}

void Model::CharHeight(uint32_t halfPoints) {
  if (halfPoints == 0 || halfPoints > 0xFFFF || halfPoints == chars_.halfPoints) return;
  // Waiting text still belongs to the old height, so it is flushed before the change; the zero
  // limit then makes Prepare compare formats at the next character.
  FlushRun();
  chars_.halfPoints = static_cast<uint16_t>(halfPoints);
  runLimit_ = 0;
}

void Model::TabStopReported(const TabStop& stop) {
  // Stops count only between the begin and end properties, and those beyond kMaxTabStops are
  // dropped.
  if (!collectingTabs_ || tabsCollected_ >= kMaxTabStops) return;
  const bool printable = stop.alignChar > 0x20 && stop.alignChar < 0x7F;
  collected_[tabsCollected_++] = {TabKindOf(stop.kind), stop.leader == WP4_LEADER_DOT,
                                  stop.position,
                                  printable ? static_cast<char>(stop.alignChar) : '.'};
}

void Model::Break(int32_t kind) {
  // The end of the data is Finish's.
  if (kind != WP4_BREAK_PARAGRAPH && kind != WP4_BREAK_COLUMN) return;
  if (kind == WP4_BREAK_PARAGRAPH && skipLineEnd_) {
    skipLineEnd_ = false;
    return;
  }
  FlushRun();
  Flow& flow = flows_.back();
  if (flow.kind == FlowKind::kSummary) {
    summary_->emplace_back();  // its paragraphs are its fields
    runLimit_ = 0;
    return;
  }
  Start();
  if (flow.paragraphOpen) {
    document_.EndParagraph();
    flow.paragraphOpen = false;
  } else if (kind == WP4_BREAK_PARAGRAPH && !flow.split) {
    document_.BeginParagraph(paragraph_);  // an empty paragraph
    document_.EndParagraph();
  }
  flow.split = false;
  runLimit_ = 0;
  PageSettings();
}

void Model::Spacing(int32_t kind, int32_t twips) {
  if (kind == WP4_SPACING_LINE && twips > 0) paragraph_.lineSpacing = twips;
}

// Pushes onto both stacks, so that the matching SubdocEnd finds the kind and closes the flow. A
// block in line pushes only kNone to subdocKinds_ and leaves flows_ alone.
void Model::OpenFlow(Flow flow) {
  subdocKinds_.push_back(flow.kind);
  flows_.push_back(std::move(flow));
}

void Model::SubdocBegin(int16_t subdocKind, uint32_t position) {
  FlushRun();
  saved_ = {chars_, paragraph_};
  const Recovery::Subdoc subdoc = recovery_.Begun(subdocKind, position);
  if (ignoredSubdocs_ > 0 || subdocKinds_.size() >= kMaxSubdocDepth) {
    ++ignoredSubdocs_;
    return;
  }
  // What the summary holds is gathered as its text, whatever it is.
  if (flows_.back().kind == FlowKind::kSummary) {
    subdocKinds_.push_back(FlowKind::kNone);
    runLimit_ = 0;
    return;
  }
  using Kind = SubdocOpening::Kind;
  Flow flow;
  switch (subdoc.kind) {
    case Kind::kHeaderFooter:
      Start();
      EndParagraphForBreak();
      flow.kind = FlowKind::kHeaderFooter;
      flow.headerFooter = subdoc.headerFooter;
      OpenFlow(flow);
      document_.BeginHeaderFooter(subdoc.headerFooter);
      if (subdoc.halfLines >= 0 && WantsBreaks() >= Breaks::kPages)
        document_.Layout({LayoutCode::Kind::kHeaderHeight, subdoc.halfLines});
      break;
    case Kind::kNote:
      if (runLimit_ == 0) Prepare();
      FlushRun();
      document_.NoteReference(subdoc.note);
      flow.kind = FlowKind::kNote;
      flow.note = subdoc.note;
      OpenFlow(flow);
      document_.BeginNote(subdoc.note);
      break;
    case Kind::kSummary:
      if (!started_ && summary_ == nullptr) {
        // Gathered for the document's start; a summary after the text has begun is a comment.
        flow.kind = FlowKind::kSummary;
        OpenFlow(flow);
        summaryParagraphs_.assign(1, std::string());
        summary_ = &summaryParagraphs_;
        break;
      }
      [[fallthrough]];
    case Kind::kComment:
      Start();
      flow.kind = FlowKind::kComment;
      OpenFlow(flow);
      document_.BeginComment();
      break;
    case Kind::kBlock:
      subdocKinds_.push_back(FlowKind::kNone);  // a block keeps to the text around it
      break;
  }
  runLimit_ = 0;
}

void Model::CloseFlow() {
  Flow& flow = flows_.back();
  if (flow.paragraphOpen) document_.EndParagraph();
  const Flow closed = flow;
  flows_.pop_back();
  switch (closed.kind) {
    case FlowKind::kNote: document_.EndNote(closed.note); break;
    case FlowKind::kHeaderFooter: document_.EndHeaderFooter(closed.headerFooter); break;
    case FlowKind::kComment: document_.EndComment(); break;
    case FlowKind::kSummary: {
      summary_ = nullptr;
      std::vector<std::string>& fields = summaryParagraphs_;
      DocumentSummary summary;
      std::string* const into[] = {&summary.created, &summary.author, &summary.typist};
      for (size_t i = 0; i < fields.size(); ++i) {
        if (i < std::size(into)) {
          *into[i] = fields[i];
        } else {
          if (i > std::size(into)) summary.comments += '\n';
          summary.comments += fields[i];
        }
      }
      while (summary.comments.ends_with('\n')) summary.comments.pop_back();
      info_.summary = summary;
      break;
    }
    case FlowKind::kMain:
    case FlowKind::kNone: break;
  }
}

void Model::SubdocEnd() {
  // Must come before the formatting is restored and the flow closed, so that the last text lands
  // inside the sub-document.
  FlushRun();
  chars_ = saved_.chars;
  paragraph_ = saved_.paragraph;
  runLimit_ = 0;
  // Ignored sub-documents are the innermost ones, so their ends come first.
  if (ignoredSubdocs_ > 0) {
    --ignoredSubdocs_;
    return;
  }
  if (subdocKinds_.empty()) return;
  const FlowKind kind = subdocKinds_.back();
  subdocKinds_.pop_back();
  if (kind != FlowKind::kNone) CloseFlow();
}

void Model::Reached(const ReachedCode& code) {
  const Recovery::Fact fact = recovery_.Reach(code);
  using Kind = Recovery::Fact::Kind;
  const bool gathering = flows_.back().kind == FlowKind::kSummary;
  switch (fact.kind) {
    case Kind::kPageNumber:
      if (gathering) return;
      if (runLimit_ == 0) Prepare();
      FlushRun();
      document_.PageNumber(0, fact.style);
      return;
    case Kind::kPagePosition:
      pagePosition_ = fact.position;
      PageSettings();
      return;
    case Kind::kNewPageNumber:
      newPageNumber_ = PageNumberSetting{fact.number, fact.style};
      PageSettings();
      return;
    case Kind::kIndent: ReachedIndent(fact.number); return;
    case Kind::kColumnLineEnd:
      // Columns that a page break ended: the filter still takes 0x83 for a line end.
      skipLineEnd_ = !columnsOn_ && flows_.size() == 1 && InColumns();
      if (WantsBreaks() >= Breaks::kPages) TellLayout(fact.layout);
      return;
    case Kind::kStored:
      if (fact.stored.after == StoredBreakCode::After::kNothing) {
        TellStored(fact.stored.stored);
      } else {
        storedDue_ = fact.stored;
        runLimit_ = 0;  // the next character takes the way that tells it
      }
      return;
    case Kind::kLayout: TellLayout(fact.layout); return;
    case Kind::kColumns: positions_ = fact.columns; return;
    case Kind::kFootnoteNumber:
    case Kind::kSubdoc:
    case Kind::kNone: return;
  }
}

// The filter reports an indent itself outside column mode. In column mode it does not: in the
// middle of a line the indent is a tab all the same, and in columns that a page break ended it
// is the indent it would have reported.
void Model::ReachedIndent(int column) {
  if (!InColumns() || flows_.back().kind == FlowKind::kSummary) return;
  const int32_t indent = column * kTwipsPerColumn - static_cast<int32_t>(inst_->state.leftMargin);
  if (!columnsOn_ && flows_.size() == 1)
    Property(WP4_PROP_INDENTS, indent, paragraph_.rightIndent, indent);
  else if (flows_.back().paragraphOpen)
    Special(WP4_SPECIAL_TAB);
}

void Model::ColumnsOn() {
  if (flows_.size() != 1 || columnsOn_) return;
  Start();
  EndParagraphForBreak();
  columnsOn_ = true;
  document_.ColumnsOn(layout_);
}

void Model::ColumnsOff() {
  if (flows_.size() != 1 || !columnsOn_) return;
  Start();
  EndParagraphForBreak();
  columnsOn_ = false;
  document_.ColumnsOff();
}

void Model::ColumnSetBegin(const ColumnSetInfo& set) {
  layout_ = ColumnLayout{};
  layout_.parallel = set.columnKind == WP4_COLUMNS_PARALLEL;
  layout_.count = std::clamp<uint32_t>(set.columnCount, 1, kMaxColumns);
  const int32_t margin =
      inst_ != nullptr ? static_cast<int32_t>(inst_->state.leftMargin) : kLeftMargin;
  // The margins hold their own columns: 10 and 74 make a line of 65 characters.
  if (inst_ != nullptr && inst_->state.rightMargin > inst_->state.leftMargin)
    layout_.textWidth = static_cast<int32_t>(
        std::min<int64_t>(int64_t{inst_->state.rightMargin} + kTwipsPerColumn - margin, INT32_MAX));
  // The definition's own bytes say where each column stands: from its left column to its
  // right one, both held, so [15,15] is one character wide and [17,18] two.
  if (!positions_) return;
  const ColumnPositions positions = *positions_;
  positions_.reset();
  const int count = std::min<int>(static_cast<int>(layout_.count), positions.count);
  if (count < static_cast<int>(layout_.count)) return;
  for (int i = 0; i < count; ++i) {
    if (positions.right[i] < positions.left[i]) return;
    if (i + 1 < count && positions.left[i + 1] <= positions.right[i]) return;
  }
  for (int i = 0; i < count; ++i) {
    layout_.left[i] = positions.left[i] * kTwipsPerColumn - margin;
    layout_.right[i] = (positions.right[i] + 1) * kTwipsPerColumn - margin;
  }
  layout_.edgesKnown = true;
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
      runLimit_ = 0;
      return;
    }
    case WP4_PROP_ALIGNMENT: {
      const Alignment alignment = a == WP4_ALIGN_RIGHT    ? Alignment::kRight
                                  : a == WP4_ALIGN_CENTRE ? Alignment::kCentre
                                                          : Alignment::kLeft;
      if (alignment != Alignment::kLeft && flows_.back().paragraphOpen) {
        FlushRun();
        document_.AlignRest(alignment);
      }
      paragraph_.alignment = alignment;
      return;
    }
    case WP4_PROP_INDENTS:
      // An indent in the middle of a line takes the text on to the next stop.
      if (a > paragraph_.leftIndent && flows_.back().paragraphOpen) Special(WP4_SPECIAL_TAB);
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
  Start();
  subdocKinds_.clear();
  Flow& main = flows_.back();
  if (main.paragraphOpen) document_.EndParagraph();
  main.paragraphOpen = false;
  columnsOn_ = false;  // the document layer ends the columns still on
  document_.EndDocument();
}

}  // namespace wp4conv
