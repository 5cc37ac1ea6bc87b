/*
 * Turns the document layer's enumerations into display words and its column definitions into
 * measured columns. Each definition first becomes the layout the document asks for, from known
 * edges or else from reported widths. A second step keeps that result if it fits the assumed text
 * width, and otherwise refits it. Every length is in twips.
 */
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
  // An unknown occurrence has an empty name, so without this test the text would end in a stray
  // comma.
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
  // The value indexes the table directly, so the names must stay in the enumerators' order.
  return kNames[static_cast<size_t>(position)];
}

namespace {

constexpr int32_t kHalfInch = 720;

// Equal columns that fill `width`, with half-inch gaps, or narrower ones where many columns
// would leave no room.
Columns EqualColumns(Columns columns, int32_t width) {
  const int n = columns.count;
  // The cap holds the gaps together below a quarter of the width: across 9360 twips, 3 columns get
  // gaps of 720 and widths of 2640, while 24 get 97 and 297.
  const int32_t gap = std::min<int32_t>(kHalfInch, width / (4 * n));
  for (int i = 0; i < n; ++i) {
    columns.widths[i] = (width - gap * (n - 1)) / n;
    columns.gaps[i] = i + 1 < n ? gap : 0;
  }
  columns.indent = 0;
  columns.equal = true;
  return columns;
}

// Whether every column has the first one's width, and every gap the first one's.
bool Equal(const Columns& c) {
  for (int i = 1; i < c.count; ++i)
    if (c.widths[i] != c.widths[0] || (i + 1 < c.count && c.gaps[i] != c.gaps[0])) return false;
  return true;
}

// The last gap is zero, so this is the last column's right edge from the left margin, summed in 64
// bits against overflow.
int64_t Extent(const Columns& c) {
  int64_t extent = c.indent;
  for (int i = 0; i < c.count; ++i) extent += int64_t{c.widths[i]} + c.gaps[i];
  return extent;
}

}  // namespace

Columns OwnColumns(const ColumnLayout& layout) {
  Columns columns;
  columns.count = static_cast<int>(layout.count);
  const int n = columns.count;
  // A single column keeps the default zero widths, so callers must test the count before using
  // them.
  if (n == 1) return columns;
  columns.parallel = layout.parallel;
  if (layout.edgesKnown) {
    for (int i = 0; i < n; ++i) {
      columns.widths[i] = layout.right[i] - layout.left[i];
      columns.gaps[i] = i + 1 < n ? layout.left[i + 1] - layout.right[i] : 0;
    }
    columns.indent = layout.left[0];
  } else {
    bool usable = layout.widthCount >= n;
    // One zero or negative width rejects the whole reported set.
    for (int i = 0; usable && i < n; ++i) usable = layout.widths[i] > 0;
    if (!usable) return EqualColumns(columns, kTextWidth);
    for (int i = 0; i < n; ++i) {
      columns.widths[i] = layout.widths[i];
      columns.gaps[i] = i + 1 < n ? kHalfInch : 0;
    }
  }
  columns.equal = Equal(columns);
  return columns;
}

Columns ColumnsOf(const ColumnLayout& layout) {
  Columns columns = OwnColumns(layout);
  const int n = columns.count;
  if (n == 1) return columns;
  // Reported widths always go on to the refit, since their half-inch gaps are only assumed.
  if (layout.edgesKnown && columns.indent >= 0 && Extent(columns) <= kTextWidth) return columns;
  int64_t widths = 0;
  for (int i = 0; i < n; ++i) widths += columns.widths[i];
  if (widths > kTextWidth) return EqualColumns(columns, kTextWidth);
  // The widths as they are, the gaps sharing out the room they leave.
  const auto shared = static_cast<int32_t>((kTextWidth - widths) / (n - 1));
  for (int i = 0; i + 1 < n; ++i) columns.gaps[i] = shared;
  columns.indent = 0;
  columns.equal = Equal(columns);
  return columns;
}

}  // namespace wp4conv
