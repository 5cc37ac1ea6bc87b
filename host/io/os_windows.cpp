// The operating-system seam on Windows. Strings are UTF-8 throughout wp4conv; here they become
// the UTF-16 of the system's wide calls. Files are the C runtime's descriptors, in binary mode,
// so that every byte written is the byte the writers produced, as on POSIX systems.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "os.h"

namespace wp4conv::os {
namespace {

std::wstring Wide(const std::string& text) {
  if (text.empty()) return std::wstring();
  const int length =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

std::string Utf8(const wchar_t* wide, int length = -1) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide, length, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return std::string();
  std::string text(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, length, text.data(), size, nullptr, nullptr);
  if (length < 0) text.pop_back();  // the terminating NUL
  return text;
}

std::string Reason() { return std::strerror(errno); }

// The system's message for a failed call, without its line break.
std::string SystemReason(DWORD code) {
  wchar_t* message = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
  std::string text = length > 0 ? Utf8(message, static_cast<int>(length)) : std::string();
  LocalFree(message);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == '.'))
    text.pop_back();
  return text.empty() ? "error " + std::to_string(code) : text;
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// The directory part of `path` with its separator ("C:\out\", "C:", or "" for the current
// directory), and the file name after it.
void SplitPath(const std::string& path, std::string& directory, std::string& name) {
  size_t cut = path.size();
  while (cut > 0 && !IsSeparator(path[cut - 1]) && !(cut == 2 && path[1] == ':')) --cut;
  directory = path.substr(0, cut);
  name = path.substr(cut);
}

// The first stop request, as the POSIX signal it stands for.
std::atomic<int> stopSignal{0};

bool Interrupted(std::string& error) {
  if (stopSignal.load() == 0) return false;
  error = "interrupted";
  return true;
}

// Writes all of `data`. A stop request ends it unless `toTheEnd` (the manifest's lines are
// written whatever comes).
bool WriteAll(int fd, const char* data, size_t size, std::string& error, bool toTheEnd = false) {
  while (size > 0) {
    if (!toTheEnd && Interrupted(error)) return false;
    const unsigned chunk = size > INT_MAX ? INT_MAX : static_cast<unsigned>(size);
    const int written = _write(fd, data, chunk);
    if (written < 0) {
      error = Reason();
      return false;
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

int64_t ReadSome(int fd, void* buffer, size_t wanted, std::string& error) {
  if (Interrupted(error)) return -1;
  const unsigned chunk = wanted > INT_MAX ? INT_MAX : static_cast<unsigned>(wanted);
  const int got = _read(fd, buffer, chunk);
  if (got < 0) error = Reason();
  return got;
}

// A name for a new file that no other process or thread of ours picks at the same time.
std::string UniqueSuffix() {
  static std::atomic<unsigned> counter{0};
  return std::to_string(GetCurrentProcessId()) + "." + std::to_string(++counter) + "." +
         std::to_string(GetTickCount64() % 1000000);
}

// A path for the system's wide calls: one longer than MAX_PATH becomes an absolute path in the
// \\?\ form, which has no such limit.
std::wstring SystemPath(const std::string& path) {
  std::wstring wide = Wide(path);
  if (wide.size() < MAX_PATH - 12 || wide.starts_with(L"\\\\?\\")) return wide;
  for (wchar_t& c : wide)
    if (c == L'/') c = L'\\';
  const DWORD length = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (length == 0) return wide;
  std::wstring full(length, L'\0');
  const DWORD written = GetFullPathNameW(wide.c_str(), length, full.data(), nullptr);
  if (written == 0 || written >= length) return wide;
  full.resize(written);
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

// The longest file name NTFS and FAT take, in UTF-16 units.
constexpr size_t kLongestName = 255;

// `name` shortened, at a character's start, to at most `units` UTF-16 units.
std::string ShortenedName(const std::string& name, size_t units) {
  size_t keep = 0, counted = 0;
  while (keep < name.size()) {
    const auto lead = static_cast<unsigned char>(name[keep]);
    const size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    const size_t width = length == 4 ? 2 : 1;
    if (counted + width > units) break;
    counted += width;
    keep += length;
  }
  return name.substr(0, std::min(keep, name.size()));
}

// Creates a file that must not exist yet, for reading and writing in binary mode.
int CreateNew(const std::string& path, int extraFlags) {
  return _wopen(SystemPath(path).c_str(),
                _O_CREAT | _O_EXCL | _O_RDWR | _O_BINARY | _O_NOINHERIT | extraFlags,
                _S_IREAD | _S_IWRITE);
}

}  // namespace

// ------------------------------------------------------------------------ the command line

void SettleTimeZone() {}

void UseUtf8Arguments(int& argc, char**& argv) {
  static std::vector<std::string> arguments;
  static std::vector<char*> pointers;
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return;
  arguments.clear();
  for (int i = 0; i < count; ++i) arguments.push_back(Utf8(wide[i]));
  LocalFree(wide);
  pointers.clear();
  for (std::string& argument : arguments) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  argc = count;
  argv = pointers.data();
}

// ------------------------------------------------------------------------ modules

ModuleHandle LoadModule(const std::string& path, std::string& error) {
  std::wstring wide = Wide(path);
  for (wchar_t& c : wide)
    if (c == L'/') c = L'\\';
  wchar_t full[MAX_PATH * 4];
  const DWORD length = GetFullPathNameW(wide.c_str(), MAX_PATH * 4, full, nullptr);
  if (length > 0 && length < MAX_PATH * 4) wide = full;
  // The module's own libraries (lumacore.dll) are looked for beside it; those the process
  // has already loaded (the host's lumautil.dll) are the ones it binds to.
  HMODULE module = LoadLibraryExW(wide.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (module == nullptr) error = SystemReason(GetLastError());
  return module;
}

void* FindSymbol(ModuleHandle module, const char* symbol) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), symbol));
}

const char* ModuleFileName() { return "wp4filter.dll"; }

namespace {

// The folder of the file `module` was loaded from (null: the executable), "" if unknown.
std::string DirectoryOf(HMODULE module) {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length =
        GetModuleFileNameW(module, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return "";
    if (length < buffer.size()) {
      std::string directory, name;
      SplitPath(Utf8(buffer.data(), static_cast<int>(length)), directory, name);
      while (directory.size() > 1 && IsSeparator(directory.back()) &&
             directory[directory.size() - 2] != ':')
        directory.pop_back();
      return directory;
    }
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

std::string ExecutableDirectory() { return DirectoryOf(nullptr); }

std::string CodeDirectory() {
  HMODULE self = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                              GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCWSTR>(&CodeDirectory), &self))
    return "";
  return DirectoryOf(self);
}

// ------------------------------------------------------------------------ files

InputFile::~InputFile() {
  if (owned_) _close(fd_);
}

bool InputFile::Open(const std::string& path, std::string& error) {
  if (path == "-") {
    fd_ = _fileno(stdin);
    _setmode(fd_, _O_BINARY);
    owned_ = false;
    return true;
  }
  const std::wstring wide = SystemPath(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    error = "is a directory";
    return false;
  }
  const int fd = _wopen(wide.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  if (fd < 0) {
    error = Reason();
    return false;
  }
  fd_ = fd;
  owned_ = true;
  return true;
}

int64_t InputFile::Read(void* buffer, size_t wanted, std::string& error) {
  return ReadSome(fd_, buffer, wanted, error);
}

bool InputFile::Seek(uint64_t offset) {
  return _lseeki64(fd_, static_cast<__int64>(offset), SEEK_SET) >= 0;
}

bool InputFile::State(FileState& state) const {
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd_));
  BY_HANDLE_FILE_INFORMATION info{};
  if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK ||
      !GetFileInformationByHandle(handle, &info))
    return false;
  const auto ticks = [](const FILETIME& time) {
    return static_cast<int64_t>(uint64_t{time.dwHighDateTime} << 32 | time.dwLowDateTime);
  };
  state.size = uint64_t{info.nFileSizeHigh} << 32 | info.nFileSizeLow;
  state.modified = ticks(info.ftLastWriteTime);
  state.changed = state.modified;
  return true;
}

