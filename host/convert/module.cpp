#include "module.h"

#include <mutex>

#include "lumautil.h"

namespace wp4conv {
namespace {

// The interface version we ask VwGetRtns for: the highest the filter distinguishes, so that
// every entry it defines is written (and the undefined ones are nulled).
constexpr uint16_t kInterfaceVersion = 30;

// Routine-table entries are untyped addresses; each goes back to its routine's own type.
template <typename Fn>
bool Take(const VwRoutine* table, int entry, Fn& slot) {
  slot = reinterpret_cast<Fn>(table[entry]);
  return slot != nullptr;
}

}  // namespace

bool FilterModule::Bind(decltype(&VwGetRtns) getRtns, std::string& error) {
  VwRoutine table[WP4_ROUTINE_TABLE_SIZE] = {};
  getRtns(table, kInterfaceVersion);

  FilterRoutines& r = routines_;
  const bool complete =
      Take(table, WP4_RTN_STREAM_OPEN, r.streamOpen) &&
      Take(table, WP4_RTN_STREAM_SECTION, r.streamSection) &&
      Take(table, WP4_RTN_STREAM_READ, r.streamRead) &&
      Take(table, WP4_RTN_STREAM_TELL, r.streamTell) &&
      Take(table, WP4_RTN_STREAM_SEEK, r.streamSeek) && Take(table, WP4_RTN_GET_INFO, r.getInfo) &&
      Take(table, WP4_RTN_GET_DATA, r.getData) && Take(table, WP4_RTN_SET_DATA, r.setData) &&
      Take(table, WP4_RTN_LOCAL_UP, r.localUp) && Take(table, WP4_RTN_LOCAL_DOWN, r.localDown) &&
      Take(table, WP4_RTN_ALLOC_PROC, r.allocProc) && Take(table, WP4_RTN_FREE_PROC, r.freeProc) &&
      Take(table, WP4_RTN_SET_USER, r.setUser) && Take(table, WP4_RTN_SET_SO_RTN, r.setSoRtn);
  if (!complete) error = "VwGetRtns left routines out";
  return complete;
}

void FilterModule::LocalUp(HostIo* io, InputStream** stream, FilterInstance* inst) const {
  if (bufferKb_ == 0) {
    routines_.localUp(io, stream, inst);
    return;
  }
  // The filter takes its buffer's size from the host-wide option when it makes a stream: the
  // option holds this module's size for that moment only, and one lock keeps another
  // module's size from slipping in between.
  static std::mutex making;
  const std::lock_guard<std::mutex> lock(making);
  unsigned char saved[16] = {};
  uint32_t savedSize = sizeof saved;
  const bool wasSet = UTGetGlobalOption(WP4_OPTION_BUFFER_KB, saved, &savedSize) == 0;
  UTSetGlobalOption(WP4_OPTION_BUFFER_KB, &bufferKb_, sizeof bufferKb_);
  routines_.localUp(io, stream, inst);
  UTSetGlobalOption(WP4_OPTION_BUFFER_KB, wasSet ? saved : nullptr, wasSet ? savedSize : 0);
}

std::string FilterModule::BuildStamp() const {
  char date[12] = {};
  char time[9] = {};
  if (routines_.getInfo(date, 8) != 1 || routines_.getInfo(time, 9) != 1) return "";
  date[sizeof date - 1] = '\0';
  time[sizeof time - 1] = '\0';
  return std::string(date) + " " + time;
}

}  // namespace wp4conv
