// The output formats and their writers.
#ifndef WP4CONV_WRITERS_H
#define WP4CONV_WRITERS_H

#include <memory>
#include <optional>
#include <string_view>

#include "events.h"
#include "output.h"

namespace wp4conv {

enum class Format { kText, kHtml, kRtf, kMarkdown, kTrace, kDocx, kOdt };

struct FormatName {
  Format format;
  std::string_view name;       // as given to --to
  std::string_view extension;  // of the files -d writes
};
inline constexpr FormatName kFormatNames[] = {
    {Format::kText, "text", ".txt"},  {Format::kHtml, "html", ".html"},
    {Format::kRtf, "rtf", ".rtf"},    {Format::kMarkdown, "markdown", ".md"},
    {Format::kMarkdown, "md", ".md"}, {Format::kTrace, "trace", ".jsonl"},
#ifndef WP4CONV_NO_PACKAGES  // DOCX and ODT need zlib (cmake/zlib.cmake)
    {Format::kDocx, "docx", ".docx"}, {Format::kOdt, "odt", ".odt"},
#endif
};

std::optional<Format> FormatByName(std::string_view name);
std::string_view ExtensionOf(Format format);

// The writer for `format` (every format but the trace, which is no writer), writing to `out`.
std::unique_ptr<Writer> MakeWriter(Format format, Output& out);

std::unique_ptr<Writer> MakeTextWriter(Output& out);
std::unique_ptr<Writer> MakeHtmlWriter(Output& out);
std::unique_ptr<Writer> MakeRtfWriter(Output& out);
std::unique_ptr<Writer> MakeMarkdownWriter(Output& out);
std::unique_ptr<Writer> MakeDocxWriter(Output& out);
std::unique_ptr<Writer> MakeOdtWriter(Output& out);

}  // namespace wp4conv

#endif
