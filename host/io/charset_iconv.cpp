// Bytes 0x80..0xFF of a named character set, through iconv.
#include <iconv.h>

#include <cerrno>
#include <cstring>

#include "os.h"

namespace wp4conv::os {

bool DecodeHighHalf(const std::string& charset, std::array<char32_t, 128>& codePoints,
                    std::string& error) {
  iconv_t cd = iconv_open("UTF-32LE", charset.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    error = "unknown character set '" + charset + "'";
    return false;
  }
  for (size_t i = 0; i < codePoints.size(); ++i) {
    char in = static_cast<char>(0x80 + i);
    unsigned char out[16];
    char* inPtr = &in;
    size_t inLeft = 1;
    char* outPtr = reinterpret_cast<char*>(out);
    size_t outLeft = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);  // a fresh shift state for every byte
    size_t done = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    // Sets with combining marks hold a letter back until they see what follows: flush it.
    if (done != static_cast<size_t>(-1)) done = iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
    const size_t produced = sizeof out - outLeft;
    // Exactly one character, or the set has none for this byte.
    if (done == static_cast<size_t>(-1) || inLeft != 0 || produced != 4) {
      codePoints[i] = U'\uFFFD';
      continue;
    }
    codePoints[i] = static_cast<char32_t>(uint32_t{out[0]} | uint32_t{out[1]} << 8 |
                                          uint32_t{out[2]} << 16 | uint32_t{out[3]} << 24);
  }
  iconv_close(cd);
  return true;
}

}  // namespace wp4conv::os
