// The operating-system seam of wp4conv: everything that differs between POSIX and Windows
// (loading the module, files, atomic replacement, temporary files, character sets, terminals,
// processors, stop requests, digests) lives behind these few declarations and sha256.h;
// os_posix.cpp, charset_iconv.cpp and sha256_nettle.cpp implement them for Linux,
// os_windows.cpp and sha256_windows.cpp for Windows, and os_posix.cpp for WebAssembly; the
// last two take the character sets built in (charset_builtin.cpp).
#ifndef WP4CONV_OS_H
#define WP4CONV_OS_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "secret.h"

namespace wp4conv::os {

// ------------------------------------------------------------------------ the command line

// Every string wp4conv hands to these routines, and every path, is UTF-8. Where the system
// gives the command line in another encoding (Windows), replaces argv by its UTF-8 form.
void UseUtf8Arguments(int& argc, char**& argv);

// std::filesystem paths from UTF-8 and back: its plain strings are not UTF-8 on Windows.
inline std::filesystem::path PathOf(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}
inline std::string StringOf(const std::filesystem::path& path) {
  const std::u8string utf8 = path.u8string();
  return std::string(utf8.begin(), utf8.end());
}

// ------------------------------------------------------------------------ modules

using ModuleHandle = void*;

// Loads the shared library at `path`; null on failure, with the system's reason in `error`.
ModuleHandle LoadModule(const std::string& path, std::string& error);
// The address of the exported name `symbol`, or null.
void* FindSymbol(ModuleHandle module, const char* symbol);

// The file name of the module's library on this system ("libwp4filter.so").
const char* ModuleFileName();
// The directory holding the running executable, or "" when the system cannot tell.
std::string ExecutableDirectory();
// The directory holding the executable or shared library this code is part of (the
// converter's library, loaded into another program), or "" when the system cannot tell.
std::string CodeDirectory();

// ------------------------------------------------------------------------ files

// What tells whether a regular file changed: its size and the times of its last change.
struct FileState {
  uint64_t size = 0;
  int64_t modified = 0, changed = 0;  // nanoseconds (or what the system keeps)
  bool operator==(const FileState&) const = default;
};

// A file opened for reading, or standard input; closed on destruction.
class InputFile {
 public:
  InputFile() = default;
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Opens `path` ("-" is standard input). False with the reason in `error`.
  bool Open(const std::string& path, std::string& error);
  // Reads up to `wanted` bytes; the count, 0 at the end, -1 on error (reason in `error`).
  int64_t Read(void* buffer, size_t wanted, std::string& error);
  // Moves to `offset` from the start; false when the file cannot be repositioned.
  bool Seek(uint64_t offset);
  // The state of the open file now; false for what is no regular file (a pipe, a device).
  bool State(FileState& state) const;

 private:
  int fd_ = -1;
  bool owned_ = false;
  bool mayBlock_ = false;  // a pipe or a terminal, whose reads wait for a writer
};

// A destination for output bytes.
class Sink {
 public:
  virtual ~Sink() = default;
  // Writes all `size` bytes; false with the reason in `error`.
  virtual bool Write(const char* data, size_t size, std::string& error) = 0;
};

// Standard output, written unbuffered in the blocks it is given.
class StdoutSink final : public Sink {
 public:
  StdoutSink();
  bool Write(const char* data, size_t size, std::string& error) override;
};

// How an AtomicFile is made (see below).
struct AtomicFileOptions {
  // The caller found nothing at `path` a moment ago: the name is not looked up again (a look
  // at a name that is not there waits on everyone creating files in the same directory), and
  // whatever has appeared there meanwhile is replaced.
  bool absent = false;
  // Commit makes the output durable: its bytes before its name, then the name itself.
  bool sync = false;
  // The output's modification time, in seconds since 1970 UTC (the date of the file it was
  // converted from); none: the time it is written.
  std::optional<int64_t> modified = std::nullopt;
};

// A file that appears under its name only when complete: the bytes go to a file with no name
// in the same directory, which Commit names `path` (where the system has them: Linux), or to a
// temporary file there, which Commit renames over `path`. Dropped without Commit, or on a
// failed write, the file goes and `path` is untouched; a file with no name goes too with a
// process killed before Commit. A file it replaces
// keeps its permissions (and its owner and group where the process may give them); a new one
// gets those of the process's umask. The temporary name fits in the directory whatever the
// length of `path`'s own name.
// A `path` that names a device or a pipe (/dev/null, a FIFO) is written directly instead.
class AtomicFile final : public Sink {
 public:
  using Options = AtomicFileOptions;

