// The module under a hostile host: one input drives both the document and everything the host
// does around it, and every run is checked against the filter's guarantees, not only for
// crashes. Header-only so that the fuzz target and the regression test share it.
//
// Input layout (missing bytes read as 0), after the expansion of its run-length form
// (run_length.h):
//   byte 0   host setup: bits 0-2 buffer option, 3 offer the 64-bit routines, 4 transparent
//            faults only, 5 free the instance before the stream, 6 open a fresh instance
//            before restoring, 7 install the tab-stop routine under its alternative ID
//   byte 1   bit 0: the first 692 document bytes are a state the host puts back first;
//            bit 1: at a resume point, put back the saved copy only where a block or a note
//            is open (elsewhere the filter must not need it)
//   byte 2   number of I/O script bytes, byte 3 number of host script bytes
//   then the I/O script, the host script, [the state], and the document.
//
// Checks, for every input:
//   - every read returns 0 or -1 and begins with the replay of the state it started from;
//   - a read returning 0 ends with OutBreak(1, 0) answered 1, just after a hard-return byte,
//     outside headers, footers and notes; a stoppable hard return answered 1 does stop;
//   - a read returning -1 ends with OutBreak(2, 0) or OutError(9), and neither call appears
//     anywhere else;
//   - after the end of the data a further read gives only the replay and OutBreak(2, 0);
//   - short reads, a host that moves its object, the choice of positioning routines and the
//     buffer size never change what the host receives;
//   - stopping, saving a resume point and resuming from it, on the same or a fresh instance,
//     gives exactly the calls of one uninterrupted read (apart from the replays);
//   - failing reads and moves end a read at worst, and the reads run out in bounded time.
#ifndef WP4FUZZ_MODULE_HARNESS_H
#define WP4FUZZ_MODULE_HARNESS_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "filter_api.h"
#include "lumautil.h"
#include "run_length.h"

namespace wp4fuzz {

// One host call as recorded: the routine and up to five values.
enum Routine : uint8_t {
  kChar = 1,
  kSpecial,
  kCharHeight,
  kTabStop,
  kBreak,
  kSectionType,
  kError,
  kSpacing,
  kSubdocBegin,
  kSubdocEnd,
  kColumnsOn,
  kColumnsOff,
  kColumnSetBegin,
  kColumn,
  kColumnSetEnd,
  kProperty,
  kReadEnd,  // not a host call: marks the end of a read in a stream of calls
};

struct Call {
  uint8_t routine;
  int32_t a, b, c, d;
  bool operator==(const Call& other) const {
    return routine == other.routine && a == other.a && b == other.b && c == other.c && d == other.d;
  }
};

inline std::string Describe(const Call& call) {
  static const char* const kNames[] = {
      "?",          "Char",           "Special", "CharHeight",   "TabStop",   "Break",
      "Section",    "Error",          "Spacing", "SubdocBegin",  "SubdocEnd", "ColumnsOn",
      "ColumnsOff", "ColumnSetBegin", "Column",  "ColumnSetEnd", "Property",  "ReadEnd"};
  char text[128];
  std::snprintf(text, sizeof text, "%s(%d, %d, %d, %d)",
                call.routine <= kReadEnd ? kNames[call.routine] : "?", call.a, call.b, call.c,
                call.d);
  return text;
}

// The calls with which a read re-announces state `s`.
inline std::vector<Call> Replay(const DocState& s) {
  static constexpr int32_t kUnderline[] = {13, 5, 4, 5};
  std::vector<Call> calls;
  if (s.boldOn != 0) calls.push_back({kProperty, 8, 2, 1, 0});
  if (s.strikeOn != 0) calls.push_back({kProperty, 8, 12, 1, 0});
  if (s.underlineOn != 0 && s.underlineStyle < 4)
    calls.push_back({kProperty, 8, kUnderline[s.underlineStyle], 1, 0});
  calls.push_back({kCharHeight, s.fontHalfPoints, 0, 0, 0});
  if (s.leftIndent != 0 || s.rightIndent != 0 || s.firstLineIndent != 0)
    calls.push_back({kProperty, 13, 0, 0, 0});
  calls.push_back({kProperty, 12, 1, 0, 0});
  calls.push_back({kProperty, 21, 0, 0, 0});
  for (const TabStop& stop : s.tabs)
    if (stop.position > 0)
      calls.push_back({kTabStop, stop.kind, stop.alignChar, stop.leader, stop.position});
  calls.push_back({kProperty, 23, 0, 0, 0});
  calls.push_back({kProperty, 13, 0, 0, 0});
  // The product of the two unsigned fields read as a signed 32-bit number, then halved.
  const auto product = static_cast<int32_t>(static_cast<uint32_t>(s.lineHeight) * s.lineSpacing);
  calls.push_back({kSpacing, 3, product / 2, 0, 0});
  return calls;
}

inline bool IsHardReturn(uint8_t byte) {
  return byte == 0x0A || byte == 0x8C || byte == 0x88 || byte == 0xAF;
}

// Script bytes, taken one at a time; 0 once they run out, which means "behave".
struct Script {
  const uint8_t* bytes = nullptr;
  size_t size = 0, next = 0;
  uint8_t Take() { return next < size ? bytes[next++] : 0; }
};

// ------------------------------------------------------------------ the host's I/O object

struct ScriptedIo {
  HostIo io;  // first, so that the filter's HostIo* is this record
  const uint8_t* doc = nullptr;
  uint32_t size = 0;
  uint64_t position = 0;
  Script* script = nullptr;  // null: a healthy host
  bool transparentOnly = false;
  bool inRead = false;  // the filter is inside VwStreamRead
  bool harmed = false;  // a fault has kept data from the filter during a read
  bool lastSeekFailed = false;
  int seeks = 0;
  std::string* failure = nullptr;

