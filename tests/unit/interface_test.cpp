// The entry points of the filter's boundary: the routine table, the instance, the user
// words, the information codes and the save data.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "counting_heap.h"
#include "filter_api.h"
#include "session.h"

namespace wp4test {
namespace {

// Brings routines of different signatures to the one pointer type of the table, so that they can
// be stored and compared.
template <typename Fn>
VwRoutine Untyped(Fn* fn) {
  return reinterpret_cast<VwRoutine>(fn);
}

// A different non-null mark for each entry, 0x1010 for entry 2. It is only compared, never called,
// and tells an entry left alone from one overwritten with null or with a filter routine.
VwRoutine HostValue(int entry) { return reinterpret_cast<VwRoutine>(0x1000 + 8 * entry); }

// What VwGetRtns stores in the entries it writes.
VwRoutine FilterValue(int entry) {
  // Indexed by table entry, 0 to 18, so the order is part of the contract. Entries 15 and 16 are
  // written as null, as is everything from 19 on.
  static const VwRoutine kFirst[] = {Untyped(&VwStreamOpen),
                                     Untyped(&VwStreamSection),
                                     Untyped(&VwStreamRead),
                                     Untyped(&VwStreamTell),
                                     Untyped(&VwStreamSeek),
                                     Untyped(&VwGetInfo),
                                     Untyped(&VwGetData),
                                     Untyped(&VwSetData),
                                     Untyped(&VwLocalUp),
                                     Untyped(&VwLocalDown),
                                     Untyped(&VwAllocProc),
                                     Untyped(&VwFreeProc),
                                     Untyped(&VwSetUser),
                                     Untyped(&VwSetSoRtn),
                                     &SODummy,
                                     nullptr,
                                     nullptr,
                                     &SODummy,
                                     Untyped(&VwDoSpecial)};
  return entry < 19 ? kFirst[entry] : nullptr;
}

// One row per interface version: which groups of entries it writes.
struct VersionCase {
  uint16_t version;
  bool base;        // 0..17
  bool doSpecial;   // 18
  bool null19To22;  // 19..22
  bool null23To33;  // 23..33
};
// The rows stand on both sides of each threshold: 0 and 1, 18 and 19, 22 and 23, 29 and 30. 0x7FFF
// and 0x8000 show that the version is compared unsigned; read as a signed 16-bit number, 0x8000
// would be negative and count as older than 1.
const VersionCase kVersionCases[] = {
    {0, false, false, false, false},  {1, true, false, false, false},
    {18, true, false, false, false},  {19, true, true, false, false},
    {22, true, true, false, false},   {23, true, true, true, false},
    {29, true, true, true, false},    {30, true, true, true, true},
    {0x7FFF, true, true, true, true}, {0x8000, true, true, true, true},
    {0xFFFF, true, true, true, true},
};

TEST(RoutineTable, EntriesWrittenByVersion) {
  for (const VersionCase& c : kVersionCases) {
    SCOPED_TRACE("version " + std::to_string(c.version));
    VwRoutine table[WP4_ROUTINE_TABLE_SIZE];
    for (int entry = 0; entry < WP4_ROUTINE_TABLE_SIZE; ++entry) table[entry] = HostValue(entry);
    VwGetRtns(table, c.version);
    for (int entry = 0; entry < WP4_ROUTINE_TABLE_SIZE; ++entry) {
      // Entries from 34 on are written whatever the version, even 0. For version 19, entries 0 to
      // 18 and 34 onward change, while 19 to 33 must keep the host's marks.
      const bool written = entry >= 34 || (entry <= 17 && c.base) || (entry == 18 && c.doSpecial) ||
                           (entry >= 19 && entry <= 22 && c.null19To22) ||
                           (entry >= 23 && entry <= 33 && c.null23To33);
      EXPECT_EQ(table[entry], written ? FilterValue(entry) : HostValue(entry)) << "entry " << entry;
    }
  }
}

TEST(RoutineTable, NoOpEntriesShareOneAddress) {
  VwRoutine table[WP4_ROUTINE_TABLE_SIZE] = {};
  // Version 1 is enough here, as it already writes entries 0 to 17.
  VwGetRtns(table, 1);
  EXPECT_EQ(table[14], table[17]);
  EXPECT_EQ(table[14], &SODummy);
}

// Each code writes exactly its bytes and nothing after them.
struct InfoCase {
  uint16_t code;
  std::vector<uint8_t> bytes;  // empty: result 0, nothing written
};
// The answers are listed low byte first: 692 is 0x02B4, hence 0xB4, 0x02. Most take two bytes,
// codes 12 and 13 four. Codes 8 and 9 are missing because their text depends on the build; the
// next test checks their form.
const InfoCase kInfoCases[] = {
    {0, {}},           {1, {0xB4, 0x02}},  // 692
    {2, {0x20, 0x06}},                     // 1568
    {3, {0, 0}},       {4, {0x90, 0x01}},  // 400
    {5, {0xB8, 0x01}},                     // 440
    {6, {1, 0}},       {7, {0xFF, 0x03}},  // 1023
    {10, {0, 0}},      {11, {0, 0}},      {12, {0x78, 0x56, 0x34, 0x12}}, {13, {0, 0, 0, 0}},
    {14, {}},          {0x0101, {}},  // code 1 in the low byte: the code is 16 bits
    {0xFFFF, {}},
};

TEST(GetInfo, FixedAnswers) {
  for (const InfoCase& c : kInfoCases) {
    SCOPED_TRACE("code " + std::to_string(c.code));
    uint8_t answer[16];
    std::memset(answer, 0xAA, sizeof answer);
    EXPECT_EQ(VwGetInfo(answer, c.code), c.bytes.empty() ? 0 : 1);
    std::vector<uint8_t> expected(c.bytes);
    // Pads the expected bytes with the same fill as the buffer, so that one comparison checks both
    // the answer and that nothing after it was touched. For an unknown code the whole expected
    // buffer is fill.
    expected.resize(sizeof answer, 0xAA);
    EXPECT_EQ(std::vector<uint8_t>(answer, answer + sizeof answer), expected);
  }
}

TEST(GetInfo, BuildDateAndTime) {
  struct {
    uint16_t code;
    // Counts the terminating zero: "Jan  1 2000" is 11 characters, so 12 bytes. A day below 10 is
    // padded with a space, which the pattern allows for.
    size_t length;
    const char* pattern;
  } const kCases[] = {
      {8, 12, "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [ 0-3][0-9] [0-9]{4}"},
      {9, 9, "([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE("code " + std::to_string(c.code));
    char answer[16];
    std::memset(answer, 'X', sizeof answer);
    EXPECT_EQ(VwGetInfo(answer, c.code), 1);
    EXPECT_EQ(answer[c.length - 1], '\0');
    EXPECT_TRUE(std::regex_match(std::string(answer), std::regex(c.pattern))) << answer;
    // The bytes behind the terminator must still hold the fill.
    for (size_t i = c.length; i < sizeof answer; ++i) EXPECT_EQ(answer[i], 'X') << "byte " << i;
  }
}

TEST(Instance, FreshInstanceIsZeroButItsOwnAddress) {
  FilterInstance* inst = VwAllocProc();
  ASSERT_NE(inst, nullptr);
  EXPECT_EQ(inst->allocBase, inst);
  FilterInstance expected;
  // The structs are compared as raw memory, padding included, so the expected one is cleared with
  // memset; an initializer need not set the padding.
  std::memset(&expected, 0, sizeof expected);
  expected.allocBase = inst;
  EXPECT_EQ(std::memcmp(inst, &expected, sizeof expected), 0);
  VwFreeProc(inst);
}

// The copy lives on the stack and only its allocBase leads to the heap block. VwFreeProc must
// release what that field names, not the address it is passed, and must do nothing when the field
// is null.
TEST(Instance, FreeReleasesTheBlockAllocBaseNames) {
  AllocationCounter counter;
  FilterInstance* inst = VwAllocProc();
  ASSERT_NE(inst, nullptr);
  FilterInstance copy;
  std::memcpy(&copy, inst, sizeof copy);
  VwFreeProc(&copy);  // releases `inst`, the block named by allocBase
  EXPECT_EQ(counter.liveBlocks(), 0);
  copy.allocBase = nullptr;
  VwFreeProc(&copy);  // nothing to release
  EXPECT_EQ(counter.heap().frees, 1);
}

// Three things must stay apart: the state that the save data fills, the saved copy next to it and
// the instance's own address. Each gets a recognisable content, so a copy of the wrong length or
// to the wrong place shows.
TEST(Instance, SaveDataRoundTripLeavesSavedStateAlone) {
  FilterInstance* inst = VwAllocProc();
  std::memset(&inst->savedState, 0x5C, sizeof inst->savedState);
  std::vector<uint8_t> data(WP4_DOC_STATE_SIZE);
  // Neighbouring bytes differ, 1, 8, 15 and so on modulo 256, so data shifted by a byte or so
  // would not compare equal.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + 1);
  VwSetData(data.data(), inst);
  EXPECT_EQ(std::memcmp(&inst->state, data.data(), data.size()), 0);
  // Eight bytes longer than the save data; the first of them is checked below for an overrun.
  std::vector<uint8_t> back(WP4_DOC_STATE_SIZE + 8, 0xEE);
  VwGetData(back.data(), inst);
  EXPECT_EQ(std::vector<uint8_t>(back.begin(), back.begin() + WP4_DOC_STATE_SIZE), data);
  EXPECT_EQ(back[WP4_DOC_STATE_SIZE], 0xEE) << "VwGetData writes exactly the save data";
  std::vector<uint8_t> saved(WP4_DOC_STATE_SIZE, 0x5C);
  EXPECT_EQ(std::memcmp(&inst->savedState, saved.data(), saved.size()), 0);
  EXPECT_EQ(inst->allocBase, inst);
  VwFreeProc(inst);
}

// Opening alone must set these values: no stream exists here and no document byte has been read. A
// host may therefore save straight after opening. Every field not named below starts at zero.
TEST(Instance, SaveDataAfterOpenHoldsTheStartingValues) {
  FilterInstance* inst = VwAllocProc();
  unsigned char info[WP4_FORMAT_INFO_SIZE] = {};
  VwStreamOpen(0, 0, 0, info, inst);
  DocState expected;
  std::memset(&expected, 0, sizeof expected);
  expected.leftMargin = 1440;
  expected.rightMargin = 10800;
  expected.lineHeight = 240;
  expected.lineSpacing = 2;
  expected.fontHalfPoints = 24;
  expected.alignChar = '.';
  DocState saved;
  VwGetData(&saved, inst);
  EXPECT_EQ(std::memcmp(&saved, &expected, sizeof saved), 0);
  VwFreeProc(inst);
}

TEST(UserWords, ReachEveryOutputCallAndChangeAtTheNextCall) {
  Session s(Doc().Text("ab"));
  RecordingHost& host = s.host();
  // This test changes a user word in the middle of a read, so the host's own check of the words is
  // turned off.
  host.checkUserWords = false;
  EXPECT_EQ(s.inst()->userHandle, host.userHandle());
  // For this text the only break comes at the end, so the new word is set during the last output
  // call of the first read. That call already carried the old word, which is why lastUserData
  // still shows it afterwards.
  host.breakAnswer = [&](const Call&) {
    VwSetUser(host.userHandle(), 4242, s.inst());
    return int16_t{0};
  };
  EXPECT_EQ(s.Read(), -1);
  EXPECT_EQ(host.lastUserData, host.userData());
  EXPECT_EQ(s.Read(), -1);  // the replay's first call already carries the new word
  EXPECT_EQ(host.lastUserData, 4242);
}

// VwLocalUp resets the routine slots but must leave the user words alone, so a host may set them
// before it creates the stream.
TEST(UserWords, LocalUpKeepsWordsSetBeforeIt) {
  FilterInstance* inst = VwAllocProc();
  VwSetUser(11, 22, inst);
  MemoryIo io;
  InputStream* stream = nullptr;
  VwLocalUp(io.host(), &stream, inst);
  EXPECT_EQ(inst->userHandle, 11);
  EXPECT_EQ(inst->userData, 22);
  HostIo* back = nullptr;
  VwLocalDown(stream, &back);
  VwFreeProc(inst);
}

TEST(DoSpecial, DoesNothing) {
  EXPECT_EQ(VwDoSpecial(), 0);
  using WithArguments = int32_t (*)(intptr_t, intptr_t, void*);
  EXPECT_EQ(reinterpret_cast<WithArguments>(Untyped(&VwDoSpecial))(1, 2, nullptr), 0);
}

}  // namespace
}  // namespace wp4test
