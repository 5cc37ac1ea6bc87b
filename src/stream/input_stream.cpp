/*
 * Buffers the host's I/O object for byte-by-byte reading and exports the calls that open, close,
 * locate and move the stream. VwLocalUp creates the record and its buffer, still empty, so the
 * first NextByte already goes through RefillBuffer. From then on bufferStart, count and remaining
 * together give the position, and refill and seek must change them in step. VwLocalDown ends the
 * stream's life and frees both blocks.
 */
#include "input_stream.h"

#include <cstring>
#include <limits>

#include "host_routines.h"
#include "lumautil.h"
#include "stack_guard.h"
#include "win_base.h"

namespace wp4 {
namespace {

// The buffer size that option 112 asks for, in bytes. A size of 0, or one that `remaining`
// cannot count, would make every document read short or empty: those take the default.
uint32_t BufferSizeFromOption(uint32_t kilobytes) {
  // The product is taken in 64 bits so that a huge option cannot wrap: 4194304 would become 0 in
  // 32 bits, but here exceeds the limit and gives the default. An option of 2 gives 2048.
  const uint64_t bytes = static_cast<uint64_t>(kilobytes) * 1024u;
  if (bytes == 0 || bytes > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
    return kDefaultBufferSize;
  return static_cast<uint32_t>(bytes);
}

}  // namespace

InputStream* CreateStream(HostIo* io) {
  StackGuard guard;
  unsigned char value[16] = {};
  uint32_t valueSize = sizeof value;
  uint32_t bufferSize = kDefaultBufferSize;
  if (UTGetGlobalOption(WP4_OPTION_BUFFER_KB, value, &valueSize) == 0) {
    uint32_t kilobytes;
    std::memcpy(&kilobytes, value, sizeof kilobytes);
    bufferSize = BufferSizeFromOption(kilobytes);
  }

  void* heap = GetProcessHeap();
  auto* stream = static_cast<InputStream*>(HeapAlloc(heap, 0, sizeof(InputStream)));
  if (stream == nullptr) {
    guard.Check();
    return nullptr;
  }
  // HeapAlloc is called without the zeroing flag, so every field has to be set here before the
  // record is used.
  stream->self = stream;
  stream->buffer = static_cast<uint8_t*>(HeapAlloc(heap, 0, bufferSize));
  if (stream->buffer == nullptr) {
    HeapFree(heap, 0, stream->self);
    guard.Check();
    return nullptr;
  }
  stream->io = io;
  stream->bufferSize = bufferSize;
  stream->bufferStart = 0;
  stream->remaining = 0;
  stream->count = 0;
  stream->cursor = stream->buffer;
  guard.Check();
  return stream;
}

uint16_t RefillBuffer(InputStream* stream) {
  HostIo* io = stream->io;
  // The 64-bit routines are chosen afresh at every refill: the host may change its answer.
  const bool wide =
      io->QueryInfo(io, WP4_QUERY_64BIT_POSITIONS, 0) == 0 && io->SeekTo64 != nullptr && io->TellPos64 != nullptr;
  // Moves past the bytes already buffered; count is 0 on the first fetch, after an outside seek
  // and after a failed refill, so the offset then stays put.
  stream->bufferStart += stream->count;

  bool placed = true;
  if (wide) {
    uint64_t position = 0;
    io->TellPos64(io, &position);
    if (position != stream->bufferStart) placed = io->SeekTo64(io, 0, stream->bufferStart) == 0;
  } else {
    uint32_t position = 0;
    io->TellPos(io, &position);
    if (position != stream->bufferStart)
      placed = io->SeekTo(io, 0, static_cast<uint32_t>(stream->bufferStart)) == 0;
  }

  // Cleared before the read, so a failed seek or read ends as kEndOfData, and a later fetch tries
  // again at the same offset.
  stream->count = 0;
  if (placed) {
    uint32_t delivered = 0;
    // A host that claims more than it was asked for has not read what it claims.
    if (io->ReadBytes(io, stream->buffer, stream->bufferSize, &delivered) == 0 &&
        delivered <= stream->bufferSize)
      stream->count = delivered;
  }

  if (stream->count == 0) {
    stream->remaining = 0;
    return kEndOfData;
  }
  // Byte 0 is returned directly, so 2048 delivered bytes leave remaining at 2047 and the cursor on
  // byte 1.
  stream->remaining = static_cast<int32_t>(stream->count) - 1;
  stream->cursor = stream->buffer + 1;
  return stream->buffer[0];
}

}  // namespace wp4

using namespace wp4;

// A null *streamOut is the only sign that the heap could not supply the stream.
extern "C" void VwLocalUp(HostIo* io, InputStream** streamOut, FilterInstance* inst) {
  *streamOut = CreateStream(io);
  ResetRoutines(inst);
}

extern "C" void VwLocalDown(InputStream* stream, HostIo** ioOut) {
  // The I/O object is picked up before the record holding it is freed, and goes back to the caller
  // still open.
  HostIo* io = stream->io;
  void* heap = GetProcessHeap();
  if (stream->buffer != nullptr) HeapFree(heap, 0, stream->buffer);
  HeapFree(heap, 0, stream->self);
  *ioOut = io;
}

extern "C" int16_t VwStreamTell(InputStream* stream, uint32_t* position) {
  *position = StreamPosition(stream);
  return 0;
}

extern "C" int16_t VwStreamSeek(InputStream* stream, const uint32_t* position) {
  const uint64_t target = *position;
  // Within the buffer only the cursor moves: with bufferStart 2048 and count 2048, target 2050
  // gives offset 2 and remaining 2046. The offset just past the last byte counts as outside.
  if (target >= stream->bufferStart && target < stream->bufferStart + stream->count) {
    const uint64_t offset = target - stream->bufferStart;
    stream->remaining = static_cast<int32_t>(stream->count - offset);
    stream->cursor = stream->buffer + offset;
    return 0;
  }
  // Emptying the buffer makes the next fetch refill from the target, even when the host's seek
  // failed and -1 is returned.
  stream->remaining = 0;
  stream->count = 0;
  const int32_t moved = stream->io->SeekTo(stream->io, 0, *position);
  stream->bufferStart = target;
  return moved == 0 ? 0 : -1;
}