  static ScriptedIo* Of(HostIo* io) { return reinterpret_cast<ScriptedIo*>(io); }
  uint8_t Take() { return script != nullptr ? script->Take() : 0; }

  static int32_t ReadBytes(HostIo* io, void* buffer, uint32_t wanted, uint32_t* delivered) {
    ScriptedIo& self = *Of(io);
    const uint64_t left = self.position < self.size ? self.size - self.position : 0;
    uint32_t give = static_cast<uint32_t>(left < wanted ? left : wanted);
    const uint8_t step = self.Take();
    int kind = step & 7;
    if (self.transparentOnly && kind >= 3 && kind <= 6) kind = 0;
    if (kind >= 3 && kind <= 6 && give > 0 && self.inRead) self.harmed = true;
    const uint32_t shortBy = 1u + (step >> 3);
    if ((kind == 1 || kind == 2) && give > shortBy) give = shortBy;
    if (kind == 6) give = 0;
    if (give > 0) std::memcpy(buffer, self.doc + self.position, give);
    self.position += give;
    *delivered = give;
    switch (kind) {
      case 2:
      case 7: self.position = (static_cast<uint64_t>(step >> 3) * 37u) % (self.size + 2u); break;
      case 3: *delivered = 0; return -1;
      case 4: return 1;  // bytes delivered, yet a failure
      case 5: *delivered = wanted + 1u + (step >> 3); return 0;
      default: break;
    }
    return 0;
  }
  static int32_t Seek(HostIo* io, uint64_t position) {
    ScriptedIo& self = *Of(io);
    const uint8_t step = self.Take();
    ++self.seeks;
    self.lastSeekFailed = !self.transparentOnly && (step & 7) == 7;
    if (self.lastSeekFailed) {
      if (self.inRead && position < self.size) self.harmed = true;
      return -1;
    }
    self.position = position;
    return 0;
  }
  static int32_t SeekTo(HostIo* io, int32_t zero, uint32_t position) {
    if (zero != 0) Of(io)->Fail("SeekTo's second argument is not 0");
    return Seek(io, position);
  }
  static int32_t SeekTo64(HostIo* io, int32_t zero, uint64_t position) {
    if (zero != 0) Of(io)->Fail("SeekTo64's second argument is not 0");
    if (!Of(io)->inRead) Of(io)->Fail("VwStreamSeek moved the object with SeekTo64");
    return Seek(io, position);
  }
  static int32_t TellPos(HostIo* io, uint32_t* position) {
    if (*position != 0) Of(io)->Fail("TellPos's answer was not cleared first");
    *position = static_cast<uint32_t>(Of(io)->position);
    return 0;
  }
  static int32_t TellPos64(HostIo* io, uint64_t* position) {
    if (*position != 0) Of(io)->Fail("TellPos64's answer was not cleared first");
    *position = Of(io)->position;
    return 0;
  }
  static int32_t QueryInfo(HostIo* io, int32_t code, int32_t zero) {
    if (code != 24 || zero != 0) Of(io)->Fail("QueryInfo asked something other than (24, 0)");
    return (Of(io)->Take() & 1) != 0 ? 1 : 0;
  }

