// A lean host for reading generated documents fast: an I/O object over bytes in memory that
// logs nothing, and output routines that only count.
#ifndef WP4BENCH_BENCH_HOST_H
#define WP4BENCH_BENCH_HOST_H

#include <cstddef>
#include <cstdint>

#include "filter_api.h"

namespace wp4bench {

// The host's I/O object over `size` bytes at `data` (not copied), with the 64-bit routines.
class MemoryFile {
 public:
  MemoryFile(const uint8_t* data, uint64_t size);
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;
  HostIo* host() { return &record_.io; }

 private:
  struct Record {
    HostIo io;  // first, so that the filter's HostIo* leads back to the record
    MemoryFile* self;
  };
  static MemoryFile& From(HostIo* io) { return *reinterpret_cast<Record*>(io)->self; }
  static int32_t ReadBytes(HostIo* io, void* buffer, uint32_t wanted, uint32_t* delivered);
  static int32_t SeekTo(HostIo* io, int32_t zero, uint32_t position);
  static int32_t TellPos(HostIo* io, uint32_t* position);
  static int32_t QueryInfo(HostIo* io, int32_t code, int32_t zero);
  static int32_t SeekTo64(HostIo* io, int32_t zero, uint64_t position);
  static int32_t TellPos64(HostIo* io, uint64_t* position);

  Record record_;
  const uint8_t* data_;
  uint64_t size_;
  uint64_t position_ = 0;
};

// What the counting host saw, by routine.
struct Counts {
  uint64_t chars = 0, charSum = 0, specials = 0, heights = 0, tabStops = 0, breaks = 0;
  uint64_t endBreaks = 0, sections = 0, errors = 0, spacings = 0, subdocBegins = 0;
  uint64_t subdocEnds = 0, columnsOn = 0, columnsOff = 0, columnSets = 0, columns = 0;
  uint64_t columnSetEnds = 0, properties = 0;
  // OutBreak's answer at kind 1 (a hard return): 1 asks the read to stop there.
  int16_t answerAtReturn = 0;
};

// VwSetUser with words that lead to `counts`, then every output routine the reader calls.
void InstallCountingHost(FilterInstance* inst, Counts* counts);

// Sets host option 112 to `kilobytes`, or removes it (the filter then takes 2 KB) for 0.
void SetBufferKilobytes(uint32_t kilobytes);

// A whole document through the filter, as a host reads it: instance, stream, routines (the
// counting host when `counts` is given, otherwise every routine the no-op), open, section,
// then reads until one returns -1. The results of the reads, how many, and where the stream
// stood at the end.
struct ReadSummary {
  uint64_t reads = 0, stops = 0;  // reads in all, and those that returned 0
  int16_t lastResult = 0;
  uint32_t endPosition = 0;
};
ReadSummary ReadDocument(const uint8_t* data, uint64_t size, Counts* counts);

}  // namespace wp4bench

#endif
