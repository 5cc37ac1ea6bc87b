#include "doc_builder.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace wp4test {
namespace {

// Codes that carry nothing for the reader: total length, code byte and closing byte included.
constexpr struct {
  uint8_t code, length;
} kReadOver[] = {
    {0xCA, 3},  {0xCD, 3},  {0xCF, 3},  {0xE7, 3},  {0xE8, 3},   {0xC6, 4},  {0xCE, 4},
    {0xD3, 4},  {0xD4, 4},  {0xD9, 4},  {0xDB, 4},  {0xDE, 4},   {0xEC, 4},  {0xC5, 6},
    {0xC7, 6},  {0xD0, 6},  {0xD6, 6},  {0xE4, 6},  {0xF0, 6},   {0xC8, 8},  {0xE6, 11},
    {0xEF, 18}, {0xE5, 23}, {0xEB, 32}, {0xEE, 44}, {0xE3, 150}, {0xC9, 42},
};

}  // namespace

size_t ReadOverLength(uint8_t code) {
  for (const auto& entry : kReadOver)
    if (entry.code == code) return entry.length;
  return 0;
}

Doc& Doc::Text(std::string_view text) {
  bytes_.insert(bytes_.end(), text.begin(), text.end());
  return *this;
}

Doc& Doc::Byte(uint8_t byte) {
  bytes_.push_back(byte);
  return *this;
}

Doc& Doc::Bytes(std::initializer_list<uint8_t> bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return *this;
}

Doc& Doc::Bytes(const std::vector<uint8_t>& bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return *this;
}

Doc& Doc::Bytes(size_t count, uint8_t value) {
  bytes_.insert(bytes_.end(), count, value);
  return *this;
}

Doc& Doc::ReadOver(uint8_t code, uint8_t filler) {
  const size_t length = ReadOverLength(code);
  if (length == 0) {
    ADD_FAILURE() << "0x" << std::hex << int{code} << " is not a read-over code";
    return *this;
  }
  Byte(code);
  Bytes(length - 2, filler);
  return Byte(code);
}

Doc& Doc::Delimited(uint8_t code, std::initializer_list<uint8_t> body) {
  Byte(code);
  Bytes(body);
  return Byte(code);
}

Doc& Doc::Ruler(std::initializer_list<RulerStop> stops) {
  return Ruler(std::vector<RulerStop>(stops));
}

Doc& Doc::Ruler(std::vector<RulerStop> stops) {
  // Kind codes go to the stops in column order, as the ruler is decoded.
  std::sort(stops.begin(), stops.end(),
            [](const RulerStop& a, const RulerStop& b) { return a.column < b.column; });
  uint8_t bitmap[32] = {};
  uint8_t kinds[20] = {};
  size_t n = 0;
  for (const RulerStop& stop : stops) {
    if (stop.column < 0 || stop.column > 255) {
      ADD_FAILURE() << "ruler column " << stop.column << " is outside 0..255";
      continue;
    }
    bitmap[stop.column / 8] |= static_cast<uint8_t>(0x80u >> (stop.column % 8));
    if (n < 40)
      kinds[n / 2] |= static_cast<uint8_t>((stop.kindCode & 0x0F) << (n % 2 == 0 ? 4 : 0));
    ++n;
  }
  Byte(0xF1);
  Bytes(52, 0);
  bytes_.insert(bytes_.end(), std::begin(bitmap), std::end(bitmap));
  bytes_.insert(bytes_.end(), std::begin(kinds), std::end(kinds));
  return Byte(0xF1);
}

Doc& Doc::Header(uint8_t left, uint8_t right, const Doc& content) {
  Bytes({0xD1, 0, 0, 0, 0, left, right});
  Then(content);
  return SubdocEnd();
}

Doc& Doc::DiscardedHeader(const Doc& body) {
  Bytes({0xD1, 0, 0, 0, 0, 0xFF});
  Then(body);
  return Byte(0xD1);
}

Doc& Doc::Note(uint8_t code, std::initializer_list<uint8_t> header, uint8_t left, uint8_t right,
               const Doc& content, uint8_t closingCode) {
  Byte(code);
  Bytes(header);
  Bytes({0xFF, left, right});
  Then(content);
  return Byte(closingCode != 0 ? closingCode : code);
}

Doc& Doc::Block(const Doc& content) {
  Bytes({0xF2, 0, 0, 0, 0});
  Then(content);
  return Byte(0xF2);
}

Doc& Doc::ColumnDef(uint8_t code, size_t skipped, size_t pairCount, uint8_t countByte,
                    std::initializer_list<std::pair<uint8_t, uint8_t>> pairs) {
  if (pairs.size() > pairCount) ADD_FAILURE() << "more column pairs than the code holds";
  Byte(code);
  Bytes(skipped, 0);
  Byte(countByte);
  size_t written = 0;
  for (const auto& [left, right] : pairs) {
    if (written == pairCount) break;
    Bytes({left, right});
    ++written;
  }
  for (; written < pairCount; ++written) Bytes({0, 0});
  return Byte(code);
}

Doc& Doc::ColumnDef5(uint8_t countByte, std::initializer_list<std::pair<uint8_t, uint8_t>> pairs) {
  return ColumnDef(0xDD, 11, 5, countByte, pairs);
}

Doc& Doc::ColumnDef24(uint8_t countByte, std::initializer_list<std::pair<uint8_t, uint8_t>> pairs) {
  return ColumnDef(0xF3, 49, 24, countByte, pairs);
}

Doc& Doc::Truncate(size_t count) {
  bytes_.resize(bytes_.size() > count ? bytes_.size() - count : 0);
  return *this;
}

Doc& Doc::CloseWith(uint8_t byte) {
  if (bytes_.empty()) return Byte(byte);
  bytes_.back() = byte;
  return *this;
}

}  // namespace wp4test
