/*
 * Answers lookups on the format table and builds writers from its rows, scanning the table from
 * the top each time. A row's two factory pointers decide the path: with makePages the writer is a
 * layout that feeds pages, with make it is the format's own, and with neither there is none.
 */
#include "writers.h"

#include "layout.h"

namespace wp4conv {

const OutputFormat* FormatNamed(std::string_view name) {
  // The alias counts only when it is not empty; otherwise an empty name would match the first row
  // without an alias.
  for (const OutputFormat& entry : kOutputFormats)
    if (entry.name == name || (!entry.alias.empty() && entry.alias == name)) return &entry;
  return nullptr;
}

const OutputFormat& FormatOf(Format format) {
  for (const OutputFormat& entry : kOutputFormats)
    if (entry.format == format) return entry;
  // A format without a row, such as kDocx under WP4CONV_NO_PACKAGES, gets the first row, so the
  // reference is valid but describes another format.
  return kOutputFormats[0];
}

std::optional<Format> FormatByName(std::string_view name) {
  const OutputFormat* entry = FormatNamed(name);
  if (entry == nullptr) return std::nullopt;
  return entry->format;
}

std::string_view ExtensionOf(Format format) {
  for (const OutputFormat& entry : kOutputFormats)
    if (entry.format == format) return entry.extension;
  return {};
}

std::string FormatNameList(std::string_view last, bool markDefault) {
  std::string list;
  const size_t count = std::size(kOutputFormats);
  for (size_t i = 0; i < count; ++i) {
    const OutputFormat& entry = kOutputFormats[i];
    // `last` goes in verbatim and must bring its own spaces: " or " ends the list "pdf or trace".
    if (i > 0) list += i + 1 == count ? std::string(last) : std::string(", ");
    list += entry.name;
    if (!entry.alias.empty()) list += " (or " + std::string(entry.alias) + ")";
    if (i == 0 && markDefault) list += " (the default)";
  }
  return list;
}

namespace {

// Unlike FormatOf, gives null for a format without a row, so the makers below return no writer
// instead of the first row's.
const OutputFormat* RowOf(Format format) {
  for (const OutputFormat& row : kOutputFormats)
    if (row.format == format) return &row;
  return nullptr;
}

}  // namespace

std::unique_ptr<Writer> MakeWriter(Format format, Output& out, const WriterOptions& options) {
  const OutputFormat* entry = RowOf(format);
  if (entry == nullptr) return nullptr;
  if (entry->makePages != nullptr) return MakeLayoutWriter(entry->makePages(out), {options.reflow});
  if (entry->make == nullptr) return nullptr;
  return entry->make(out);
}

std::unique_ptr<Writer> MakePagedWriter(Format format, Output& out, const WriterOptions& options) {
  const OutputFormat* entry = RowOf(format);
  // Page formats are laid out in MakeWriter already, so they skip the paginating wrapper; a format
  // with no row or no factory comes back null from there.
  if (entry == nullptr || entry->makePages != nullptr || entry->make == nullptr)
    return MakeWriter(format, out, options);
  return MakePaginatingWriter(entry->make(out), entry->numbers, {options.reflow});
}

}  // namespace wp4conv
