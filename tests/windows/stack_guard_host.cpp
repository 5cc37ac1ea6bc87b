// A host process that meets a failed stack-guard check of the filter. An output routine
// spoils the guard value during a read, so that VwStreamRead's check fails as it returns.
//
//   stack_guard_host veh       lumacore answers 1; a vectored handler contains the exception
//   stack_guard_host seh       lumacore answers 1; a structured handler (__except) contains it
//   stack_guard_host fastfail  lumacore answers 0; the process must end with 0xC0000409
//   stack_guard_host expect-fastfail
//                              runs `fastfail` as a child and checks its exit status
//
// After containing the exception the host restores the guard and reads the document again on
// a new instance, to show that the process goes on working. Exit status 0 means success.
#include <excpt.h>
#include <windows.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "filter_api.h"
#include "lumacore.h"
#include "stack_guard.h"

namespace {

constexpr DWORD kStackBufferOverrun = 0xC0000409u;

const unsigned char kDocument[] = {'G', 'u', 'a', 'r', 'd'};

struct MemoryFile {
  HostIo io;  // first: the filter's HostIo* is the record's address
  size_t position;
};

int32_t ReadBytes(HostIo* io, void* buffer, uint32_t wanted, uint32_t* delivered) {
  auto* file = reinterpret_cast<MemoryFile*>(io);
  size_t left = sizeof kDocument - file->position;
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

bool g_spoilGuard = false;
uintptr_t g_goodGuard = 0;
int g_chars = 0;

void OutChar(uint32_t, intptr_t, intptr_t) {
  ++g_chars;
  if (g_spoilGuard) wp4::g_stackGuard ^= 0x5A5A;
}

// What the host's handler saw.
struct Seen {
  DWORD code = 0;
  DWORD flags = 0;
  DWORD parameters = 99;
  int count = 0;
};
Seen g_seen;

void Remember(const EXCEPTION_RECORD* record) {
  g_seen.code = record->ExceptionCode;
  g_seen.flags = record->ExceptionFlags;
  g_seen.parameters = record->NumberParameters;
  ++g_seen.count;
}

// One document on a fresh instance; the result of the read.
int16_t ReadDocument() {
  MemoryFile file{
      {nullptr, ReadBytes, nullptr, SeekTo, TellPos, QueryInfo, nullptr, nullptr, nullptr}, 0};
  FilterInstance* inst = VwAllocProc();
  InputStream* stream = nullptr;
  VwLocalUp(&file.io, &stream, inst);
  VwSetSoRtn(WP4_OUT_CHAR, reinterpret_cast<VwRoutine>(&OutChar), inst);
  unsigned char formatInfo[WP4_FORMAT_INFO_SIZE] = {};
  VwStreamOpen(0, 0, 0, formatInfo, inst);
  VwStreamSection(0, inst);
  int16_t result = VwStreamRead(stream, inst);
  HostIo* io = nullptr;
  VwLocalDown(stream, &io);
  VwFreeProc(inst);
  return result;
}

// Vectored handler: the host leaves the failed read by a jump back to where it began.
std::jmp_buf g_recovery;

LONG CALLBACK VectoredHandler(EXCEPTION_POINTERS* info) {
  if (info->ExceptionRecord->ExceptionCode != kStackBufferOverrun) return EXCEPTION_CONTINUE_SEARCH;
  Remember(info->ExceptionRecord);
  std::longjmp(g_recovery, 1);
}

bool ReadUnderVectoredHandler() {
  PVOID handler = AddVectoredExceptionHandler(1, VectoredHandler);
  bool raised = false;
  if (setjmp(g_recovery) == 0)
    ReadDocument();
  else
    raised = true;
  RemoveVectoredExceptionHandler(handler);
  return raised;
}

}  // namespace

// Structured handler: the exception filter of a __try/__except block around the read. The
// block is mingw-w64's __try1/__except1 (the scope table of __C_specific_handler), one per
// translation unit.
extern "C" __attribute__((used)) LONG StackGuardFilter(EXCEPTION_POINTERS* info, void*) {
  if (info->ExceptionRecord->ExceptionCode != kStackBufferOverrun) return EXCEPTION_CONTINUE_SEARCH;
  Remember(info->ExceptionRecord);
  return EXCEPTION_EXECUTE_HANDLER;
}

namespace {

__attribute__((noinline)) bool ReadUnderStructuredHandler() {
  volatile bool completed = false;
  __try1(StackGuardFilter);
  ReadDocument();
  completed = true;
  __except1;
  return !completed;
}

int Contain(bool (*readUnderHandler)(), const char* how) {
  Win32VSetUseNewSBOHandler(1);
  g_goodGuard = wp4::g_stackGuard;
  g_spoilGuard = true;
  const bool raised = readUnderHandler();
  g_spoilGuard = false;
  wp4::g_stackGuard = g_goodGuard;
  if (!raised || g_seen.count != 1 || g_seen.code != kStackBufferOverrun ||
      g_seen.flags != EXCEPTION_NONCONTINUABLE || g_seen.parameters != 0) {
    std::printf("%s: raised %d, seen %d times, code 0x%08lX, flags %lu, parameters %lu\n", how,
                raised, g_seen.count, g_seen.code, g_seen.flags, g_seen.parameters);
    return 1;
  }
  g_chars = 0;
  const int16_t result = ReadDocument();
  if (result != -1 || g_chars != static_cast<int>(sizeof kDocument)) {
    std::printf("%s: the read after containment returned %d with %d characters\n", how, result,
                g_chars);
    return 1;
  }
  std::printf("%s: contained 0x%08lX (flags %lu, %lu parameters); the next read succeeded\n", how,
              g_seen.code, g_seen.flags, g_seen.parameters);
  return 0;
}

// Any handler the process has must stay unseen: the stack-overrun report bypasses them all.
LONG CALLBACK MustNotRun(EXCEPTION_POINTERS* info) {
  std::printf("a handler saw 0x%08lX\n", info->ExceptionRecord->ExceptionCode);
  std::fflush(stdout);
  TerminateProcess(GetCurrentProcess(), 3);
  return EXCEPTION_CONTINUE_SEARCH;
}

int FastFail() {
  AddVectoredExceptionHandler(1, MustNotRun);
  Win32VSetUseNewSBOHandler(0);
  g_spoilGuard = true;
  ReadDocument();
  std::printf("the read returned after a failed check\n");
  return 4;
}

int ExpectFastFail() {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  wchar_t commandLine[MAX_PATH + 16];
  _snwprintf(commandLine, MAX_PATH + 16, L"\"%ls\" fastfail", self);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  if (!CreateProcessW(self, commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &child)) {
    std::printf("cannot start the child: error %lu\n", GetLastError());
    return 1;
  }
  WaitForSingleObject(child.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(child.hProcess, &status);
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  if (status != kStackBufferOverrun) {
    std::printf("fastfail: the child ended with 0x%08lX, not 0x%08lX\n", status,
                kStackBufferOverrun);
    return 1;
  }
  std::printf("fastfail: the child ended with 0x%08lX, unseen by its handlers\n", status);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const char* mode = argc > 1 ? argv[1] : "";
  if (std::strcmp(mode, "veh") == 0) return Contain(ReadUnderVectoredHandler, "veh");
  if (std::strcmp(mode, "seh") == 0) return Contain(ReadUnderStructuredHandler, "seh");
  if (std::strcmp(mode, "fastfail") == 0) return FastFail();
  if (std::strcmp(mode, "expect-fastfail") == 0) return ExpectFastFail();
  std::printf("usage: stack_guard_host veh|seh|fastfail|expect-fastfail\n");
  return 2;
}
