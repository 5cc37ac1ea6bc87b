// libFuzzer target: states put back through VwSetData with any values, margins and indents at
// the ends of their range among them, then any document, read by a host that stops, saves and
// resumes as the input says; every run is held to the filter's guarantees.
#include <cstdio>
#include <cstdlib>

#include "module_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string failure = wp4fuzz::CheckStateTargetInput(data, size);
  if (!failure.empty()) {
    std::fprintf(stderr, "broken guarantee: %s\n", failure.c_str());
    std::abort();
  }
  return 0;
}
