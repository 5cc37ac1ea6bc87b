#include "host_io.h"

#include <algorithm>
#include <cstring>

namespace wp4conv {

int64_t MemorySource::Read(void* buffer, size_t wanted, std::string&) {
  const size_t count = std::min(wanted, bytes_.size() - position_);
  std::memcpy(buffer, bytes_.data() + position_, count);
  position_ += count;
  return static_cast<int64_t>(count);
}

bool MemorySource::Seek(uint64_t offset) {
  position_ = static_cast<size_t>(std::min<uint64_t>(offset, bytes_.size()));
  return true;
}

HostIoAdapter::HostIoAdapter(ByteSource& source, std::atomic<uint64_t>* bytesRead)
    : io_{}, source_(source), bytesRead_(bytesRead) {
  io_.word0 = this;
  io_.ReadBytes = ReadBytes;
  io_.SeekTo = SeekTo;
  io_.TellPos = TellPos;
  io_.QueryInfo = QueryInfo;
  io_.SeekTo64 = SeekTo64;
  io_.TellPos64 = TellPos64;
}

std::string_view HostIoAdapter::Head() {
  while (!headRead_ && headLength_ < sizeof head_) {
    const int64_t got = source_.Read(head_ + headLength_, sizeof head_ - headLength_, readError_);
    if (got <= 0) break;
    headLength_ += static_cast<size_t>(got);
  }
  headRead_ = true;
  return {head_, headLength_};
}

uint64_t HostIoAdapter::Widen(uint32_t streamPosition) const {
  return position_ - static_cast<uint32_t>(static_cast<uint32_t>(position_) - streamPosition);
}

bool HostIoAdapter::MoveTo(uint64_t position) {
  if (position == position_) return true;
  if (!source_.Seek(position)) return false;
  position_ = position;
  headDelivered_ = headLength_;  // the read-ahead bytes are behind us now
  atEnd_ = false;
  if (gate_ != nullptr) gate_->Moved(position);
  return true;
}

// The read-ahead bytes first, then the source until `wanted` bytes or its end.
int64_t HostIoAdapter::Next(uint8_t* buffer, size_t wanted) {
  if (!readError_.empty()) return -1;
  char* out = reinterpret_cast<char*>(buffer);
  size_t got = 0;
  if (headDelivered_ < headLength_) {
    got = std::min<size_t>(wanted, headLength_ - headDelivered_);
    std::memcpy(out, head_ + headDelivered_, got);
    headDelivered_ += got;
  }
  while (got < wanted) {
    const int64_t more = source_.Read(out + got, wanted - got, readError_);
    if (more < 0) return -1;
    if (more == 0) break;
    got += static_cast<size_t>(more);
  }
  return static_cast<int64_t>(got);
}

int32_t HostIoAdapter::ReadBytes(HostIo* io, void* buffer, uint32_t wanted, uint32_t* delivered) {
  HostIoAdapter& self = Of(io);
  auto* out = static_cast<uint8_t*>(buffer);
  const int64_t got = wanted == 0           ? 0
                      : self.gate_ != nullptr ? self.gate_->Deliver(out, wanted, self.position_, self)
                                              : self.Next(out, wanted);
  if (got < 0) return -1;
  self.atEnd_ = got == 0;
  self.position_ += static_cast<uint64_t>(got);
  if (self.bytesRead_ != nullptr)
    self.bytesRead_->fetch_add(static_cast<uint64_t>(got), std::memory_order_relaxed);
  *delivered = static_cast<uint32_t>(got);
  return 0;
}

int32_t HostIoAdapter::SeekTo(HostIo* io, int32_t, uint32_t position) {
  return Of(io).MoveTo(position) ? 0 : -1;
}

int32_t HostIoAdapter::TellPos(HostIo* io, uint32_t* position) {
  *position = static_cast<uint32_t>(Of(io).position_);
  return 0;
}

int32_t HostIoAdapter::QueryInfo(HostIo*, int32_t code, int32_t) {
  return code == WP4_QUERY_64BIT_POSITIONS ? 0 : -1;
}

int32_t HostIoAdapter::SeekTo64(HostIo* io, int32_t, uint64_t position) {
  return Of(io).MoveTo(position) ? 0 : -1;
}

int32_t HostIoAdapter::TellPos64(HostIo* io, uint64_t* position) {
  *position = Of(io).position_;
  return 0;
}

}  // namespace wp4conv
