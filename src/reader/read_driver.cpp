// The read driver: the replay of the state, the fetch and dispatch loop, and the text and
// single-byte codes.
#include "read_driver.h"

#include <array>

#include "function_codes.h"
#include "stack_guard.h"

namespace wp4 {
namespace {

// ------------------------------------------------------------------ single-byte codes

using format::IsText;

inline Flow ReadText(FilterInstance* inst, InputStream*, uint16_t code) {
  OutChar(inst, code);
  EndScriptIfPending(inst);
  return Flow::kGo;
}

Flow SkipCode(FilterInstance*, InputStream*, uint16_t) { return Flow::kGo; }

Flow ReadTab(FilterInstance* inst, InputStream*, uint16_t) {
  ReportTab(inst);
  return Flow::kGo;
}

// A hard return ends the paragraph; the host may stop the read here, but not inside a header,
// footer or note. A stopped read owes the paragraph reset to the next read's replay.
Flow ReadHardReturn(FilterInstance* inst, InputStream*, uint16_t) {
  if (OutBreak(inst, WP4_BREAK_PARAGRAPH) == WP4_BREAK_STOP_READ &&
      inst->state.subdocMarker == 0) return Flow::kStop;
  ResetParagraph(inst);
  return Flow::kGo;
}

Flow ReadColumnsOffAndReturn(FilterInstance* inst, InputStream* in, uint16_t code) {
  inst->state.inColumns = 0;
  OutColumnsOff(inst);
  return ReadHardReturn(inst, in, code);
}

Flow ReadSoftReturn(FilterInstance* inst, InputStream*, uint16_t) {
  OutChar(inst, 0x20);
  EndScriptIfPending(inst);
  return Flow::kGo;
}

Flow ReadHardPage(FilterInstance* inst, InputStream*, uint16_t) {
  if (inst->state.inColumns != 0) {
    OutSpecial(inst, WP4_SPECIAL_COLUMN_BREAK);
    OutBreak(inst, WP4_BREAK_COLUMN);
    ResetParagraph(inst);
  } else {
    OutSpecial(inst, WP4_SPECIAL_PAGE_BREAK);
  }
  inst->tabsOnLine = 0;
  return Flow::kGo;
}

Flow ReadPageBreak(FilterInstance* inst, InputStream*, uint16_t) {
  OutSpecial(inst, WP4_SPECIAL_PAGE_BREAK);
  inst->tabsOnLine = 0;
  return Flow::kGo;
}

Flow ReadHyphen(FilterInstance* inst, InputStream*, uint16_t) {
  OutSpecial(inst, WP4_SPECIAL_HYPHEN);
  return Flow::kGo;
}

Flow ReadHyphenChar(FilterInstance* inst, InputStream*, uint16_t) {
  OutChar(inst, '-');
  return Flow::kGo;
}

Flow ReadHyphenCharEndingScript(FilterInstance* inst, InputStream*, uint16_t) {
  OutChar(inst, '-');
  EndScriptIfPending(inst);
  return Flow::kGo;
}

Flow ReadSoftHyphen(FilterInstance* inst, InputStream*, uint16_t) {
  OutSpecial(inst, WP4_SPECIAL_SOFT_HYPHEN);
  return Flow::kGo;
}

Flow ReadHardSpace(FilterInstance* inst, InputStream*, uint16_t) {
  OutSpecial(inst, WP4_SPECIAL_HARD_SPACE);
  EndScriptIfPending(inst);
  return Flow::kGo;
}

// Inside column mode the line ends without a paragraph reset and without a stop.
Flow ReadColumnLineEnd(FilterInstance* inst, InputStream*, uint16_t) {
  if (inst->state.inColumns != 0) {
    OutBreak(inst, WP4_BREAK_PARAGRAPH);
    OutProperty(inst, WP4_PROP_ALIGNMENT, WP4_ALIGN_LEFT, 0, 0);
  }
  return Flow::kGo;
}

Flow ReadColumnsOn(FilterInstance* inst, InputStream*, uint16_t) {
  OutColumnsOn(inst);
  inst->state.inColumns = 1;
  return Flow::kGo;
}

// The attribute pairs act only when they change their flag.
template <uint8_t DocState::*kFlag, int32_t kAttribute, uint8_t kOn>
Flow SwitchAttribute(FilterInstance* inst, InputStream*, uint16_t) {
  uint8_t& flag = inst->state.*kFlag;
  if (flag != (kOn ^ 1)) return Flow::kGo;
  flag = kOn;
  OutProperty(inst, WP4_PROP_ATTRIBUTE, kAttribute, kOn, 0);
  return Flow::kGo;
}

template <uint8_t kOn>
Flow SwitchUnderline(FilterInstance* inst, InputStream*, uint16_t) {
  uint8_t& flag = inst->state.underlineOn;
  if (flag != (kOn ^ 1)) return Flow::kGo;
  flag = kOn;
  ReportUnderline(inst, inst->state.underlineStyle, kOn);
  return Flow::kGo;
}

// The one-character attributes replace whatever was pending.
template <uint8_t kPending, int32_t kAttribute>
Flow StartScript(FilterInstance* inst, InputStream*, uint16_t) {
  inst->state.scriptPending = kPending;
  OutProperty(inst, WP4_PROP_ATTRIBUTE, kAttribute, 1, 0);
  return Flow::kGo;
}

// ------------------------------------------------------------------------ dispatch

struct Route {
  uint8_t code;
  Handler handler;
};

constexpr Route kRoutes[] = {
    {0x09, ReadTab},
    {0x0A, ReadHardReturn},
    {0x0B, ReadSoftReturn},
    {0x0C, ReadHardPage},
    {0x0D, ReadSoftReturn},
    {0x2D, ReadHyphen},
    {0x83, ReadColumnLineEnd},
    {0x87, ReadColumnsOn},
    {0x88, ReadColumnsOffAndReturn},
    {0x89, ReadTab},
    {0x8C, ReadHardReturn},
    {0x92, SwitchAttribute<&DocState::strikeOn, WP4_ATTR_STRIKEOUT, 1>},
    {0x93, SwitchAttribute<&DocState::strikeOn, WP4_ATTR_STRIKEOUT, 0>},
    {0x94, SwitchUnderline<1>},
    {0x95, SwitchUnderline<0>},
    {0x9C, SwitchAttribute<&DocState::boldOn, WP4_ATTR_BOLD, 0>},
    {0x9D, SwitchAttribute<&DocState::boldOn, WP4_ATTR_BOLD, 1>},
    {0xA0, ReadHardSpace},
    {0xA9, ReadHyphenCharEndingScript},
    {0xAA, ReadHyphenChar},
    {0xAB, ReadHyphenChar},
    {0xAC, ReadSoftHyphen},
    {0xAD, ReadSoftHyphen},
    {0xAE, ReadSoftHyphen},
    {0xAF, ReadColumnsOffAndReturn},
    {0xB0, ReadPageBreak},
    {0xBC, StartScript<2, WP4_ATTR_SUPERSCRIPT>},
    {0xBD, StartScript<1, WP4_ATTR_SUBSCRIPT>},
    // Multi-byte function codes that are decoded; the format's tables give the others.
    {0xC0, ReadMargins},
    {0xC1, ReadLineSpacing},
    {0xC2, ReadMarginRelease},
    {0xC3, ReadCentre},
    {0xC4, ReadFlushRightOrTab},
    {0xCB, ReadPitch},
    {0xCC, ReadIndent},
    {0xD1, ReadHeaderFooter},
    {0xD2, ReadNote},
    {0xD5, ReadLinesPerInch},
    {0xD8, ReadAlignChar},
    {0xDA, ReadUnderlineStyle},
    {0xDD, ReadColumnDefinition},
    {0xE0, ReadDoubleIndent},
    {0xE1, ReadExtendedChar},
    {0xE2, ReadNote},
    {0xF1, ReadTabRuler},
    {0xF2, ReadBlock},
    {0xF3, ReadColumnDefinition},
    {0xFF, ReadSubdocEnd},
};

// One handler for every byte value: text, the codes the format reads over, the codes above,
// and every other byte (the unlisted control and single-byte codes, and 0xF4..0xFE) skipped
// on its own.
constexpr std::array<Handler, 256> MakeDispatch() {
  std::array<Handler, 256> table{};
  for (size_t code = 0; code < table.size(); ++code)
    table[code] = IsText(static_cast<uint16_t>(code)) ? ReadText : SkipCode;
  for (const format::FixedCode& entry : format::kReadOverCodes) table[entry.code] = ReadOver;
  for (const uint8_t code : format::kDelimitedCodes) table[code] = ReadDelimited;
  for (const Route& route : kRoutes) table[route.code] = route.handler;
  return table;
}

// A decoded code is never one the format reads over.
constexpr bool RoutesAreDecodedCodes() {
  for (const Route& route : kRoutes) {
    if (format::kReadOverLength[route.code] != 0) return false;
    for (const uint8_t code : format::kDelimitedCodes)
      if (route.code == code) return false;
  }
  return true;
}
static_assert(RoutesAreDecodedCodes());
constexpr std::array<Handler, 256> kDispatch = MakeDispatch();

// Every read first re-announces the formatting the state holds.
void ReplayState(FilterInstance* inst) {
  const DocState& state = inst->state;
  inst->alignPending = 0;
  inst->tabsOnLine = 0;
  if (state.boldOn != 0) OutProperty(inst, WP4_PROP_ATTRIBUTE, WP4_ATTR_BOLD, 1, 0);
  if (state.strikeOn != 0) OutProperty(inst, WP4_PROP_ATTRIBUTE, WP4_ATTR_STRIKEOUT, 1, 0);
  if (state.underlineOn != 0) ReportUnderline(inst, state.underlineStyle, 1);
  OutCharHeight(inst, state.fontHalfPoints);
  ResetParagraph(inst);
  OutProperty(inst, WP4_PROP_ALIGNMENT, WP4_ALIGN_LEFT, 0, 0);
  SendTabList(inst);
  OutProperty(inst, WP4_PROP_INDENTS, state.leftIndent, state.rightIndent, state.firstLineIndent);
  OutSpacing(inst, LineSpacingTwips(state));
}

int16_t ReadDocument(InputStream* in, FilterInstance* inst) {
  ReplayState(inst);
  for (;;) {
    const uint16_t code = NextByte(in);
    // Text is most of a document: it is tested for before the table so that it does not wait
    // on a table load.
    if (IsText(code)) [[likely]] {
      ReadText(inst, in, code);
      continue;
    }
    if (code == kEndOfData) {
      OutBreak(inst, WP4_BREAK_DOCUMENT);
      return -1;
    }
    switch (kDispatch[code](inst, in, code)) {
      case Flow::kGo: break;
      case Flow::kStop: return 0;
      case Flow::kFail: return -1;
    }
  }
}

}  // namespace

void ResetIndents(FilterInstance* inst) {
  DocState& state = inst->state;
  if (state.leftIndent != 0 || state.rightIndent != 0 || state.firstLineIndent != 0) {
    state.leftIndent = 0;
    state.rightIndent = 0;
    state.firstLineIndent = 0;
    OutProperty(inst, WP4_PROP_INDENTS, 0, 0, 0);
  }
}

void ResetParagraph(FilterInstance* inst) {
  ResetIndents(inst);
  if (inst->alignPending != 0) {
    inst->alignPending = 0;
    OutProperty(inst, WP4_PROP_ALIGNMENT, WP4_ALIGN_LEFT, 0, 0);
  }
  inst->tabsOnLine = 0;
}

}  // namespace wp4

extern "C" int16_t VwStreamRead(InputStream* stream, FilterInstance* inst) {
  wp4::StackGuard guard;
  const int16_t result = wp4::ReadDocument(stream, inst);
  guard.Check();
  return result;
}
