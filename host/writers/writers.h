// The output formats and their writers: one registry, from which the command line takes its
// names, help and extensions, and the browser's converter its names; the browser page's list,
// README's tables and the manual page are checked against it (host/tests/formats_test.cpp).
#ifndef WP4CONV_WRITERS_H
#define WP4CONV_WRITERS_H

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "events.h"
#include "output.h"
#include "page.h"

namespace wp4conv {

enum class Format { kText, kHtml, kRtf, kMarkdown, kTrace, kDocx, kOdt, kLayout, kPdf };

std::unique_ptr<Writer> MakeTextWriter(Output& out);
std::unique_ptr<Writer> MakeHtmlWriter(Output& out);
std::unique_ptr<Writer> MakeRtfWriter(Output& out);
std::unique_ptr<Writer> MakeMarkdownWriter(Output& out);
std::unique_ptr<Writer> MakeDocxWriter(Output& out);
std::unique_ptr<Writer> MakeOdtWriter(Output& out);
// The pages as a fixed-pitch printer printed them, a form feed between pages.
std::unique_ptr<PageSink> MakeLayoutPages(Output& out);
// The pages as PDF, drawn in an embedded fixed-pitch font.
std::unique_ptr<PageSink> MakePdfPages(Output& out);

// What the command line sets for every writer.
struct WriterOptions {
  bool reflow = false;  // lay the pages out by WordPerfect's rules even where the file has its own
};

// One output format.
struct OutputFormat {
  Format format;
  std::string_view name;       // as --to names it
  std::string_view alias;      // another name --to takes for it, or ""
  std::string_view extension;  // of the files -d writes
  std::string_view mediaType;  // of the file, as a browser is given it
  std::string_view label;      // as a person calls the format
  bool binary;                 // bytes that are not text (a ZIP package, a PDF)
  // A format of paragraphs: its writer; none for the trace, which is a sink of the filter's
  // calls of its own, and for a format of printed pages.
  std::unique_ptr<Writer> (*make)(Output& out);
  // A format of printed pages: what takes the pages the layout hands on.
  std::unique_ptr<PageSink> (*makePages)(Output& out);
  // Prints the page number of the main text as a number (the others keep a field).
  bool numbers;
};

// In the order the command line lists them.
inline constexpr OutputFormat kOutputFormats[] = {
    {Format::kText, "text", "", ".txt", "text/plain;charset=utf-8", "Text", false,
     MakeTextWriter, nullptr, true},
    {Format::kHtml, "html", "", ".html", "text/html;charset=utf-8", "HTML", false,
     MakeHtmlWriter, nullptr, true},
    {Format::kRtf, "rtf", "", ".rtf", "application/rtf", "RTF", false, MakeRtfWriter, nullptr,
     false},
    {Format::kMarkdown, "markdown", "md", ".md", "text/markdown;charset=utf-8", "Markdown", false,
     MakeMarkdownWriter, nullptr, true},
#ifndef WP4CONV_NO_PACKAGES  // DOCX and ODT need zlib (cmake/zlib.cmake)
    {Format::kDocx, "docx", "", ".docx",
     "application/vnd.openxmlformats-officedocument.wordprocessingml.document", "Word (DOCX)",
     true, MakeDocxWriter, nullptr, false},
    {Format::kOdt, "odt", "", ".odt", "application/vnd.oasis.opendocument.text",
     "OpenDocument (ODT)", true, MakeOdtWriter, nullptr, false},
#endif
    {Format::kLayout, "layout", "", ".layout.txt", "text/plain;charset=utf-8", "Layout text", false,
     nullptr, MakeLayoutPages, true},
#ifndef WP4CONV_NO_PACKAGES  // PDF compresses with zlib too
    {Format::kPdf, "pdf", "", ".pdf", "application/pdf", "PDF", true, nullptr, MakePdfPages, true},
#endif
    {Format::kTrace, "trace", "", ".jsonl", "application/jsonl", "Trace", false, nullptr, nullptr,
     false},
};

// The format --to names `name` (its name or its alias, in lower case), if any.
const OutputFormat* FormatNamed(std::string_view name);
// The row of `format`; every format that is built has one.
const OutputFormat& FormatOf(Format format);
std::optional<Format> FormatByName(std::string_view name);
std::string_view ExtensionOf(Format format);

// The names --to takes, as a list in words: "text, html, ..., markdown (or md), ... or trace"
// (`last` joins the last two), with "(the default)" after the first when `markDefault`.
std::string FormatNameList(std::string_view last, bool markDefault);

// The writer for `format` (every format but the trace, which is no writer), writing to `out`:
// a format of paragraphs is told the events straight; a format of pages lays them out first.
std::unique_ptr<Writer> MakeWriter(Format format, Output& out, const WriterOptions& options = {});
// What a conversion writes through: the same, a format of paragraphs with the pages laid out
// beside it, so that it learns where each begins and the main text's page numbers, and its
// PageCount is the document's.
std::unique_ptr<Writer> MakePagedWriter(Format format, Output& out, const WriterOptions& options);

}  // namespace wp4conv

#endif
