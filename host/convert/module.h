// Finding and loading the filter module, and reaching its routines through VwGetRtns.
//
// This is all a host needs to get at the filter: load the shared library, resolve the one
// name VwGetRtns, and let it fill the routine table. Everything else is called through the
// table (see filter_session.h for the order of the calls). module_load.cpp loads the module;
// a build with the filter linked in (WebAssembly, which has no shared libraries) takes
// module_linked.cpp instead, which fills the same table from the filter's own VwGetRtns.
#ifndef WP4CONV_MODULE_H
#define WP4CONV_MODULE_H

#include <memory>
#include <string>

#include "filter_api.h"

namespace wp4conv {

// The filter's routines, typed, as VwGetRtns hands them over.
struct FilterRoutines {
  decltype(&VwStreamOpen) streamOpen;
  decltype(&VwStreamSection) streamSection;
  decltype(&VwStreamRead) streamRead;
  decltype(&VwStreamTell) streamTell;
  decltype(&VwStreamSeek) streamSeek;
  decltype(&VwGetInfo) getInfo;
  decltype(&VwGetData) getData;
  decltype(&VwSetData) setData;
  decltype(&VwLocalUp) localUp;
  decltype(&VwLocalDown) localDown;
  decltype(&VwAllocProc) allocProc;
  decltype(&VwFreeProc) freeProc;
  decltype(&VwSetUser) setUser;
  decltype(&VwSetSoRtn) setSoRtn;
};

class FilterModule {
 public:
  // Loads the module from `explicitPath` when it is not empty. Otherwise tries, in order:
  // the directory of the library this code is in, when it is a library loaded into another
  // program (the converter's library), the directory of the executable, ../lib relative to
  // it, and the installation's library directory. Null, with a message naming every place tried, when none loads. With the
  // filter linked in: that filter, and null for any `explicitPath`.
  static std::unique_ptr<FilterModule> Load(const std::string& explicitPath, std::string& error);

  const FilterRoutines& routines() const { return routines_; }
  const std::string& path() const { return path_; }

  // The read buffer, in kilobytes, of the streams made for this module's sessions from now
  // on; 0 (the default) leaves it to the host-wide option 112 (lumautil), which the command
  // line sets once for every session. Set before the module is shared between threads.
  void SetBufferKb(uint32_t kilobytes) { bufferKb_ = kilobytes; }
  uint32_t bufferKb() const { return bufferKb_; }
  // VwLocalUp, the stream made with this module's buffer size.
  void LocalUp(HostIo* io, InputStream** stream, FilterInstance* inst) const;

  // The module's build date and time ("Oct 12 2018 00:44:26"), from information codes 8, 9.
  std::string BuildStamp() const;

 private:
  FilterModule() = default;
  // Takes the routines from `getRtns`; false, with the reason, when some are missing.
  bool Bind(decltype(&VwGetRtns) getRtns, std::string& error);

  FilterRoutines routines_{};
  std::string path_;
  uint32_t bufferKb_ = 0;
};

}  // namespace wp4conv

#endif
