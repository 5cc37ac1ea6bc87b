// SHA-256 on Windows, from CNG (bcrypt.dll), the system's own cryptographic provider.
#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>

#include <cstdint>
#include <cstdlib>

#include "sha256.h"
#include "text.h"

namespace wp4conv::os {
namespace {

// The provider of the algorithm, opened once for the process.
BCRYPT_ALG_HANDLE Provider() {
  static const BCRYPT_ALG_HANDLE provider = [] {
    BCRYPT_ALG_HANDLE opened = nullptr;
    if (BCryptOpenAlgorithmProvider(&opened, BCRYPT_SHA256_ALGORITHM, nullptr, 0) < 0)
      std::abort();  // every Windows since Vista has it
    return opened;
  }();
  return provider;
}

BCRYPT_HASH_HANDLE NewHash() {
  BCRYPT_HASH_HANDLE hash = nullptr;
  if (BCryptCreateHash(Provider(), &hash, nullptr, 0, nullptr, 0, 0) < 0) std::abort();
  return hash;
}

}  // namespace

struct Sha256::State {
  BCRYPT_HASH_HANDLE hash = nullptr;
};

Sha256::Sha256() : state_(std::make_unique<State>()) { state_->hash = NewHash(); }

Sha256::~Sha256() { BCryptDestroyHash(state_->hash); }

void Sha256::Update(const void* data, size_t size) {
  auto* bytes = static_cast<uint8_t*>(const_cast<void*>(data));  // BCrypt only reads it
  while (size > 0) {
    const ULONG chunk = size > 0x40000000 ? 0x40000000 : static_cast<ULONG>(size);
    BCryptHashData(state_->hash, bytes, chunk, 0);
    bytes += chunk;
    size -= chunk;
  }
}

std::string Sha256::HexDigest() {
  uint8_t digest[32];
  BCryptFinishHash(state_->hash, digest, sizeof digest, 0);
  BCryptDestroyHash(state_->hash);
  state_->hash = NewHash();
  return Hex({reinterpret_cast<const char*>(digest), sizeof digest});
}

}  // namespace wp4conv::os
