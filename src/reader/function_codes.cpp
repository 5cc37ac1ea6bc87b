// Fixed-length and delimited function codes: margins, spacing, alignment, pitch, indents,
// underline style, extended characters, and the codes read over (0xC9 among them).
#include "arithmetic.h"
#include "function_codes.h"
#include "read_driver.h"

namespace wp4 {
namespace {

// Pitch in characters per inch from its byte: the magnitude of the byte read as signed.
inline int32_t PitchDivisor(uint16_t pitch) {
  if (pitch == kEndOfData) return 0;
  return pitch < 0x80 ? pitch : 256 - pitch;
}

}  // namespace

Flow ReadMargins(FilterInstance* inst, InputStream* in, uint16_t code) {
  DocState& state = inst->state;
  SkipTwoBytes(in);
  state.leftMargin = static_cast<uint32_t>(Mul32(ByteValue(NextByte(in)), kTwipsPerColumn));
  state.rightMargin = static_cast<uint32_t>(Mul32(ByteValue(NextByte(in)), kTwipsPerColumn));
  ResetIndents(inst);
  return CloseCode(inst, in, code);
}

// The one code that checks its closing byte before it reports.
Flow ReadLineSpacing(FilterInstance* inst, InputStream* in, uint16_t code) {
  SkipByte(in);
  inst->state.lineSpacing = NextByte(in);
  if (CloseCode(inst, in, code) == Flow::kFail) return Flow::kFail;
  OutSpacing(inst, LineSpacingTwips(inst->state));
  return Flow::kGo;
}

// Margin release moves the first line only.
Flow ReadMarginRelease(FilterInstance* inst, InputStream* in, uint16_t code) {
  DocState& state = inst->state;
  state.firstLineIndent =
      Sub32(state.firstLineIndent, Mul32(ByteValue(NextByte(in)), kTwipsPerColumn));
  OutProperty(inst, WP4_PROP_INDENTS, state.leftIndent, state.rightIndent,
              state.firstLineIndent);
  return CloseCode(inst, in, code);
}

Flow ReadCentre(FilterInstance* inst, InputStream* in, uint16_t code) {
  const uint16_t mode = NextByte(in);
  SkipTwoBytes(in);
  if (mode != 1) {
    OutProperty(inst, WP4_PROP_ALIGNMENT, WP4_ALIGN_CENTRE, 0, 0);
    inst->alignPending = 1;
  }
  return CloseCode(inst, in, code);
}

// Flush right when the first byte is 0x0A; otherwise a tab, four bytes long when its second
// byte repeats the first and the third is already the closing byte.
Flow ReadFlushRightOrTab(FilterInstance* inst, InputStream* in, uint16_t code) {
  const uint16_t a = NextByte(in);
  const uint16_t b = NextByte(in);
  const uint16_t c = NextByte(in);
  if (a == 0x0A) {
    OutProperty(inst, WP4_PROP_ALIGNMENT, WP4_ALIGN_RIGHT, 0, 0);
    inst->alignPending = 1;
    return CloseCode(inst, in, code);
  }
  ReportTab(inst);
  if (a == b && c == code) return Flow::kGo;
  return CloseCode(inst, in, code);
}

// A pitch of 0 gives no font size: the size in force stays and nothing is reported.
Flow ReadPitch(FilterInstance* inst, InputStream* in, uint16_t code) {
  SkipTwoBytes(in);
  const int32_t divisor = PitchDivisor(NextByte(in));
  if (divisor != 0) inst->state.fontHalfPoints = static_cast<uint16_t>(240 / divisor);
  SkipByte(in);
  if (divisor != 0) OutCharHeight(inst, inst->state.fontHalfPoints);
  return CloseCode(inst, in, code);
}

// While column mode is on the indent is kept but not reported.
Flow ReadIndent(FilterInstance* inst, InputStream* in, uint16_t code) {
  DocState& state = inst->state;
  SkipByte(in);
  const int32_t indent = Sub32(Mul32(ByteValue(NextByte(in)), kTwipsPerColumn),
                               static_cast<int32_t>(state.leftMargin));
  state.leftIndent = indent;
  state.firstLineIndent = indent;
  if (state.inColumns == 0)
    OutProperty(inst, WP4_PROP_INDENTS, state.leftIndent, state.rightIndent,
                state.firstLineIndent);
  return CloseCode(inst, in, code);
}

// Zero lines per inch gives no line height: the height in force stays and nothing is reported.
Flow ReadLinesPerInch(FilterInstance* inst, InputStream* in, uint16_t code) {
  SkipByte(in);
  const uint16_t linesPerInch = NextByte(in);
  if (linesPerInch != 0 && linesPerInch != kEndOfData) {
    inst->state.lineHeight = static_cast<uint16_t>(1440 / linesPerInch);
    OutSpacing(inst, LineSpacingTwips(inst->state));
  }
  return CloseCode(inst, in, code);
}

// A new style while underline is on ends the old underline and starts the new one.
Flow ReadUnderlineStyle(FilterInstance* inst, InputStream* in, uint16_t code) {
  DocState& state = inst->state;
  SkipByte(in);
  const auto style = static_cast<uint8_t>(NextByte(in) & 3);
  if (state.underlineOn != 0 && state.underlineStyle != style) {
    ReportUnderline(inst, state.underlineStyle, 0);
    ReportUnderline(inst, style, 1);
  }
  state.underlineStyle = style;
  return CloseCode(inst, in, code);
}

// Absolute form (first byte 1..255): right margin column, then left indent column. Relative
// form (first byte 0): both sides move in by a number of columns.
Flow ReadDoubleIndent(FilterInstance* inst, InputStream* in, uint16_t code) {
  DocState& state = inst->state;
  const int32_t a = ByteValue(NextByte(in));
  const int32_t b = ByteValue(NextByte(in));
  if (a != 0) {
    state.leftIndent = Sub32(Mul32(b, kTwipsPerColumn), static_cast<int32_t>(state.leftMargin));
    state.rightIndent = Sub32(static_cast<int32_t>(state.rightMargin), Mul32(a, kTwipsPerColumn));
  } else {
    state.firstLineIndent = Add32(state.firstLineIndent, Mul32(b, kTwipsPerColumn));
    state.rightIndent = Add32(state.rightIndent, Mul32(b, kTwipsPerColumn));
    state.leftIndent = state.firstLineIndent;
  }
  OutProperty(inst, WP4_PROP_INDENTS, state.leftIndent, state.rightIndent,
              state.firstLineIndent);
  return CloseCode(inst, in, code);
}

// Any byte value as a character, untranslated. A character the data ends before is none.
Flow ReadExtendedChar(FilterInstance* inst, InputStream* in, uint16_t code) {
  const uint16_t ch = NextByte(in);
  if (ch != kEndOfData) OutChar(inst, ch);
  EndScriptIfPending(inst);
  return CloseCode(inst, in, code);
}

Flow ReadOver(FilterInstance* inst, InputStream* in, uint16_t code) {
  SkipBytes(in, format::kReadOverLength[code] - 2);
  return CloseCode(inst, in, code);
}

// Runs to the next byte equal to the code; the end of the data ends it without error.
Flow ReadDelimited(FilterInstance*, InputStream* in, uint16_t code) {
  for (;;) {
    const uint16_t value = NextByte(in);
    if (value == code || value == kEndOfData) return Flow::kGo;
  }
}

}  // namespace wp4
