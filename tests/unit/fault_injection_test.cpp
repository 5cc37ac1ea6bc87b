// Every host fault in turn: for a few documents, each I/O call of a whole reading fails in
// each way a host can fail, one call at a time, and each heap allocation fails in turn. Every
// reading still ends as the filter defines it: reads return 0 or -1 and begin with their
// replay, a host that reads on after a failed read reaches the end of the data, faults the
// stream can hide change nothing the host receives, and nothing leaks (counted here, and
// proved by LeakSanitizer in the asan preset).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "counting_heap.h"
#include "doc_builder.h"
#include "filter_api.h"
#include "memory_io.h"
#include "recording_host.h"
#include "session.h"
#include "test_files.h"

namespace wp4test {
namespace {

// A 1 KB buffer refilled by short reads of 251 bytes: a fault meets the reader at many
// different places, inside function codes as well as between them.
constexpr uint32_t kBufferKilobytes = 1;
constexpr uint32_t kDelivery = 251;

// Single-byte codes only: no code spans a refill, so a failed refill ends a read between
// codes and the reading that goes on loses and repeats nothing.
std::vector<uint8_t> SingleByteCodes() {
  Doc doc;
  for (int line = 0; line < 60; ++line)
    doc.Text("line ")
        .Text(std::to_string(line))
        .Tab()
        .Bold(true)
        .Text("bold")
        .Bold(false)
        .SoftReturn()
        .Underline(true)
        .Text("u")
        .Underline(false)
        .Superscript()
        .Text("x")
        .HardSpace()
        .Hyphen()
        .Byte(line % 3 == 0 ? 0x8C : 0x0A);
  return doc.bytes();
}

// Every kind of function code, several times over.
std::vector<uint8_t> FunctionCodes() {
  Doc doc;
  for (int round = 0; round < 8; ++round)
    doc.Margins(10, 70)
        .Ruler({{15, 0}, {20, 3}, {30, 7}})
        .Header(10, 75, Doc().Text("header").HardReturn())
        .Note(0xD2, {1, 2}, 12, 70, Doc().Text("note").HardReturn())
        .Block(Doc().Text("block").HardReturn())
        .ColumnDef5(0x82, {{10, 40}, {45, 75}})
        .ColumnsOn()
        .Text("in columns")
        .Byte(0x83)
        .ColumnsOff()
        .Indent(15)
        .DoubleIndent(70, 15)
        .Centre()
        .Text("centred")
        .FlushRight()
        .ExtendedChar(0xE9)
        .ReadOver(0xE3)
        .Delimited(0xD7, {1, 2, 3})
        .LineSpacing(3)
        .LinesPerInch(8)
        .Pitch(12)
        .AlignChar(',')
        .Text("end of round")
        .HardReturn();
  return doc.bytes();
}

struct Document {
  const char* name;
  std::vector<uint8_t> bytes;
  bool singleByteCodes;
};

// A whole reading as a host does it: stop at every hard return, read on after every -1 until
// the end of the data, then read once more.
struct Reading {
  std::vector<Call> content;   // every read's calls after its replay
  size_t ioCalls[2] = {0, 0};  // ReadBytes calls, seeks
  bool reachedTheEnd = false;
};

Reading ReadThrough(const std::vector<uint8_t>& bytes, const std::function<void(MemoryIo&)>& fault,
                    const std::string& name) {
  Reading reading;
  Session session(bytes);
  session.io().maxDelivery = kDelivery;
  fault(session.io());
  session.host().AnswerBreaks(1);
  const size_t limit = bytes.size() + 64;
  for (size_t reads = 0; reads < limit && !reading.reachedTheEnd; ++reads) {
    const Calls replay = Replay(session.state());
    const int16_t result = session.Read();
    const std::vector<Call> calls = session.host().Take();
    EXPECT_TRUE(result == 0 || result == -1) << name << ": a read returned " << result;
    EXPECT_TRUE(calls.size() > replay.size() &&
                std::equal(replay.list().begin(), replay.list().end(), calls.begin()))
        << name << ": read " << reads << " does not begin with its replay";
    if (calls.size() <= replay.size()) break;
    const Call& last = calls.back();
    if (result == 0)
      EXPECT_EQ(last, (Call{"Break", {1, 0}})) << name;
    else
      EXPECT_TRUE(last == (Call{"Break", {2, 0}}) || last == (Call{"Error", {9}})) << name;
    reading.content.insert(reading.content.end(), calls.begin() + replay.size(), calls.end());
    reading.reachedTheEnd =
        result == -1 && last == Call{"Break", {2, 0}} && session.Tell() >= bytes.size();
  }
  EXPECT_TRUE(reading.reachedTheEnd) << name << ": the reading never reached the end";
  // After the end, reads give the replay and the end of the document, whatever the host does.
  Calls replay = Replay(session.state());
  EXPECT_EQ(session.Read(), -1) << name;
  EXPECT_TRUE(
      SameCalls(session.host().Take(), replay.Then(Calls().Break(2)), name + ", after the end"));
  reading.ioCalls[0] = session.io().CountOf("ReadBytes");
  reading.ioCalls[1] = session.io().CountOf("SeekTo") + session.io().CountOf("SeekTo64");
  return reading;
}

// A fault that keeps data from a read ends it early, once: the reading's calls are those of
// the reading without the fault but for one more end of the document.
bool EndsEarly(const std::vector<Call>& content) {
  return std::count(content.begin(), content.end(), Call{"Break", {2, 0}}) == 2;
}
std::vector<Call> WithoutOneEarlyEnd(std::vector<Call> content) {
  if (EndsEarly(content))
    content.erase(std::find(content.begin(), content.end(), Call{"Break", {2, 0}}));
  return content;
}

// The object stands elsewhere at every refill, as if another user of the file had moved it, so
// that every refill moves it back: the seeks the matrix makes fail.
void MovedAtEveryRefill(MemoryIo& io) {
  io.beforeCall = [](MemoryIo& self, const std::string& routine) {
    if (routine == "QueryInfo") self.MoveBehindTheStream(self.position + 17);
  };
}

enum class Effect { kNone, kEndsOneReadEarly };

struct FaultKind {
  const char* name;
  int counted;  // which calls the index counts: 0 ReadBytes, 1 seeks; -1 a single run
  std::function<void(MemoryIo&, size_t)> inject;
  Effect effect;
};

TEST(FaultInjection, EachIoCallFailsInTurn) {
  ScopedBufferOption buffer(kBufferKilobytes);
  const Document documents[] = {
      {"single-byte codes", SingleByteCodes(), true},
      {"function codes", FunctionCodes(), false},
      {"corpus sample", CorpusDocument("cc0-sample-42.wp"), false},
  };
  const FaultKind kinds[] = {
      {"ReadBytes fails", 0, [](MemoryIo& io, size_t k) { io.failingReads = {k}; },
       Effect::kEndsOneReadEarly},
      {"ReadBytes fails having delivered", 0,
       [](MemoryIo& io, size_t k) {
         io.failingReads = {k};
         io.failingReadsDeliver = true;
       },
       Effect::kEndsOneReadEarly},
      {"ReadBytes claims more than wanted", 0,
       [](MemoryIo& io, size_t k) { io.overreportingReads = {k}; }, Effect::kEndsOneReadEarly},
      {"ReadBytes delivers one byte", 0,
       [](MemoryIo& io, size_t k) {
         io.beforeCall = [k, n = size_t{0}](MemoryIo& self, const std::string& routine) mutable {
           if (routine == "ReadBytes") self.maxDelivery = n++ == k ? 1 : kDelivery;
         };
       },
       Effect::kNone},
      {"object moved before ReadBytes", 0,
       [](MemoryIo& io, size_t k) {
         io.beforeCall = [k, n = size_t{0}](MemoryIo& self, const std::string& routine) mutable {
           if (routine == "QueryInfo" && n++ == k) self.MoveBehindTheStream(3);
         };
       },
       Effect::kNone},
      {"the move back fails", 1,
       [](MemoryIo& io, size_t k) {
         MovedAtEveryRefill(io);
         io.failingSeeks = {k};
       },
       Effect::kEndsOneReadEarly},
      {"no 64-bit routines, object moved", -1,
       [](MemoryIo& io, size_t) {
         io.Remove64BitRoutines();
         MovedAtEveryRefill(io);
       },
       Effect::kNone},
  };

  int runs = 0;
  for (const Document& doc : documents) {
    ASSERT_FALSE(doc.bytes.empty()) << doc.name;
    const Reading clean = ReadThrough(
        doc.bytes, [](MemoryIo&) {}, doc.name);
    for (const FaultKind& kind : kinds) {
      // The calls of this kind that a whole reading makes, and one more for the read after
      // the end.
      size_t calls = 1;
      if (kind.counted >= 0) {
        const Reading counting = ReadThrough(
            doc.bytes, [&](MemoryIo& io) { kind.inject(io, SIZE_MAX); }, doc.name);
        calls = counting.ioCalls[kind.counted] + 1;
      }
      size_t earlyEnds = 0;
      for (size_t k = 0; k < calls; ++k, ++runs) {
        const std::string name =
            std::string(doc.name) + ", " + kind.name + " at call " + std::to_string(k);
        const Reading faulted = ReadThrough(
            doc.bytes, [&](MemoryIo& io) { kind.inject(io, k); }, name);
        if (kind.effect == Effect::kNone) {
          EXPECT_TRUE(SameCalls(faulted.content, clean.content, name));
        } else if (doc.singleByteCodes) {
          EXPECT_TRUE(SameCalls(WithoutOneEarlyEnd(faulted.content), clean.content, name));
          earlyEnds += EndsEarly(faulted.content) ? 1 : 0;
        }
      }
      // A fault that keeps data from the reader, and only such a fault, ends a read early:
      // one for each refill that would have delivered data.
      if (kind.effect == Effect::kEndsOneReadEarly && doc.singleByteCodes) {
        EXPECT_EQ(earlyEnds, (doc.bytes.size() + kDelivery - 1) / kDelivery) << kind.name;
      }
    }
  }
  EXPECT_GT(runs, 100) << "the matrix should reach far into every document";
}

// Each allocation of a session fails in turn: the instance, the stream record, its buffer.
// The host sees a null instance or a null stream, frees what it has, and nothing is left.
TEST(FaultInjection, EachAllocationFailsInTurn) {
  const std::vector<uint8_t> bytes = FunctionCodes();
  for (int64_t n = 1; n <= 4; ++n) {
    AllocationCounter counter;
    MemoryIo io(bytes);
    FailNthAllocation(n);
    FilterInstance* inst = VwAllocProc();
    InputStream* stream = nullptr;
    if (inst != nullptr) VwLocalUp(io.host(), &stream, inst);
    if (stream != nullptr) {
      RecordingHost host;
      host.Install(inst);
      unsigned char formatInfo[WP4_FORMAT_INFO_SIZE];
      VwStreamOpen(0, 0, 0, formatInfo, inst);
      int reads = 0;
      while (VwStreamRead(stream, inst) != -1 || host.calls.back() != Call{"Break", {2, 0}})
        ASSERT_LT(++reads, 1000);
      HostIo* back = nullptr;
      VwLocalDown(stream, &back);
      EXPECT_EQ(back, io.host());
    }
    if (inst != nullptr) VwFreeProc(inst);
    EXPECT_EQ(inst == nullptr, n == 1) << "allocation " << n;
    EXPECT_EQ(stream == nullptr, n <= 3) << "allocation " << n;
    EXPECT_EQ(counter.heap().failures, n <= 3 ? 1 : 0) << "allocation " << n;
    EXPECT_EQ(counter.liveBlocks(), 0) << "allocation " << n;
  }
}

}  // namespace
}  // namespace wp4test
