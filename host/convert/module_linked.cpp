// The filter linked into the program: its routines come from its own VwGetRtns, through the
// same table a loaded module fills.
#include "module.h"

namespace wp4conv {

std::unique_ptr<FilterModule> FilterModule::Load(const std::string& explicitPath,
                                                 std::string& error) {
  if (!explicitPath.empty()) {
    error = "this build has the filter built in and loads no module";
    return nullptr;
  }
  std::unique_ptr<FilterModule> module(new FilterModule);
  module->path_ = "(built in)";
  if (!module->Bind(&VwGetRtns, error)) return nullptr;
  return module;
}

}  // namespace wp4conv
