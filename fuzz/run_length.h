// The run-length form of the fuzz targets' inputs, so that a short input reaches the long
// repetitions (a code a hundred thousand times, a line of a million characters) that a
// mutator would never grow byte by byte. An input is taken as it is, except that
//
//   0xFE 0xFD  n0 n1 n2  L  b1 .. bL
//
// stands for the L bytes b1..bL repeated n0 + 256 n1 + 65536 n2 times (L bytes or as many as
// the input still holds). The expansion stops at a target's limit, so that every run stays
// cheap enough to fuzz. Header-only: the targets and the tests that replay their findings
// share it.
#ifndef WP4FUZZ_RUN_LENGTH_H
#define WP4FUZZ_RUN_LENGTH_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace wp4fuzz {

// The longest input each target expands to: enough for a code repeated a hundred thousand
// times and, for the writers, a line longer than anything they hold before they write (256 KB
// at most), yet little enough that an input at the limit costs a fraction of a second. The
// module's harness reads every input several times over and records every call; the writers'
// target converts it once (and a trace twice).
constexpr size_t kModuleInputLimit = size_t{512} << 10;
constexpr size_t kWritersInputLimit = size_t{512} << 10;

constexpr uint8_t kRunMarker[] = {0xFE, 0xFD};
constexpr size_t kRunHeader = sizeof kRunMarker + 4;  // the marker, the count, the length

inline std::vector<uint8_t> ExpandRuns(const uint8_t* data, size_t size, size_t limit) {
  std::vector<uint8_t> out;
  out.reserve(std::min(size, limit));
  size_t i = 0;
  while (i < size && out.size() < limit) {
    if (i + kRunHeader > size || data[i] != kRunMarker[0] || data[i + 1] != kRunMarker[1]) {
      out.push_back(data[i++]);
      continue;
    }
    const uint32_t count = data[i + 2] | data[i + 3] << 8 | data[i + 4] << 16;
    const size_t length = std::min<size_t>(data[i + 5], size - (i + kRunHeader));
    const uint8_t* piece = data + i + kRunHeader;
    i += kRunHeader + length;
    for (uint32_t k = 0; k < count && length > 0 && out.size() < limit; ++k)
      out.insert(out.end(), piece, piece + std::min(length, limit - out.size()));
  }
  return out;
}

}  // namespace wp4fuzz

#endif
