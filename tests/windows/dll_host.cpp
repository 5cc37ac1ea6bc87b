// A host that loads wp4filter.dll as hosts do: by path, finding every routine by name. The host
// imports its own lumautil.dll, and the module must bind to that copy, already in the process,
// wherever it came from; lumacore.dll is looked for beside the module.
//
//   dll_host <module path> <buffer bytes> [<option 112 to set, in KB>]
//
// Checks the 21 names and the routine table, reads a small document through the exported
// routines and checks the characters and the size of the reads (the buffer size the module
// took from the host's UTGetGlobalOption). Exit status 0 means success.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "filter_api.h"
#include "lumautil.h"

namespace {

const char* const kExportedNames[] = {"VwGetRtns",
                                      "VwAllocProc",
                                      "VwFreeProc",
                                      "VwSetUser",
                                      "VwGetInfo",
                                      "VwDoSpecial",
                                      "VwGetData",
                                      "VwSetData",
                                      "SODummy",
                                      "VwStreamClose",
                                      "VwStreamReadRecord",
                                      "VwGetSectionDataFunc",
                                      "VwSetSectionDataFunc",
                                      "VwSetSoRtn",
                                      "VwLocalUp",
                                      "VwLocalDown",
                                      "VwStreamTell",
                                      "VwStreamSeek",
                                      "VwStreamOpen",
                                      "VwStreamSection",
                                      "VwStreamRead"};
const char* const kNoopAliases[] = {"VwStreamClose", "VwStreamReadRecord", "VwGetSectionDataFunc",
                                    "VwSetSectionDataFunc"};

// Routine-table entries and the names that must fill them.
const struct {
  int entry;
  const char* name;
} kTableEntries[] = {{WP4_RTN_STREAM_OPEN, "VwStreamOpen"},
                     {WP4_RTN_STREAM_SECTION, "VwStreamSection"},
                     {WP4_RTN_STREAM_READ, "VwStreamRead"},
                     {WP4_RTN_STREAM_TELL, "VwStreamTell"},
                     {WP4_RTN_STREAM_SEEK, "VwStreamSeek"},
                     {WP4_RTN_GET_INFO, "VwGetInfo"},
                     {WP4_RTN_GET_DATA, "VwGetData"},
                     {WP4_RTN_SET_DATA, "VwSetData"},
                     {WP4_RTN_LOCAL_UP, "VwLocalUp"},
                     {WP4_RTN_LOCAL_DOWN, "VwLocalDown"},
                     {WP4_RTN_ALLOC_PROC, "VwAllocProc"},
                     {WP4_RTN_FREE_PROC, "VwFreeProc"},
                     {WP4_RTN_SET_USER, "VwSetUser"},
                     {WP4_RTN_SET_SO_RTN, "VwSetSoRtn"},
                     {WP4_RTN_NOOP, "SODummy"},
                     {WP4_RTN_DO_SPECIAL, "VwDoSpecial"}};

const char kDocument[] = "Hello from the host";

struct MemoryFile {
  HostIo io;  // first: the filter's HostIo* is the record's address
  size_t position;
  uint32_t largestRead;
};

int32_t ReadBytes(HostIo* io, void* buffer, uint32_t wanted, uint32_t* delivered) {
  auto* file = reinterpret_cast<MemoryFile*>(io);
  if (wanted > file->largestRead) file->largestRead = wanted;
  size_t left = sizeof kDocument - 1 - file->position;
  size_t count = wanted < left ? wanted : left;
  std::memcpy(buffer, kDocument + file->position, count);
  file->position += count;
  *delivered = static_cast<uint32_t>(count);
  return 0;
}
int32_t SeekTo(HostIo* io, int32_t, uint32_t position) {
  reinterpret_cast<MemoryFile*>(io)->position = position;
  return 0;
}
int32_t TellPos(HostIo* io, uint32_t* position) {
  *position = static_cast<uint32_t>(reinterpret_cast<MemoryFile*>(io)->position);
  return 0;
}
int32_t QueryInfo(HostIo*, int32_t, int32_t) { return 1; }

std::string g_text;
void OutChar(uint32_t ch, intptr_t userHandle, intptr_t) {
  if (userHandle == 0x1234) g_text += static_cast<char>(ch);
}

int g_failures = 0;
void Fail(const char* what) {
  std::printf("FAIL: %s\n", what);
  ++g_failures;
}

std::string PathOf(HMODULE module) {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(module, path, MAX_PATH);
  return path;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::printf("usage: dll_host <module path> <buffer bytes> [<option 112 in KB>]\n");
    return 2;
  }
  const uint32_t expectedBuffer = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
  if (argc > 3) {
    const uint32_t kilobytes = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10));
    UTSetGlobalOption(WP4_OPTION_BUFFER_KB, &kilobytes, sizeof kilobytes);
  }
  // The host's own library answers first: this is what the module must see too.
  uint32_t hostAnswer = 0;
  uint32_t hostAnswerSize = sizeof hostAnswer;
  const int32_t hostAnswered =
      UTGetGlobalOption(WP4_OPTION_BUFFER_KB, &hostAnswer, &hostAnswerSize);

  // The module's own imports are looked for beside it, as a host installs a filter.
  wchar_t modulePath[MAX_PATH];
  MultiByteToWideChar(CP_UTF8, 0, argv[1], -1, modulePath, MAX_PATH);
  wchar_t fullPath[MAX_PATH];
  GetFullPathNameW(modulePath, MAX_PATH, fullPath, nullptr);
  HMODULE module = LoadLibraryExW(fullPath, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (module == nullptr) {
    std::printf("FAIL: cannot load %s: error %lu\n", argv[1], GetLastError());
    return 1;
  }
  std::printf("module   %s\n", PathOf(module).c_str());
  std::printf("lumautil %s (option 112: %s)\n", PathOf(GetModuleHandleW(L"lumautil.dll")).c_str(),
              hostAnswered == 0 ? std::to_string(hostAnswer).c_str() : "unset");
  std::printf("lumacore %s\n", PathOf(GetModuleHandleW(L"lumacore.dll")).c_str());

  // Through the untyped routine type, from which any routine type may be cast back.
  auto find = [&](const char* name) {
    return reinterpret_cast<VwRoutine>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  };
  for (const char* name : kExportedNames)
    if (find(name) == nullptr) Fail(name);
  for (const char* alias : kNoopAliases)
    if (find(alias) != find("SODummy")) Fail("an alias of SODummy has its own address");

  VwRoutine table[WP4_ROUTINE_TABLE_SIZE] = {};
  reinterpret_cast<void (*)(VwRoutine*, uint16_t)>(find("VwGetRtns"))(table, 30);
  for (const auto& entry : kTableEntries)
    if (table[entry.entry] != find(entry.name))
      Fail("a routine-table entry differs from the exported name");

  // Read through the table, as a host that fetched it would.
  auto allocProc = reinterpret_cast<FilterInstance* (*)()>(table[WP4_RTN_ALLOC_PROC]);
  auto setUser =
      reinterpret_cast<void (*)(intptr_t, intptr_t, FilterInstance*)>(table[WP4_RTN_SET_USER]);
  auto localUp =
      reinterpret_cast<void (*)(HostIo*, InputStream**, FilterInstance*)>(table[WP4_RTN_LOCAL_UP]);
  auto setSoRtn =
      reinterpret_cast<void (*)(int16_t, VwRoutine, FilterInstance*)>(table[WP4_RTN_SET_SO_RTN]);
  auto streamOpen =
      reinterpret_cast<int16_t (*)(intptr_t, intptr_t, intptr_t, void*, FilterInstance*)>(
          table[WP4_RTN_STREAM_OPEN]);
  auto streamRead =
      reinterpret_cast<int16_t (*)(InputStream*, FilterInstance*)>(table[WP4_RTN_STREAM_READ]);
  auto localDown = reinterpret_cast<void (*)(InputStream*, HostIo**)>(table[WP4_RTN_LOCAL_DOWN]);
  auto freeProc = reinterpret_cast<void (*)(FilterInstance*)>(table[WP4_RTN_FREE_PROC]);

  MemoryFile file{
      {nullptr, ReadBytes, nullptr, SeekTo, TellPos, QueryInfo, nullptr, nullptr, nullptr}, 0, 0};
  FilterInstance* inst = allocProc();
  setUser(0x1234, 0, inst);
  InputStream* stream = nullptr;
  localUp(&file.io, &stream, inst);
  if (stream == nullptr) {
    std::printf("FAIL: no stream\n");
    return 1;
  }
  setSoRtn(WP4_OUT_CHAR, reinterpret_cast<VwRoutine>(&OutChar), inst);
  unsigned char formatInfo[WP4_FORMAT_INFO_SIZE] = {};
  if (streamOpen(0, 0, 0, formatInfo, inst) != 0) Fail("VwStreamOpen");
  if (std::strcmp(reinterpret_cast<const char*>(formatInfo + 24), WP4_FORMAT_NAME) != 0)
    Fail("format name");
  if (streamRead(stream, inst) != -1) Fail("VwStreamRead did not end the document");
  HostIo* io = nullptr;
  localDown(stream, &io);
  if (io != &file.io) Fail("VwLocalDown handed back another I/O object");
  freeProc(inst);

  if (g_text != kDocument) Fail("the characters read");
  std::printf("read     \"%s\" in reads of %u bytes\n", g_text.c_str(), file.largestRead);
  if (file.largestRead != expectedBuffer) Fail("the read-buffer size");
  FreeLibrary(module);
  return g_failures == 0 ? 0 : 1;
}
