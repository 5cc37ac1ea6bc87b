// Another host's utility library, built as lumautil.dll in a directory of its own: its option
// store is fixed and answers option 112 with 3 KB, unlike our stand-in, which answers only what
// the host set.
#include <cstdint>
#include <cstring>

extern "C" __declspec(dllexport) int32_t
    UTGetGlobalOption(uint32_t optionId, void* value, uint32_t* valueSize) {
  const uint32_t kilobytes = 3;
  if (optionId != 112 || valueSize == nullptr || *valueSize < sizeof kilobytes) return 1;
  std::memcpy(value, &kilobytes, sizeof kilobytes);
  *valueSize = sizeof kilobytes;
  return 0;
}

extern "C" __declspec(dllexport) int32_t UTSetGlobalOption(uint32_t, const void*, uint32_t) {
  return 1;
}
