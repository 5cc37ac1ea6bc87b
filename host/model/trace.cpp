/*
 * Turns the filter's calls into JSON lines, written piece by piece straight to the output. The
 * filter calls the free functions in the routine table; each finds its sink through the user data
 * and hands its arguments to a line method. On a second path, codes the filter reaches come in
 * through Reached, which feeds the recovery object and prints those that have a line of their own.
 * Both paths share that recovery object: a sub-document's line is completed from codes reached
 * earlier. A line must be finished before another begins, since nothing is buffered here.
 */
#include "trace.h"

#include <charconv>

namespace wp4conv {
namespace {

// The user data is the sink FilterSession::Start hands the filter.
TraceSink& Of(intptr_t userData) {
  // The integer must go back to DocumentSink*, the type it was made from, before the downcast. The
  // downcast holds only because this table of routines is given out by TraceSink itself.
  return static_cast<TraceSink&>(*reinterpret_cast<DocumentSink*>(userData));
}

void OutChar(uint32_t ch, intptr_t, intptr_t user) { Of(user).CharLine(ch); }
void OutSpecial(int32_t kind, intptr_t, intptr_t user) { Of(user).SpecialLine(kind); }
void OutCharHeight(uint32_t halfPoints, intptr_t, intptr_t user) {
  Of(user).Line("OutCharHeight", {{"halfPoints", halfPoints}});
}
void OutTabStop(const TabStop* s, intptr_t, intptr_t user) {
  Of(user).LineWithRecord("OutTabStop", "stop",
                          {{"kind", s->kind},
                           {"alignChar", s->alignChar},
                           {"leader", s->leader},
                           {"position", s->position}});
}
// The filter takes the return value as the answer to its call, so the line records it too; the two
// zeros must change together.
int16_t OutBreak(int32_t kind, int32_t zero, intptr_t, intptr_t user) {
  Of(user).Line("OutBreak", {{"kind", kind}, {"zero", zero}, {"answer", 0}});
  return 0;
}
void OutSectionType(int32_t a, int32_t b, int32_t c, intptr_t, intptr_t user) {
  Of(user).Line("OutSectionType", {{"a", a}, {"b", b}, {"c", c}});
}
void OutError(int32_t code, intptr_t, intptr_t user) {
  Of(user).Line("OutError", {{"code", code}});
  Of(user).MalformedCode();
}
void OutSpacing(int32_t kind, int32_t twips, int32_t a, int32_t b, intptr_t, intptr_t user) {
  Of(user).Line("OutSpacing", {{"kind", kind}, {"twips", twips}, {"a", a}, {"b", b}});
}
void OutSubdocBegin(uint32_t tag, uint32_t position, int32_t zero, intptr_t handle,
                    intptr_t user) {
  // The sub-document's kind is not among the arguments, so it is read from the filter's own state
  // through the handle, during the call.
  Of(user).SubdocBeginLine(tag, position, zero,
                           reinterpret_cast<const FilterInstance*>(handle)->state.subdocKind);
}
void OutSubdocEnd(uint32_t tag, uint32_t allOnes, intptr_t, intptr_t user) {
  // Fields hold 64-bit signed values, so an unsigned argument with all 32 bits set prints as
  // 4294967295, not -1.
  Of(user).Line("OutSubdocEnd", {{"tag", tag}, {"allOnes", allOnes}});
}
void OutColumnsOn(intptr_t, intptr_t user) { Of(user).Line("OutColumnsOn", {}); }
void OutColumnsOff(intptr_t, intptr_t user) { Of(user).Line("OutColumnsOff", {}); }
void OutColumnSetBegin(const ColumnSetInfo* s, intptr_t, intptr_t user) {
  Of(user).LineWithRecord("OutColumnSetBegin", "set",
                          {{"columnKind", s->columnKind},
                           {"zero0", s->zero0},
                           {"columnCount", s->columnCount},
                           {"zero1", s->zero1},
                           {"zero2", s->zero2}});
}
void OutColumn(const ColumnInfo* c, intptr_t, intptr_t user) {
  Of(user).LineWithRecord(
      "OutColumn", "column",
      {{"zero0", c->zero0}, {"width", c->width}, {"zero1", c->zero1}, {"zero2", c->zero2}});
}
void OutColumnSetEnd(intptr_t, intptr_t user) { Of(user).Line("OutColumnSetEnd", {}); }
void OutProperty(int32_t kind, int32_t a, int32_t b, int32_t c, intptr_t, intptr_t user) {
  Of(user).Line("OutProperty", {{"kind", kind}, {"a", a}, {"b", b}, {"c", c}});
}

const OutputRoutine kRoutines[] = {
    Routine(WP4_OUT_CHAR, OutChar),
    Routine(WP4_OUT_SPECIAL, OutSpecial),
    Routine(WP4_OUT_CHAR_HEIGHT, OutCharHeight),
    Routine(WP4_OUT_TAB_STOP, OutTabStop),
    Routine(WP4_OUT_BREAK, OutBreak),
    Routine(WP4_OUT_SECTION_TYPE, OutSectionType),
    Routine(WP4_OUT_ERROR, OutError),
    Routine(WP4_OUT_SPACING, OutSpacing),
    Routine(WP4_OUT_SUBDOC_BEGIN, OutSubdocBegin),
    Routine(WP4_OUT_SUBDOC_END, OutSubdocEnd),
    Routine(WP4_OUT_COLUMNS_ON, OutColumnsOn),
    Routine(WP4_OUT_COLUMNS_OFF, OutColumnsOff),
    Routine(WP4_OUT_COLUMN_SET_BEGIN, OutColumnSetBegin),
    Routine(WP4_OUT_COLUMN, OutColumn),
    Routine(WP4_OUT_COLUMN_SET_END, OutColumnSetEnd),
    Routine(WP4_OUT_PROPERTY, OutProperty),
};

}  // namespace

// The table has static storage, so the span stays valid however long the caller keeps it.
std::span<const OutputRoutine> TraceSink::Routines() const { return kRoutines; }

// Leaves the object open: the caller adds its fields and the closing brace with the newline. The
// name goes out unescaped, so it must hold no quote, backslash or control character.
void TraceSink::Start(std::string_view call) {
  out_.Append("{\"call\":\"");
  out_.Append(call);
  out_.Put('"');
}

// Puts commas between fields but none before the first, so a caller that has already written
// something puts its own comma first.
void TraceSink::Fields(std::initializer_list<Field> fields) {
  bool first = true;
  for (const Field& field : fields) {
    if (!first) out_.Put(',');
    first = false;
    out_.Put('"');
    out_.Append(field.first);
    out_.Append("\":");
    // The longest value, -9223372036854775808, takes 20 characters, so the conversion cannot run
    // out of room and its error code is not looked at.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, field.second).ptr;
    out_.Append(std::string_view(digits, static_cast<size_t>(end - digits)));
  }
}

void TraceSink::Line(std::string_view call, std::initializer_list<Field> fields) {
  Start(call);
  // With no fields a comma would break the JSON: OutColumnsOn gives just {"call":"OutColumnsOn"}.
  if (fields.size() > 0) out_.Put(',');
  Fields(fields);
  out_.Append("}\n");
}

void TraceSink::LineWithRecord(std::string_view call, std::string_view record,
                               std::initializer_list<Field> fields) {
  Start(call);
  out_.Append(",\"");
  out_.Append(record);
  out_.Append("\":{");
  Fields(fields);
  out_.Append("}}\n");
}

// Writes a quoted JSON string. Bytes from 0x80 up pass through unchanged, so the text must already
// be UTF-8 for the line to be valid.
void TraceSink::String(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out_.Put('"');
  for (const char c : text) {
    // Where char is signed, a byte such as 0xC3 would be negative, pass the test for control
    // characters and give a negative index into the hex digits.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out_.Put('\\');
      out_.Put(c);
    } else if (byte < 0x20) {
      out_.Append("\\u00");
      out_.Put(kHex[byte >> 4]);
      out_.Put(kHex[byte & 15]);
    } else {
      out_.Put(c);
    }
  }
  out_.Put('"');
}

