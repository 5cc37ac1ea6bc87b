#include "filter_session.h"

#include <cstring>

namespace wp4conv {

bool FilterSession::Start(HostIo* io, std::span<const OutputRoutine> routines, intptr_t userData,
                          std::string& error) {
  inst_ = rtn_.allocProc();
  if (inst_ == nullptr) {
    error = "the filter could not create an instance";
    return false;
  }
  rtn_.setUser(reinterpret_cast<intptr_t>(inst_), userData, inst_);
  rtn_.localUp(io, &stream_, inst_);
  if (stream_ == nullptr) {
    error = "the filter could not create its input stream";
    return false;
  }
  for (const OutputRoutine& routine : routines) rtn_.setSoRtn(routine.id, routine.fn, inst_);
  return true;
}

int16_t FilterSession::Open(FormatReport& report) {
  unsigned char info[WP4_FORMAT_INFO_SIZE] = {};
  const int16_t result = rtn_.streamOpen(0, 0, 0, info, inst_);
  std::memcpy(&report.formatId, info, 4);
  std::memcpy(&report.formatVersion, info + 4, 4);
  info[sizeof info - 1] = '\0';
  report.name = reinterpret_cast<const char*>(info + 24);
  return result;
}

int16_t FilterSession::Section() { return rtn_.streamSection(0, inst_); }

int16_t FilterSession::Read() { return rtn_.streamRead(stream_, inst_); }

uint32_t FilterSession::Tell() const {
  uint32_t position = 0;
  rtn_.streamTell(stream_, &position);
  return position;
}

FilterSession::~FilterSession() {
  if (stream_ != nullptr) {
    HostIo* io = nullptr;
    rtn_.localDown(stream_, &io);  // hands our I/O object back; we own and close it
  }
  if (inst_ != nullptr) rtn_.freeProc(inst_);
}

}  // namespace wp4conv
