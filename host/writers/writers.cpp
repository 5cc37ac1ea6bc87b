/*
 * Searches kFormatNames from the top in both lookups, and builds the writer for a format; a name
 * that matches no entry gives nullopt, an unlisted format an empty extension.
 */
#include "writers.h"

namespace wp4conv {

std::optional<Format> FormatByName(std::string_view name) {
  for (const FormatName& entry : kFormatNames)
    if (entry.name == name) return entry.format;
  return std::nullopt;
}

std::string_view ExtensionOf(Format format) {
  for (const FormatName& entry : kFormatNames)
    if (entry.format == format) return entry.extension;
  return {};
}

std::unique_ptr<Writer> MakeWriter(Format format, Output& out) {
  switch (format) {
    case Format::kText: return MakeTextWriter(out);
    case Format::kHtml: return MakeHtmlWriter(out);
    case Format::kRtf: return MakeRtfWriter(out);
    case Format::kMarkdown: return MakeMarkdownWriter(out);
#ifndef WP4CONV_NO_PACKAGES
    case Format::kDocx: return MakeDocxWriter(out);
    case Format::kOdt: return MakeOdtWriter(out);
#else
    // Without the packages these two share the trace's way out, the null return below.
    case Format::kDocx:
    case Format::kOdt:
#endif
    case Format::kTrace: break;
  }
  return nullptr;
}

}  // namespace wp4conv
