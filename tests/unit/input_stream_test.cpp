// The buffered input stream: the exact host calls of each refill, positions, repositioning,
// the faults a host can produce, and the heap.
#include "input_stream.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "counting_heap.h"
#include "filter_api.h"
#include "memory_io.h"
#include "session.h"

namespace wp4test {
namespace {

using wp4::kEndOfData;

// The answer is widened with its sign, so -1 is recorded as 0xFFFFFFFFFFFFFFFF and a call that
// answered -1 compares unequal to one that answered 0 or 1.
IoCall Query(int32_t answer = 0) {
  return {"QueryInfo", {24, static_cast<uint64_t>(static_cast<int64_t>(answer))}};
}
IoCall Tell64(uint64_t position) { return {"TellPos64", {position}}; }
IoCall Tell32(uint64_t position) { return {"TellPos", {position}}; }
// A nonzero result is a failed read, whatever was delivered: Read(2048, 5, 1) asked for 2048
// bytes, had 5 put into the buffer and still failed.
IoCall Read(uint64_t wanted, uint64_t delivered, uint64_t result = 0) {
  return {"ReadBytes", {wanted, delivered, result}};
}
IoCall Seek64(uint64_t position, uint64_t result = 0) { return {"SeekTo64", {position, result}}; }
IoCall Seek32(uint64_t position, uint64_t result = 0) { return {"SeekTo", {position, result}}; }

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Holds one host object, one instance and one stream for a test. Faults and delivery limits are
// set on `io`, either before Open or between fetches; Open replaces only its data. Tests that
// build their own host leave `stream` null.
class StreamTest : public ::testing::Test {
 protected:
  void SetUp() override { inst_ = VwAllocProc(); }
  // The stream goes down before its instance is freed, and it must hand back the very host object
  // it was given. The check is an EXPECT, so a mismatch still lets the instance be released.
  void TearDown() override {
    if (stream != nullptr) {
      HostIo* back = nullptr;
      VwLocalDown(stream, &back);
      EXPECT_EQ(back, io.host());
    }
    VwFreeProc(inst_);
  }
  void Open(const std::string& text) {
    io.data = Bytes(text);
    VwLocalUp(io.host(), &stream, inst_);
    ASSERT_NE(stream, nullptr);
  }
  // The result is wider than a byte so that kEndOfData can be told apart from the byte values.
  uint16_t Fetch() { return wp4::NextByte(stream); }
  // Each result is cut to a char, which would hide kEndOfData, so callers ask for no more bytes
  // than the data still holds and test the end with Fetch.
  std::string FetchText(size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) text += static_cast<char>(Fetch());
    return text;
  }
  uint32_t Tell() {
    // A value no test expects: if VwStreamTell returned 0 without storing a position, the
    // comparison in the test would show it.
    uint32_t position = 0xDEADBEEF;
    EXPECT_EQ(VwStreamTell(stream, &position), 0);
    return position;
  }
  int16_t Seek(uint32_t position) { return VwStreamSeek(stream, &position); }
  // Hands over the calls recorded so far and starts a new record, so that a test can compare one
  // step at a time. The clear is needed because a moved-from vector has no guaranteed content.
  std::vector<IoCall> TakeIo() {
    std::vector<IoCall> calls = std::move(io.calls);
    io.calls.clear();
    return calls;
  }

  MemoryIo io;
  InputStream* stream = nullptr;

