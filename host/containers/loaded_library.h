// A system library loaded when it is first needed, and its routines found by name: linked
// into wp4conv, libarchive and The Sleuth Kit would bring dozens of libraries with them into
// every run, which would then take four times as long to start.
#ifndef WP4CONV_LOADED_LIBRARY_H
#define WP4CONV_LOADED_LIBRARY_H

#include <cstring>
#include <string>

#include "os.h"

namespace wp4conv::containers {

class LoadedLibrary {
 public:
  // Loads the library `soname` for the rest of the process; false with the reason.
  bool Load(const char* soname, std::string& error) {
    std::string why;
    handle_ = os::LoadModule(soname, why);
    if (handle_ == nullptr) error = std::string(soname) + " cannot be loaded: " + why;
    return handle_ != nullptr;
  }
  // Sets `routine` to the library's routine `name`; false when it has none.
  template <typename Routine>
  bool Find(const char* name, Routine& routine) const {
    void* symbol = os::FindSymbol(handle_, name);
    if (symbol == nullptr) return false;
    std::memcpy(&routine, &symbol, sizeof routine);
    return true;
  }

 private:
  os::ModuleHandle handle_ = nullptr;
};

}  // namespace wp4conv::containers

#endif
