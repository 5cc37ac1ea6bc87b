/*
 * PasswordKeys derives up to two candidate keys from a password, and KeyFits tests one against the
 * 16-bit check value in the file's header. DecryptingSource then reads what follows the header,
 * its offsets counted from the header's end.
 */
#include "password_protection.h"

#include <algorithm>
#include <cstring>

#include "text.h"

namespace wp4conv {
namespace {

// WordPerfect upper-cases a-z alone.
void UpperCase(Secret& key) {
  for (uint8_t& byte : key.bytes())
    if (byte >= 'a' && byte <= 'z') byte = static_cast<uint8_t>(byte - 'a' + 'A');
}

// `password`'s characters as codes of the character set; false when one has no code there
// or the password is not UTF-8.
bool InCharset(std::span<const uint8_t> password, const GlyphTable& glyphs, Secret& key) {
  std::vector<uint8_t> codes;
  // One code at most per password byte, so the vector never reallocates and leaves no unwiped copy
  // behind.
  codes.reserve(password.size());
  bool ok = true;
  for (size_t i = 0; i < password.size() && ok;) {
    const size_t length = Utf8SequenceAt(
        {reinterpret_cast<const char*>(password.data()), password.size()}, i);
    if (length == 0) {
      ok = false;
      break;
    }
    if (length == 1) {
      codes.push_back(password[i]);
    } else {
      ok = false;
      // The lowest code whose glyph has the same UTF-8 bytes wins.
      for (int code = 0x80; code < 0x100 && !ok; ++code) {
        const Glyph& glyph = glyphs[static_cast<size_t>(code)];
        if (glyph.length == length && std::memcmp(glyph.bytes, &password[i], length) == 0) {
          codes.push_back(static_cast<uint8_t>(code));
          ok = true;
        }
      }
    }
    i += length;
  }
  if (ok) key = Secret(std::string_view(reinterpret_cast<const char*>(codes.data()), codes.size()));
  WipeBytes(codes.data(), codes.size());
  return ok;
}

}  // namespace

// An ASCII password gives the same bytes both ways and so a single key; one with no codes in the
// set gives only its UTF-8 bytes. An empty password gives none.
std::vector<Secret> PasswordKeys(const Secret& password, const GlyphTable& glyphs) {
  std::vector<Secret> keys;
  if (password.empty()) return keys;
  Secret inCharset;
  if (InCharset(password.bytes(), glyphs, inCharset)) {
    UpperCase(inCharset);
    keys.push_back(std::move(inCharset));
  }
  Secret asGiven = password.Copy();
  UpperCase(asGiven);
  if (keys.empty() || !(keys.front() == asGiven)) keys.push_back(std::move(asGiven));
  return keys;
}

// Rotates right by one bit, then XORs the byte into the high half: "AB" gives 0x4100, then 0x2080
// ^ 0x4200 = 0x6280.
uint16_t CheckValue(std::span<const uint8_t> key) {
  uint16_t check = 0;
  for (const uint8_t byte : key)
    check = static_cast<uint16_t>(((check >> 1) | (check << 15)) ^ (byte << 8));
  return check;
}

bool KeyFits(std::string_view head, const Secret& key) {
  if (key.empty() || head.size() < kProtectedHeaderBytes || !IsProtected(head)) return false;
  const uint16_t check = CheckValue(key.bytes());
  const auto high = static_cast<uint8_t>(head[4]), low = static_cast<uint8_t>(head[5]);
  // The stored value is accepted in either byte order.
  return check == ((high << 8) | low) || check == ((low << 8) | high);
}

int64_t DecryptingSource::Read(void* buffer, size_t wanted, std::string& error) {
  if (!placed_) {
    if (!source_.Seek(kProtectedHeaderBytes + position_)) {
      error = "the input cannot be repositioned";
      return -1;
    }
    placed_ = true;
  }
  const int64_t got = source_.Read(buffer, wanted, error);
  if (got <= 0) return got;
  // The cipher depends on the offset, so `position_` must still be that of the block's first byte
  // here and advances only afterwards.
  cipher_.Apply(static_cast<uint8_t*>(buffer), static_cast<size_t>(got), position_);
  position_ += static_cast<uint64_t>(got);
  return got;
}

// A failed seek leaves `position_` as it was.
bool DecryptingSource::Seek(uint64_t offset) {
  if (!source_.Seek(kProtectedHeaderBytes + offset)) return false;
  position_ = offset;
  placed_ = true;
  return true;
}

}  // namespace wp4conv
