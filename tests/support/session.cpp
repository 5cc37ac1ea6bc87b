/*
 * Brings up an instance and a stream over in-memory bytes, drives reads through them and tears
 * both down. A failed setup step is reported to the test and leaves null pointers, which the
 * destructor checks for.
 */
#include "session.h"

#include <gtest/gtest.h>

namespace wp4test {

DocState SaveData(const Session& s) {
  DocState state;
  VwGetData(&state, s.inst());
  return state;
}

Session::Session(std::vector<uint8_t> bytes, const std::vector<int16_t>& routines)
    : io_(std::move(bytes)) {
  inst_ = VwAllocProc();
  if (inst_ == nullptr) {
    ADD_FAILURE() << "VwAllocProc failed";
    return;
  }
  VwLocalUp(io_.host(), &stream_, inst_);
  if (stream_ == nullptr) {
    ADD_FAILURE() << "VwLocalUp made no stream";
    return;
  }
  // Has to follow VwLocalUp, which leaves the routines as no-ops; those not in `routines` stay
  // that way.
  host_.Install(inst_, routines);
  unsigned char formatInfo[WP4_FORMAT_INFO_SIZE] = {};
  EXPECT_EQ(VwStreamOpen(0, 0, 0, formatInfo, inst_), 0);
  EXPECT_EQ(VwStreamSection(0, inst_), 0);
  host_.calls.clear();
}

Session::~Session() {
  if (stream_ != nullptr) {
    HostIo* io = nullptr;
    // The stream goes down before the instance is freed, and must hand back the same io it was
    // given.
    VwLocalDown(stream_, &io);
    EXPECT_EQ(io, io_.host());
  }
  if (inst_ != nullptr) VwFreeProc(inst_);
}

int16_t Session::Read() { return VwStreamRead(stream_, inst_); }

std::vector<int16_t> Session::ReadAll(int maxReads) {
  std::vector<int16_t> results;
  while (static_cast<int>(results.size()) < maxReads) {
    results.push_back(Read());
    // The -1 is kept as the last result, whether the data ended or a code was malformed.
    if (results.back() == -1) return results;
  }
  ADD_FAILURE() << "no read returned -1 in " << maxReads << " reads";
  return results;
}

ResumePoint Session::Mark() const {
  ResumePoint point;
  EXPECT_EQ(VwStreamTell(stream_, &point.position), 0);
  VwGetData(point.data.data(), inst_);
  return point;
}

int16_t Session::Resume(const ResumePoint& point) {
  VwSetData(point.data.data(), inst_);
  return VwStreamSeek(stream_, &point.position);
}

uint32_t Session::Tell() const {
  uint32_t position = 0;
  VwStreamTell(stream_, &position);
  return position;
}

}  // namespace wp4test
