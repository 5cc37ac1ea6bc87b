/*
 * Supplies the filter with bytes from memory or from another source. PeekSource keeps the first
 * bytes of its source so that they can be examined and then read again, even where the source
 * cannot seek. HostIoAdapter puts a ByteSource behind the filter's table of I/O callbacks,
 * tracking a 64-bit position and keeping the first read error. An optional gate can stand between
 * the adapter and the source.
 */
#include "host_io.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace wp4conv {

int64_t MemorySource::Read(void* buffer, size_t wanted, std::string&) {
  // Seek clamps position_ to the size, so this subtraction cannot wrap.
  const size_t count = std::min(wanted, bytes_.size() - position_);
  if (count > 0) std::memcpy(buffer, bytes_.data() + position_, count);  // data() may be null
  position_ += count;
  return static_cast<int64_t>(count);
}

bool MemorySource::Seek(uint64_t offset) {
  position_ = static_cast<size_t>(std::min<uint64_t>(offset, bytes_.size()));
  return true;
}

std::string_view PeekSource::Peek(size_t size, std::string& error) {
  // The kept bytes can grow only while the source stands right at their end. Once reading has gone
  // past them, Peek returns what it already has, which may be less than `size`.
  if (aheadSize_ < size && sourceAt_ == aheadSize_ && !sourceEnded_) {
    const size_t capacity = std::max(size, readAhead_);
    if (capacity > aheadCapacity_) {
      // Not cleared: only what the source delivers is ever read from it.
      std::unique_ptr<char[]> larger(new char[capacity]);
      if (aheadSize_ > 0) std::memcpy(larger.get(), ahead_.get(), aheadSize_);
      ahead_ = std::move(larger);
      aheadCapacity_ = capacity;
    }
    size_t got = aheadSize_;
    while (got < size) {
      // Asks for all the free room but stops once `size` is reached: with a read-ahead of 4096, a
      // peek at 16 bytes may keep 4096.
      const int64_t more = source_.Read(ahead_.get() + got, aheadCapacity_ - got, error);
      if (more < 0) return {};
      if (more == 0) {
        sourceEnded_ = true;
        break;
      }
      got += static_cast<size_t>(more);
    }
    aheadSize_ = got;
    sourceAt_ = got;
  }
  // The view points into the kept buffer, so a later Peek that enlarges the buffer invalidates it.
  return std::string_view(ahead_.get(), std::min(size, aheadSize_));
}

int64_t PeekSource::Read(void* buffer, size_t wanted, std::string& error) {
  char* out = static_cast<char*>(buffer);
  size_t got = 0;
  if (position_ < aheadSize_) {
    // With 10 bytes kept, position 6 and 8 wanted, 4 come from here and up to 4 more from the
    // source.
    got = std::min<size_t>(wanted, aheadSize_ - static_cast<size_t>(position_));
    std::memcpy(out, ahead_.get() + position_, got);
    position_ += got;
    if (got == wanted) return static_cast<int64_t>(got);
  }
  if (sourceAt_ != position_) {
    if (!source_.Seek(position_)) {
      error = "the input cannot be repositioned";
      return -1;
    }
    sourceAt_ = position_;
    sourceEnded_ = false;
  }
  if (sourceEnded_) return static_cast<int64_t>(got);
  const int64_t more = source_.Read(out + got, wanted - got, error);
  // A failure after some kept bytes were copied is passed on as a short read; -1 is returned only
  // with nothing to deliver.
  if (more < 0) return got > 0 ? static_cast<int64_t>(got) : -1;
  sourceEnded_ = more == 0;
  position_ += static_cast<uint64_t>(more);
  sourceAt_ = position_;
  return static_cast<int64_t>(got) + more;
}