  void Fail(const char* what) {
    if (failure != nullptr && failure->empty()) *failure = what;
  }

  ScriptedIo(const uint8_t* document, uint32_t length, bool wide) : doc(document), size(length) {
    std::memset(&io, 0, sizeof io);
    io.ReadBytes = &ReadBytes;
    io.SeekTo = &SeekTo;
    io.TellPos = &TellPos;
    io.QueryInfo = &QueryInfo;
    if (wide) {
      io.SeekTo64 = &SeekTo64;
      io.TellPos64 = &TellPos64;
    }
  }
};

// ------------------------------------------------------------------------ the recording host

// A hard return the reference read passed: where the stream stood after it, where its break
// stands in the reference calls, and how many calls the paragraph reset after it made.
struct BreakPoint {
  uint32_t position;
  size_t index;
  int resets;
};

constexpr intptr_t kCookie = 0x5ca1ab1e;

struct Host {
  std::vector<Call> calls;  // the current read's calls
  std::string* failure = nullptr;
  FilterInstance* inst = nullptr;
  InputStream* stream = nullptr;
  const uint8_t* doc = nullptr;
  uint32_t size = 0;
  Script* answers = nullptr;  // null: every break is answered 0
  // Breaks the host answered 1, and those of them that must stop the read: the number of
  // calls up to and including each.
  std::vector<size_t> answeredOne, mustStop;
  std::vector<BreakPoint>* breaks = nullptr;  // reference run: where the hard returns were
  size_t contentBase = 0;                     // reference run: content calls before this read
  size_t replayLength = 0;

  void Fail(const std::string& what) {
    if (failure->empty()) *failure = what;
  }
  static Host& Of(intptr_t handle, intptr_t data) {
    Host& host = *reinterpret_cast<Host*>(handle);
    if (data != kCookie) host.Fail("an output routine got the wrong user words");
    return host;
  }
  void Add(uint8_t routine, int32_t a = 0, int32_t b = 0, int32_t c = 0, int32_t d = 0) {
    calls.push_back({routine, a, b, c, d});
  }

