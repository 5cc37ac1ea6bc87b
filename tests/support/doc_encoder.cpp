/*
 * Turns codes and their fields into document bytes by appending to the caller's buffer, so the
 * order of calls is the order of bytes. Simple codes take one call; a header, note or block takes
 * its start function, then the content, then the closing bytes. The unused fields are filled with
 * zeros so that each code keeps its fixed length.
 */
#include "doc_encoder.h"

namespace wp4enc {

size_t ReadOverLength(uint8_t code) {
  for (const FixedLength& entry : kReadOverCodes)
    if (entry.code == code) return entry.length;
  // No entry has length 0, so 0 cannot be mistaken for a real length.
  return 0;
}

void AppendReadOver(Bytes& out, uint8_t code, std::span<const uint8_t> body) {
  AppendDelimited(out, code, body);
}

void AppendDelimited(Bytes& out, uint8_t code, std::span<const uint8_t> body) {
  out.push_back(code);
  out.insert(out.end(), body.begin(), body.end());
  out.push_back(code);
}

void AppendRuler(Bytes& out, std::span<const RulerStop> stops) {
  uint8_t bitmap[32] = {};
  uint8_t kinds[20] = {};
  size_t n = 0;
  for (const RulerStop& stop : stops) {
    const auto column = static_cast<unsigned>(stop.column);
    // The lowest column of a byte is its highest bit: column 15 sets 0x01 in byte 1. Any column
    // above 255 would index past the 32 bytes.
    bitmap[column / 8] |= static_cast<uint8_t>(0x80u >> (column % 8));
    // Kinds are packed by the stop's place in the list, not by column, high nibble first: kinds 3
    // and 7 give 0x37. From the 41st stop on, only the bitmap records the stop.
    if (n < 40) kinds[n / 2] |= static_cast<uint8_t>((stop.kindCode & 0x0F) << (n % 2 == 0 ? 4 : 0));
    ++n;
  }
  out.push_back(kRuler);
  out.insert(out.end(), 52, 0);
  out.insert(out.end(), std::begin(bitmap), std::end(bitmap));
  out.insert(out.end(), std::begin(kinds), std::end(kinds));
  out.push_back(kRuler);
}

size_t ColumnPairsOf(uint8_t code) { return code == kColumns5 ? 5 : 24; }

void AppendColumnDefinition(Bytes& out, uint8_t code, uint8_t countByte,
                            std::span<const ColumnPair> pairs) {
  const size_t room = ColumnPairsOf(code);
  out.push_back(code);
  out.insert(out.end(), code == kColumns5 ? 11 : 49, 0);
  out.push_back(countByte);
  for (size_t i = 0; i < room; ++i) {
    // Padding keeps the length fixed whatever is given: 24 bytes in all for 0xDD, 100 for 0xF3.
    const ColumnPair pair = i < pairs.size() ? pairs[i] : ColumnPair{0, 0};
    out.push_back(pair.first);
    out.push_back(pair.second);
  }
  out.push_back(code);
}

void AppendHeaderFooterStart(Bytes& out, uint8_t left, uint8_t right, uint8_t oldDefinition) {
  out.insert(out.end(), {kHeaderFooter, oldDefinition, 2, 0xFF, 0xFF, left});
  if (left != kDiscarded) out.push_back(right);
}

void AppendHeaderFooterEnd(Bytes& out, uint8_t definition) {
  out.insert(out.end(), {kSubdocEnd, 2, definition, kHeaderFooter});
}

void AppendSubdocEnd(Bytes& out) { out.insert(out.end(), {kSubdocEnd, 0, 0, 0}); }

void AppendNoteStart(Bytes& out, uint8_t code, std::span<const uint8_t> header, uint8_t left,
                     uint8_t right) {
  out.push_back(code);
  out.insert(out.end(), header.begin(), header.end());
  out.insert(out.end(), {0xFF, left, right});
}

void AppendBlockStart(Bytes& out, uint8_t definition) {
  out.insert(out.end(), {kBlock, definition, 0, 0, 0});
}

}  // namespace wp4enc
