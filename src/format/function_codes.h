// The WordPerfect 4.x byte stream's code tables, as the filter reads it: which bytes are text,
// which function codes are read over at a fixed length, and which run to the next byte equal
// to themselves. Header-only and free of the filter's own types, so that a host can use the
// same tables to walk the bytes it is given.
#ifndef WP4FILTER_FUNCTION_CODES_H
#define WP4FILTER_FUNCTION_CODES_H

#include <array>
#include <cstdint>

namespace wp4::format {

// Bytes 0x20..0x7F are text, all but 0x2D, which is the hyphen code.
constexpr bool IsText(uint16_t code) {
  return static_cast<uint16_t>(code - 0x20) < 0x60 && code != 0x2D;
}

// Function codes that carry nothing the filter reports, with their total length: the code
// byte, the body and the closing byte that repeats the code. 0xC9 is the tab-ruler code that
// is read over.
struct FixedCode {
  uint8_t code, length;
};
constexpr FixedCode kReadOverCodes[] = {
    {0xCA, 3},  {0xCD, 3},  {0xCF, 3},  {0xE7, 3},  {0xE8, 3},   {0xC6, 4},  {0xCE, 4},
    {0xD3, 4},  {0xD4, 4},  {0xD9, 4},  {0xDB, 4},  {0xDE, 4},   {0xEC, 4},  {0xC5, 6},
    {0xC7, 6},  {0xD0, 6},  {0xD6, 6},  {0xE4, 6},  {0xF0, 6},   {0xC8, 8},  {0xE6, 11},
    {0xEF, 18}, {0xE5, 23}, {0xEB, 32}, {0xEE, 44}, {0xE3, 150}, {0xC9, 42},
};

// The total length of every read-over code by its byte, 0 for any other byte.
constexpr std::array<uint8_t, 256> kReadOverLength = [] {
  std::array<uint8_t, 256> lengths{};
  for (const FixedCode& entry : kReadOverCodes) lengths[entry.code] = entry.length;
  return lengths;
}();

// Codes that run up to the next byte equal to themselves (or to the end of the data).
constexpr uint8_t kDelimitedCodes[] = {0xD7, 0xDC, 0xDF, 0xE9, 0xEA, 0xED};

// The function codes the reader decodes that have a fixed length, with that length: with the
// read-over codes, every code whose length its first byte tells. 0xC4 (four or five bytes by
// its content), the header and footer 0xD1, the notes 0xD2 and 0xE2, the block 0xF2 and the
// sub-document end 0xFF are framed by their own rules.
constexpr FixedCode kDecodedFixedCodes[] = {
    {0xC0, 6}, {0xC1, 4}, {0xC2, 3},  {0xC3, 5},  {0xCB, 6},   {0xCC, 4},  {0xD5, 4},
    {0xD8, 4}, {0xDA, 4}, {0xDD, 24}, {0xE0, 4},  {0xE1, 3},   {0xF1, 106}, {0xF3, 100},
};

// The total length of every code whose length is fixed, by its byte; 0 for any other byte.
constexpr std::array<uint8_t, 256> kFixedLength = [] {
  std::array<uint8_t, 256> lengths = kReadOverLength;
  for (const FixedCode& entry : kDecodedFixedCodes) lengths[entry.code] = entry.length;
  return lengths;
}();

}  // namespace wp4::format

#endif