  static void OnChar(uint32_t ch, intptr_t h, intptr_t d) {
    Host& host = Of(h, d);
    if (ch > 0xFF) host.Fail("OutChar beyond a byte");
    host.Add(kChar, static_cast<int32_t>(ch));
  }
  static void OnSpecial(int32_t kind, intptr_t h, intptr_t d) { Of(h, d).Add(kSpecial, kind); }
  static void OnCharHeight(uint32_t halfPoints, intptr_t h, intptr_t d) {
    Of(h, d).Add(kCharHeight, static_cast<int32_t>(halfPoints));
  }
  static void OnTabStop(const TabStop* stop, intptr_t h, intptr_t d) {
    Of(h, d).Add(kTabStop, stop->kind, stop->alignChar, stop->leader, stop->position);
  }
  static int16_t OnBreak(int32_t kind, int32_t zero, intptr_t h, intptr_t d) {
    Host& host = Of(h, d);
    if (zero != 0) host.Fail("OutBreak's second argument is not 0");
    host.Add(kBreak, kind);
    if (kind != 1) return 0;
    uint32_t position = 0;
    VwStreamTell(host.stream, &position);
    if (position == 0 || position > host.size) {
      host.Fail("OutBreak(1, 0) at a position outside the document");
      return 0;
    }
    const bool stoppable =
        IsHardReturn(host.doc[position - 1]) && host.inst->state.subdocMarker == 0;
    if (host.breaks != nullptr) {
      const DocState& s = host.inst->state;
      const int resets = (s.leftIndent != 0 || s.rightIndent != 0 || s.firstLineIndent != 0) +
                         (host.inst->alignPending != 0);
      host.breaks->push_back(
          {position, host.contentBase + host.calls.size() - host.replayLength, resets});
    }
    if (host.answers == nullptr) return 0;
    static constexpr int16_t kAnswers[] = {0, 1, -1, 0x0101};
    const int16_t answer = kAnswers[host.answers->Take() & 3];
    if (answer == 1) host.answeredOne.push_back(host.calls.size());
    if (answer == 1 && stoppable) host.mustStop.push_back(host.calls.size());
    return answer;
  }
  static void OnSectionType(int32_t a, int32_t b, int32_t c, intptr_t h, intptr_t d) {
    Of(h, d).Add(kSectionType, a, b, c);
  }
  static void OnError(int32_t code, intptr_t h, intptr_t d) { Of(h, d).Add(kError, code); }
  static void OnSpacing(int32_t kind, int32_t twips, int32_t a, int32_t b, intptr_t h, intptr_t d) {
    Of(h, d).Add(kSpacing, kind, twips, a, b);
  }
  static void OnSubdocBegin(uint32_t tag, uint32_t position, int32_t zero, intptr_t h, intptr_t d) {
    Host& host = Of(h, d);
    if (tag != WP4_SUBDOC_TAG || zero != 0) host.Fail("OutSubdocBegin with a wrong tag or zero");
    if (position > host.size) host.Fail("OutSubdocBegin beyond the document");
    host.Add(kSubdocBegin, static_cast<int32_t>(position));
  }
  static void OnSubdocEnd(uint32_t tag, uint32_t allOnes, intptr_t h, intptr_t d) {
    Host& host = Of(h, d);
    if (tag != WP4_SUBDOC_TAG || allOnes != 0xFFFFFFFFu) host.Fail("OutSubdocEnd's arguments");
    host.Add(kSubdocEnd);
  }
  static void OnColumnsOn(intptr_t h, intptr_t d) { Of(h, d).Add(kColumnsOn); }
  static void OnColumnsOff(intptr_t h, intptr_t d) { Of(h, d).Add(kColumnsOff); }
  static void OnColumnSetBegin(const ColumnSetInfo* set, intptr_t h, intptr_t d) {
    Host& host = Of(h, d);
    if (set->zero0 != 0 || set->zero1 != 0 || set->zero2 != 0)
      host.Fail("ColumnSetInfo's zero fields are not 0");
    if ((set->columnKind != 2 && set->columnKind != 8) || set->columnCount > 127)
      host.Fail("ColumnSetInfo out of range");
    host.Add(kColumnSetBegin, static_cast<int32_t>(set->columnKind),
             static_cast<int32_t>(set->columnCount));
  }
  static void OnColumn(const ColumnInfo* column, intptr_t h, intptr_t d) {
    Host& host = Of(h, d);
    if (column->zero0 != 0 || column->zero1 != 0 || column->zero2 != 0)
      host.Fail("ColumnInfo's zero fields are not 0");
    host.Add(kColumn, column->width);
  }
  static void OnColumnSetEnd(intptr_t h, intptr_t d) { Of(h, d).Add(kColumnSetEnd); }
  static void OnProperty(int32_t kind, int32_t a, int32_t b, int32_t c, intptr_t h, intptr_t d) {
    Of(h, d).Add(kProperty, kind, a, b, c);
  }

