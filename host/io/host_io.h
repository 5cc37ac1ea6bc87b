// The host's I/O object: the HostIo record the filter reads the document through, over any
// source of bytes (a file, standard input, memory).
#ifndef WP4CONV_HOST_IO_H
#define WP4CONV_HOST_IO_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "filter_api.h"
#include "os.h"

namespace wp4conv {

// Where the document's bytes come from.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads up to `wanted` bytes: the count, 0 at the end, -1 on error (reason in `error`).
  virtual int64_t Read(void* buffer, size_t wanted, std::string& error) = 0;
  // Moves to `offset` from the start; false when the source cannot be repositioned.
  virtual bool Seek(uint64_t offset) = 0;
};

// A document held in memory.
class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
  int64_t Read(void* buffer, size_t wanted, std::string& error) override;
  bool Seek(uint64_t offset) override;

 private:
  std::string_view bytes_;
  size_t position_ = 0;
};

// A file (or standard input) as a source of bytes.
class FileSource final : public ByteSource {
 public:
  explicit FileSource(os::InputFile& file) : file_(file) {}
  int64_t Read(void* buffer, size_t wanted, std::string& error) override {
    return file_.Read(buffer, wanted, error);
  }
  bool Seek(uint64_t offset) override { return file_.Seek(offset); }

 private:
  os::InputFile& file_;
};

// A source whose first bytes can be looked at before the document is read: they are read
// ahead once, kept, and then delivered like the rest, so a source that cannot seek, such as a
// pipe, can still be recognised first and then be read from its start.
class PeekSource final : public ByteSource {
 public:
  // The first look reads up to `readAhead` bytes at once, so that a small file is read whole
  // in one go; all of them are kept.
  explicit PeekSource(ByteSource& source, size_t readAhead = 0)
      : source_(source), readAhead_(readAhead) {}

  // The first `size` bytes of the source (fewer for a shorter one), read ahead the first time
  // they are asked for. "" with the reason in `error` when the source cannot be read.
  std::string_view Peek(size_t size, std::string& error);

  int64_t Read(void* buffer, size_t wanted, std::string& error) override;
  // Within the bytes read ahead, always possible while the source itself has not been read
  // beyond them; elsewhere as the source allows.
  bool Seek(uint64_t offset) override;

 private:
  ByteSource& source_;
  size_t readAhead_;
  std::unique_ptr<char[]> ahead_;  // the source's first bytes: aheadSize_ of them
  size_t aheadSize_ = 0, aheadCapacity_ = 0;
  uint64_t position_ = 0;  // of the next byte to deliver
  uint64_t sourceAt_ = 0;  // where the source itself stands
  bool sourceEnded_ = false;  // the source found its end where it stands: no need to ask again
};

// The next bytes of the document, as the HostIo adapter has them: at most `wanted` into
// `buffer`, 0 at the end of the data, -1 when the source failed.
class DocumentBytes {
 public:
  virtual ~DocumentBytes() = default;
  virtual int64_t Next(uint8_t* buffer, size_t wanted) = 0;
};

// Something that sees the document's bytes before the filter does and decides how many of them
// the filter is given at a time: a delivery may end before a byte the gate wants to see the
// filter reach, and the gate may read ahead of the filter and hold bytes back.
class DeliveryGate {
 public:
  virtual ~DeliveryGate() = default;
  // Fills `buffer` with up to `wanted` (at least 1) bytes of the document from `offset` on,
  // taking them from `bytes`; returns their count: at least 1 while the document has bytes,
  // 0 at its end, -1 when the source failed.
  virtual int64_t Deliver(uint8_t* buffer, size_t wanted, uint64_t offset,
                          DocumentBytes& bytes) = 0;
  // The filter moved to `offset`: whatever was held back no longer follows.
  virtual void Moved(uint64_t offset) = 0;
};

// The HostIo the filter is given, over any source of bytes (plain bytes: identification's
// read-ahead and any deciphering lie beneath it). The object tracks the 64-bit position of the
// bytes it delivered.
class HostIoAdapter final : private DocumentBytes {
 public:
  // `bytesRead`, when given, is raised by every byte delivered (for a progress display).
  explicit HostIoAdapter(ByteSource& source, std::atomic<uint64_t>* bytesRead = nullptr);
  HostIoAdapter(const HostIoAdapter&) = delete;
  HostIoAdapter& operator=(const HostIoAdapter&) = delete;

  HostIo* io() { return &io_; }

  // Reads the next document from `source`, from its start: what a worker does between
  // documents, so that a filter stream made over this object can go on being used. Stream
  // positions then count from the new source's start.
  void Restart(ByteSource& source, std::atomic<uint64_t>* bytesRead = nullptr);

  // True while a filter stream over this object holds none of the bytes it was given: its
  // last call here moved it, or a read delivered nothing (the end of the data, or a failure).
  // A stream then moves to any position, 0 included, by asking this object.
  bool drained() const { return drained_; }

  // Puts `gate` (or none) between the document's bytes and the filter.
  void SetGate(DeliveryGate* gate) { gate_ = gate; }

  // True when the last read found no more bytes.
  bool atEnd() const { return atEnd_; }
  // The reason a read failed, or "" when none did.
  const std::string& readError() const { return readError_; }

  // The full offset of a 32-bit stream position (as VwStreamTell reports it) that lies
  // within 4 GB before the offset of the next byte the filter will be given.
  uint64_t Widen(uint32_t streamPosition) const;

 private:
  static HostIoAdapter& Of(HostIo* io) { return *static_cast<HostIoAdapter*>(io->word0); }
  static int32_t ReadBytes(HostIo* io, void* buffer, uint32_t wanted, uint32_t* delivered);
  static int32_t SeekTo(HostIo* io, int32_t zero, uint32_t position);
  static int32_t TellPos(HostIo* io, uint32_t* position);
  static int32_t QueryInfo(HostIo* io, int32_t code, int32_t zero);
  static int32_t SeekTo64(HostIo* io, int32_t zero, uint64_t position);
  static int32_t TellPos64(HostIo* io, uint64_t* position);
  bool MoveTo(uint64_t position);
  int64_t Next(uint8_t* buffer, size_t wanted) override;

  HostIo io_;  // word0 holds `this`: the filter never uses it
  ByteSource* source_;
  std::atomic<uint64_t>* bytesRead_;
  DeliveryGate* gate_ = nullptr;
  uint64_t position_ = 0;
  bool atEnd_ = false;
  bool drained_ = true;
  std::string readError_;
};

}  // namespace wp4conv

#endif