bool PeekSource::Seek(uint64_t offset) {
  // Going back within the kept bytes needs no seek of the source if nothing past them was read,
  // which is what lets a pipe be peeked at and then read from its start.
  if (offset <= aheadSize_) {
    // Reads go on from the kept bytes; the source must be able to follow them where they end.
    if (sourceAt_ != aheadSize_) {
      if (!source_.Seek(aheadSize_)) return false;
      sourceAt_ = aheadSize_;
      sourceEnded_ = false;
    }
    position_ = offset;
    return true;
  }
  if (!source_.Seek(offset)) return false;
  position_ = sourceAt_ = offset;
  sourceEnded_ = false;
  return true;
}

HostIoAdapter::HostIoAdapter(ByteSource& source, std::atomic<uint64_t>* bytesRead)
    : io_{}, source_(&source), bytesRead_(bytesRead) {
  // The table holds this object's own address, so a copied or moved adapter would still point to
  // the old one.
  io_.word0 = this;
  io_.ReadBytes = ReadBytes;
  io_.SeekTo = SeekTo;
  io_.TellPos = TellPos;
  io_.QueryInfo = QueryInfo;
  io_.SeekTo64 = SeekTo64;
  io_.TellPos64 = TellPos64;
}

void HostIoAdapter::Restart(ByteSource& source, std::atomic<uint64_t>* bytesRead) {
  source_ = &source;
  bytesRead_ = bytesRead;
  position_ = 0;
  atEnd_ = false;
  // Next refuses to read while an error is kept, so a new source needs it cleared.
  readError_.clear();
}

uint64_t HostIoAdapter::Widen(uint32_t streamPosition) const {
  // Finds the full position behind a 32-bit one that lies less than 4 GiB back. With position_
  // 0x100000010 and streamPosition 0xFFFFFFF0 the distance is 0x20, giving 0xFFFFFFF0.
  return position_ - static_cast<uint32_t>(static_cast<uint32_t>(position_) - streamPosition);
}

bool HostIoAdapter::MoveTo(uint64_t position) {
  drained_ = true;  // a stream asks for a move only with its buffer emptied
  // A move to the current place leaves atEnd_ alone and does not notify the gate.
  if (position == position_) return true;
  if (!source_->Seek(position)) return false;
  position_ = position;
  atEnd_ = false;
  if (gate_ != nullptr) gate_->Moved(position);
  return true;
}

// The source until `wanted` bytes or its end.
int64_t HostIoAdapter::Next(uint8_t* buffer, size_t wanted) {
  if (!readError_.empty()) return -1;
  char* out = reinterpret_cast<char*>(buffer);
  size_t got = 0;
  while (got < wanted) {
    const int64_t more = source_->Read(out + got, wanted - got, readError_);
    if (more < 0) return -1;
    if (more == 0) break;
    got += static_cast<size_t>(more);
  }
  return static_cast<int64_t>(got);
}

int32_t HostIoAdapter::ReadBytes(HostIo* io, void* buffer, uint32_t wanted, uint32_t* delivered) {
  HostIoAdapter& self = Of(io);
  self.drained_ = true;
  auto* out = static_cast<uint8_t*>(buffer);
  const int64_t got = wanted == 0           ? 0
                      : self.gate_ != nullptr ? self.gate_->Deliver(out, wanted, self.position_, self)
                                              : self.Next(out, wanted);
  // On failure neither position_ nor `*delivered` changes; the caller sees just -1.
  if (got < 0) return -1;
  // While bytes are being fetched the stream's buffer counts as empty; after a delivery it holds
  // data again.
  self.drained_ = got == 0;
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

// Gives the low 32 bits only: position 0x100000010 is told as 0x10.
int32_t HostIoAdapter::TellPos(HostIo* io, uint32_t* position) {
  *position = static_cast<uint32_t>(Of(io).position_);
  return 0;
}

int32_t HostIoAdapter::QueryInfo(HostIo*, int32_t code, int32_t) {
  // Answering 0 to this one code announces the 64-bit seek and tell routines; other codes get -1.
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
