// Numbers read from the bytes of a file's look or header, little- or big-endian, with zero
// for a byte past the end of what is held, so that a short file reads as one whose missing
// bytes are zero rather than past its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace wp4conv {

inline uint8_t ByteAt(std::string_view bytes, size_t offset) {
  return offset < bytes.size() ? static_cast<uint8_t>(bytes[offset]) : 0;
}
inline uint32_t Little16(std::string_view bytes, size_t offset) {
  return uint32_t{ByteAt(bytes, offset)} | (uint32_t{ByteAt(bytes, offset + 1)} << 8);
}
inline uint32_t Little32(std::string_view bytes, size_t offset) {
  return Little16(bytes, offset) | (Little16(bytes, offset + 2) << 16);
}
inline uint32_t Big32(std::string_view bytes, size_t offset) {
  return (uint32_t{ByteAt(bytes, offset)} << 24) | (uint32_t{ByteAt(bytes, offset + 1)} << 16) |
         (uint32_t{ByteAt(bytes, offset + 2)} << 8) | uint32_t{ByteAt(bytes, offset + 3)};
}

}  // namespace wp4conv
