// Password-protected WordPerfect 4.2 documents beneath the filter: the check value in either
// byte order, the keys a typed password stands for, and the deciphering source over a file and
// over a pipe, checked against documents the test support protects on its own.
#include <gtest/gtest.h>

#include <string>

#include "charset.h"
#include "conv_support.h"
#include "password_protection.h"
#include "protect.h"

namespace wp4conv::test {
namespace {

using wp4test::CheckOrder;
using wp4test::Protect;

std::string AsString(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }
std::vector<uint8_t> AsBytes(std::string_view text) { return {text.begin(), text.end()}; }

Secret Key(std::string_view text) { return Secret(text); }

// Every byte value, many times over, so that the key and the counter both wrap.
std::vector<uint8_t> AllBytes() {
  std::vector<uint8_t> bytes;
  for (int round = 0; round < 5; ++round)
    for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<uint8_t>(b * 7 + round));
  return bytes;
}

TEST(ConvProtection, TheCheckValueFitsInEitherByteOrder) {
  const std::vector<uint8_t> plain = AsBytes("text");
  for (const CheckOrder order : {CheckOrder::kHighFirst, CheckOrder::kLowFirst}) {
    const std::string file = AsString(Protect(plain, "Secret", order));
    EXPECT_TRUE(KeyFits(file, Key("SECRET")));
    EXPECT_FALSE(KeyFits(file, Key("SECRE")));
    EXPECT_FALSE(KeyFits(file, Key("secret"))) << "keys are upper-cased before they are tried";
    EXPECT_FALSE(KeyFits(file, Key("")));
    EXPECT_FALSE(KeyFits(file.substr(0, 5), Key("SECRET")));
  }
  EXPECT_EQ(CheckValue(AsBytes("AB")), 0x6280);  // 0x4100 rotated right, then ^ 0x4200
}

TEST(ConvProtection, AKeyDeciphersEveryByteFromAnyPositionOnAFileAndAPipe) {
  const std::vector<uint8_t> plain = AllBytes();
  const std::string longKey(300, 'K');  // longer than the counter's 256 steps
  for (const std::string password : {"a", "pass word", "\204berall", longKey.c_str()}) {
    const std::string file = AsString(Protect(plain, password));
    std::string upper = password;
    for (char& c : upper)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    for (const bool seekable : {false, true}) {
      PieceSource source(file, seekable, 5);
      PeekSource peek(source);
      std::string error;
      ASSERT_TRUE(KeyFits(peek.Peek(64, error), Key(upper))) << password;
      DecryptingSource plainSource(peek, Key(upper));
      EXPECT_EQ(ReadAll(plainSource, 300), AsString(plain)) << password << " seekable " << seekable;
      if (!seekable) continue;
      for (const uint64_t offset : {uint64_t{0}, uint64_t{1}, uint64_t{255}, uint64_t{301}}) {
        ASSERT_TRUE(plainSource.Seek(offset));
        EXPECT_EQ(ReadAll(plainSource, 300), AsString(plain).substr(offset))
            << password << " " << offset;
      }
    }
  }
}

TEST(ConvProtection, ATypedPasswordStandsForItsCharactersInTheDocumentsSetAndForItsBytes) {
  const GlyphTable& glyphs = Glyphs();
  const auto keys = [&](std::string_view typed) {
    std::vector<std::string> texts;
    for (const Secret& key : PasswordKeys(Key(typed), glyphs))
      texts.emplace_back(key.bytes().begin(), key.bytes().end());
    return texts;
  };
  using Keys = std::vector<std::string>;
  EXPECT_EQ(keys("open Sesame"), (Keys{"OPEN SESAME"}));
  // U+00E4 is 0x84 in the IBM PC set; WordPerfect upper-cases a-z only.
  EXPECT_EQ(keys("b\u00e4r"), (Keys{"B\x84R", "B\xC3\xA4R"}));
  // Not UTF-8, or not in the set: the bytes as they are.
  EXPECT_EQ(keys("b\x84r"), (Keys{"B\x84R"}));
  EXPECT_EQ(keys("\u20ac1"), (Keys{"\342\202\2541"}));
  EXPECT_EQ(keys(""), Keys{});
}

}  // namespace
}  // namespace wp4conv::test
