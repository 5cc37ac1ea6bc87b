// Headers, footers, notes and blocks: text stored in line, read as sub-documents with the
// surrounding state saved into the instance's single copy.
#include "arithmetic.h"
#include "read_driver.h"

namespace wp4 {
namespace {

constexpr int16_t kMarkerHeaderFooter = 3;
constexpr uint16_t kDiscardedMarker = 0xFF;

// A sub-document with margins of its own starts with indents of 0.
void BeginWithMargins(FilterInstance* inst, int32_t left, int32_t right) {
  DocState& state = inst->state;
  state.leftMargin = static_cast<uint32_t>(Mul32(left, kTwipsPerColumn));
  state.rightMargin = static_cast<uint32_t>(Mul32(right, kTwipsPerColumn));
  state.leftIndent = 0;
  state.rightIndent = 0;
  state.firstLineIndent = 0;
}

void ReportBegin(FilterInstance* inst, InputStream* in) {
  OutSubdocBegin(inst, StreamPosition(in));
  OutProperty(inst, WP4_PROP_INDENTS, 0, 0, 0);
}

// Ends the note or block whose flag is set: the state around it comes back from the saved
// copy, with the flag cleared, and the end is reported.
Flow EndSubdoc(FilterInstance* inst, uint8_t DocState::*open) {
  RestoreState(inst);
  inst->state.*open = 0;
  OutSubdocEnd(inst);
  return Flow::kGo;
}

}  // namespace

// A marker byte of 0xFF marks a header or footer that is not kept: everything up to the next
// 0xD1 is discarded undecoded.
Flow ReadHeaderFooter(FilterInstance* inst, InputStream* in, uint16_t code) {
  SkipBytes(in, 4);
  SaveState(inst);
  uint16_t marker = NextByte(in);
  if (marker == kEndOfData) marker = kDiscardedMarker;
  if (marker == kDiscardedMarker) {
    RestoreState(inst);
    for (uint16_t value = 0; value != code && value != kEndOfData;) value = NextByte(in);
    return Flow::kGo;
  }
  const int32_t right = ByteValue(NextByte(in));
  BeginWithMargins(inst, marker, right);
  inst->state.subdocKind = WP4_SUBDOC_HEADER_FOOTER;
  inst->state.subdocMarker = kMarkerHeaderFooter;
  ReportBegin(inst, in);
  return Flow::kGo;
}

// Either note code ends an open note; otherwise a note begins after its header, which runs to
// the first 0xFF.
Flow ReadNote(FilterInstance* inst, InputStream* in, uint16_t) {
  if (inst->state.inNote != 0) return EndSubdoc(inst, &DocState::inNote);
  uint16_t last;
  do last = NextByte(in);
  while (last != 0xFF && last != kEndOfData);
  SaveState(inst);
  inst->state.inNote = 1;
  const int32_t left = ByteValue(NextByte(in));
  const int32_t right = ByteValue(NextByte(in));
  BeginWithMargins(inst, left, right);
  inst->state.subdocKind = WP4_SUBDOC_NOTE;
  inst->state.subdocMarker = static_cast<int16_t>(last);
  ReportBegin(inst, in);
  return Flow::kGo;
}

// A block keeps the surrounding margins and indents, and a hard return inside it may stop.
Flow ReadBlock(FilterInstance* inst, InputStream* in, uint16_t) {
  if (inst->state.inF2Block != 0) return EndSubdoc(inst, &DocState::inF2Block);
  SkipBytes(in, 4);
  SaveState(inst);
  inst->state.subdocKind = WP4_SUBDOC_BLOCK;
  inst->state.subdocMarker = 0;
  inst->state.inF2Block = 1;
  OutSubdocBegin(inst, StreamPosition(in));
  return Flow::kGo;
}

// Ends a header, footer or note; a block (marker 0) and the main text only skip its bytes.
Flow ReadSubdocEnd(FilterInstance* inst, InputStream* in, uint16_t) {
  SkipBytes(in, 3);
  if (inst->state.subdocKind == WP4_SUBDOC_NONE || inst->state.subdocMarker == 0) return Flow::kGo;
  RestoreState(inst);
  OutSubdocEnd(inst);
  return Flow::kGo;
}

}  // namespace wp4
