// A host I/O object over bytes in memory. Every call the filter makes is logged, and each
// fault the stream must survive can be scripted: short reads, failed reads (with or without
// bytes), reads that claim more than was asked for, failed moves, a host that offers no
// 64-bit routines, and an object moved behind the stream's back.
#ifndef WP4TEST_MEMORY_IO_H
#define WP4TEST_MEMORY_IO_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "filter_api.h"

namespace wp4test {

// One call of the filter into the I/O object. Arguments by routine:
//   ReadBytes: wanted, delivered (as reported), result
//   SeekTo, SeekTo64: position, result
//   TellPos, TellPos64: position reported
//   QueryInfo: code, answer
struct IoCall {
  std::string name;
  std::vector<uint64_t> args;
  bool operator==(const IoCall&) const = default;
};
std::ostream& operator<<(std::ostream& out, const IoCall& call);
std::ostream& operator<<(std::ostream& out, const std::vector<IoCall>& calls);

class MemoryIo {
 public:
  explicit MemoryIo(std::vector<uint8_t> data = {});
  MemoryIo(const MemoryIo&) = delete;
  MemoryIo& operator=(const MemoryIo&) = delete;

  // The object to hand to VwLocalUp.
  HostIo* host() { return &record_.io; }

  // The file's contents, which begin at offset `origin` (nothing can be read before it, so a
  // test can place a few bytes beyond 2^31), and the object's current offset.
  std::vector<uint8_t> data;
  uint64_t origin = 0;
  uint64_t position = 0;

  // Every call, in order.
  std::vector<IoCall> calls;

  // Script. Indexes count calls of that routine from 0 (seeks: SeekTo and SeekTo64 together).
  int32_t queryAnswer = 0;                                      // QueryInfo's result
  uint32_t maxDelivery = std::numeric_limits<uint32_t>::max();  // short reads
  std::set<size_t> failingReads;                                // ReadBytes returns 1
  bool failingReadsDeliver = false;     // ... having copied bytes and moved on anyway
  std::set<size_t> overreportingReads;  // ReadBytes reports wanted + 1 delivered, result 0
  std::set<size_t> failingSeeks;        // the move returns 1 and leaves the object where it is

  // Runs before every call, with the routine's name: the place for any other script.
  std::function<void(MemoryIo& io, const std::string& name)> beforeCall;

  // Leaves SeekTo64 and TellPos64 null; Restore64BitRoutines puts them back.
  void Remove64BitRoutines();
  void Restore64BitRoutines();
  // Moves the object without the filter knowing, as another user of the file would.
  void MoveBehindTheStream(uint64_t offset) { position = offset; }

  // The calls of one routine.
  size_t CountOf(const std::string& name) const;
  std::vector<IoCall> CallsOf(const std::string& name) const;

 private:
  struct Record {
    HostIo io;  // first, so that the filter's HostIo* leads back to the record
    MemoryIo* self;
  };
  static MemoryIo& From(HostIo* io) { return *reinterpret_cast<Record*>(io)->self; }
  static int32_t ReadBytes(HostIo* io, void* buffer, uint32_t wanted, uint32_t* delivered);
  static int32_t SeekTo(HostIo* io, int32_t zero, uint32_t position);
  static int32_t TellPos(HostIo* io, uint32_t* position);
  static int32_t QueryInfo(HostIo* io, int32_t code, int32_t zero);
  static int32_t SeekTo64(HostIo* io, int32_t zero, uint64_t position);
  static int32_t TellPos64(HostIo* io, uint64_t* position);
  int32_t Seek(const char* name, int32_t zero, uint64_t target);
  void Before(const std::string& name);

  Record record_;
  size_t reads_ = 0;
  size_t seeks_ = 0;
};

}  // namespace wp4test

#endif
