// Bytes 0x80..0xFF of a named character set, from the tables built in (charset_tables.h), for
// the builds without iconv. The names and the characters are glibc's iconv's, so that every
// build writes the same text.
#include <cctype>
#include <cstring>

#include "charset_tables.h"
#include "os.h"

namespace wp4conv::os {
namespace {

bool SameName(const char* known, const std::string& asked) {
  if (std::strlen(known) != asked.size()) return false;
  for (size_t i = 0; i < asked.size(); ++i)
    if (known[i] != std::toupper(static_cast<unsigned char>(asked[i]))) return false;
  return true;
}

}  // namespace

bool DecodeHighHalf(const std::string& charset, std::array<char32_t, 128>& codePoints,
                    std::string& error) {
  for (const auto& known : kCharsetNames) {
    if (!SameName(known.name, charset)) continue;
    for (size_t i = 0; i < codePoints.size(); ++i) codePoints[i] = kHighHalves[known.set][i];
    return true;
  }
  error = "unknown character set '" + charset + "'";
  return false;
}

}  // namespace wp4conv::os
