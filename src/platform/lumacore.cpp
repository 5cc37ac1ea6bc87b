/*
 * Holds the host's stack-guard policy in one atomic, shared by all threads.
 */
#include "lumacore.h"

#include <atomic>

namespace {
std::atomic<int32_t> g_answer{0};
}

extern "C" int32_t Win32VGetUseNewSBOHandler(void) { return g_answer.load(); }

extern "C" void Win32VSetUseNewSBOHandler(int32_t answer) { g_answer.store(answer); }
