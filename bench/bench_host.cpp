/*
 * Drives one document through the filter and counts what comes out. The in-memory and on-disk
 * entry points wrap their bytes in an I/O object and hand it to the ReadDocument that takes a
 * HostIo, which sets up an instance, reads to the end and tears it down. The counting routines
 * share one Counts, reached through a user word that has to be set before they run.
 */
#include "bench_host.h"

#include "lumautil.h"
#include "os.h"

namespace wp4bench {
namespace {

// A file read as wp4conv reads it, through its OS seam.
struct FileBytes final : wp4conv::ByteSource {
  explicit FileBytes(wp4conv::os::InputFile& file) : file(file) {}
  int64_t Read(void* buffer, size_t wanted, std::string& why) override {
    const int64_t got = file.Read(buffer, wanted, why);
    // Keeps the reason, because ReadDocument returns a summary with no text; a later failure
    // replaces an earlier one.
    if (got < 0) error = why;
    return got;
  }
  bool Seek(uint64_t offset) override { return file.Seek(offset); }
  wp4conv::os::InputFile& file;
  std::string error;
};

// No null check here: ReadDocument installs the counting routines only when it was given a Counts.
Counts& From(intptr_t userData) { return *reinterpret_cast<Counts*>(userData); }

// The sum depends on the content too: 'A' and 'B' give chars 2 and charSum 65 + 66 = 131. A change
// of order does not show in it.
void CountChar(uint32_t ch, intptr_t, intptr_t data) {
  Counts& counts = From(data);
  ++counts.chars;
  counts.charSum += ch;
}
void CountSpecial(int32_t, intptr_t, intptr_t data) { ++From(data).specials; }
void CountHeight(uint32_t, intptr_t, intptr_t data) { ++From(data).heights; }
void CountTabStop(const TabStop*, intptr_t, intptr_t data) { ++From(data).tabStops; }
// A document end counts in both breaks and endBreaks. Only a paragraph break gets the caller's
// answer; other kinds get 0.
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

// The cast drops the routine's signature, so the compiler cannot catch an id paired with the wrong
// function, and a call through a mismatched type is undefined behaviour.
template <typename Fn>
void Install(FilterInstance* inst, int16_t id, Fn fn) {
  VwSetSoRtn(id, reinterpret_cast<VwRoutine>(fn), inst);
}

}  // namespace

void InstallCountingHost(FilterInstance* inst, Counts* counts) {
  // The routines read the second word, their last parameter, and ignore the first. Only a pointer
  // is passed, so the Counts must outlive the reading.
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
  MemoryFile file(data, size);
  return ReadDocument(file.host(), counts);
}

ReadSummary ReadDocumentFile(const std::string& path, Counts* counts, std::string& error) {
  wp4conv::os::InputFile file;
  if (!file.Open(path, error)) return {};
  FileBytes source(file);
  wp4conv::HostIoAdapter io(source);
  const ReadSummary summary = ReadDocument(io.io(), counts);
  // Empty when no read failed, so this also clears whatever the caller's string held.
  error = source.error;
  return summary;
}

ReadSummary ReadDocument(HostIo* host, Counts* counts) {
  ReadSummary summary;
  FilterInstance* inst = VwAllocProc();
  if (inst == nullptr) return summary;
  InputStream* stream = nullptr;
  VwLocalUp(host, &stream, inst);
  if (stream == nullptr) {
    VwFreeProc(inst);
    return summary;
  }
  if (counts != nullptr) InstallCountingHost(inst, counts);
  unsigned char formatInfo[WP4_FORMAT_INFO_SIZE] = {};
  VwStreamOpen(0, 0, 0, formatInfo, inst);
  VwStreamSection(0, inst);
  // After a 0 the reading carries on; any other result ends it. Results 0, 0, -1 give reads 3,
  // stops 2 and lastResult -1.
  do {
    summary.lastResult = VwStreamRead(stream, inst);
    ++summary.reads;
    if (summary.lastResult == 0) ++summary.stops;
  } while (summary.lastResult == 0);
  // Asked before VwLocalDown, while the stream is still up.
  VwStreamTell(stream, &summary.endPosition);
  HostIo* io = nullptr;
  VwLocalDown(stream, &io);
  VwFreeProc(inst);
  return summary;
}

}  // namespace wp4bench
