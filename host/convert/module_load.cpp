// The filter as a shared library, loaded at run time.
#include <cstring>
#include <filesystem>
#include <vector>

#include "module.h"
#include "os.h"

namespace wp4conv {
namespace {

// Every place Load tries when no path is given, in order.
std::vector<std::string> Candidates() {
  std::vector<std::string> places;
  // A library loaded into another program looks beside itself first.
  const std::string codeDir = os::CodeDirectory();
  const std::string exeDir = os::ExecutableDirectory();
  if (!codeDir.empty() && codeDir != exeDir)
    places.push_back(os::StringOf(os::PathOf(codeDir) / os::ModuleFileName()));
  if (!exeDir.empty()) {
    const std::filesystem::path dir = os::PathOf(exeDir);
    places.push_back(os::StringOf(dir / os::ModuleFileName()));
    places.push_back(os::StringOf((dir / ".." / "lib" / os::ModuleFileName()).lexically_normal()));
  }
  places.push_back(std::string(WP4CONV_INSTALL_LIBDIR) + "/" + os::ModuleFileName());
  return places;
}

}  // namespace

// The module stays loaded for the rest of the process: instances on other threads may still
// be using it when a FilterModule goes away.
std::unique_ptr<FilterModule> FilterModule::Load(const std::string& explicitPath,
                                                 std::string& error) {
  const std::vector<std::string> places =
      explicitPath.empty() ? Candidates() : std::vector<std::string>{explicitPath};
  std::string tried;
  for (const std::string& place : places) {
    std::string why;
    os::ModuleHandle handle = os::LoadModule(place, why);
    if (handle != nullptr) {
      void* symbol = os::FindSymbol(handle, "VwGetRtns");
      if (symbol == nullptr) {
        why = "has no VwGetRtns";
      } else {
        decltype(&VwGetRtns) getRtns = nullptr;
        std::memcpy(&getRtns, &symbol, sizeof getRtns);
        std::unique_ptr<FilterModule> module(new FilterModule);
        module->path_ = place;
        if (module->Bind(getRtns, why)) return module;
      }
    }
    tried += "\n  " + place + ": " + why;
  }
  error = "cannot load the filter module; tried:" + tried;
  return nullptr;
}

}  // namespace wp4conv
