// Password-protected WordPerfect 4.2 documents. Such a file begins with a marker and the
// password's check value; the rest is the ordinary document, enciphered:
//
//   bytes 0-3   FE FF 61 61
//   bytes 4-5   the check value: c = 0, then for each key byte k: c = rotr16(c, 1) ^ (k << 8);
//               WordPerfect writes it high byte first, other readers take it low byte first
//   byte 6 ...  plain[i] = cipher[i] ^ key[i mod L] ^ ((L + 1 + i) mod 256), i from 0 at byte 6
//
// The key is the password with a-z upper-cased, L its length. The same marker begins a
// protected WordPerfect for Macintosh 1.x document.
#ifndef WP4CONV_PASSWORD_PROTECTION_H
#define WP4CONV_PASSWORD_PROTECTION_H

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "charset.h"
#include "host_io.h"
#include "secret.h"

namespace wp4conv {

inline constexpr std::string_view kProtectedMarker = "\xFE\xFF\x61\x61";
// The marker and the check value; the enciphered document follows.
inline constexpr size_t kProtectedHeaderBytes = 6;

inline bool IsProtected(std::string_view head) { return head.starts_with(kProtectedMarker); }

// The keys that `password` (as the user typed it: UTF-8, or the document's own bytes) may
// stand for: its characters in the document's character set `glyphs`, then its bytes as
// they are where that differs; each upper-cased. An empty password has no key.
std::vector<Secret> PasswordKeys(const Secret& password, const GlyphTable& glyphs);

// The check value of `key`.
uint16_t CheckValue(std::span<const uint8_t> key);

// True when the protected document's first bytes `head` hold the check value of `key`, in
// either byte order.
bool KeyFits(std::string_view head, const Secret& key);

// Turns enciphered bytes into plain ones, and plain into enciphered: the same operation.
class Wp42Cipher {
 public:
  explicit Wp42Cipher(const Secret& key) : key_(key.Copy()) {}
  // `size` bytes at `data`, the first at index `index` of the enciphered part (its file
  // offset less kProtectedHeaderBytes). The key must not be empty.
  void Apply(uint8_t* data, size_t size, uint64_t index) const {
    const std::span<const uint8_t> key = key_.bytes();
    size_t k = static_cast<size_t>(index % key.size());
    uint8_t counter = static_cast<uint8_t>(key.size() + 1 + index);
    for (size_t i = 0; i < size; ++i) {
      data[i] ^= static_cast<uint8_t>(key[k] ^ counter++);
      if (++k == key.size()) k = 0;
    }
  }

 private:
  Secret key_;
};

// The plain document inside a protected one: offset 0 of this source is byte 6 of `source`.
// Reads and moves go straight to `source`, so it may be a pipe behind a PeekSource.
class DecryptingSource final : public ByteSource {
 public:
  // `key` is one that KeyFits the document.
  DecryptingSource(ByteSource& source, const Secret& key) : source_(source), cipher_(key) {}
  int64_t Read(void* buffer, size_t wanted, std::string& error) override;
  bool Seek(uint64_t offset) override;

 private:
  ByteSource& source_;
  Wp42Cipher cipher_;
  uint64_t position_ = 0;
  bool placed_ = false;  // `source` stands at position_'s byte
};

}  // namespace wp4conv

#endif
