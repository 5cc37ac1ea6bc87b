#include "bench_host.h"

#include <algorithm>
#include <cstring>

#include "lumautil.h"

namespace wp4bench {

MemoryFile::MemoryFile(const uint8_t* data, uint64_t size) : data_(data), size_(size) {
  record_.io = HostIo{};
  record_.io.ReadBytes = ReadBytes;
  record_.io.SeekTo = SeekTo;
  record_.io.TellPos = TellPos;
  record_.io.QueryInfo = QueryInfo;
  record_.io.SeekTo64 = SeekTo64;
  record_.io.TellPos64 = TellPos64;
  record_.self = this;
}

int32_t MemoryFile::ReadBytes(HostIo* io, void* buffer, uint32_t wanted, uint32_t* delivered) {
  MemoryFile& file = From(io);
  const uint64_t left = file.position_ < file.size_ ? file.size_ - file.position_ : 0;
  const auto count = static_cast<uint32_t>(std::min<uint64_t>(left, wanted));
  if (count != 0) std::memcpy(buffer, file.data_ + file.position_, count);
  file.position_ += count;
  *delivered = count;
  return 0;
}

int32_t MemoryFile::SeekTo(HostIo* io, int32_t, uint32_t position) {
  From(io).position_ = position;
  return 0;
}

int32_t MemoryFile::TellPos(HostIo* io, uint32_t* position) {
  *position = static_cast<uint32_t>(From(io).position_);
  return 0;
}

int32_t MemoryFile::QueryInfo(HostIo*, int32_t, int32_t) { return 0; }

int32_t MemoryFile::SeekTo64(HostIo* io, int32_t, uint64_t position) {
  From(io).position_ = position;
  return 0;
}

int32_t MemoryFile::TellPos64(HostIo* io, uint64_t* position) {
  *position = From(io).position_;
  return 0;
}

namespace {

Counts& From(intptr_t userData) { return *reinterpret_cast<Counts*>(userData); }

void CountChar(uint32_t ch, intptr_t, intptr_t data) {
  Counts& counts = From(data);
  ++counts.chars;
  counts.charSum += ch;
}
void CountSpecial(int32_t, intptr_t, intptr_t data) { ++From(data).specials; }
void CountHeight(uint32_t, intptr_t, intptr_t data) { ++From(data).heights; }
void CountTabStop(const TabStop*, intptr_t, intptr_t data) { ++From(data).tabStops; }
int16_t CountBreak(int32_t kind, int32_t, intptr_t, intptr_t data) {
  Counts& counts = From(data);
  ++counts.breaks;
  if (kind == WP4_BREAK_DOCUMENT) ++counts.endBreaks;
  return kind == WP4_BREAK_PARAGRAPH ? counts.answerAtReturn : 0;
}
void CountSection(int32_t, int32_t, int32_t, intptr_t, intptr_t data) { ++From(data).sections; }
void CountError(int32_t, intptr_t, intptr_t data) { ++From(data).errors; }
void CountSpacing(int32_t, int32_t, int32_t, int32_t, intptr_t, intptr_t data) {
  ++From(data).spacings;
}
void CountSubdocBegin(uint32_t, uint32_t, int32_t, intptr_t, intptr_t data) {
  ++From(data).subdocBegins;
}
void CountSubdocEnd(uint32_t, uint32_t, intptr_t, intptr_t data) { ++From(data).subdocEnds; }
void CountColumnsOn(intptr_t, intptr_t data) { ++From(data).columnsOn; }
void CountColumnsOff(intptr_t, intptr_t data) { ++From(data).columnsOff; }
void CountColumnSet(const ColumnSetInfo*, intptr_t, intptr_t data) { ++From(data).columnSets; }
void CountColumn(const ColumnInfo*, intptr_t, intptr_t data) { ++From(data).columns; }
void CountColumnSetEnd(intptr_t, intptr_t data) { ++From(data).columnSetEnds; }
void CountProperty(int32_t, int32_t, int32_t, int32_t, intptr_t, intptr_t data) {
  ++From(data).properties;
}

template <typename Fn>
void Install(FilterInstance* inst, int16_t id, Fn fn) {
  VwSetSoRtn(id, reinterpret_cast<VwRoutine>(fn), inst);
}

}  // namespace

void InstallCountingHost(FilterInstance* inst, Counts* counts) {
  VwSetUser(0, reinterpret_cast<intptr_t>(counts), inst);
  Install(inst, WP4_OUT_CHAR, CountChar);
  Install(inst, WP4_OUT_SPECIAL, CountSpecial);
  Install(inst, WP4_OUT_CHAR_HEIGHT, CountHeight);
  Install(inst, WP4_OUT_TAB_STOP, CountTabStop);
  Install(inst, WP4_OUT_BREAK, CountBreak);
  Install(inst, WP4_OUT_SECTION_TYPE, CountSection);
  Install(inst, WP4_OUT_ERROR, CountError);
  Install(inst, WP4_OUT_SPACING, CountSpacing);
  Install(inst, WP4_OUT_SUBDOC_BEGIN, CountSubdocBegin);
  Install(inst, WP4_OUT_SUBDOC_END, CountSubdocEnd);
  Install(inst, WP4_OUT_COLUMNS_ON, CountColumnsOn);
  Install(inst, WP4_OUT_COLUMNS_OFF, CountColumnsOff);
  Install(inst, WP4_OUT_COLUMN_SET_BEGIN, CountColumnSet);
  Install(inst, WP4_OUT_COLUMN, CountColumn);
  Install(inst, WP4_OUT_COLUMN_SET_END, CountColumnSetEnd);
  Install(inst, WP4_OUT_PROPERTY, CountProperty);
}

void SetBufferKilobytes(uint32_t kilobytes) {
  if (kilobytes == 0) {
    UTSetGlobalOption(WP4_OPTION_BUFFER_KB, nullptr, 0);
  } else {
    UTSetGlobalOption(WP4_OPTION_BUFFER_KB, &kilobytes, sizeof kilobytes);
  }
}

ReadSummary ReadDocument(const uint8_t* data, uint64_t size, Counts* counts) {
  ReadSummary summary;
  MemoryFile file(data, size);
  FilterInstance* inst = VwAllocProc();
  if (inst == nullptr) return summary;
  InputStream* stream = nullptr;
  VwLocalUp(file.host(), &stream, inst);
  if (stream == nullptr) {
    VwFreeProc(inst);
    return summary;
  }
  if (counts != nullptr) InstallCountingHost(inst, counts);
  unsigned char formatInfo[WP4_FORMAT_INFO_SIZE] = {};
  VwStreamOpen(0, 0, 0, formatInfo, inst);
  VwStreamSection(0, inst);
  do {
    summary.lastResult = VwStreamRead(stream, inst);
    ++summary.reads;
    if (summary.lastResult == 0) ++summary.stops;
  } while (summary.lastResult == 0);
  VwStreamTell(stream, &summary.endPosition);
  HostIo* io = nullptr;
  VwLocalDown(stream, &io);
  VwFreeProc(inst);
  return summary;
}

}  // namespace wp4bench
