// Searches of text sixteen bytes at a time, for the writers' escaping and the code scanner:
// most text needs none, so the plain bytes between two that do are found in a few operations
// and copied whole. The compiler's vector operations do the work (SSE2 on x86-64, plain words
// elsewhere), and on x86-64 SSE2's byte mask tells where the first hit is; the platforms are
// little-endian, so the first byte of a block is its lowest.
#ifndef WP4CONV_BYTE_SCAN_H
#define WP4CONV_BYTE_SCAN_H

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace wp4conv {

using Bytes16 = uint8_t __attribute__((vector_size(16)));

// The index of the first byte at or after `at` in `text` that `marks` picks out, or text.size().
// `marks` takes sixteen bytes and gives a vector whose lanes are all ones where a byte is
// picked (what a vector comparison gives); `picked` is the same test of one byte, for text
// shorter than sixteen bytes.
template <typename Marks, typename Picked>
inline size_t FindMarked(std::string_view text, size_t at, Marks marks, Picked picked) {
  const auto* data = reinterpret_cast<const uint8_t*>(text.data());
  const size_t size = text.size();
#if defined(__SSE2__)
  // A bit for each of the sixteen bytes at `from` that is picked.
  const auto maskAt = [&](size_t from) -> uint32_t {
    Bytes16 bytes;
    std::memcpy(&bytes, data + from, sizeof bytes);
    const auto hits = marks(bytes);
    static_assert(sizeof hits == sizeof(Bytes16));
    __m128i lanes;
    std::memcpy(&lanes, &hits, sizeof lanes);
    return static_cast<uint32_t>(_mm_movemask_epi8(lanes));
  };
  for (; at + sizeof(Bytes16) <= size; at += sizeof(Bytes16))
    if (const uint32_t mask = maskAt(at); mask != 0)
      return at + static_cast<size_t>(std::countr_zero(mask));
  // The last bytes: the sixteen that end the text, less those before `at`.
  if (at < size && size >= sizeof(Bytes16)) {
    const size_t last = size - sizeof(Bytes16);
    const uint32_t mask = maskAt(last) >> (at - last);
    return mask != 0 ? at + static_cast<size_t>(std::countr_zero(mask)) : size;
  }
#else
  for (; at + sizeof(Bytes16) <= size; at += sizeof(Bytes16)) {
    Bytes16 bytes;
    std::memcpy(&bytes, data + at, sizeof bytes);
    const auto hits = marks(bytes);
    static_assert(sizeof hits == sizeof(Bytes16));
    uint64_t low, high;
    std::memcpy(&low, &hits, sizeof low);
    std::memcpy(&high, reinterpret_cast<const char*>(&hits) + sizeof low, sizeof high);
    if (low != 0) return at + static_cast<size_t>(std::countr_zero(low)) / 8;
    if (high != 0) return at + 8 + static_cast<size_t>(std::countr_zero(high)) / 8;
  }
#endif
  while (at < size && !picked(data[at])) ++at;
  return at;
}

// A 256-entry table of the byte values `chars` names, for one-byte tests.
constexpr std::array<bool, 256> ByteSet(std::string_view chars) {
  std::array<bool, 256> set{};
  for (const char c : chars) set[static_cast<uint8_t>(c)] = true;
  return set;
}

// The bytes of `text` that count, eight at a time: `marks` gives a word's bytes each 1 where
// the byte counts and 0 where not, summed into the top byte by one multiplication (x86-64's
// baseline has no population count); `counts` tells the last few bytes one at a time.
template <typename Marks, typename Counts>
inline size_t CountBytes(std::string_view text, Marks marks, Counts counts) {
  size_t count = 0;
  size_t at = 0;
  for (; at + sizeof(uint64_t) <= text.size(); at += sizeof(uint64_t)) {
    uint64_t word;
    std::memcpy(&word, text.data() + at, sizeof word);
    count += static_cast<size_t>((marks(word) * 0x0101010101010101u) >> 56);
  }
  for (; at < text.size(); ++at) count += counts(static_cast<uint8_t>(text[at])) ? 1u : 0u;
  return count;
}

inline constexpr uint64_t kHighBits = 0x8080808080808080u;

// The characters of UTF-8 text: its bytes less those that continue a character (10xxxxxx).
inline size_t CountUtf8Characters(std::string_view text) {
  return text.size() -
         CountBytes(
             text, [](uint64_t word) { return (word & ~(word << 1) & kHighBits) >> 7; },
             [](uint8_t byte) { return (byte & 0xC0) == 0x80; });
}

// The bytes of `text` equal to `value`.
inline size_t CountByte(std::string_view text, uint8_t value) {
  const uint64_t spread = 0x0101010101010101u * value;
  return CountBytes(
      text,
      [spread](uint64_t word) {
        constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Fu;
        const uint64_t x = word ^ spread;  // zero where the byte is `value`
        // The high bit of each byte that is zero, exactly (no carry crosses a byte).
        return ~(((x & kLow7) + kLow7) | x | kLow7) >> 7;
      },
      [value](uint8_t byte) { return byte == value; });
}

// The bytes of `text` with the high bit set (0x80-0xFF).
inline size_t CountHighBytes(std::string_view text) {
  return CountBytes(
      text, [](uint64_t word) { return (word & kHighBits) >> 7; },
      [](uint8_t byte) { return byte >= 0x80; });
}

}  // namespace wp4conv

#endif
