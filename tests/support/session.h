// One document read end to end through the recording host: the instance, the stream over a
// MemoryIo, the recorders, VwStreamOpen and VwStreamSection; freed again on destruction.
#ifndef WP4TEST_SESSION_H
#define WP4TEST_SESSION_H

#include <array>
#include <cstdint>
#include <vector>

#include "doc_builder.h"
#include "filter_api.h"
#include "lumautil.h"
#include "memory_io.h"
#include "recording_host.h"

namespace wp4test {

// Host option 112, the read-buffer size in kilobytes, for as long as the object lives.
class ScopedBufferOption {
 public:
  explicit ScopedBufferOption(uint32_t kilobytes) {
    UTSetGlobalOption(WP4_OPTION_BUFFER_KB, &kilobytes, sizeof kilobytes);
  }
  ~ScopedBufferOption() { UTSetGlobalOption(WP4_OPTION_BUFFER_KB, nullptr, 0); }
  ScopedBufferOption(const ScopedBufferOption&) = delete;
  ScopedBufferOption& operator=(const ScopedBufferOption&) = delete;
};

// What a host keeps to come back to a place: the stream position and the save data.
struct ResumePoint {
  uint32_t position = 0;
  std::array<uint8_t, WP4_DOC_STATE_SIZE> data{};
};

class Session {
 public:
  // `routines` lists the output routines to install (all sixteen by default).
  explicit Session(std::vector<uint8_t> bytes,
                   const std::vector<int16_t>& routines = kAllOutputRoutines);
  explicit Session(const Doc& doc, const std::vector<int16_t>& routines = kAllOutputRoutines)
      : Session(doc.bytes(), routines) {}
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // One VwStreamRead.
  int16_t Read();
  // Reads until a read returns -1, at most `maxReads` times; the results in order.
  std::vector<int16_t> ReadAll(int maxReads = 10000);

  // VwStreamTell and VwGetData; VwStreamSeek and VwSetData (the result of the seek).
  ResumePoint Mark() const;
  int16_t Resume(const ResumePoint& point);

  uint32_t Tell() const;
  const DocState& state() const { return inst_->state; }

  FilterInstance* inst() const { return inst_; }
  InputStream* stream() const { return stream_; }
  MemoryIo& io() { return io_; }
  RecordingHost& host() { return host_; }
  // What the reads reported so far (VwStreamSection's call is not in it).
  std::vector<Call>& calls() { return host_.calls; }

 private:
  MemoryIo io_;
  RecordingHost host_;
  FilterInstance* inst_ = nullptr;
  InputStream* stream_ = nullptr;
};

// The save data, as a host takes it (VwGetData).
DocState SaveData(const Session& s);

}  // namespace wp4test

#endif
