// The byte sources beneath the filter: looking at a document's first bytes before it is read,
// over a file and over a pipe that cannot go back.
#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace wp4conv::test