StdoutSink::StdoutSink() { _setmode(_fileno(stdout), _O_BINARY); }

bool StdoutSink::Write(const char* data, size_t size, std::string& error) {
  return WriteAll(_fileno(stdout), data, size, error);
}

AtomicFile::~AtomicFile() { Abandon(); }

namespace {

// The file's modification time: FILETIME counts 100-nanosecond steps from 1601.
constexpr int64_t kSecondsFrom1601To1970 = 11644473600;
constexpr int64_t kFileTimeStepsPerSecond = 10000000;

bool SetModified(int fd, int64_t seconds) {
  const uint64_t steps =
      static_cast<uint64_t>((seconds + kSecondsFrom1601To1970) * kFileTimeStepsPerSecond);
  FILETIME time;
  time.dwLowDateTime = static_cast<DWORD>(steps & 0xFFFFFFFFu);
  time.dwHighDateTime = static_cast<DWORD>(steps >> 32);
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  return handle != INVALID_HANDLE_VALUE && SetFileTime(handle, nullptr, nullptr, &time) != 0;
}

}  // namespace

// The name is not looked up here in any case: `options.absent` changes nothing.
bool AtomicFile::Create(const std::string& path, std::string& error, Options options) {
  options_ = options;
  std::string directory, name;
  SplitPath(path, directory, name);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string suffix(".");
    suffix.append(UniqueSuffix()).append(".tmp");
    std::string temp = directory;
    temp.append(".").append(ShortenedName(name, kLongestName - 1 - suffix.size())).append(suffix);
    const int fd = CreateNew(temp, 0);
    if (fd >= 0) {
      fd_ = fd;
      path_ = path;
      tempPath_ = temp;
      return true;
    }
    if (errno != EEXIST) break;
  }
  error = Reason();
  return false;
}

