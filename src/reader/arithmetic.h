// The format's arithmetic: every sum, difference and product of measures is a 32-bit signed
// value that wraps as two's complement does, so that a document or a put-back state with
// extreme values gives the same 32-bit results on every platform and never overflows. The
// operations run on the unsigned type, where wrapping is defined; the conversion back keeps
// the bits.
#ifndef WP4FILTER_ARITHMETIC_H
#define WP4FILTER_ARITHMETIC_H

#include <cstdint>

namespace wp4 {

inline int32_t Add32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

inline int32_t Sub32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

inline int32_t Mul32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

}  // namespace wp4

#endif
