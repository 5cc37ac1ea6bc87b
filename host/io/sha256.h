// SHA-256, part of the operating-system seam: the digest comes from the system's own
// cryptographic library, nettle on Linux (sha256_nettle.cpp) and CNG's BCrypt on Windows
// (sha256_windows.cpp). Only the command line links it.
#ifndef WP4CONV_SHA256_H
#define WP4CONV_SHA256_H

#include <cstddef>
#include <memory>
#include <string>

namespace wp4conv::os {

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void Update(const void* data, size_t size);
  // The digest of everything given since construction or the last Digest, in 64 lowercase
  // hexadecimal digits; starts a new digest.
  std::string HexDigest();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace wp4conv::os

#endif
