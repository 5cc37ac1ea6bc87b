#include "stack_guard.h"

#include <ctime>

#include "lumacore.h"
#include "win_base.h"

#if defined(_MSC_VER)
#include <intrin.h>
#elif !defined(_WIN32) && !defined(__wasm__)
extern "C" [[noreturn]] void __stack_chk_fail(void);
#endif

namespace wp4 {
namespace {

constexpr uint32_t kStackBufferOverrun = 0xC0000409u;

uintptr_t InitialGuard() {
  uintptr_t value = reinterpret_cast<uintptr_t>(&g_stackGuard);
  value ^= static_cast<uintptr_t>(std::time(nullptr)) * 0x9E3779B97F4A7C15ull;
  value ^= reinterpret_cast<uintptr_t>(&value) << 16;
  return value | 1;
}

[[noreturn]] void ReportStackOverrun() {
#if defined(_MSC_VER)
  __fastfail(2);  // FAST_FAIL_STACK_COOKIE_CHECK_FAILURE
#elif defined(_WIN32)
  // What __fastfail(2) compiles to; mingw-w64 does not declare it. The system ends the
  // process with 0xC0000409 and no handler of the process sees it.
  __asm__ __volatile__("int $0x29" : : "c"(2u) : "memory");
  __builtin_unreachable();
#elif defined(__wasm__)
  // WebAssembly's C library has no stack-overrun report: a trap ends the run just as firmly.
  __builtin_trap();
#else
  __stack_chk_fail();
#endif
}

}  // namespace

uintptr_t g_stackGuard = InitialGuard();

void StackGuardFailed() {
  if (Win32VGetUseNewSBOHandler() != 0)
    RaiseException(kStackBufferOverrun, EXCEPTION_NONCONTINUABLE, 0, nullptr);
  ReportStackOverrun();
}

}  // namespace wp4