bool AtomicFile::Write(const char* data, size_t size, std::string& error) {
  if (fd_ < 0) {
    error = "the output is closed";
    return false;
  }
  return WriteAll(fd_, data, size, error);
}

bool AtomicFile::Commit(std::string& error) {
  if (fd_ < 0) {
    error = "the output is closed";
    return false;
  }
  const int fd = fd_;
  fd_ = -1;
  const std::wstring temp = SystemPath(tempPath_);
  const bool dated = !options_.modified || SetModified(fd, *options_.modified);
  const bool synced = !options_.sync || _commit(fd) == 0;
  if (_close(fd) != 0 || !synced || !dated) {
    error = Reason();
    _wunlink(temp.c_str());
    tempPath_.clear();
    return false;
  }
  // Replaces an existing file in one step: readers see the old file or the new one. Only a
  // durable output waits for the move to reach the disk.
  const DWORD flags = MOVEFILE_REPLACE_EXISTING | (options_.sync ? MOVEFILE_WRITE_THROUGH : 0);
  if (!MoveFileExW(temp.c_str(), SystemPath(path_).c_str(), flags)) {
    error = SystemReason(GetLastError());
    _wunlink(temp.c_str());
    tempPath_.clear();
    return false;
  }
  tempPath_.clear();
  return true;
}

void AtomicFile::Abandon() {
  if (fd_ >= 0) _close(fd_);
  fd_ = -1;
  if (!tempPath_.empty()) _wunlink(SystemPath(tempPath_).c_str());
  tempPath_.clear();
}

AppendFile::~AppendFile() {
  if (fd_ >= 0) _close(fd_);
}

bool AppendFile::Open(const std::string& path, std::string& error) {
  fd_ = _wopen(SystemPath(path).c_str(),
               _O_WRONLY | _O_CREAT | _O_APPEND | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
  if (fd_ < 0) error = Reason();
  return fd_ >= 0;
}

bool AppendFile::Write(const char* data, size_t size, std::string& error) {
  struct _stati64 before {};
  const bool plain = _fstati64(fd_, &before) == 0 && (before.st_mode & _S_IFREG) != 0;
  if (WriteAll(fd_, data, size, error, true)) return true;
  // A write cut short (a full disk) leaves part of a line: cut it off again, unless another
  // process has added to the file meanwhile.
  struct _stati64 after {};
  if (plain && _fstati64(fd_, &after) == 0 && after.st_size >= before.st_size &&
      after.st_size - before.st_size <= static_cast<__int64>(size))
    _chsize_s(fd_, before.st_size);
  return false;
}

bool AppendFile::Close(std::string& error) {
  const int fd = fd_;
  fd_ = -1;
  _commit(fd);  // fails harmlessly for a pipe or the console
  const bool ok = _close(fd) == 0;
  if (!ok) error = Reason();
  return ok;
}

namespace {

// The volume and the file index of an open file, which name it whatever path reached it.
bool FileIdentity(HANDLE file, BY_HANDLE_FILE_INFORMATION& info) {
  return file != INVALID_HANDLE_VALUE && file != nullptr &&
         GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info) != 0;
}

}  // namespace

