/*
 * Plays the host's I/O routines over a vector of bytes. Each routine finds its MemoryIo through
 * the HostIo pointer, runs the beforeCall hook, works out its answer from the script and the
 * position, and then logs the call with what it reported. A hook can thus change the contents,
 * position or script in time for the call about to run, but does not yet see that call in the log.
 */
#include "memory_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace wp4test {

std::ostream& operator<<(std::ostream& out, const IoCall& call) {
  out << call.name << '(';
  for (size_t i = 0; i < call.args.size(); ++i) out << (i ? ", " : "") << call.args[i];
  return out << ')';
}

std::ostream& operator<<(std::ostream& out, const std::vector<IoCall>& calls) {
  for (const IoCall& call : calls) out << "\n  " << call;
  return out;
}

MemoryIo::MemoryIo(std::vector<uint8_t> bytes) : data(std::move(bytes)) {
  // The routines find the object by this pointer, so a copied record would lead back to the
  // original; hence the deleted copy operations.
  record_.self = this;
  record_.io = HostIo{};
  record_.io.ReadBytes = &ReadBytes;
  record_.io.SeekTo = &SeekTo;
  record_.io.TellPos = &TellPos;
  record_.io.QueryInfo = &QueryInfo;
  Restore64BitRoutines();
}

void MemoryIo::Remove64BitRoutines() {
  record_.io.SeekTo64 = nullptr;
  record_.io.TellPos64 = nullptr;
}

void MemoryIo::Restore64BitRoutines() {
  record_.io.SeekTo64 = &SeekTo64;
  record_.io.TellPos64 = &TellPos64;
}

size_t MemoryIo::CountOf(const std::string& name) const {
  return std::count_if(calls.begin(), calls.end(),
                       [&](const IoCall& call) { return call.name == name; });
}

std::vector<IoCall> MemoryIo::CallsOf(const std::string& name) const {
  std::vector<IoCall> found;
  std::copy_if(calls.begin(), calls.end(), std::back_inserter(found),
               [&](const IoCall& call) { return call.name == name; });
  return found;
}

void MemoryIo::Before(const std::string& name) {
  if (beforeCall) beforeCall(*this, name);
}

int32_t MemoryIo::ReadBytes(HostIo* host, void* buffer, uint32_t wanted, uint32_t* delivered) {
  MemoryIo& io = From(host);
  io.Before("ReadBytes");
  const size_t index = io.reads_++;
  // Below `origin` this subtraction wraps, but the next statement tests for that before using it.
  // With origin 100, position 130 and 50 bytes of data, the offset is 30 and 20 bytes are
  // available.
  const uint64_t offset = io.position - io.origin;
  const uint64_t available =
      io.position >= io.origin && offset < io.data.size() ? io.data.size() - offset : 0;
  // The smallest limit wins: 20 available, 64 wanted and a maxDelivery of 8 deliver 8. At the end
  // of the data the count is 0 and the result still 0.
  const uint32_t count = static_cast<uint32_t>(
      std::min<uint64_t>({available, wanted, static_cast<uint64_t>(io.maxDelivery)}));
  // No pointer is formed from an offset outside the data. The copies below test the count because
  // memcpy must not be given a null source, even for no bytes.
  const uint8_t* source = count != 0 ? io.data.data() + offset : nullptr;
  int32_t result = 0;
  // An index in both sets counts as a failing read.
  if (io.failingReads.count(index) != 0) {
    result = 1;
    *delivered = 0;
    if (io.failingReadsDeliver) {
      if (count != 0) std::memcpy(buffer, source, count);
      io.position += count;
      *delivered = count;
    }
  } else if (io.overreportingReads.count(index) != 0) {
    // Only the report is false: the copy and the move use the real count, so the caller's buffer
    // is not overrun.
    if (count != 0) std::memcpy(buffer, source, count);
    io.position += count;
    *delivered = wanted + 1;
  } else {
    if (count != 0) std::memcpy(buffer, source, count);
    io.position += count;
    *delivered = count;
  }
  io.calls.push_back({"ReadBytes", {wanted, *delivered, static_cast<uint64_t>(result)}});
  return result;
}

int32_t MemoryIo::Seek(const char* name, int32_t zero, uint64_t target) {
  Before(name);
  EXPECT_EQ(zero, 0) << name << "'s second argument must be 0";
  // Failed moves are counted too. The target is not checked against the data, so a move past the
  // end succeeds and later reads deliver nothing.
  const int32_t result = failingSeeks.count(seeks_++) != 0 ? 1 : 0;
  if (result == 0) position = target;
  calls.push_back({name, {target, static_cast<uint64_t>(result)}});
  return result;
}

int32_t MemoryIo::SeekTo(HostIo* host, int32_t zero, uint32_t position) {
  return From(host).Seek("SeekTo", zero, position);
}

int32_t MemoryIo::SeekTo64(HostIo* host, int32_t zero, uint64_t position) {
  return From(host).Seek("SeekTo64", zero, position);
}

int32_t MemoryIo::TellPos(HostIo* host, uint32_t* position) {
  MemoryIo& io = From(host);
  io.Before("TellPos");
  EXPECT_EQ(*position, 0u) << "the filter sets TellPos's answer to 0 before the call";
  *position = static_cast<uint32_t>(io.position);
  // Logs the 32-bit answer as given: at position 0x100000005 that is 5.
  io.calls.push_back({"TellPos", {*position}});
  return 0;
}

int32_t MemoryIo::TellPos64(HostIo* host, uint64_t* position) {
  MemoryIo& io = From(host);
  io.Before("TellPos64");
  EXPECT_EQ(*position, 0u) << "the filter sets TellPos64's answer to 0 before the call";
  *position = io.position;
  io.calls.push_back({"TellPos64", {*position}});
  return 0;
}

int32_t MemoryIo::QueryInfo(HostIo* host, int32_t code, int32_t zero) {
  MemoryIo& io = From(host);
  io.Before("QueryInfo");
  EXPECT_EQ(zero, 0) << "QueryInfo's third argument must be 0";
  // A negative answer is logged sign-extended, so -1 appears as 2^64 - 1.
  io.calls.push_back(
      {"QueryInfo", {static_cast<uint64_t>(code), static_cast<uint64_t>(io.queryAnswer)}});
  return io.queryAnswer;
}

}  // namespace wp4test
