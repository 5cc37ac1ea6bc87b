// libFuzzer target: the module under a host whose every move the input decides.
#include <cstdio>
#include <cstdlib>

#include "module_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string failure = wp4fuzz::CheckModuleTargetInput(data, size);
  if (!failure.empty()) {
    std::fprintf(stderr, "broken guarantee: %s\n", failure.c_str());
    std::abort();
  }
  return 0;
}
