/*
 * Runs documents one after another through the filter's routine table, holding on to the instance
 * and stream between them. Start settles which stream and output routines are in force; Open,
 * Section and Read work on that state, so a successful Start must come first. A Start that gets no
 * stream still keeps the instance for the next attempt or the destructor.
 */
#include "filter_session.h"

#include <cstring>

namespace wp4conv {

bool FilterSession::Start(HostIoAdapter& io, DocumentSink& sink, std::string& error) {
  const std::span<const OutputRoutine> routines = sink.Routines();
  if (inst_ == nullptr) inst_ = rtn_.allocProc();
  if (inst_ == nullptr) {
    error = "the filter could not create an instance";
    return false;
  }
  rtn_.setUser(reinterpret_cast<intptr_t>(inst_), reinterpret_cast<intptr_t>(&sink), inst_);
  if (stream_ != nullptr && (io_ != &io || !io.drained())) DropStream();
  if (stream_ != nullptr) {
    const uint32_t start = 0;
    // A refused seek is no error: the block below makes another stream.
    if (rtn_.streamSeek(stream_, &start) != 0) DropStream();
  }
  if (stream_ == nullptr) {
    module_.LocalUp(io.io(), &stream_, inst_);  // every routine is the no-op again
    installed_ = {};
    if (stream_ == nullptr) {
      error = "the filter could not create its input stream";
      return false;
    }
    io_ = &io;
  }
  // Compares the table's address and length, not its entries. installed_ only views that table, so
  // it must still exist when a later Start removes its routines.
  if (installed_.data() != routines.data() || installed_.size() != routines.size()) {
    for (const OutputRoutine& routine : installed_) rtn_.setSoRtn(routine.id, nullptr, inst_);
    for (const OutputRoutine& routine : routines) rtn_.setSoRtn(routine.id, routine.fn, inst_);
    installed_ = routines;
  }
  sink.Attach(inst_);
  return true;
}

void FilterSession::DropStream() {
  HostIo* io = nullptr;
  rtn_.localDown(stream_, &io);  // hands our I/O object back; we own and close it
  stream_ = nullptr;
  io_ = nullptr;
}

int16_t FilterSession::Open(FormatReport& report) {
  unsigned char info[WP4_FORMAT_INFO_SIZE] = {};
  const int16_t result = rtn_.streamOpen(0, 0, 0, info, inst_);
  std::memcpy(&report.formatId, info, 4);
  std::memcpy(&report.formatVersion, info + 4, 4);
  // Keeps the name, read from byte 24 on, from running past the buffer if the filter filled it.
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
  if (stream_ != nullptr) DropStream();
  if (inst_ != nullptr) rtn_.freeProc(inst_);
}

}  // namespace wp4conv