void TraceSink::CharLine(uint32_t code) {
  Start("OutChar");
  out_.Put(',');
  Fields({{"ch", code}});
  out_.Append(",\"text\":");
  // The mask keeps the index within 0 to 255 for larger codes too; the glyph found that way is
  // used only when the code really is below 256.
  const Glyph& glyph = glyphs_[code & 0xFF];
  // Codes from 256 up show as U+FFFD, the replacement character, while "ch" still gives their
  // number.
  String(code < 256 ? std::string_view(glyph.bytes, glyph.length) : "\xEF\xBF\xBD");
  out_.Append("}\n");
}

void TraceSink::TextField(std::string_view name, std::string_view text) {
  out_.Append(",\"");
  out_.Append(name);
  out_.Append("\":");
  String(text);
}

void TraceSink::SpecialLine(int32_t kind) {
  Start("OutSpecial");
  out_.Put(',');
  Fields({{"kind", kind}});
  // The filter stays in column mode after 0xB0; for a reader the columns end there.
  if (kind == WP4_SPECIAL_PAGE_BREAK && InColumns())
    out_.Append(",\"endsColumns\":true");
  out_.Append("}\n");
}

void TraceSink::SubdocBeginLine(uint32_t tag, uint32_t position, int32_t zero,
                                int16_t subdocKind) {
  // Begun answers from the codes already passed to Reach, so the opening code must have been
  // reached before this call.
  const Recovery::Subdoc subdoc = recovery_.Begun(subdocKind, position);
  Start("OutSubdocBegin");
  out_.Put(',');
  Fields({{"tag", tag}, {"position", position}, {"zero", zero}});
  using Kind = SubdocOpening::Kind;
  switch (subdoc.kind) {
    case Kind::kHeaderFooter:
      TextField("kind", NameOf(subdoc.headerFooter.kind));
      if (subdoc.headerFooter.occurrence != Occurrence::kUnknown)
        TextField("occurrence", NameOf(subdoc.headerFooter.occurrence));
      break;
    case Kind::kNote:
      TextField("kind", NameOf(subdoc.note.kind));
      out_.Put(',');
      // A note marked with characters still prints its number; the mark is an addition to it.
      Fields({{"number", subdoc.note.number}});
      if (!subdoc.note.mark.empty()) TextField("mark", subdoc.note.mark);
      break;
    case Kind::kComment: TextField("kind", "comment"); break;
    case Kind::kSummary: TextField("kind", "summary"); break;
    case Kind::kBlock: TextField("kind", "block"); break;
  }
  out_.Append("}\n");
}

