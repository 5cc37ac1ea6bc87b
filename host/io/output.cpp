/*
 * Output gathers bytes in a fixed buffer and hands them to its sink when the buffer is full or
 * flushed; the first write error sticks, and later bytes are dropped. SpillSink keeps its bytes in
 * a string until a write would pass the limit, then moves them to a temporary file. Once spilled,
 * reading needs a Rewind first.
 */
#include "output.h"

#include <algorithm>

namespace wp4conv {

Output::Output(os::Sink& sink, size_t capacity)
    : sink_(sink), buffer_(new char[capacity]), capacity_(capacity) {}

void Output::Drain() {
  if (error_.empty() && used_ > 0) {
    std::string why;
    if (!sink_.Write(buffer_.get(), used_, why)) error_ = why.empty() ? "write failed" : why;
  }
  used_ = 0;
}

// With capacity 10 and 8 bytes held, 15 new bytes go in as 2, 10 and 3; the last 3 wait for a
// later drain.
void Output::AppendLarge(std::string_view bytes) {
  while (!bytes.empty()) {
    if (used_ == capacity_) Drain();
    const size_t part = std::min(bytes.size(), capacity_ - used_);
    std::memcpy(buffer_.get() + used_, bytes.data(), part);
    used_ += part;
    bytes.remove_prefix(part);
  }
}

bool Output::Flush() {
  Drain();
  return ok();
}

bool SpillSink::Write(const char* data, size_t size, std::string& error) {
  if (!spilled_ && memory_.size() + size <= memoryLimit_) {
    memory_.append(data, size);
    size_ += size;
    return true;
  }
  if (!spilled_) {
    if (!file_.Create(error) || !file_.Write(memory_.data(), memory_.size(), error)) return false;
    memory_.clear();
    memory_.shrink_to_fit();
    spilled_ = true;
  }
  if (!file_.Write(data, size, error)) return false;
  size_ += size;
  return true;
}

bool SpillSink::Rewind(std::string& error) {
  readAt_ = 0;
  return !spilled_ || file_.Rewind(error);
}

int64_t SpillSink::Read(char* buffer, size_t wanted, std::string& error) {
  if (spilled_) return file_.Read(buffer, wanted, error);
  const size_t count = std::min(wanted, memory_.size() - readAt_);
  memory_.copy(buffer, count, readAt_);
  readAt_ += count;
  return static_cast<int64_t>(count);
}

// False means a failed read; a failed write shows in `out.ok()`.
bool SpillSink::CopyTo(Output& out, std::string& error) {
  return ReadBack(error, [&](std::string_view block) {
    out.Append(block);
    return true;
  });
}

}  // namespace wp4conv
