#include "module.h"

#include <cstring>
#include <filesystem>
#include <vector>

namespace wp4conv {
namespace {

// The interface version we ask VwGetRtns for: the highest the filter distinguishes, so that
// every entry it defines is written (and the undefined ones are nulled).
constexpr uint16_t kInterfaceVersion = 30;

// Every place Load tries when no path is given, in order.
std::vector<std::string> Candidates() {
  std::vector<std::string> places;
  const std::string exeDir = os::ExecutableDirectory();
  if (!exeDir.empty()) {
    const std::filesystem::path dir = os::PathOf(exeDir);
    places.push_back(os::StringOf(dir / os::ModuleFileName()));
    places.push_back(os::StringOf((dir / ".." / "lib" / os::ModuleFileName()).lexically_normal()));
  }
  places.push_back(std::string(WP4CONV_INSTALL_LIBDIR) + "/" + os::ModuleFileName());
  return places;
}

// Routine-table entries are untyped addresses; each goes back to its routine's own type.
template <typename Fn>
bool Take(const VwRoutine* table, int entry, Fn& slot) {
  slot = reinterpret_cast<Fn>(table[entry]);
  return slot != nullptr;
}

}  // namespace

std::unique_ptr<FilterModule> FilterModule::Load(const std::string& explicitPath,
                                                 std::string& error) {
  const std::vector<std::string> places =
      explicitPath.empty() ? Candidates() : std::vector<std::string>{explicitPath};
  std::string tried;
  for (const std::string& place : places) {
    std::string why;
    os::ModuleHandle handle = os::LoadModule(place, why);
    if (handle != nullptr) {
      std::unique_ptr<FilterModule> module(new FilterModule);
      module->path_ = place;
      if (module->Bind(handle, why)) return module;
    }
    tried += "\n  " + place + ": " + why;
  }
  error = "cannot load the filter module; tried:" + tried;
  return nullptr;
}

// The module stays loaded for the rest of the process: instances on other threads may
// still be using it when a FilterModule goes away.
bool FilterModule::Bind(os::ModuleHandle handle, std::string& error) {
  using GetRtnsFn = decltype(&VwGetRtns);
  void* symbol = os::FindSymbol(handle, "VwGetRtns");
  if (symbol == nullptr) {
    error = "has no VwGetRtns";
    return false;
  }
  GetRtnsFn getRtns = nullptr;
  std::memcpy(&getRtns, &symbol, sizeof getRtns);

  VwRoutine table[WP4_ROUTINE_TABLE_SIZE] = {};
  getRtns(table, kInterfaceVersion);

  FilterRoutines& r = routines_;
  const bool complete =
      Take(table, WP4_RTN_STREAM_OPEN, r.streamOpen) &&
      Take(table, WP4_RTN_STREAM_SECTION, r.streamSection) &&
      Take(table, WP4_RTN_STREAM_READ, r.streamRead) &&
      Take(table, WP4_RTN_STREAM_TELL, r.streamTell) &&
      Take(table, WP4_RTN_STREAM_SEEK, r.streamSeek) && Take(table, WP4_RTN_GET_INFO, r.getInfo) &&
      Take(table, WP4_RTN_GET_DATA, r.getData) && Take(table, WP4_RTN_SET_DATA, r.setData) &&
      Take(table, WP4_RTN_LOCAL_UP, r.localUp) && Take(table, WP4_RTN_LOCAL_DOWN, r.localDown) &&
      Take(table, WP4_RTN_ALLOC_PROC, r.allocProc) && Take(table, WP4_RTN_FREE_PROC, r.freeProc) &&
      Take(table, WP4_RTN_SET_USER, r.setUser) && Take(table, WP4_RTN_SET_SO_RTN, r.setSoRtn);
  if (!complete) error = "VwGetRtns left routines out";
  return complete;
}

std::string FilterModule::BuildStamp() const {
  char date[12] = {};
  char time[9] = {};
  if (routines_.getInfo(date, 8) != 1 || routines_.getInfo(time, 9) != 1) return "";
  date[sizeof date - 1] = '\0';
  time[sizeof time - 1] = '\0';
  return std::string(date) + " " + time;
}

}  // namespace wp4conv