void TraceSink::Reached(const ReachedCode& code) {
  // Reach comes before any choice of what to print, because it also keeps state: a sub-document
  // code prints nothing here, yet Begun needs it later.
  const Recovery::Fact fact = recovery_.Reach(code);
  using Kind = Recovery::Fact::Kind;
  // Called inside each printing case rather than before the switch, so the cases that return leave
  // no half-written line.
  const auto line = [&](std::string_view name) {
    out_.Append("{\"code\":");
    String(name);
    out_.Put(',');
    Fields({{"offset", static_cast<int64_t>(code.offset)}});
  };
  switch (fact.kind) {
    case Kind::kPageNumber:
      line("page number");
      TextField("style", fact.style == NumberStyle::kRoman ? "roman" : "arabic");
      break;
    case Kind::kPagePosition:
      line("page number position");
      TextField("position", NameOf(fact.position));
      break;
    case Kind::kNewPageNumber:
      line("new page number");
      out_.Put(',');
      Fields({{"number", fact.number}});
      TextField("style", fact.style == NumberStyle::kRoman ? "roman" : "arabic");
      break;
    case Kind::kFootnoteNumber:
      line("new footnote number");
      out_.Put(',');
      Fields({{"number", fact.number}});
      break;
    case Kind::kIndent:
      // Outside column mode the filter reports the indent itself.
      if (!InColumns()) return;
      line("indent in column mode");
      out_.Put(',');
      Fields({{"column", fact.number}});
      break;
    case Kind::kColumns: {
      line("column positions");
      out_.Append(",\"columns\":[");
      // Edges print as numbers in pairs: lefts 10 and 45 with rights 40 and 75 give
      // [[10,40],[45,75]]. The count must not exceed kMaxColumns, the size of both arrays.
      for (int i = 0; i < fact.columns.count; ++i) {
        if (i > 0) out_.Put(',');
        out_.Put('[');
        out_.Append(std::to_string(fact.columns.left[i]) + "," +
                    std::to_string(fact.columns.right[i]) + "]");
      }
      out_.Put(']');
      break;
    }
    case Kind::kColumnLineEnd:
    case Kind::kSubdoc:
    case Kind::kStored:  // the trace asks for no breaks
    case Kind::kLayout:
    case Kind::kNone: return;
  }
  out_.Append("}\n");
}

void TraceSink::Unclosed(const UnclosedCode& code) {
  // The override replaces the base's handling, so the base is called explicitly to keep its part.
  DocumentSink::Unclosed(code);
  out_.Append("{\"code\":\"never closed\",");
  Fields({{"offset", static_cast<int64_t>(code.offset)}});
  TextField("opens", code.what);
  if (code.runsOn) out_.Append(",\"runsOn\":true");
  out_.Append("}\n");
}

void TraceSink::Opened(const FormatReport& report, int16_t result) {
  Start("VwStreamOpen");
  out_.Put(',');
  Fields({{"result", result}});
  out_.Append(",\"formatInfo\":{");
  Fields({{"formatId", report.formatId}, {"formatVersion", report.formatVersion}});
  out_.Append(",\"name\":");
  // Goes through String for escaping, unlike the fixed names around it; the two braces that follow
  // close formatInfo and then the line.
  String(report.name);
  out_.Append("}}\n");
}

void TraceSink::SectionDone(int16_t result) { Line("VwStreamSection", {{"result", result}}); }

void TraceSink::ReadDone(int16_t result) { Line("VwStreamRead", {{"result", result}}); }

}  // namespace wp4conv
