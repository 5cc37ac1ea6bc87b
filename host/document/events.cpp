#include "events.h"

#include <algorithm>

namespace wp4conv {

std::string_view NameOf(HeaderFooterKind kind) {
  switch (kind) {
    case HeaderFooterKind::kHeaderA: return "Header A";
    case HeaderFooterKind::kHeaderB: return "Header B";
    case HeaderFooterKind::kFooterA: return "Footer A";
    case HeaderFooterKind::kFooterB: return "Footer B";
    case HeaderFooterKind::kUnknown: break;
  }
  return "Header or footer";
}

std::string_view NameOf(Occurrence occurrence) {
  switch (occurrence) {
    case Occurrence::kEveryPage: return "every page";
    case Occurrence::kOddPages: return "odd pages";
    case Occurrence::kEvenPages: return "even pages";
    case Occurrence::kDiscontinued: return "discontinued";
    case Occurrence::kUnknown: break;
  }
  return "";
}

std::string DescribeHeaderFooter(const HeaderFooter& hf) {
  std::string text(NameOf(hf.kind));
  if (hf.occurrence != Occurrence::kUnknown) text += ", " + std::string(NameOf(hf.occurrence));
  return text;
}

std::string_view NameOf(NoteKind kind) {
  switch (kind) {
    case NoteKind::kFootnote: return "footnote";
    case NoteKind::kEndnote: return "endnote";
    case NoteKind::kNote: break;
  }
  return "note";
}

std::string_view NameOf(PagePosition position) {
  constexpr std::string_view kNames[] = {"none",           "top left",     "top centre",
                                         "top right",      "top alternating", "bottom left",
                                         "bottom centre",  "bottom right", "bottom alternating"};
  return kNames[static_cast<size_t>(position)];
}

Columns ColumnsOf(const ColumnLayout& layout) {
  Columns columns;
  columns.count = static_cast<int>(layout.count);
  const int n = columns.count;
  if (n == 1) return columns;
  columns.parallel = layout.parallel;
  bool usable = layout.widthCount >= n;
  int64_t widths = 0;
  int64_t gaps = 0;
  bool gapsFit = layout.gapsKnown && layout.firstLeft >= 0;
  bool gapsEqual = true;
  for (int i = 0; usable && i < n; ++i) {
    usable = layout.widths[i] > 0;
    widths += layout.widths[i];
    if (i + 1 < n) {
      gapsFit = gapsFit && layout.gaps[i] >= 0;
      gaps += layout.gaps[i];
      gapsEqual = gapsEqual && layout.gaps[i] == layout.gaps[0];
    }
  }
  const bool ownGaps = usable && gapsFit && widths + gaps + layout.firstLeft <= kTextWidth;
  if (usable && (ownGaps || widths <= kTextWidth)) {
    const auto shared = static_cast<int32_t>((kTextWidth - widths) / (n - 1));
    for (int i = 0; i < n; ++i) {
      columns.widths[i] = layout.widths[i];
      columns.gaps[i] = i + 1 == n ? 0 : ownGaps ? layout.gaps[i] : shared;
      columns.equal = columns.equal && layout.widths[i] == layout.widths[0];
    }
    columns.equal = columns.equal && (!ownGaps || gapsEqual);
    if (ownGaps) columns.indent = layout.firstLeft;
    return columns;
  }
  const int32_t gap = std::min<int32_t>(720, kTextWidth / (4 * n));
  const int32_t width = (kTextWidth - gap * (n - 1)) / n;
  for (int i = 0; i < n; ++i) {
    columns.widths[i] = width;
    columns.gaps[i] = i + 1 < n ? gap : 0;
  }
  return columns;
}

}  // namespace wp4conv
