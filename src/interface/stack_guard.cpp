#include "stack_guard.h"

#include <ctime>

#include "lumacore.h"
#include "win_base.h"

#if defined(_WIN32)
#include <intrin.h>
#else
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
#if defined(_WIN32)
  __fastfail(2);  // FAST_FAIL_STACK_COOKIE_CHECK_FAILURE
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