  AtomicFile() = default;
  ~AtomicFile() override;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  bool Create(const std::string& path, std::string& error, Options options = {});
  bool Write(const char* data, size_t size, std::string& error) override;
  bool Commit(std::string& error);
  void Abandon();

 private:
  int fd_ = -1;
  bool mayBlock_ = false;
  Options options_;
  std::string path_;
  std::string tempPath_;
  bool unnamed_ = false;  // a file with no name, named by Commit (where the system has them)
};

// A file that lines are added to (a manifest): created when missing, with the permissions of
// the process's umask; each Write goes to its end whole, or not at all: a write that fails
// part way (a full disk) is cut off again. Writes go on after a stop request, so that a
// record of what was done is complete; Close makes it durable.
class AppendFile {
 public:
  AppendFile() = default;
  ~AppendFile();
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;

  bool Open(const std::string& path, std::string& error);
  bool Write(const char* data, size_t size, std::string& error);
  bool Close(std::string& error);

 private:
  int fd_ = -1;
};

// True when `path` is the file standard input reads (the same device and inode; on Windows the
// same volume and file index): an output written there would destroy the input.
bool IsStandardInput(const std::string& path);

// An anonymous temporary file, deleted when closed; for output that must wait until the end.
class TempFile {
 public:
  TempFile() = default;
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  bool Create(std::string& error);
  bool Write(const char* data, size_t size, std::string& error);
  // Back to the start, for reading what was written.
  bool Rewind(std::string& error) { return Seek(0, error); }
  // To `offset` from the start, where the next Write or Read goes.
  bool Seek(uint64_t offset, std::string& error);
  int64_t Read(void* buffer, size_t wanted, std::string& error);

 private:
  int fd_ = -1;
};

// ------------------------------------------------------------------------ character sets

// The code points of bytes 0x80..0xFF in the character set `charset`, U+FFFD where the set
// has none; false, with the reason, for a set the system does not know. charset_iconv.cpp
// asks iconv; charset_builtin.cpp looks in the tables made from glibc's iconv.
bool DecodeHighHalf(const std::string& charset, std::array<char32_t, 128>& codePoints,
                    std::string& error);

// ------------------------------------------------------------------------ the process

// True when standard error is a terminal.
bool StderrIsTerminal();
// True when standard input is a terminal.
bool StdinIsTerminal();
// True when standard output is a terminal (on Windows: the console).
bool StdoutIsTerminal();
// Takes the value of environment variable `name` into `value` and removes the variable,
// overwriting the value where the process keeps it. False when it is not set.
bool TakeEnvironmentSecret(const char* name, Secret& value);
// Asks the user at the terminal of standard input for a secret: shows `prompt`, reads one
// line with echo off (restoring the terminal however the read ends) and gives it without its
// line end. False when there is no terminal or the read fails.
bool ReadSecretLine(const std::string& prompt, Secret& line);
// The number of processors the process may run on (at least 1).
unsigned ProcessorCount();
// Reads the local time zone once for the rest of the run, where the C library would otherwise
// look at the system's zone file again for every date it converts (glibc, while TZ is unset).
void SettleTimeZone();

// ------------------------------------------------------------------------ stopping

// From here on SIGINT, SIGTERM and SIGHUP (on Windows: Ctrl-C, Ctrl-Break and closing the
// console) ask the process to stop instead of ending it. The handler only records the request
// and wakes reads and writes that wait on a pipe or a terminal; every read and write of the
// seam fails with "interrupted" from then on, so that work in progress ends at its next block
// and drops its temporary files as it would after any failure.
void CatchStopRequests();
// The signal of the first stop request (SIGINT 2, SIGTERM 15, SIGHUP 1), or 0.
int StopRequested();
// Ends the process as the stop request would have: by the signal itself on POSIX, so that
// the parent sees it (exit status 128 + the signal in a shell); with exit status 128 + the
// signal on Windows.
[[noreturn]] void EndByStopRequest(int signal);

}  // namespace wp4conv::os

#endif
