// The test program's own process heap and global operator new/delete. Code linked into the
// test program (wp4filter_static) takes its HeapAlloc and HeapFree from here, ahead of
// libkernel32's, so a test can count blocks, prove that nothing leaked and make the Nth
// allocation fail. A module loaded with dlopen keeps using libkernel32's heap.
#ifndef WP4TEST_COUNTING_HEAP_H
#define WP4TEST_COUNTING_HEAP_H

#include <cstdint>

namespace wp4test {

struct HeapCounts {
  int64_t allocations = 0;  // HeapAlloc calls that gave a block
  int64_t failures = 0;     // HeapAlloc calls that were made to fail
  int64_t frees = 0;        // HeapFree calls
  int64_t live = 0;         // blocks given and not yet freed
};

// Totals since the program started.
HeapCounts HeapTotals();

// Makes the `n`th HeapAlloc from now (1 = the next one) return null; 0 cancels.
void FailNthAllocation(int64_t n);

// Calls `hook` with every block HeapAlloc gives, before HeapAlloc returns it; null for none.
using AllocationHook = void (*)(void* block);
void SetAllocationHook(AllocationHook hook);

// Counts heap blocks and operator new calls from construction on; cancels any pending
// failure when it ends. Counters may nest and may be used from several threads.
class AllocationCounter {
 public:
  AllocationCounter();
  ~AllocationCounter();
  AllocationCounter(const AllocationCounter&) = delete;
  AllocationCounter& operator=(const AllocationCounter&) = delete;

  HeapCounts heap() const;  // since construction
  int64_t liveBlocks() const { return heap().live; }
  int64_t newCalls() const;  // operator new calls since construction

 private:
  HeapCounts start_;
  int64_t newStart_;
};

}  // namespace wp4test

#endif
