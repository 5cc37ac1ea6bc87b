// The buffered input stream over the host's I/O object. The fetch is the hot path of the
// whole filter: a decrement, a sign test, a load and a step, with a call only once a buffer.
#ifndef WP4FILTER_INPUT_STREAM_H
#define WP4FILTER_INPUT_STREAM_H

#include <cstdint>

#include "filter_api.h"

struct InputStream {
  int32_t remaining;     // bytes not yet fetched; negative after a fetch means exhausted
  uint32_t count;        // bytes the last read delivered
  uint64_t bufferStart;  // file offset of the buffer's first byte
  const uint8_t* cursor; // the next byte
  HostIo* io;            // not owned
  void* self;            // the record's own heap block
  uint8_t* buffer;       // bufferSize bytes, owned
  uint32_t bufferSize;
};

namespace wp4 {

// What a fetch yields when no byte can be had; never equal to a byte.
constexpr uint16_t kEndOfData = 0xFFFF;
constexpr uint32_t kDefaultBufferSize = 2048;

// Reads the next buffer from the host and returns its first byte, or kEndOfData.
uint16_t RefillBuffer(InputStream* stream);

inline uint16_t NextByte(InputStream* stream) {
  if (--stream->remaining < 0) return RefillBuffer(stream);
  return *stream->cursor++;
}

inline void SkipByte(InputStream* stream) { static_cast<void>(NextByte(stream)); }

// The offset of the byte the next fetch returns, in 32 bits.
inline uint32_t StreamPosition(const InputStream* stream) {
  return static_cast<uint32_t>(stream->bufferStart + stream->count -
                               static_cast<uint64_t>(stream->remaining));
}

// The stream over `io` with its buffer, sized by host option 112; null when the heap cannot
// supply them.
InputStream* CreateStream(HostIo* io);

}  // namespace wp4

#endif