bool IsStandardInput(const std::string& path) {
  BY_HANDLE_FILE_INFORMATION input = {}, target = {};
  if (!FileIdentity(GetStdHandle(STD_INPUT_HANDLE), input)) return false;
  const HANDLE file =
      CreateFileW(SystemPath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  const bool same = FileIdentity(file, target) &&
                    input.dwVolumeSerialNumber == target.dwVolumeSerialNumber &&
                    input.nFileIndexHigh == target.nFileIndexHigh &&
                    input.nFileIndexLow == target.nFileIndexLow;
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  return same;
}

TempFile::~TempFile() {
  if (fd_ >= 0) _close(fd_);
}

bool TempFile::Create(std::string& error) {
  wchar_t directory[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, directory);
  if (length == 0 || length > MAX_PATH) {
    error = SystemReason(GetLastError());
    return false;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    // Deleted by the system when closed.
    const int fd = CreateNew(Utf8(directory) + "wp4conv." + UniqueSuffix() + ".tmp",
                             _O_TEMPORARY | _O_SHORT_LIVED);
    if (fd >= 0) {
      fd_ = fd;
      return true;
    }
    if (errno != EEXIST) break;
  }
  error = Reason();
  return false;
}

bool TempFile::Write(const char* data, size_t size, std::string& error) {
  return WriteAll(fd_, data, size, error);
}

bool TempFile::Seek(uint64_t offset, std::string& error) {
  if (_lseeki64(fd_, static_cast<__int64>(offset), SEEK_SET) < 0) {
    error = Reason();
    return false;
  }
  return true;
}

int64_t TempFile::Read(void* buffer, size_t wanted, std::string& error) {
  return ReadSome(fd_, buffer, wanted, error);
}

// ------------------------------------------------------------------------ the process

// A console, not a file or a pipe (which _isatty would also take the NUL device for).
bool StderrIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

bool TakeEnvironmentSecret(const char* name, Secret& value) {
  char* set = std::getenv(name);
  if (set == nullptr) return false;
  value = Secret(set);
  // The environment block is the process's own memory: overwritten, the value no longer
  // shows where the system lists a process's environment.
  WipeBytes(set, std::strlen(set));
  _putenv_s(name, "");
  return true;
}

bool StdinIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

bool StdoutIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

bool ReadSecretLine(const std::string& prompt, Secret& line) {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (GetConsoleMode(input, &mode) == 0) return false;
  const HANDLE output =
      CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  const std::wstring shown = Wide(prompt);
  DWORD written = 0;
  if (output != INVALID_HANDLE_VALUE)
    WriteConsoleW(output, shown.data(), static_cast<DWORD>(shown.size()), &written, nullptr);
  SetConsoleMode(input, (mode | ENABLE_LINE_INPUT) & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
  wchar_t typed[1024];
  DWORD length = 0;
  const bool ok = ReadConsoleW(input, typed, 1024, &length, nullptr) != 0;
  SetConsoleMode(input, mode);
  if (output != INVALID_HANDLE_VALUE) {
    WriteConsoleW(output, L"\r\n", 2, &written, nullptr);
    CloseHandle(output);
  }
  while (length > 0 && (typed[length - 1] == L'\n' || typed[length - 1] == L'\r')) --length;
  if (ok) {
    std::string utf8 = Utf8(typed, static_cast<int>(length));
    line = Secret(utf8);
    WipeBytes(utf8.data(), utf8.size());
  }
  WipeBytes(typed, sizeof typed);
  return ok;
}

unsigned ProcessorCount() {
  DWORD_PTR processMask = 0;
  DWORD_PTR systemMask = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &processMask, &systemMask) && processMask != 0)
    return static_cast<unsigned>(__builtin_popcountll(processMask));
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors > 0 ? info.dwNumberOfProcessors : 1;
}

// ------------------------------------------------------------------------ stopping

namespace {

// Ctrl-C is SIGINT, Ctrl-Break a request to terminate (SIGTERM), and closing the console,
// logging off or shutting down a hang-up (SIGHUP). The handler runs in a thread of its own.
BOOL WINAPI RecordStopRequest(DWORD event) {
  const int signal = event == CTRL_C_EVENT ? 2 : event == CTRL_BREAK_EVENT ? 15 : 1;
  int none = 0;
  stopSignal.compare_exchange_strong(none, signal);
  // After the other events the system ends the process as soon as the handler returns:
  // wait here for the main thread to finish and end it.
  if (signal == 1) Sleep(INFINITE);
  return TRUE;
}

}  // namespace

void CatchStopRequests() { SetConsoleCtrlHandler(RecordStopRequest, TRUE); }

int StopRequested() { return stopSignal.load(); }

void EndByStopRequest(int signal) {
  std::fflush(nullptr);
  ExitProcess(static_cast<UINT>(128 + signal));
}

}  // namespace wp4conv::os
