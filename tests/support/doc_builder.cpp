/*
 * Appends encoded pieces to one byte vector, each method returning the same Doc so that calls
 * chain. Raw bytes are added directly, while codes with a layout of their own go through the
 * encoder. Impossible requests are reported as test failures without stopping the chain.
 */
#include "doc_builder.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace wp4test {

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

// The source must not be this Doc's own vector, as insert does not accept a range from the
// container it grows.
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
  // The length includes the code byte at each end, so a code of length 4 gets 2 filler bytes.
  enc::AppendReadOver(bytes_, code, std::vector<uint8_t>(length - 2, filler));
  return *this;
}

Doc& Doc::Delimited(uint8_t code, std::initializer_list<uint8_t> body) {
  enc::AppendDelimited(bytes_, code, body);
  return *this;
}

Doc& Doc::Ruler(std::initializer_list<RulerStop> stops) {
  return Ruler(std::vector<RulerStop>(stops));
}

// Taken by value, so sorting and dropping stops leaves the caller's list alone.
Doc& Doc::Ruler(std::vector<RulerStop> stops) {
  // Kind codes go to the stops in column order, as the ruler is decoded.
  std::sort(stops.begin(), stops.end(),
            [](const RulerStop& a, const RulerStop& b) { return a.column < b.column; });
  // The bitmap's 32 bytes hold 256 columns; a stop beyond them is reported and dropped before
  // encoding.
  std::erase_if(stops, [](const RulerStop& stop) {
    if (stop.column >= 0 && stop.column <= 255) return false;
    ADD_FAILURE() << "ruler column " << stop.column << " is outside 0..255";
    return true;
  });
  enc::AppendRuler(bytes_, stops);
  return *this;
}

Doc& Doc::Header(uint8_t left, uint8_t right, const Doc& content, uint8_t definition) {
  enc::AppendHeaderFooterStart(bytes_, left, right, definition);
  Then(content);
  enc::AppendHeaderFooterEnd(bytes_, definition);
  return *this;
}

// The reader stops at the first 0xD1 it meets, so a body containing that byte would end the
// discarded part early.
Doc& Doc::DiscardedHeader(const Doc& body) {
  enc::AppendHeaderFooterStart(bytes_, enc::kDiscarded, 0);
  Then(body);
  return Byte(enc::kHeaderFooter);
}

Doc& Doc::SubdocEnd() {
  enc::AppendSubdocEnd(bytes_);
  return *this;
}

Doc& Doc::Note(uint8_t code, std::initializer_list<uint8_t> header, uint8_t left, uint8_t right,
               const Doc& content, uint8_t closingCode) {
  enc::AppendNoteStart(bytes_, code, header, left, right);
  Then(content);
  // A closingCode of 0 means the opening code again; the reader lets either note code close a
  // note.
  return Byte(closingCode != 0 ? closingCode : code);
}

Doc& Doc::Block(const Doc& content, uint8_t definition) {
  enc::AppendBlockStart(bytes_, definition);
  Then(content);
  return Byte(enc::kBlock);
}

Doc& Doc::ColumnDef(uint8_t code, uint8_t countByte,
                    std::initializer_list<std::pair<uint8_t, uint8_t>> pairs) {
  // Only the number of pairs is checked; countByte goes through as given and may disagree with
  // them.
  if (pairs.size() > enc::ColumnPairsOf(code))
    ADD_FAILURE() << "more column pairs than the code holds";
  enc::AppendColumnDefinition(bytes_, code, countByte, std::vector<enc::ColumnPair>(pairs));
  return *this;
}

Doc& Doc::ColumnDef5(uint8_t countByte, std::initializer_list<std::pair<uint8_t, uint8_t>> pairs) {
  return ColumnDef(enc::kColumns5, countByte, pairs);
}

Doc& Doc::ColumnDef24(uint8_t countByte, std::initializer_list<std::pair<uint8_t, uint8_t>> pairs) {
  return ColumnDef(enc::kColumns24, countByte, pairs);
}

Doc& Doc::Truncate(size_t count) {
  // Dropping more than there is empties the Doc: 3 bytes less 5 gives 0, where the unsigned
  // subtraction would wrap.
  bytes_.resize(bytes_.size() > count ? bytes_.size() - count : 0);
  return *this;
}

Doc& Doc::CloseWith(uint8_t byte) {
  // back() is undefined on an empty vector, so the byte is appended instead.
  if (bytes_.empty()) return Byte(byte);
  bytes_.back() = byte;
  return *this;
}

}  // namespace wp4test
