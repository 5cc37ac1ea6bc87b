// One document read through the filter, in the order the filter requires:
//
//   VwAllocProc                   a fresh instance
//   VwSetUser                     the two words every output routine receives
//   VwLocalUp                     the stream over the host's I/O object; this also resets
//                                 every output routine to the no-op, so ...
//   VwSetSoRtn (each routine)     ... the routines are installed only now
//   VwStreamOpen, VwStreamSection
//   VwStreamRead ... until it returns -1
//   VwLocalDown, VwFreeProc       (in either order)
//
// A session reads one document after another. The instance and the stream with its buffer are
// made for the first and kept for the next when the interface allows it: VwStreamOpen gives a
// used instance its starting state again (the scratch bytes it keeps are written before they
// are read, and every read begins by clearing the rest), and a stream over the same I/O object
// that holds none of the last document's bytes reads the next from its start after
// VwStreamSeek to 0. Otherwise the stream is made anew.
#ifndef WP4CONV_FILTER_SESSION_H
#define WP4CONV_FILTER_SESSION_H

#include <cstdint>
#include <span>
#include <string>

#include "document_sink.h"
#include "filter_api.h"
#include "host_io.h"
#include "module.h"

namespace wp4conv {

class FilterSession {
 public:
  explicit FilterSession(const FilterModule& module)
      : module_(module), rtn_(module.routines()) {}
  ~FilterSession();
  FilterSession(const FilterSession&) = delete;
  FilterSession& operator=(const FilterSession&) = delete;

  // Begins a document read through `io` into `sink`: the instance and the stream over `io`,
  // made or kept, the filter handed the sink as user data (and the instance itself as
  // userHandle, so that routines may look at its state), the sink's routines installed (those
  // of the last document removed) and the sink attached to the instance. False, with the
  // reason, when the filter cannot supply an instance or stream.
  bool Start(HostIoAdapter& io, DocumentSink& sink, std::string& error);

  // VwStreamOpen, filling `report`; then VwStreamSection. Their results (always 0).
  int16_t Open(FormatReport& report);
  int16_t Section();

  // One VwStreamRead: 0 when an output routine asked to stop at a hard return, -1 at the
  // end of the data or after a malformed function code.
  int16_t Read();

  // The stream position, 32 bits (VwStreamTell).
  uint32_t Tell() const;

  // The instance, for what its state says (null before Start).
  const FilterInstance* instance() const { return inst_; }

 private:
  void DropStream();

  const FilterModule& module_;
  const FilterRoutines& rtn_;
  FilterInstance* inst_ = nullptr;
  InputStream* stream_ = nullptr;
  HostIoAdapter* io_ = nullptr;             // the stream's I/O object
  std::span<const OutputRoutine> installed_;  // the routines the stream has
};

}  // namespace wp4conv

#endif
