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
#ifndef WP4CONV_FILTER_SESSION_H
#define WP4CONV_FILTER_SESSION_H

#include <cstdint>
#include <span>
#include <string>

#include "document_sink.h"
#include "filter_api.h"
#include "module.h"

namespace wp4conv {

class FilterSession {
 public:
  explicit FilterSession(const FilterModule& module) : rtn_(module.routines()) {}
  ~FilterSession();
  FilterSession(const FilterSession&) = delete;
  FilterSession& operator=(const FilterSession&) = delete;

  // Creates the instance and the stream over `io`, hands the filter `userData` (and the
  // instance itself as userHandle, so that routines may look at its state) and installs
  // `routines`. False, with the reason, when the filter cannot supply an instance or stream.
  bool Start(HostIo* io, std::span<const OutputRoutine> routines, intptr_t userData,
             std::string& error);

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
  const FilterRoutines& rtn_;
  FilterInstance* inst_ = nullptr;
  InputStream* stream_ = nullptr;
};

}  // namespace wp4conv

#endif
