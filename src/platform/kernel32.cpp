// A POSIX stand-in for the four operating-system calls the module imports on Windows.
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "win_base.h"

// Linked into the program (WebAssembly has no shared libraries), the stand-ins give way to the
// program's own definitions, as a host process's own come first on Linux.
#if defined(__EMSCRIPTEN__)
#define WP4_STAND_IN __attribute__((weak))
#else
#define WP4_STAND_IN
#endif

namespace {
char g_heap;
std::atomic<RaiseExceptionHandler> g_handler{nullptr};
}  // namespace

extern "C" WP4_STAND_IN void* GetProcessHeap(void) { return &g_heap; }

extern "C" WP4_STAND_IN void* HeapAlloc(void* /*heap*/, uint32_t flags, size_t bytes) {
  if (bytes == 0) bytes = 1;
  return (flags & HEAP_ZERO_MEMORY) != 0 ? std::calloc(1, bytes) : std::malloc(bytes);
}

extern "C" WP4_STAND_IN int32_t HeapFree(void* /*heap*/, uint32_t /*flags*/, void* block) {
  std::free(block);
  return 1;
}

extern "C" WP4_STAND_IN void RaiseException(uint32_t code, uint32_t flags, uint32_t argCount,
                                            const uintptr_t* args) {
  RaiseExceptionHandler handler = g_handler.load();
  if (handler != nullptr) {
    handler(code, flags, argCount, args);
    if ((flags & EXCEPTION_NONCONTINUABLE) == 0) return;
  }
  std::fprintf(stderr, "unhandled exception 0x%08X\n", static_cast<unsigned>(code));
  std::abort();
}

extern "C" WP4_STAND_IN RaiseExceptionHandler
SetRaiseExceptionHandler(RaiseExceptionHandler handler) {
  return g_handler.exchange(handler);
}
