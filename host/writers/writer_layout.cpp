// The layout text: each page as a fixed-pitch printer printed it, in UTF-8. A line of the file
// is a line of the printer; blank lines stand where it moved down without printing (the top
// margin, the space around headers, footers and notes); each run of text stands at its column
// after spaces; a form feed separates one page from the next. Raised and lowered digits (note
// numbers, H2O) print as the Unicode superscript and subscript digits, one column each; the
// other attributes do not show in plain text.
#include <algorithm>
#include <string>
#include <string_view>

#include "script_digits.h"
#include "writers.h"

namespace wp4conv {
namespace {

class LayoutPages final : public PageSink {
 public:
  explicit LayoutPages(Output& out) : out_(out) {}

  void BeginDocument(const DocumentInfo&) override {}

  void Page(const LaidOutPage& page) override {
    if (pages_++ > 0) out_.Put('\f');
    int row = 0;
    for (const PlacedLine& line : page.lines) {
      for (; row < line.line; ++row) out_.Put('\n');
      int column = 0;
      for (const PlacedRun& run : line.runs) {
        if (run.column > column) out_.Append(std::string(static_cast<size_t>(run.column - column), ' '));
        AppendRun(run);
        column = std::max(column, run.column) + run.cells;
      }
      out_.Put('\n');
      ++row;
    }
  }

  void EndDocument(const LayoutTotals&) override {}

 private:
  void AppendRun(const PlacedRun& run) {
    const bool raised = (run.format.attributes & kSuperscript) != 0;
    const bool lowered = (run.format.attributes & kSubscript) != 0;
    if (!raised && !lowered) {
      out_.Append(run.text);
      return;
    }
    for (const char c : run.text) {
      if (c >= '0' && c <= '9')
        out_.Append(ScriptDigit(c, raised));
      else
        out_.Put(c);
    }
  }

  Output& out_;
  int pages_ = 0;
};

}  // namespace

std::unique_ptr<PageSink> MakeLayoutPages(Output& out) { return std::make_unique<LayoutPages>(out); }

}  // namespace wp4conv
