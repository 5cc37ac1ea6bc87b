/*
 * Replaces the process heap and the global operator new with malloc-backed versions that keep
 * count. On either platform HeapAlloc and HeapFree lead to the same two counted functions, which
 * update shared atomics. Those totals only grow; an AllocationCounter remembers them at its start
 * and reports differences, which is why counters can nest.
 */
#include "counting_heap.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include "win_base.h"

namespace {

std::atomic<int64_t> g_allocations{0};
std::atomic<int64_t> g_failures{0};
std::atomic<int64_t> g_frees{0};
std::atomic<int64_t> g_failCountdown{0};
std::atomic<int> g_newCounting{0};
std::atomic<int64_t> g_newCalls{0};
std::atomic<wp4test::AllocationHook> g_hook{nullptr};

// True when this allocation is the one FailNthAllocation asked for.
bool ThisOneFails() {
  // A failed exchange reloads left, so each allocation takes one step of the countdown and just
  // one sees it go from 1 to 0. After FailNthAllocation(3) the calls see 3, 2 and 1, and the third
  // fails; later ones see 0 and pass.
  int64_t left = g_failCountdown.load();
  while (left > 0 && !g_failCountdown.compare_exchange_weak(left, left - 1)) {
  }
  return left == 1;
}

void* CountedNew(std::size_t size) {
  if (g_newCounting.load(std::memory_order_relaxed) > 0) ++g_newCalls;
  // A request for 0 bytes takes 1, since malloc(0) may return null and operator new must not.
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}

void* CountedHeapAlloc(uint32_t flags, size_t bytes) {
  if (ThisOneFails()) {
    ++g_failures;
    return nullptr;
  }
  if (bytes == 0) bytes = 1;
  void* block = (flags & HEAP_ZERO_MEMORY) != 0 ? std::calloc(1, bytes) : std::malloc(bytes);
  if (block != nullptr) {
    ++g_allocations;
    // The hook runs only for blocks really given, after they are counted.
    if (wp4test::AllocationHook hook = g_hook.load()) hook(block);
  }
  return block;
}

int32_t CountedHeapFree(void* block) {
  // Freeing null is left out of the count, or live would drop without a block having gone.
  if (block != nullptr) ++g_frees;
  std::free(block);
  return 1;
}

}  // namespace

#if defined(_WIN32)
// Code linked into the test program calls kernel32 through its import pointers: defined here,
// they lead to the counting heap instead.
namespace {
LPVOID WINAPI CountingHeapAlloc(HANDLE, DWORD flags, SIZE_T bytes) {
  return CountedHeapAlloc(flags, bytes);
}
BOOL WINAPI CountingHeapFree(HANDLE, DWORD, LPVOID block) { return CountedHeapFree(block); }
}  // namespace
extern "C" {
LPVOID(WINAPI* __imp_HeapAlloc)(HANDLE, DWORD, SIZE_T) = CountingHeapAlloc;
BOOL(WINAPI* __imp_HeapFree)(HANDLE, DWORD, LPVOID) = CountingHeapFree;
}
#else
extern "C" void* HeapAlloc(void* /*heap*/, uint32_t flags, size_t bytes) {
  return CountedHeapAlloc(flags, bytes);
}

extern "C" int32_t HeapFree(void* /*heap*/, uint32_t /*flags*/, void* block) {
  return CountedHeapFree(block);
}
#endif

// These blocks come from malloc, so each delete form below must use free; they do not enter the
// HeapAlloc totals.
void* operator new(std::size_t size) { return CountedNew(size); }
void* operator new[](std::size_t size) { return CountedNew(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }

namespace wp4test {

HeapCounts HeapTotals() {
  HeapCounts counts;
  counts.allocations = g_allocations.load();
  counts.failures = g_failures.load();
  counts.frees = g_frees.load();
  counts.live = counts.allocations - counts.frees;
  return counts;
}

void FailNthAllocation(int64_t n) { g_failCountdown.store(n > 0 ? n : 0); }

void SetAllocationHook(AllocationHook hook) { g_hook.store(hook); }

AllocationCounter::AllocationCounter() : start_(HeapTotals()) {
  // Counting is switched on before the starting value is read; operator new calls are tallied only
  // while some counter exists.
  ++g_newCounting;
  newStart_ = g_newCalls.load();
}

AllocationCounter::~AllocationCounter() {
  --g_newCounting;
  // The countdown is global, so an inner counter's end also cancels a failure armed outside it.
  FailNthAllocation(0);
}

HeapCounts AllocationCounter::heap() const {
  const HeapCounts now = HeapTotals();
  HeapCounts counts;
  counts.allocations = now.allocations - start_.allocations;
  counts.failures = now.failures - start_.failures;
  counts.frees = now.frees - start_.frees;
  // Can be negative: a block allocated before this counter began and freed since counts only as a
  // free.
  counts.live = counts.allocations - counts.frees;
  return counts;
}

int64_t AllocationCounter::newCalls() const { return g_newCalls.load() - newStart_; }

}  // namespace wp4test
