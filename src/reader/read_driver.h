// What the code handlers share with the read driver.
#ifndef WP4FILTER_READ_DRIVER_H
#define WP4FILTER_READ_DRIVER_H

#include <cstdint>

#include "doc_state.h"
#include "host_routines.h"
#include "input_stream.h"

namespace wp4 {

// How a code handler lets the read go on.
enum class Flow : uint8_t {
  kGo,    // read the next byte
  kStop,  // the host asked to stop at a hard return: the read returns 0
  kFail,  // a malformed function code: the read returns -1
};

// Every code handler is entered with its code byte consumed.
using Handler = Flow (*)(FilterInstance* inst, InputStream* in, uint16_t code);

// A fetched value as a signed number: a byte 0..255, or -1 for the end of the data.
inline int32_t ByteValue(uint16_t fetched) { return static_cast<int16_t>(fetched); }

// The closing byte must repeat the code; a mismatch, end of data included, ends the read.
inline Flow CloseCode(FilterInstance* inst, InputStream* in, uint16_t code) {
  if (NextByte(in) == code) return Flow::kGo;
  OutError(inst, WP4_ERROR_MALFORMED_CODE);
  return Flow::kFail;
}

inline void SkipBytes(InputStream* in, int count) {
  for (int i = 0; i < count; ++i) SkipByte(in);
}
inline void SkipTwoBytes(InputStream* in) { SkipBytes(in, 2); }

// Underline attribute by style; styles 1 and 3 share attribute 5. A style outside 0..3 can
// come only from a state a host put back: it has no attribute and is never reported.
constexpr int32_t kUnderlineAttribute[] = {WP4_ATTR_UNDERLINE, WP4_ATTR_UNDERLINE_DOUBLE,
                                           WP4_ATTR_UNDERLINE_CONTINUOUS,
                                           WP4_ATTR_UNDERLINE_DOUBLE};
constexpr int kUnderlineStyles = sizeof kUnderlineAttribute / sizeof kUnderlineAttribute[0];
inline void ReportUnderline(FilterInstance* inst, uint8_t style, int32_t on) {
  if (style < kUnderlineStyles)
    OutProperty(inst, WP4_PROP_ATTRIBUTE, kUnderlineAttribute[style], on, 0);
}

// Switches off the pending one-character attribute; call only when one is pending.
inline void EndScript(FilterInstance* inst) {
  const int32_t attribute =
      inst->state.scriptPending == 1 ? WP4_ATTR_SUBSCRIPT : WP4_ATTR_SUPERSCRIPT;
  OutProperty(inst, WP4_PROP_ATTRIBUTE, attribute, 0, 0);
  inst->state.scriptPending = 0;
}
inline void EndScriptIfPending(FilterInstance* inst) {
  if (inst->state.scriptPending != 0) EndScript(inst);
}

// The tab as text: counted on the line, then reported.
inline void ReportTab(FilterInstance* inst) {
  ++inst->tabsOnLine;
  OutSpecial(inst, WP4_SPECIAL_TAB);
}

// Indents back to 0, reported when any was not.
void ResetIndents(FilterInstance* inst);
// The paragraph-end reset: indents back to 0, owed left alignment, a new line.
void ResetParagraph(FilterInstance* inst);

// Fixed-length and delimited function codes.
Flow ReadMargins(FilterInstance*, InputStream*, uint16_t);
Flow ReadLineSpacing(FilterInstance*, InputStream*, uint16_t);
Flow ReadMarginRelease(FilterInstance*, InputStream*, uint16_t);
Flow ReadCentre(FilterInstance*, InputStream*, uint16_t);
Flow ReadFlushRightOrTab(FilterInstance*, InputStream*, uint16_t);
Flow ReadPitch(FilterInstance*, InputStream*, uint16_t);
Flow ReadIndent(FilterInstance*, InputStream*, uint16_t);
Flow ReadLinesPerInch(FilterInstance*, InputStream*, uint16_t);
Flow ReadUnderlineStyle(FilterInstance*, InputStream*, uint16_t);
Flow ReadDoubleIndent(FilterInstance*, InputStream*, uint16_t);
Flow ReadExtendedChar(FilterInstance*, InputStream*, uint16_t);
// Every code of the format's read-over and delimited tables.
Flow ReadOver(FilterInstance*, InputStream*, uint16_t);
Flow ReadDelimited(FilterInstance*, InputStream*, uint16_t);

// Tab rulers.
Flow ReadTabRuler(FilterInstance*, InputStream*, uint16_t);
Flow ReadAlignChar(FilterInstance*, InputStream*, uint16_t);

// Headers, footers, notes and blocks.
Flow ReadHeaderFooter(FilterInstance*, InputStream*, uint16_t);
Flow ReadNote(FilterInstance*, InputStream*, uint16_t);
Flow ReadBlock(FilterInstance*, InputStream*, uint16_t);
Flow ReadSubdocEnd(FilterInstance*, InputStream*, uint16_t);

// Column definitions.
Flow ReadColumnDefinition(FilterInstance*, InputStream*, uint16_t);

}  // namespace wp4

#endif