  void Install(bool alternativeTabStop) {
    auto set = [this](int id, auto fn) {
      VwSetSoRtn(static_cast<int16_t>(id), reinterpret_cast<VwRoutine>(fn), inst);
    };
    set(WP4_OUT_CHAR, &OnChar);
    set(WP4_OUT_SPECIAL, &OnSpecial);
    set(WP4_OUT_CHAR_HEIGHT, &OnCharHeight);
    set(alternativeTabStop ? WP4_OUT_TAB_STOP_ALT : WP4_OUT_TAB_STOP, &OnTabStop);
    set(WP4_OUT_BREAK, &OnBreak);
    set(WP4_OUT_SECTION_TYPE, &OnSectionType);
    set(WP4_OUT_ERROR, &OnError);
    set(WP4_OUT_SPACING, &OnSpacing);
    set(WP4_OUT_SUBDOC_BEGIN, &OnSubdocBegin);
    set(WP4_OUT_SUBDOC_END, &OnSubdocEnd);
    set(WP4_OUT_COLUMNS_ON, &OnColumnsOn);
    set(WP4_OUT_COLUMNS_OFF, &OnColumnsOff);
    set(WP4_OUT_COLUMN_SET_BEGIN, &OnColumnSetBegin);
    set(WP4_OUT_COLUMN, &OnColumn);
    set(WP4_OUT_COLUMN_SET_END, &OnColumnSetEnd);
    set(WP4_OUT_PROPERTY, &OnProperty);
  }
};

// ---------------------------------------------------------------------------- one session

struct Setup {
  uint8_t hostFlags = 0;
  bool startFromState = false;
  bool savedCopyOnlyInside = false;
  Script io, host;
  DocState initialState{};
  const uint8_t* doc = nullptr;
  uint32_t size = 0;

  int BufferOption() const { return hostFlags & 7; }
  bool Wide() const { return (hostFlags & 0x08) != 0; }
  bool TransparentOnly() const { return (hostFlags & 0x10) != 0; }
  bool FreeInstanceFirst() const { return (hostFlags & 0x20) != 0; }
  bool OpenBeforeRestore() const { return (hostFlags & 0x40) != 0; }
  bool AlternativeTabStop() const { return (hostFlags & 0x80) != 0; }
};

inline Setup ParseInput(const uint8_t* data, size_t size) {
  Setup setup;
  size_t at = 0;
  auto byte = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
  setup.hostFlags = byte();
  const uint8_t options = byte();
  setup.startFromState = (options & 1) != 0;
  setup.savedCopyOnlyInside = (options & 2) != 0;
  const size_t ioLength = byte();
  const size_t hostLength = byte();
  auto take = [&](Script& script, size_t length) {
    script.bytes = data + at;
    script.size = at + length <= size ? length : size - at;
    at += script.size;
  };
  take(setup.io, ioLength);
  take(setup.host, hostLength);
  if (setup.startFromState) {
    const size_t length = size - at < sizeof(DocState) ? size - at : sizeof(DocState);
    std::memcpy(&setup.initialState, data + at, length);
    at += length;
  }
  setup.doc = data + at;
  setup.size = static_cast<uint32_t>(size - at);
  return setup;
}

// Host option 112 for this session; the first entry leaves it unset.
inline void SetBufferOption(int choice) {
  static constexpr uint32_t kKilobytes[] = {0, 1, 2, 0, 64, 3, 0x400000u, 0xFFFFFFFFu};
  if (choice == 0) {
    UTSetGlobalOption(WP4_OPTION_BUFFER_KB, nullptr, 0);
    return;
  }
  UTSetGlobalOption(WP4_OPTION_BUFFER_KB, &kKilobytes[choice], sizeof kKilobytes[choice]);
}

// An instance with its stream over `io`, set up the way a host does it.
struct Session {
  FilterInstance* inst = nullptr;
  InputStream* stream = nullptr;
  HostIo* io = nullptr;
  Host* host = nullptr;

