// A build without libarchive (the Windows and WebAssembly builds: Debian has no libarchive for
// them) recognises archives but cannot read them, and says so.
#include "container.h"

namespace wp4conv::containers {

std::unique_ptr<Archive> Archive::Open(RandomAccess&, const NameCoding&, std::string& error) {
  error = std::string(ArchivesMissing());
  return nullptr;
}

std::string_view ArchivesMissing() {
  return "this wp4conv was built without libarchive and reads no archives";
}

}  // namespace wp4conv::containers
