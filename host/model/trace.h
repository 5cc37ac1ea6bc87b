// The call trace: every output-routine call the filter makes, one JSON object per line with
// the routine's name and its arguments by name (records as nested objects), and the result
// of each call the host makes to the filter. The debugging view for host authors. What wp4conv
// recovers from the document's bytes is there too: the kind of each sub-document (and a note's
// number) on its OutSubdocBegin line, whether a page break ends column mode on its OutSpecial
// line, and a line {"code":NAME, ...} for each code the filter reads over that means something
// to a reader (page numbers, their position, new page and footnote numbers, the indent left
// unreported in column mode, the columns' positions), and {"code":"never closed", ...} for a
// code the document ends inside.
#ifndef WP4CONV_TRACE_H
#define WP4CONV_TRACE_H

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <utility>

#include "charset.h"
#include "document_sink.h"
#include "output.h"
#include "recovery.h"

namespace wp4conv {

class TraceSink final : public DocumentSink {
 public:
  // `glyphs` gives OutChar lines the character as text as well as its code.
  TraceSink(Output& out, const GlyphTable& glyphs) : out_(out), glyphs_(glyphs) {}

  std::span<const OutputRoutine> Routines() const override;
  void Opened(const FormatReport& report, int16_t result) override;
  void SectionDone(int16_t result) override;
  void ReadDone(int16_t result) override;
  void Finish() override {}
  void Reached(const ReachedCode& code) override;
  void Unclosed(const UnclosedCode& code) override;

  // One line: {"call":NAME, then the fields}.
  using Field = std::pair<std::string_view, int64_t>;
  void Line(std::string_view call, std::initializer_list<Field> fields);
  // One line whose last field is a record.
  void LineWithRecord(std::string_view call, std::string_view record,
                      std::initializer_list<Field> fields);
  void CharLine(uint32_t code);
  void SubdocBeginLine(uint32_t tag, uint32_t position, int32_t zero, int16_t subdocKind);
  void SpecialLine(int32_t kind);

 private:
  void Start(std::string_view call);
  void Fields(std::initializer_list<Field> fields);
  void String(std::string_view text);
  // `, "name":"text"`.
  void TextField(std::string_view name, std::string_view text);

  Output& out_;
  const GlyphTable& glyphs_;
  Recovery recovery_;
};

}  // namespace wp4conv

#endif