 private:
  FilterInstance* inst_ = nullptr;
};

// A read that delivers 5 of 2048 bytes does not mark the end. Only the sixth fetch, with the
// buffer used up, goes back to the host, and the read that delivers 0 bytes there is what yields
// kEndOfData.
TEST_F(StreamTest, FiveByteFileWithTheDefaultBuffer) {
  Open("abcde");
  EXPECT_EQ(Tell(), 0u);
  EXPECT_TRUE(io.calls.empty()) << "creating the stream calls no I/O routine";
  EXPECT_EQ(FetchText(5), "abcde");
  EXPECT_EQ(TakeIo(), (std::vector<IoCall>{Query(), Tell64(0), Read(2048, 5)}));
  EXPECT_EQ(Fetch(), kEndOfData);
  EXPECT_EQ(TakeIo(), (std::vector<IoCall>{Query(), Tell64(5), Read(2048, 0)}));
  EXPECT_EQ(Tell(), 5u);
  // End of data is not a state: every further fetch asks the host again.
  EXPECT_EQ(Fetch(), kEndOfData);
  EXPECT_EQ(TakeIo(), (std::vector<IoCall>{Query(), Tell64(5), Read(2048, 0)}));
}

TEST_F(StreamTest, SkipByteFetchesAndRefillsLikeNextByte) {
  Open("ab");
  wp4::SkipByte(stream);
  wp4::SkipByte(stream);
  // Tell works from the stream's own position: it adds no TellPos64 to the calls compared below.
  // The third skip meets the end of data and leaves the position at 2.
  EXPECT_EQ(Tell(), 2u);
  wp4::SkipByte(stream);
  EXPECT_EQ(TakeIo(), (std::vector<IoCall>{Query(), Tell64(0), Read(2048, 2), Query(), Tell64(2),
                                           Read(2048, 0)}));
  EXPECT_EQ(Tell(), 2u);
}

// Option 112 in kilobytes; sizes that would make every document short or empty, or that the
// stream's signed count cannot hold, take the default of 2048 bytes.
struct BufferCase {
  const char* name;
  bool set;
  // Ignored when `set` is false.
  uint32_t kilobytes;
  uint32_t bytes;
};
// The byte count is kilobytes times 1024. 4194304 * 1024 is 2^32, which is 0 in 32 bits, and
// 4194305 * 1024 leaves 1024. That last one looks like a valid size, so a check of the wrapped
// product alone would accept it; the expected 2048 requires the range to be judged before the
// wrap.
const BufferCase kBufferCases[] = {
    {"option not set", false, 0, 2048},
    {"64 KB", true, 64, 64 * 1024},
    {"1 KB", true, 1, 1024},
    {"0 would read every document as empty", true, 0, 2048},
    {"4194304 KB wraps to 0 in 32 bits", true, 4194304, 2048},
    {"4194305 KB wraps to 1 KB", true, 4194305, 2048},
    {"2097152 KB is 2^31 bytes, beyond the signed count", true, 2097152, 2048},
    {"0xFFFFFFFF KB", true, 0xFFFFFFFFu, 2048},
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in messages;
// without it the struct would be shown as raw bytes.
void PrintTo(const BufferCase& c, std::ostream* out) { *out << c.name; }

class BufferSizeTest : public StreamTest, public ::testing::WithParamInterface<BufferCase> {};

TEST_P(BufferSizeTest, SizeFromOption112) {
  const BufferCase& c = GetParam();
  SCOPED_TRACE(c.name);
  // The option has to be in place before Open, because the buffer size is fixed when the stream is
  // created: it is checked below before the first fetch. The optional keeps the option object
  // alive to the end of the test body, and leaves it out for the case that sets nothing.
  std::optional<ScopedBufferOption> option;
  if (c.set) option.emplace(c.kilobytes);
  Open("xyz");
  EXPECT_EQ(stream->bufferSize, c.bytes);
  EXPECT_EQ(Fetch(), 'x');
  EXPECT_EQ(TakeIo(), (std::vector<IoCall>{Query(), Tell64(0), Read(c.bytes, 3)}));
}

// The case's name in words, as a test name: "64 KB" gives "64KB", "option not set"
// "OptionNotSet".
INSTANTIATE_TEST_SUITE_P(Cases, BufferSizeTest, ::testing::ValuesIn(kBufferCases),
                         [](const auto& info) {
                           std::string name;
                           bool wordStart = true;
                           // GoogleTest accepts only letters, digits and underscores here, and the
                           // names must differ. Other characters are dropped and make the next one
                           // start a word: "0xFFFFFFFF KB" gives "0xFFFFFFFFKB", and "2^31 bytes"
                           // gives "231Bytes", since toupper leaves digits alone.
                           for (const char c : std::string_view(info.param.name)) {
                             // The cast matters where char is signed: isalnum is undefined for
                             // negative values other than EOF.
                             if (!std::isalnum(static_cast<unsigned char>(c))) {
                               wordStart = true;
                               continue;
                             }
                             name += wordStart ? static_cast<char>(std::toupper(
                                                     static_cast<unsigned char>(c)))
                                               : c;
                             wordStart = false;
                           }
                           return name;
                         });

// The 64-bit routines are used only when QueryInfo answers 0 and both are present.
struct RoutineCase {
  const char* name;
  int32_t queryAnswer;
  bool seek64, tell64;
  // Whether the refill is expected to use TellPos64 and SeekTo64; otherwise it uses TellPos and
  // SeekTo.
  bool wide;
};
// The choice is made for the pair: one missing 64-bit routine sends both the tell and the seek to
// the 32-bit ones, never one of each. Any answer but 0 does the same, positive or negative.
const RoutineCase kRoutineCases[] = {
    {"query 0, both present", 0, true, true, true},
    {"query 1", 1, true, true, false},
    {"query -1", -1, true, true, false},
    {"SeekTo64 null", 0, false, true, false},
    {"TellPos64 null", 0, true, false, false},
    {"both null", 0, false, false, false},
};

TEST_F(StreamTest, PositioningRoutinesByQueryAnswer) {
  for (const RoutineCase& c : kRoutineCases) {
    SCOPED_TRACE(c.name);
    MemoryIo host(Bytes("abcd"));
    host.queryAnswer = c.queryAnswer;
    // The routines are taken away before the stream is created, so the stream never sees them.
    if (!c.seek64) host.host()->SeekTo64 = nullptr;
    if (!c.tell64) host.host()->TellPos64 = nullptr;
    FilterInstance* inst = VwAllocProc();
    InputStream* s = nullptr;
    VwLocalUp(host.host(), &s, inst);
    // A first refill that must move the object, then one that need not.
    host.MoveBehindTheStream(3);
    // The host object stands at 3 while the stream wants 0, so the refill has to tell, seek and
    // then read. This brings both positioning routines into the recorded calls.
    EXPECT_EQ(wp4::NextByte(s), 'a');
    const IoCall tell = c.wide ? Tell64(3) : Tell32(3);
    const IoCall seek = c.wide ? Seek64(0) : Seek32(0);
    EXPECT_EQ(host.calls, (std::vector<IoCall>{Query(c.queryAnswer), tell, seek, Read(2048, 4)}));
    HostIo* back = nullptr;
    VwLocalDown(s, &back);
    VwFreeProc(inst);
  }
}

// With two bytes per read, each pair of bytes costs one refill. Changing the answer to 5 between
// refills turns only the middle one to TellPos, and going back to 0 restores TellPos64, so the
// choice must not be remembered in the stream.
TEST_F(StreamTest, RoutinesAreChosenAfreshAtEveryRefill) {
  io.maxDelivery = 2;
  Open("abcd");
  EXPECT_EQ(FetchText(2), "ab");
  io.queryAnswer = 5;
  EXPECT_EQ(FetchText(2), "cd");
  io.queryAnswer = 0;
  EXPECT_EQ(Fetch(), kEndOfData);
  EXPECT_EQ(TakeIo(), (std::vector<IoCall>{Query(), Tell64(0), Read(2048, 2), Query(5), Tell32(2),
                                           Read(2048, 2), Query(), Tell64(4), Read(2048, 0)}));
}

// Five bytes at two per read take refills at 0, 2 and 4, the last delivering one byte, and a
// fourth at 5 that finds the end. No seek appears, as the object already stands where each refill
// begins.
TEST_F(StreamTest, ShortReadsAreHandedOutExactlyAndReadOnWhereTheyEnded) {
  io.maxDelivery = 2;
  Open("abcde");
  EXPECT_EQ(FetchText(5), "abcde");
  EXPECT_EQ(Tell(), 5u);
  EXPECT_EQ(Fetch(), kEndOfData);
  EXPECT_EQ(TakeIo(), (std::vector<IoCall>{Query(), Tell64(0), Read(2048, 2), Query(), Tell64(2),
                                           Read(2048, 2), Query(), Tell64(4), Read(2048, 1),
                                           Query(), Tell64(5), Read(2048, 0)}));
}

TEST_F(StreamTest, ObjectMovedBehindTheStreamIsMovedBack) {
  io.maxDelivery = 2;
  Open("abcd");
  EXPECT_EQ(FetchText(2), "ab");
  TakeIo();
  // The stream expects the object at 2, where its buffer ended. The refill sees TellPos64 answer 0
  // and seeks to 2 first; without that it would hand out "ab" a second time.
  io.MoveBehindTheStream(0);
  EXPECT_EQ(FetchText(2), "cd");
  EXPECT_EQ(TakeIo(), (std::vector<IoCall>{Query(), Tell64(0), Seek64(2), Read(2048, 2)}));
}

TEST_F(StreamTest, FailedReadDisregardsTheBytesItDelivered) {
  // The numbers are indexes of read calls, so only the first read fails.
  io.failingReads = {0};
  io.failingReadsDeliver = true;
  Open("abcde");
  EXPECT_EQ(Fetch(), kEndOfData);
  EXPECT_EQ(Tell(), 0u);
  // The host moved on while failing; the next refill puts it back and reads from 0.
  EXPECT_EQ(Fetch(), 'a');
  EXPECT_EQ(TakeIo(), (std::vector<IoCall>{Query(), Tell64(0), Read(2048, 5, 1), Query(), Tell64(5),
                                           Seek64(0), Read(2048, 5)}));
}

// Here the failed read leaves the object at 0, so the retry finds it in place and reads without a
// seek.
TEST_F(StreamTest, FailedReadWithoutBytes) {
  io.failingReads = {0};
  Open("ab");
  EXPECT_EQ(Fetch(), kEndOfData);
  EXPECT_EQ(FetchText(2), "ab");
  EXPECT_EQ(TakeIo(), (std::vector<IoCall>{Query(), Tell64(0), Read(2048, 0, 1), Query(), Tell64(0),
                                           Read(2048, 2)}));
}

// A host that claims more bytes than were wanted has not read them: the fetch yields end of
// data and nothing of that read is handed out.
TEST_F(StreamTest, ReadClaimingMoreThanWantedIsAFailedRead) {
  // The record shows 2049 bytes claimed, one more than wanted, while the object has really moved
  // by 3. The retry therefore finds it at 3 and seeks back to 0.
  io.overreportingReads = {0};
  Open("abc");
  EXPECT_EQ(Fetch(), kEndOfData);
  EXPECT_EQ(Tell(), 0u);
  // With a count of 0 nothing is left to hand out, so the next fetch is forced to refill.
  EXPECT_EQ(stream->count, 0u);
  EXPECT_EQ(FetchText(3), "abc");
  EXPECT_EQ(TakeIo(), (std::vector<IoCall>{Query(), Tell64(0), Read(2048, 2049), Query(), Tell64(3),
                                           Seek64(0), Read(2048, 3)}));
}

// The same fault seen from a whole document: the reader gets end of data at its first fetch, so
// neither letter comes out and the final break is the only call.
TEST_F(StreamTest, OverclaimingReadEndsADocumentReadAsEndOfData) {
  Session s(Doc().Text("ab"));
  s.io().overreportingReads = {0};
  EXPECT_EQ(s.Read(), -1);
  EXPECT_CALLS(s.host().Take(), Replay().Break(2));
}

// The buffer holds positions 0 to 9, so going back to 2 only moves the place within it, and the
// bytes after it come from memory too.
TEST_F(StreamTest, SeekInsideTheBufferCallsNoHostRoutine) {
  Open("0123456789");
  EXPECT_EQ(FetchText(6), "012345");
  TakeIo();
  EXPECT_EQ(Seek(2), 0);
  EXPECT_EQ(Tell(), 2u);
  EXPECT_EQ(Fetch(), '2');
  EXPECT_TRUE(io.calls.empty());
  EXPECT_EQ(FetchText(7), "3456789");
  // The object stands where the buffer's data ended: the refill makes no move.
  EXPECT_EQ(Fetch(), kEndOfData);
  EXPECT_EQ(TakeIo(), (std::vector<IoCall>{Query(), Tell64(10), Read(2048, 0)}));
}

// Position 9 is the last one inside a ten-byte buffer that starts at 0. Both ends must be reached
// without the host, so the boundary checks may not be off by one.
TEST_F(StreamTest, SeekToTheBufferStartAndToItsLastByte) {
  Open("0123456789");
  EXPECT_EQ(FetchText(3), "012");
  TakeIo();
  EXPECT_EQ(Seek(9), 0);
  EXPECT_EQ(Fetch(), '9');
  EXPECT_EQ(Seek(0), 0);
  EXPECT_EQ(Fetch(), '0');
  EXPECT_TRUE(io.calls.empty());
}

// Just past the buffer's data, and just before it, the stream asks the host to move: always
// with the 32-bit SeekTo, whatever QueryInfo answers.
TEST_F(StreamTest, SeekOutsideTheBufferCallsSeekTo) {
  io.maxDelivery = 4;
  Open("0123456789");
  EXPECT_EQ(FetchText(5), "01234");  // the second buffer holds 4..7
  TakeIo();
  EXPECT_EQ(Seek(8), 0);  // bufferStart + count
  EXPECT_EQ(Tell(), 8u);
  EXPECT_EQ(TakeIo(), (std::vector<IoCall>{Seek32(8)}));
  EXPECT_EQ(Fetch(), '8');
  EXPECT_EQ(TakeIo(), (std::vector<IoCall>{Query(), Tell64(8), Read(2048, 2)}));
  // The last refill began at 8, so the buffer now holds 8 and 9 and position 7 lies just before
  // it. The fetches after the seek read 7 to 9 anew.
  EXPECT_EQ(Seek(7), 0);  // bufferStart - 1
  EXPECT_EQ(TakeIo(), (std::vector<IoCall>{Seek32(7)}));
  EXPECT_EQ(FetchText(3), "789");
}

// Nothing is buffered yet, so the seek goes to the host at once, and the first refill finds the
// object already at 4.
TEST_F(StreamTest, SeekBeforeTheFirstFetchStartsTheFirstReadThere) {
  Open("abcdef");
  EXPECT_EQ(Seek(4), 0);
  EXPECT_EQ(FetchText(2), "ef");
  EXPECT_EQ(TakeIo(), (std::vector<IoCall>{Seek32(4), Query(), Tell64(4), Read(2048, 2)}));
}

TEST_F(StreamTest, EndOfDataIsNotAStateASeekBackReadsOn) {
  Open("ab");
  EXPECT_EQ(FetchText(2), "ab");
  EXPECT_EQ(Fetch(), kEndOfData);
  EXPECT_EQ(Seek(1), 0);
  EXPECT_EQ(Fetch(), 'b');
}

// Positions of 2^31 and more are unsigned throughout, with either pair of routines.
TEST_F(StreamTest, PositionsBeyondTwoGigabytes) {
  for (bool wide : {true, false}) {
    SCOPED_TRACE(wide ? "64-bit routines" : "32-bit routines");
    MemoryIo host(Bytes("xyz"));
    // The data's first byte is at 2^31, so position 0x80000001 is the 'y'.
    host.origin = 0x80000000u;
    host.queryAnswer = wide ? 0 : 1;
    FilterInstance* inst = VwAllocProc();
    InputStream* s = nullptr;
    VwLocalUp(host.host(), &s, inst);
    uint32_t position = 0x80000001u;
    EXPECT_EQ(VwStreamSeek(s, &position), 0);
    uint32_t told = 0;
    VwStreamTell(s, &told);
    EXPECT_EQ(told, 0x80000001u);
    EXPECT_EQ(wp4::NextByte(s), 'y');
    EXPECT_EQ(wp4::NextByte(s), 'z');
    VwStreamTell(s, &told);
    EXPECT_EQ(told, 0x80000003u);
    const IoCall tell = wide ? Tell64(0x80000001u) : Tell32(0x80000001u);
    // No second seek may appear. Were a position sign-extended to 64 bits, 0x80000001 would become
    // 0xFFFFFFFF80000001, differ from what the host tells, and cause a needless move.
    EXPECT_EQ(host.calls, (std::vector<IoCall>{Seek32(0x80000001u), Query(host.queryAnswer), tell,
                                               Read(2048, 2)}));
    HostIo* back = nullptr;
    VwLocalDown(s, &back);
    VwFreeProc(inst);
  }
}

// The object stays at 2 when the seek fails, but the stream already reports 4. The refill notices
// the difference and moves the object itself, so the caller of the failed seek still gets 'e'
// next.
TEST_F(StreamTest, FailedSeekHoldsTheRequestedPositionAndRetriesAtTheNextFetch) {
  io.failingSeeks = {0};
  io.maxDelivery = 2;
  Open("abcdef");
  EXPECT_EQ(FetchText(2), "ab");
  EXPECT_EQ(Seek(4), -1);
  EXPECT_EQ(Tell(), 4u);
  EXPECT_EQ(Fetch(), 'e');
  EXPECT_EQ(TakeIo(), (std::vector<IoCall>{Query(), Tell64(0), Read(2048, 2), Seek32(4, 1), Query(),
                                           Tell64(2), Seek64(4), Read(2048, 2)}));
}

TEST_F(StreamTest, FailedMoveDuringARefillReadsNothing) {
  // Seeks are counted across both routines: number 0 is the SeekTo of the caller's seek, number 1
  // the SeekTo64 of the first refill.
  io.failingSeeks = {0, 1};
  Open("abcdef");
  EXPECT_EQ(Seek(4), -1);
  EXPECT_EQ(Fetch(), kEndOfData);
  EXPECT_EQ(Tell(), 4u);
  EXPECT_EQ(Fetch(), 'e');  // the third move succeeds
  // No read follows the failed SeekTo64. Reading there would take bytes from position 0 and hand
  // them out as if they came from 4.
  EXPECT_EQ(TakeIo(), (std::vector<IoCall>{Seek32(4, 1), Query(), Tell64(0), Seek64(4, 1), Query(),
                                           Tell64(0), Seek64(4), Read(2048, 2)}));
}

// Heap exhaustion at each of the three blocks: a null result, nothing left allocated, and
// the routine slots reset all the same.
TEST(StreamHeap, InstanceRecordAndBufferFailures) {
  {
    AllocationCounter counter;
    FailNthAllocation(1);
    EXPECT_EQ(VwAllocProc(), nullptr);
    EXPECT_EQ(counter.heap().failures, 1);
    EXPECT_EQ(counter.liveBlocks(), 0);
  }
  for (int failing : {1, 2}) {
    SCOPED_TRACE(failing == 1 ? "stream record" : "buffer");
    // The instance is made before the counter and the failure are set up, so failure 1 is the
    // stream record, failure 2 the buffer, and the live blocks are only those VwLocalUp took.
    FilterInstance* inst = VwAllocProc();
    ASSERT_NE(inst, nullptr);
    MemoryIo io(Bytes("a"));
    AllocationCounter counter;
    FailNthAllocation(failing);
    // Starts as a non-null pointer, so the null seen afterwards must have been stored by
    // VwLocalUp.
    InputStream* stream = reinterpret_cast<InputStream*>(&io);
    VwLocalUp(io.host(), &stream, inst);
    EXPECT_EQ(stream, nullptr);
    EXPECT_EQ(counter.heap().failures, 1);
    EXPECT_EQ(counter.liveBlocks(), 0);
    EXPECT_EQ(inst->routines[0], &SODummy);
    EXPECT_TRUE(io.calls.empty());
    VwFreeProc(inst);
  }
}

TEST(StreamHeap, LocalDownFreesRecordAndBufferAndHandsTheObjectBack) {
  FilterInstance* inst = VwAllocProc();
  MemoryIo io(Bytes("a"));
  // Counting starts after the instance and the host's data exist, so the two allocations expected
  // below are the stream record and its buffer.
  AllocationCounter counter;
  InputStream* stream = nullptr;
  VwLocalUp(io.host(), &stream, inst);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(counter.heap().allocations, 2);
  EXPECT_EQ(wp4::NextByte(stream), 'a');
  EXPECT_EQ(counter.heap().allocations, 2) << "fetching allocates nothing";
  HostIo* back = nullptr;
  VwLocalDown(stream, &back);
  EXPECT_EQ(back, io.host());
  EXPECT_EQ(counter.liveBlocks(), 0);
  VwFreeProc(inst);
}

}  // namespace
}  // namespace wp4test
