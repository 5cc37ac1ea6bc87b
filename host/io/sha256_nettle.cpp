// SHA-256 on Linux, from nettle: small, with a plain C interface, and on every Debian system.
#include <nettle/sha2.h>

#include "sha256.h"
#include "text.h"

namespace wp4conv::os {

struct Sha256::State {
  sha256_ctx context;
};

Sha256::Sha256() : state_(std::make_unique<State>()) { sha256_init(&state_->context); }

Sha256::~Sha256() = default;

void Sha256::Update(const void* data, size_t size) {
  sha256_update(&state_->context, size, static_cast<const uint8_t*>(data));
}

std::string Sha256::HexDigest() {
  uint8_t digest[SHA256_DIGEST_SIZE];
  sha256_digest(&state_->context, sizeof digest, digest);  // also starts anew
  return Hex({reinterpret_cast<const char*>(digest), sizeof digest});
}

}  // namespace wp4conv::os
