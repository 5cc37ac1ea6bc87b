// The stack guard of the routines that keep buffers on their stack.
#ifndef WP4FILTER_STACK_GUARD_H
#define WP4FILTER_STACK_GUARD_H

#include <cstdint>

namespace wp4 {

// Set once when the module loads.
extern uintptr_t g_stackGuard;

// Asks the host's policy: raises exception 0xC0000409 (non-continuable, no parameters) when
// lumacore answers non-zero, otherwise hands over to the runtime's stack-overrun report.
[[noreturn]] void StackGuardFailed();

// Holds a copy of the guard in the frame; Check() before returning.
class StackGuard {
 public:
  StackGuard() : value_(g_stackGuard) {}
  void Check() const {
    if (value_ != g_stackGuard) StackGuardFailed();
  }

 private:
  volatile uintptr_t value_;
};

}  // namespace wp4

#endif
