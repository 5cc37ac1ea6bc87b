// The stack guard of stream creation and VwStreamRead: a mismatch asks lumacore, then either
// raises the structured exception 0xC0000409 for the host to contain, or ends the process
// with the runtime's stack-overrun report.
#include "stack_guard.h"

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdint>
#include <vector>

#include "counting_heap.h"
#include "filter_api.h"
#include "lumacore.h"
#include "session.h"
#include "win_base.h"

namespace wp4test {
namespace {

constexpr uint32_t kStackBufferOverrun = 0xC0000409u;

// A host that contains the exception: it records what was raised and jumps back.
struct Raised {
  int count = 0;
  uint32_t code = 0, flags = 0, argCount = 0;
  const uintptr_t* args = reinterpret_cast<const uintptr_t*>(1);
};
Raised g_raised;
sigjmp_buf g_containment;

void ContainException(uint32_t code, uint32_t flags, uint32_t argCount, const uintptr_t* args) {
  ++g_raised.count;
  g_raised.code = code;
  g_raised.flags = flags;
  g_raised.argCount = argCount;
  g_raised.args = args;
  siglongjmp(g_containment, 1);
}

class StackGuardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_raised = Raised{};
    guard_ = wp4::g_stackGuard;
  }
  void TearDown() override {
    wp4::g_stackGuard = guard_;
    Win32VSetUseNewSBOHandler(0);
    SetRaiseExceptionHandler(nullptr);
  }
  void ExpectContainedOverrun() {
    EXPECT_EQ(g_raised.count, 1);
    EXPECT_EQ(g_raised.code, kStackBufferOverrun);
    EXPECT_EQ(g_raised.flags, EXCEPTION_NONCONTINUABLE);
    EXPECT_EQ(g_raised.argCount, 0u);
    EXPECT_EQ(g_raised.args, nullptr);
  }

 private:
  uintptr_t guard_ = 0;
};

// Changes the guard while a read is under way, as an overrun of the read's frame would.
uintptr_t Corrupted() {
  static const uintptr_t value = ~wp4::g_stackGuard;
  return value;
}
void CorruptGuardOnChar(uint32_t, intptr_t h, intptr_t d) {
  RecordingHost::From(h, d).Log({"Corrupt", {}});
  wp4::g_stackGuard = Corrupted();
}

TEST_F(StackGuardTest, IntactGuardPasses) {
  Win32VSetUseNewSBOHandler(1);
  SetRaiseExceptionHandler(&ContainException);
  wp4::StackGuard guard;
  guard.Check();
  Session s(Doc().Text("a"));
  EXPECT_EQ(s.Read(), -1);
  EXPECT_EQ(g_raised.count, 0);
}

TEST_F(StackGuardTest, NonZeroPolicyRaisesANonContinuableException) {
  Win32VSetUseNewSBOHandler(1);
  SetRaiseExceptionHandler(&ContainException);
  if (sigsetjmp(g_containment, 1) == 0) {
    wp4::StackGuard guard;
    wp4::g_stackGuard ^= 1;
    guard.Check();
    ADD_FAILURE() << "the check let a changed guard pass";
  }
  ExpectContainedOverrun();
}

TEST_F(StackGuardTest, ReadChecksTheGuardWhenItReturns) {
  Win32VSetUseNewSBOHandler(1);
  SetRaiseExceptionHandler(&ContainException);
  Session s(Doc().Text("ab"));
  VwSetSoRtn(WP4_OUT_CHAR, reinterpret_cast<VwRoutine>(&CorruptGuardOnChar), s.inst());
  if (sigsetjmp(g_containment, 1) == 0) {
    s.Read();
    ADD_FAILURE() << "the read returned with a changed guard";
  }
  ExpectContainedOverrun();
  // The read finished its work first: the check is made on the way out.
  EXPECT_CALLS(s.host().Take(), Replay().Then({{"Corrupt", {}}, {"Corrupt", {}}}).Break(2));
}

// The blocks the interrupted creation had taken, to give back after the jump.
std::vector<void*> g_taken;
void CorruptGuardOnAllocation(void* block) {
  g_taken.push_back(block);
  wp4::g_stackGuard = Corrupted();
}

TEST_F(StackGuardTest, StreamCreationChecksTheGuardWhenItReturns) {
  Win32VSetUseNewSBOHandler(1);
  SetRaiseExceptionHandler(&ContainException);
  FilterInstance* inst = VwAllocProc();
  MemoryIo io;
  InputStream* stream = nullptr;
  g_taken.clear();
  SetAllocationHook(&CorruptGuardOnAllocation);
  if (sigsetjmp(g_containment, 1) == 0) {
    VwLocalUp(io.host(), &stream, inst);
    ADD_FAILURE() << "stream creation returned with a changed guard";
  }
  SetAllocationHook(nullptr);
  ExpectContainedOverrun();
  EXPECT_EQ(g_taken.size(), 2u) << "the check comes after the record and the buffer";
  for (void* block : g_taken) HeapFree(GetProcessHeap(), 0, block);
  VwFreeProc(inst);
}

using StackGuardDeathTest = StackGuardTest;

TEST_F(StackGuardDeathTest, ZeroPolicyEndsTheProcessWithTheRuntimesReport) {
  Win32VSetUseNewSBOHandler(0);
  SetRaiseExceptionHandler(&ContainException);  // never reached on this path
  EXPECT_DEATH(
      {
        Session s(Doc().Text("a"));
        VwSetSoRtn(WP4_OUT_CHAR, reinterpret_cast<VwRoutine>(&CorruptGuardOnChar), s.inst());
        s.Read();
      },
      "stack smashing detected");
}

TEST_F(StackGuardDeathTest, UncontainedExceptionEndsTheProcess) {
  Win32VSetUseNewSBOHandler(1);
  EXPECT_DEATH(
      {
        wp4::StackGuard guard;
        wp4::g_stackGuard ^= 1;
        guard.Check();
      },
      "0xC0000409");
}

}  // namespace
}  // namespace wp4test
