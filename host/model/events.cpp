/*
 * Maps the header/footer, note and page-position enums to fixed English phrases. The views
 * returned point at string literals, so they stay valid after the call; only DescribeHeaderFooter
 * builds a new string, from two of the lookups.
 */
#include "events.h"

namespace wp4conv {

std::string_view NameOf(HeaderFooterKind kind) {
  switch (kind) {
    case HeaderFooterKind::kHeaderA: return "Header A";
    case HeaderFooterKind::kHeaderB: return "Header B";
    case HeaderFooterKind::kFooterA: return "Footer A";
    case HeaderFooterKind::kFooterB: return "Footer B";
    // Leaves the switch for the fallback below, which a value outside the enum also reaches.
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
  // The test avoids a dangling ", " because an unknown occurrence has an empty name.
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
  // Indexed by the enum's value, so the order must match PagePosition: kBottomLeft is 5 and picks
  // "bottom left".
  constexpr std::string_view kNames[] = {"none",           "top left",     "top centre",
                                         "top right",      "top alternating", "bottom left",
                                         "bottom centre",  "bottom right", "bottom alternating"};
  return kNames[static_cast<size_t>(position)];
}

}  // namespace wp4conv
