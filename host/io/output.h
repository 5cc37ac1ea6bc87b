// Output on its way to a sink: gathered into one large block so that the sink sees few,
// large writes, and never a write per character.
#ifndef WP4CONV_OUTPUT_H
#define WP4CONV_OUTPUT_H

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "os.h"

namespace wp4conv {

class Output {
 public:
  static constexpr size_t kDefaultCapacity = 256 * 1024;

  explicit Output(os::Sink& sink, size_t capacity = kDefaultCapacity);
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  void Append(std::string_view bytes) {
    if (bytes.size() <= capacity_ - used_) {
      std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
      used_ += bytes.size();
    } else {
      AppendLarge(bytes);
    }
  }
  void Put(char byte) {
    if (used_ == capacity_) Drain();
    buffer_[used_++] = byte;
  }

  // Hands everything gathered to the sink. False, from the first failed write on.
  bool Flush();
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

 private:
  void AppendLarge(std::string_view bytes);
  void Drain();

  os::Sink& sink_;
  std::unique_ptr<char[]> buffer_;
  size_t capacity_;
  size_t used_ = 0;
  std::string error_;
};

// Bytes that must wait until the end of the document (collected notes, the parts of a
// package): held in memory up to `memoryLimit` bytes, beyond that in a temporary file, so
// that memory stays bounded whatever they hold. Written in order, then read back from the
// start.
class SpillSink final : public os::Sink {
 public:
  static constexpr size_t kDefaultMemoryLimit = 256 * 1024;

  explicit SpillSink(size_t memoryLimit = kDefaultMemoryLimit) : memoryLimit_(memoryLimit) {}
  bool Write(const char* data, size_t size, std::string& error) override;
  // The bytes written so far.
  uint64_t size() const { return size_; }
  // Back to the start, for reading.
  bool Rewind(std::string& error);
  // Reads up to `wanted` bytes; the count, 0 at the end, -1 on error.
  int64_t Read(char* buffer, size_t wanted, std::string& error);
  // Appends everything written so far to `out`, reading from the start.
  bool CopyTo(Output& out, std::string& error);
  // Hands everything written so far, from the start, to `each` a block at a time (a
  // std::string_view; it returns false to stop); false when a read fails, with the reason in
  // `error`, or when `each` stops.
  template <typename Each>
  bool ReadBack(std::string& error, Each each) {
    if (!spilled_) return each(std::string_view(memory_));
    if (!Rewind(error)) return false;
    char block[64 * 1024];
    for (;;) {
      const int64_t got = Read(block, sizeof block, error);
      if (got < 0) return false;
      if (got == 0) return true;
      if (!each(std::string_view(block, static_cast<size_t>(got)))) return false;
    }
  }

 private:
  size_t memoryLimit_;
  std::string memory_;
  bool spilled_ = false;
  os::TempFile file_;
  uint64_t size_ = 0;
  size_t readAt_ = 0;
};

// A sink that keeps everything in a string (tests, fuzzing, benchmarks).
class StringSink final : public os::Sink {
 public:
  explicit StringSink(std::string& bytes) : bytes_(bytes) {}
  bool Write(const char* data, size_t size, std::string&) override {
    bytes_.append(data, size);
    return true;
  }

 private:
  std::string& bytes_;
};

// A sink that keeps nothing: the output of what a format leaves out.
class NullSink final : public os::Sink {
 public:
  bool Write(const char*, size_t, std::string&) override { return true; }
};

// Notes collected for the end of the document: an Output over a SpillSink.
class NoteStore {
 public:
  NoteStore() : out_(sink_, 64 * 1024) {}
  Output& out() { return out_; }
  // Appends the collected notes to `main`. False, with the reason in `error`, if the notes
  // could not be kept.
  bool MoveTo(Output& main, std::string& error) {
    if (!out_.Flush()) {
      error = "cannot keep the notes: " + out_.error();
      return false;
    }
    if (!sink_.CopyTo(main, error)) {
      error = "cannot keep the notes: " + error;
      return false;
    }
    return true;
  }

 private:
  SpillSink sink_;
  Output out_;
};

}  // namespace wp4conv

#endif
