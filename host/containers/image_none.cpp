// A build without The Sleuth Kit (the Windows and WebAssembly builds: Debian has no libtsk for
// them) recognises disk images but cannot read them, and says so.
#include "container.h"

namespace wp4conv::containers {

std::unique_ptr<Image> Image::Open(std::unique_ptr<RandomAccess>, const NameCoding&,
                                   std::string& error) {
  error = std::string(ImagesMissing());
  return nullptr;
}

std::string_view ImagesMissing() {
  return "this wp4conv was built without The Sleuth Kit and reads no disk images";
}

}  // namespace wp4conv::containers
