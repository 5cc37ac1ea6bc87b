// A lean host for reading generated documents fast: wp4conv's own I/O object over bytes in
// memory, and output routines that only count.
#ifndef WP4BENCH_BENCH_HOST_H
#define WP4BENCH_BENCH_HOST_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "filter_api.h"
#include "host_io.h"

namespace wp4bench {

// The host's I/O object over `size` bytes at `data` (not copied), with the 64-bit routines.
class MemoryFile {
 public:
  MemoryFile(const uint8_t* data, uint64_t size)
      : source_(std::string_view(reinterpret_cast<const char*>(data), size)), io_(source_) {}
  HostIo* host() { return io_.io(); }

 private:
  wp4conv::MemorySource source_;
  wp4conv::HostIoAdapter io_;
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
// The same through any I/O object, and from the file at `path` as wp4conv reads it (its OS
// seam's InputFile, read in the filter's buffer size); `error` says why a file could not be
// read.
ReadSummary ReadDocument(HostIo* host, Counts* counts);
ReadSummary ReadDocumentFile(const std::string& path, Counts* counts, std::string& error);

}  // namespace wp4bench

#endif
