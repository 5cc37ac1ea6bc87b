#include "writers.h"

namespace wp4conv {

const OutputFormat* FormatNamed(std::string_view name) {
  for (const OutputFormat& entry : kOutputFormats)
    if (entry.name == name || (!entry.alias.empty() && entry.alias == name)) return &entry;
  return nullptr;
}

const OutputFormat& FormatOf(Format format) {
  for (const OutputFormat& entry : kOutputFormats)
    if (entry.format == format) return entry;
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
    if (i > 0) list += i + 1 == count ? std::string(last) : std::string(", ");
    list += entry.name;
    if (!entry.alias.empty()) list += " (or " + std::string(entry.alias) + ")";
    if (i == 0 && markDefault) list += " (the default)";
  }
  return list;
}

std::unique_ptr<Writer> MakeWriter(Format format, Output& out) {
  const OutputFormat* entry = nullptr;
  for (const OutputFormat& row : kOutputFormats)
    if (row.format == format) entry = &row;
  if (entry == nullptr || entry->make == nullptr) return nullptr;
  return entry->make(out);
}

}  // namespace wp4conv