  bool Open(HostIo* hostIo, Host* recorder, bool alternativeTabStop, bool openDocument) {
    io = hostIo;
    host = recorder;
    inst = VwAllocProc();
    if (inst == nullptr) return false;
    VwSetUser(reinterpret_cast<intptr_t>(host), kCookie, inst);
    VwLocalUp(io, &stream, inst);
    if (stream == nullptr) return false;
    host->inst = inst;
    host->stream = stream;
    host->Install(alternativeTabStop);
    if (openDocument) {
      unsigned char info[WP4_FORMAT_INFO_SIZE];
      std::memset(info, 0xEE, sizeof info);
      VwStreamOpen(0, 0, 0, info, inst);
      uint32_t id, version;
      std::memcpy(&id, info, 4);
      std::memcpy(&version, info + 4, 4);
      if (id != WP4_FORMAT_ID || version != WP4_FORMAT_VERSION ||
          std::strcmp(reinterpret_cast<char*>(info + 24), WP4_FORMAT_NAME) != 0 ||
          info[8] != 0xEE || info[38] != 0xEE)
        host->Fail("VwStreamOpen's format report");
    }
    return true;
  }
  void Close(bool instanceFirst) {
    HostIo* back = nullptr;
    if (instanceFirst && inst != nullptr) VwFreeProc(inst);
    if (stream != nullptr) VwLocalDown(stream, &back);
    if (!instanceFirst && inst != nullptr) VwFreeProc(inst);
    if (stream != nullptr && back != io) host->Fail("VwLocalDown gave back another I/O object");
    inst = nullptr;
    stream = nullptr;
  }
};

struct ReadResult {
  int16_t result;
  std::vector<Call> content;  // the calls after the replay
};

// One read with the generic checks: the replay, the exits, and the stops.
inline ReadResult Read(Session& session, ScriptedIo& io) {
  Host& host = *session.host;
  const std::vector<Call> replay = Replay(session.inst->state);
  host.calls.clear();
  host.mustStop.clear();
  host.answeredOne.clear();
  host.replayLength = replay.size();
  io.inRead = true;
  const int16_t result = VwStreamRead(session.stream, session.inst);
  io.inRead = false;
  ReadResult read{result, {}};
  const std::vector<Call>& calls = host.calls;
  if (result != 0 && result != -1) host.Fail("a read returned " + std::to_string(result));
  for (size_t i = 0; i < replay.size(); ++i)
    if (i >= calls.size() || !(calls[i] == replay[i])) {
      host.Fail("the read did not begin with the replay of its state: call " + std::to_string(i) +
                " is " + (i < calls.size() ? Describe(calls[i]) : "missing") + ", expected " +
                Describe(replay[i]));
      return read;
    }
  for (size_t i = 0; i + 1 < calls.size(); ++i)
    if (calls[i].routine == kError || (calls[i].routine == kBreak && calls[i].a == 2))
      host.Fail(Describe(calls[i]) + " did not end its read");
  const Call* last = calls.size() > replay.size() ? &calls.back() : nullptr;
  if (result == 0) {
    uint32_t position = 0;
    VwStreamTell(session.stream, &position);
    if (last == nullptr || !(*last == Call{kBreak, 1, 0, 0, 0}))
      host.Fail("a read returned 0 without OutBreak(1, 0) as its last call");
    else if (host.answeredOne.empty() || host.answeredOne.back() != calls.size())
      host.Fail("a read returned 0 at a break the host did not answer 1");
    else if (host.mustStop.empty() || host.mustStop.back() != calls.size())
      host.Fail("a read stopped at a break that may not stop it");
    if (position == 0 || position > io.size || !IsHardReturn(io.doc[position - 1]))
      host.Fail("a read returned 0 away from a hard return");
    if (session.inst->state.subdocMarker != 0)
      host.Fail("a read returned 0 inside a header, footer or note");
  } else if (last == nullptr ||
             !(*last == Call{kBreak, 2, 0, 0, 0} || *last == Call{kError, 9, 0, 0, 0})) {
    host.Fail("a read returned -1 without OutBreak(2, 0) or OutError(9) last");
  }
  for (size_t index : host.mustStop)
    if (index != calls.size())
      host.Fail("a hard return answered 1 outside a header, footer or note did not stop");
  read.content.assign(calls.begin() + static_cast<std::ptrdiff_t>(replay.size()), calls.end());
  return read;
}

inline bool AtRealEnd(const Session& session, const ReadResult& read, const ScriptedIo& io) {
  uint32_t position = 0;
  VwStreamTell(session.stream, &position);
  return read.result == -1 && !read.content.empty() &&
         read.content.back() == Call{kBreak, 2, 0, 0, 0} && position >= io.size;
}

// After the end, a read gives only the replay and OutBreak(2, 0).
inline void CheckAfterEnd(Session& session, ScriptedIo& io) {
  const ReadResult again = Read(session, io);
  if (again.result != -1 || again.content.size() != 1 ||
      !(again.content[0] == Call{kBreak, 2, 0, 0, 0}))
    session.host->Fail("a read after the end gave more than the replay and OutBreak(2, 0)");
}

// The reference: a healthy host that never stops, read to the end.
struct Reference {
  std::vector<Call> content;  // every read's calls after its replay, each closed by kReadEnd
  std::vector<BreakPoint> breaks;
};

inline Reference ReadReference(const Setup& setup, std::string* failure) {
  Reference ref;
  SetBufferOption(0);
  ScriptedIo io(setup.doc, setup.size, true);
  io.failure = failure;
  Host host;
  host.failure = failure;
  host.doc = setup.doc;
  host.size = setup.size;
  host.breaks = &ref.breaks;
  Session session;
  if (!session.Open(&io.io, &host, false, true)) {
    host.Fail("the reference session could not be opened");
    session.Close(false);
    return ref;
  }
  if (setup.startFromState) VwSetData(&setup.initialState, session.inst);
  for (size_t reads = 0; failure->empty(); ++reads) {
    if (reads > setup.size + 2u) {
      host.Fail("the reference reads do not come to an end");
      break;
    }
    host.contentBase = ref.content.size();
    const ReadResult read = Read(session, io);
    ref.content.insert(ref.content.end(), read.content.begin(), read.content.end());
    ref.content.push_back({kReadEnd, read.result, 0, 0, 0});
    if (read.result == 0) host.Fail("the reference read stopped without being asked");
    if (AtRealEnd(session, read, io)) {
      CheckAfterEnd(session, io);
      break;
    }
    if (read.content.empty() || read.content.back().routine != kError)
      host.Fail("a healthy host's read ended before the end of the data");
  }
  session.Close(false);
  return ref;
}

inline std::string Mismatch(const std::vector<Call>& got, size_t gotAt,
                            const std::vector<Call>& want, size_t wantAt) {
  return "call " + std::to_string(gotAt) + " of a read is " +
         (gotAt < got.size() ? Describe(got[gotAt]) : "missing") +
         ", where one uninterrupted read has call " + std::to_string(wantAt) + ": " +
         (wantAt < want.size() ? Describe(want[wantAt]) : "nothing");
}

// A resume point as a host keeps it. The single saved copy goes with the state: the filter
// leaves restoring it to the host (see VwSetData).
struct ResumePoint {
  bool taken = false;
  uint32_t position = 0;
  unsigned char state[WP4_DOC_STATE_SIZE];
  DocState savedState;
  bool comparable = false;  // `cursor` is valid
  size_t cursor = 0;
};

// Runs the whole session under the scripted host and returns the first broken guarantee, or
// an empty string.
inline std::string CheckModuleInput(const uint8_t* data, size_t size) {
  std::string failure;
  Setup setup = ParseInput(data, size);
  const Reference ref = ReadReference(setup, &failure);
  if (!failure.empty()) return "reference read: " + failure;

  SetBufferOption(setup.BufferOption());
  ScriptedIo io(setup.doc, setup.size, setup.Wide());
  io.failure = &failure;
  io.script = &setup.io;
  io.transparentOnly = setup.TransparentOnly();
  Host host;
  host.failure = &failure;
  host.doc = setup.doc;
  host.size = setup.size;
  host.answers = &setup.host;
  Session session;
  if (!session.Open(&io.io, &host, setup.AlternativeTabStop(), true)) {
    session.Close(false);
    return "the session could not be opened";
  }
  if (setup.startFromState) VwSetData(&setup.initialState, session.inst);
  VwStreamSection(0, session.inst);
  if (host.calls.size() != 1 || !(host.calls[0] == Call{kSectionType, 0, 0, 0, 0}))
    host.Fail("VwStreamSection did not make exactly OutSectionType(0, 0, 0)");

  ResumePoint point;
  size_t cursor = 0;
  bool comparable = true;
  // Every read moves the stream on by a byte at least, unless a fault kept the data from it:
  // between two restores there cannot be more reads than bytes and faults.
  const size_t readLimit = setup.size + setup.io.size + 4u;
  for (size_t reads = 0; failure.empty(); ++reads) {
    if (reads > readLimit) {
      host.Fail("the reads do not come to an end");
      break;
    }
    io.harmed = false;
    const ReadResult read = Read(session, io);
    if (!failure.empty()) break;
    if (io.harmed) comparable = false;
    uint32_t position = 0;
    VwStreamTell(session.stream, &position);

    // Stops and resumes must not change what the host receives.
    if (comparable) {
      for (size_t i = 0; i < read.content.size(); ++i)
        if (cursor + i >= ref.content.size() || !(read.content[i] == ref.content[cursor + i])) {
          failure = Mismatch(read.content, i, ref.content, cursor + i);
          break;
        }
      if (!failure.empty()) break;
      cursor += read.content.size();
      if (read.result == 0) {
        // The reference never goes back, so its hard returns are in position order.
        const auto at =
            std::lower_bound(ref.breaks.begin(), ref.breaks.end(), position,
                             [](const BreakPoint& b, uint32_t p) { return b.position < p; });
        if (at == ref.breaks.end() || at->position != position || at->index != cursor) {
          failure = "a read stopped where one uninterrupted read has no such hard return";
          break;
        }
        cursor += static_cast<size_t>(at->resets);
      } else if (cursor >= ref.content.size() || ref.content[cursor].routine != kReadEnd) {
        failure = "a read ended where one uninterrupted read goes on";
        break;
      } else {
        ++cursor;
      }
    }

    const bool end = AtRealEnd(session, read, io);
    if (end) CheckAfterEnd(session, io);
    if (!end && read.result == -1 && !read.content.empty() &&
        read.content.back() == Call{kBreak, 2, 0, 0, 0} && !io.harmed && comparable)
      host.Fail("a read met the end of the data early without a fault");
    if (!failure.empty()) break;
    if (read.result != 0 && !end) continue;

    // The host's move at a stop or at the end: go on, keep a resume point, or go back to one.
    const uint8_t action = setup.host.Take() & 7;
    const bool restore = (action == 6 || action == 7) && point.taken;
    if (!restore && read.result == 0 && action >= 4) {
      point.taken = true;
      VwStreamTell(session.stream, &point.position);
      VwGetData(point.state, session.inst);
      point.savedState = session.inst->savedState;
      point.comparable = comparable;
      point.cursor = cursor;
    }
    if (restore) {
      if (action == 7) {
        session.Close(setup.FreeInstanceFirst());
        if (!session.Open(&io.io, &host, setup.AlternativeTabStop(), setup.OpenBeforeRestore())) {
          failure = "a fresh session could not be opened";
          break;
        }
      }
      VwSetData(point.state, session.inst);
      DocState kept;
      std::memcpy(&kept, point.state, sizeof kept);
      if (!setup.savedCopyOnlyInside || kept.inF2Block != 0 || kept.inNote != 0)
        session.inst->savedState = point.savedState;
      const int seeksBefore = io.seeks;
      const int16_t moved = VwStreamSeek(session.stream, &point.position);
      const int16_t expected = io.seeks != seeksBefore && io.lastSeekFailed ? -1 : 0;
      if (moved != expected) host.Fail("VwStreamSeek's result does not match the host's move");
      uint32_t told = 0;
      VwStreamTell(session.stream, &told);
      if (told != point.position) host.Fail("VwStreamTell after VwStreamSeek");
      comparable = point.comparable;
      cursor = point.cursor;
      reads = 0;
      continue;
    }
    if (end) break;
  }
  session.Close(setup.FreeInstanceFirst());
  SetBufferOption(0);
  return failure;
}

// The module target: an input in the layout above, in run-length form.
inline std::string CheckModuleTargetInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> input = ExpandRuns(data, size, kModuleInputLimit);
  return CheckModuleInput(input.data(), input.size());
}

// The random-state target: the number of host script bytes, the host script (answers to the
// breaks, moves at the stops), the 692 bytes of a state put back before the first read, and
// the document, in run-length form; the host's I/O is healthy.
inline std::string CheckStateTargetInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> expanded = ExpandRuns(data, size, kModuleInputLimit);
  std::vector<uint8_t> input = {0, 1, 0, expanded.empty() ? uint8_t{0} : expanded[0]};
  if (!expanded.empty()) input.insert(input.end(), expanded.begin() + 1, expanded.end());
  return CheckModuleInput(input.data(), input.size());
}

}  // namespace wp4fuzz

#endif
