// The byte sources beneath the filter: looking at a document's first bytes before it is read,
// over a file and over a pipe that cannot go back. The writers' searches of text a vector at
// a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "byte_scan.h"
#include "conv_support.h"
#include "host_io.h"

namespace wp4conv::test {
namespace {

std::string Numbered(size_t size) {
  std::string bytes;
  for (size_t i = 0; i < size; ++i) bytes += static_cast<char>('a' + i % 26);
  return bytes;
}

TEST(ConvPeekSource, DeliversThePeekedBytesAndTheRestOnAPipeAndAFile) {
  const std::string document = Numbered(100);
  for (const bool seekable : {false, true}) {
    PieceSource pipe(document, seekable, 3);
    PeekSource peek(pipe);
    std::string error;
    EXPECT_EQ(peek.Peek(10, error), document.substr(0, 10));
    EXPECT_EQ(peek.Peek(4, error), document.substr(0, 4));
    EXPECT_EQ(peek.Peek(1000, error), document) << "a look beyond the end is the whole source";
    PieceSource again(document, seekable, 3);
    PeekSource partly(again);
    partly.Peek(10, error);
    // Moving within the peeked bytes works on a pipe too, until the pipe has been read past them.
    EXPECT_TRUE(partly.Seek(6));
    EXPECT_EQ(ReadAll(partly, 7), document.substr(6)) << "seekable " << seekable;
    EXPECT_EQ(partly.Seek(2), seekable);
    if (seekable) {
      EXPECT_EQ(ReadAll(partly, 7), document.substr(2));
      EXPECT_TRUE(partly.Seek(50));
      EXPECT_EQ(ReadAll(partly, 7), document.substr(50));
    }
    EXPECT_EQ(error, "");
  }
}

// Each byte found at every place in and across the vector steps, from every start, and the
// characters of UTF-8 counted whatever the length: both as byte-by-byte loops give them.
TEST(ConvByteScan, FindsAndCountsAsOneByteAtATime) {
  const auto marks = [](Bytes16 b) { return (b == '&') | (b >= 0xC0); };
  const auto picked = [](uint8_t b) { return b == '&' || b >= 0xC0; };
  for (size_t size = 0; size <= 50; ++size) {
    for (size_t hit = 0; hit <= size; ++hit) {
      std::string text(size, 'a');
      if (hit < size) text[hit] = hit % 2 == 0 ? '&' : '\xC3';
      if (hit + 1 < size) text[hit + 1] = '\xA9';  // continues a character, not picked
      for (size_t from = 0; from <= size; ++from) {
        const size_t expected = hit < size && from <= hit ? hit : size;
        EXPECT_EQ(FindMarked(text, from, marks, picked), expected)
            << "size " << size << ", byte at " << hit << ", from " << from;
      }
      size_t characters = 0;
      for (const char c : text) characters += (static_cast<uint8_t>(c) & 0xC0) != 0x80;
      EXPECT_EQ(CountUtf8Characters(text), characters) << "size " << size << ", at " << hit;
    }
  }
  // Bytes of one value and bytes beyond ASCII counted eight at a time: neighbours one apart
  // (0x3F, 0x41 beside 0x40; 0x7F beside 0x80) and runs of the byte itself, at every length.
  std::string mixed;
  for (int i = 0; i < 70; ++i) mixed += "\x40\x3F\x41\x40\x40\x7F\x80\xFF\x00\xC0\xBF"[i % 11];
  for (const std::string& bytes : {mixed, std::string(70, '\x40'), std::string(70, '\xFF')}) {
    for (size_t size = 0; size <= bytes.size(); ++size) {
      const std::string_view text(bytes.data(), size);
      EXPECT_EQ(CountByte(text, 0x40),
                static_cast<size_t>(std::count(text.begin(), text.end(), '\x40')))
          << size;
      EXPECT_EQ(CountByte(text, 0xFF),
                static_cast<size_t>(std::count(text.begin(), text.end(), '\xFF')))
          << size;
      EXPECT_EQ(CountHighBytes(text), static_cast<size_t>(std::count_if(
                                          text.begin(), text.end(),
                                          [](char c) { return static_cast<uint8_t>(c) >= 0x80; })))
          << size;
    }
  }
}

}  // namespace
}  // namespace wp4conv::test
