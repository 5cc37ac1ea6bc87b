/*
 * Keeps options in a fixed table of 64 slots that is searched in order, with one mutex held
 * through each whole get or set.
 */
#include "lumautil.h"

#include <cstring>
#include <mutex>

namespace {

struct Option {
  bool used;
  uint32_t id;
  uint32_t size;
  unsigned char value[16];
};

constexpr int kMaxOptions = 64;
Option g_options[kMaxOptions];
std::mutex g_mutex;

// Call with g_mutex held: the result points into the table. A removed option keeps its id, so the
// used flag must be tested too.
Option* Find(uint32_t id) {
  for (Option& option : g_options)
    if (option.used && option.id == id) return &option;
  return nullptr;
}

}  // namespace

extern "C" int32_t UTGetGlobalOption(uint32_t optionId, void* value, uint32_t* valueSize) {
  std::lock_guard<std::mutex> lock(g_mutex);
  const Option* option = Find(optionId);
  // A buffer too small fails like an unset option: 2 bytes of room for a 4-byte value returns 1
  // and leaves *valueSize at 2.
  if (option == nullptr || valueSize == nullptr || *valueSize < option->size) return 1;
  std::memcpy(value, option->value, option->size);
  *valueSize = option->size;
  return 0;
}

extern "C" int32_t UTSetGlobalOption(uint32_t optionId, const void* value, uint32_t size) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Option* option = Find(optionId);
  if (value == nullptr) {
    if (option != nullptr) option->used = false;
    return 0;
  }
  // Tested before any slot changes, so a refused size leaves the old value in force.
  if (size > sizeof option->value) return 1;
  if (option == nullptr) {
    for (Option& free : g_options)
      if (!free.used) {
        option = &free;
        break;
      }
    if (option == nullptr) return 1;
  }
  option->used = true;
  option->id = optionId;
  option->size = size;
  std::memcpy(option->value, value, size);
  return 0;
}
