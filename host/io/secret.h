// Bytes that must not outlive their use, such as a password: never copied by accident, and
// overwritten before their memory is given back.
#ifndef WP4CONV_SECRET_H
#define WP4CONV_SECRET_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace wp4conv {

// Overwrites `size` bytes at `data` with zeros; the compiler may not leave the writes out.
void WipeBytes(void* data, size_t size);

class Secret {
 public:
  Secret() = default;
  explicit Secret(std::string_view bytes);
  Secret(Secret&& other) noexcept : bytes_(std::move(other.bytes_)) { other.bytes_.clear(); }
  Secret& operator=(Secret&& other) noexcept;
  Secret(const Secret&) = delete;
  Secret& operator=(const Secret&) = delete;
  ~Secret() { Wipe(); }

  // An explicit copy, for a password used again.
  Secret Copy() const;

  std::span<const uint8_t> bytes() const { return bytes_; }
  std::span<uint8_t> bytes() { return bytes_; }
  size_t size() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }
  bool operator==(const Secret& other) const { return bytes_ == other.bytes_; }

  // Overwrites the bytes and leaves the secret empty.
  void Wipe();

 private:
  std::vector<uint8_t> bytes_;  // never grown in place, so no old copy is left behind
};

}  // namespace wp4conv

#endif
