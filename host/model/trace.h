// The call trace: every output-routine call the filter makes, one JSON object per line with
// the routine's name and its arguments by name (records as nested objects), and the result
// of each call the host makes to the filter. The debugging view for host authors.
#ifndef WP4CONV_TRACE_H
#define WP4CONV_TRACE_H

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <utility>

#include "charset.h"
#include "document_sink.h"
#include "output.h"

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

  // One line: {"call":NAME, then the fields}.
  using Field = std::pair<std::string_view, int64_t>;
  void Line(std::string_view call, std::initializer_list<Field> fields);
  // One line whose last field is a record.
  void LineWithRecord(std::string_view call, std::string_view record,
                      std::initializer_list<Field> fields);
  void CharLine(uint32_t code);

 private:
  void Start(std::string_view call);
  void Fields(std::initializer_list<Field> fields);
  void String(std::string_view text);

  Output& out_;
  const GlyphTable& glyphs_;
};

}  // namespace wp4conv

#endif
