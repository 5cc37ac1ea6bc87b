/*
 * Compares the start of a document with a table of known signatures, in table order, and returns
 * the message of the first one that matches. An empty result means that none did.
 */
#include "sniff.h"

namespace wp4conv {
namespace {

using namespace std::string_view_literals;

// First bytes of what we refuse, and what to tell the user.
constexpr struct {
  // The sv suffix keeps a literal's full length, so "II*\0" is compared over four bytes, its zero
  // included.
  std::string_view magic;
  std::string_view reason;
} kRefused[] = {
    {"\xFF"
     "WPC"sv,
     "a WordPerfect 5.x or later document; wp4conv reads WordPerfect 4.x only"},
    {"\xFE\xFF"sv,
     "a password-protected WordPerfect 4.2 document; remove the password in WordPerfect first"},
    {"PK\x03\x04"sv, "a ZIP archive (such as a .docx or .odt document), not WordPerfect 4.x"},
    {"PK\x05\x06"sv, "a ZIP archive (such as a .docx or .odt document), not WordPerfect 4.x"},
    {"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv,
     "an OLE2 compound file (such as a .doc document), not WordPerfect 4.x"},
    {"%PDF-"sv, "a PDF document, not WordPerfect 4.x"},
    {"\x89PNG\r\n\x1A\n"sv, "a PNG image, not WordPerfect 4.x"},
    {"\xFF\xD8\xFF"sv, "a JPEG image, not WordPerfect 4.x"},
    {"GIF87a"sv, "a GIF image, not WordPerfect 4.x"},
    {"GIF89a"sv, "a GIF image, not WordPerfect 4.x"},
    {"II*\0"sv, "a TIFF image, not WordPerfect 4.x"},
    {"MM\0*"sv, "a TIFF image, not WordPerfect 4.x"},
};

}  // namespace

std::string_view RefusalReason(std::string_view head) {
  // A head shorter than a signature cannot match it, so an empty file passes and a two-byte one
  // can only meet FE FF.
  for (const auto& refused : kRefused)
    if (head.starts_with(refused.magic)) return refused.reason;
  return {};
}

}  // namespace wp4conv
