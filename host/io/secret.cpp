/*
 * Holds secret bytes and erases them: assignment and destruction both go through Wipe, which zeros
 * the buffer before the vector can free it.
 */
#include "secret.h"

#include <algorithm>

namespace wp4conv {

void WipeBytes(void* data, size_t size) {
  volatile unsigned char* bytes = static_cast<volatile unsigned char*>(data);
  for (size_t i = 0; i < size; ++i) bytes[i] = 0;
}

Secret::Secret(std::string_view bytes) : bytes_(bytes.begin(), bytes.end()) {}

Secret& Secret::operator=(Secret&& other) noexcept {
  if (this != &other) {
    Wipe();
    bytes_ = std::move(other.bytes_);
    other.bytes_.clear();
  }
  return *this;
}

Secret Secret::Copy() const {
  Secret copy;
  copy.bytes_ = bytes_;
  return copy;
}

void Secret::Wipe() {
  // The zeros go in first: after clear the size is 0 and nothing would be overwritten.
  WipeBytes(bytes_.data(), bytes_.size());
  bytes_.clear();
  bytes_.shrink_to_fit();
}

}  // namespace wp4conv
