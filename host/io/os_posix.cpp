// The operating-system seam on Linux and other POSIX systems.
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <thread>
#include <utility>

#include "os.h"

namespace wp4conv::os {
namespace {

std::string Reason() { return std::strerror(errno); }

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The first stop request's signal, and the pipe its handler writes to, whose reading end then
// stays readable: a read or write that waits on a pipe or a terminal waits on it too.
std::atomic<int> stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free flag");
int wakePipe[2] = {-1, -1};
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

void RecordStopRequest(int signal) {
  const int saved = errno;
  int none = 0;
  stopSignal.compare_exchange_strong(none, signal);
  if (wakePipe[1] >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = write(wakePipe[1], &byte, 1);
  }
  errno = saved;
}

bool Interrupted(std::string& error) {
  if (stopSignal.load() == 0) return false;
  error = "interrupted";
  return true;
}

// Waits until `fd` is ready for `events` or a stop is requested; false for the latter.
bool WaitReady(int fd, short events, std::string& error) {
  for (;;) {
    if (Interrupted(error)) return false;
    pollfd fds[2] = {{fd, events, 0}, {wakePipe[0], POLLIN, 0}};
    const int ready = poll(fds, wakePipe[0] >= 0 ? 2 : 1, -1);
    if (ready < 0 && errno != EINTR) return true;  // the read or write itself will tell
    if (ready > 0 && fds[0].revents != 0) return true;
  }
}

// Writes all of `data`; `mayBlock` for a pipe or a terminal, whose writes may wait. A stop
// request ends it unless `toTheEnd` (the manifest's lines are written whatever comes).
bool WriteAll(int fd, const char* data, size_t size, std::string& error, bool mayBlock = false,
              bool toTheEnd = false) {
  while (size > 0) {
    if (!toTheEnd && Interrupted(error)) return false;
    if (mayBlock && !WaitReady(fd, POLLOUT, error)) return false;
    const ssize_t written = write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      error = Reason();
      return false;
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

int64_t ReadSome(int fd, void* buffer, size_t wanted, std::string& error, bool mayBlock = false) {
  for (;;) {
    if (Interrupted(error)) return -1;
    if (mayBlock && !WaitReady(fd, POLLIN, error)) return -1;
    const ssize_t got = read(fd, buffer, wanted);
    if (got >= 0) return got;
    if (errno == EINTR) continue;
    error = Reason();
    return -1;
  }
}

// A pipe, a socket or a terminal: anything but a plain file or a block device.
bool MayBlock(int fd) {
  struct stat info {};
  return fstat(fd, &info) == 0 && !S_ISREG(info.st_mode) && !S_ISBLK(info.st_mode);
}

// The longest file name the directory takes.
size_t LongestName(const std::string& directory) {
  const long longest = pathconf(directory.c_str(), _PC_NAME_MAX);
  return longest > 0 ? static_cast<size_t>(longest) : NAME_MAX;
}

// The name of a temporary file beside `name`, at most `longest` bytes: ".NAME.XXXXXX", with
// NAME shortened (at a character's start) when the whole would be too long.
std::string TemporaryName(const std::string& name, size_t longest) {
  constexpr size_t kAdded = 8;  // the dot before, and ".XXXXXX" after
  size_t keep = std::min(name.size(), longest > kAdded ? longest - kAdded : 0);
  while (keep > 0 && keep < name.size() && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80)
    --keep;
  std::string temp(".");
  temp.append(name, 0, keep);
  temp.append(".XXXXXX");
  return temp;
}

// Tries `make` on `pattern` with its last six characters (XXXXXX) made letters and digits,
// new ones each time `make` fails with EEXIST: true once it succeeds, false with errno set.
template <typename Make>
bool WithUniqueName(std::string& pattern, Make make) {
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  thread_local std::mt19937_64 random(std::random_device{}() ^
                                      (static_cast<uint64_t>(getpid()) << 32));
  const size_t at = pattern.size() - 6;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    uint64_t bits = random();
    for (size_t i = at; i < pattern.size(); ++i, bits >>= 6) pattern[i] = kLetters[bits % 62];
    if (make(pattern)) return true;
    if (errno != EEXIST) return false;
  }
  return false;  // errno is EEXIST
}

// Creates a file of its own at `pattern`, whose last six characters (XXXXXX) become letters
// and digits no other file there has, with the permissions `mode` less the umask: mkstemp's
// file, without its 0600 to put right afterwards. The descriptor, or -1 with errno set.
int CreateUnique(std::string& pattern, mode_t mode) {
  int fd = -1;
  WithUniqueName(pattern, [&](const std::string& name) {
    fd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    return fd >= 0;
  });
  return fd;
}

// A file with no name yet in `directory` (O_TMPFILE), with the permissions `mode` less the
// umask, named by LinkUnnamed once complete: one change to the directory where a temporary
// name and a rename make two, and nothing to remove if the process dies first. -1 where the
// system or the file system has none, or the process cannot name one later (that takes
// /proc/self/fd).
int CreateUnnamed(const std::string& directory, mode_t mode) {
#ifdef O_TMPFILE
  static const bool canName = access("/proc/self/fd", X_OK) == 0;
  if (canName) return open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
#else
  static_cast<void>(directory), static_cast<void>(mode);
#endif
  return -1;
}

// Gives the file `fd` (from CreateUnnamed) the name `path`; one that appeared there meanwhile
// is replaced, through a temporary name and a rename. False with errno set.
bool LinkUnnamed(int fd, const std::string& path) {
  char self[32];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  if (linkat(AT_FDCWD, self, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
  if (errno != EEXIST) return false;
  const std::string directory = DirectoryOf(path);
  std::string temp = directory + "/" + TemporaryName(NameOf(path), LongestName(directory));
  if (!WithUniqueName(temp, [&](const std::string& at) {
        return linkat(AT_FDCWD, self, AT_FDCWD, at.c_str(), AT_SYMLINK_FOLLOW) == 0;
      }))
    return false;
  if (rename(temp.c_str(), path.c_str()) == 0) return true;
  const int failed = errno;
  unlink(temp.c_str());
  errno = failed;
  return false;
}

// Gives a file the owner, group and permissions of the one it replaces. The owner first:
// giving a file away clears its set-user-ID and set-group-ID bits. Only a privileged process
// may give it to another user; any may keep a group it is in.
void KeepOwnerAndMode(int fd, const struct stat& old) {
  if (fchown(fd, old.st_uid, old.st_gid) != 0 &&
      fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
    // The replacement is the process's own, in its own group.
  }
  fchmod(fd, old.st_mode & 07777);
}

// Makes a new or renamed name in the directory of `path` durable.
bool SyncDirectoryOf(const std::string& path) {
  const int directory = open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0) return false;
  const bool synced = fsync(directory) == 0 || errno == EINVAL;
  const int saved = errno;
  close(directory);
  errno = saved;
  return synced;
}
}  // namespace

// ------------------------------------------------------------------------ the command line

void UseUtf8Arguments(int& /*argc*/, char**& /*argv*/) {}

void SettleTimeZone() {
  // The zone file named in TZ is read once; an unset TZ means the same file, read each time.
  if (std::getenv("TZ") == nullptr) setenv("TZ", ":/etc/localtime", 0);
  tzset();
}

// ------------------------------------------------------------------------ modules

ModuleHandle LoadModule(const std::string& path, std::string& error) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    error = why != nullptr ? why : "cannot be loaded";
  }
  return handle;
}

void* FindSymbol(ModuleHandle module, const char* symbol) { return dlsym(module, symbol); }

const char* ModuleFileName() { return "libwp4filter.so"; }

std::string ExecutableDirectory() {
  char buffer[4096];
  const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0) return "";
  return DirectoryOf(std::string(buffer, static_cast<size_t>(length)));
}

std::string CodeDirectory() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&CodeDirectory), &info) == 0 || info.dli_fname == nullptr)
    return "";
  char resolved[PATH_MAX];
  if (realpath(info.dli_fname, resolved) == nullptr) return "";
  return DirectoryOf(resolved);
}

// ------------------------------------------------------------------------ files

InputFile::~InputFile() {
  if (owned_) close(fd_);
}

bool InputFile::Open(const std::string& path, std::string& error) {
  if (path == "-") {
    fd_ = STDIN_FILENO;
    owned_ = false;
    mayBlock_ = MayBlock(fd_);
    return true;
  }
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = Reason();
    return false;
  }
  struct stat info {};
  if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    close(fd);
    error = "is a directory";
    return false;
  }
  fd_ = fd;
  owned_ = true;
  mayBlock_ = !S_ISREG(info.st_mode) && !S_ISBLK(info.st_mode);
  return true;
}

int64_t InputFile::Read(void* buffer, size_t wanted, std::string& error) {
  return ReadSome(fd_, buffer, wanted, error, mayBlock_);
}

bool InputFile::Seek(uint64_t offset) {
  return lseek(fd_, static_cast<off_t>(offset), SEEK_SET) >= 0;
}

bool InputFile::State(FileState& state) const {
  struct stat info {};
  if (fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) return false;
  constexpr int64_t kNanoseconds = 1'000'000'000;
  state.size = static_cast<uint64_t>(info.st_size);
  state.modified = static_cast<int64_t>(info.st_mtim.tv_sec) * kNanoseconds + info.st_mtim.tv_nsec;
  state.changed = static_cast<int64_t>(info.st_ctim.tv_sec) * kNanoseconds + info.st_ctim.tv_nsec;
  return true;
}

StdoutSink::StdoutSink() = default;

bool StdoutSink::Write(const char* data, size_t size, std::string& error) {
  static const bool mayBlock = MayBlock(STDOUT_FILENO);
  return WriteAll(STDOUT_FILENO, data, size, error, mayBlock);
}

AtomicFile::~AtomicFile() { Abandon(); }

namespace {

// The file's modification time (its access time becomes now).
bool SetModified(int fd, int64_t seconds) {
  const struct timespec times[2] = {{0, UTIME_NOW}, {static_cast<time_t>(seconds), 0}};
  return futimens(fd, times) == 0;
}

}  // namespace

bool AtomicFile::Create(const std::string& path, std::string& error, Options options) {
  options_ = options;
  path_ = path;
  tempPath_.clear();
  mayBlock_ = false;
  unnamed_ = false;
  struct stat info {};
  bool replacing = false;
  if (!options.absent) {
    // A device or a pipe (/dev/null, a FIFO) is written in place: a temporary file renamed
    // over it would replace it with a plain file.
    const bool exists = stat(path.c_str(), &info) == 0;
    if (exists && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
      const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
      if (fd < 0) {
        error = Reason();
        return false;
      }
      fd_ = fd;
      mayBlock_ = MayBlock(fd);
      return true;
    }
    replacing = exists && S_ISREG(info.st_mode);
  }
  const std::string name = NameOf(path);
  const std::string directory = DirectoryOf(path);
  // A file it replaces gets the old file's permissions; until then only we may open it.
  const mode_t mode = replacing ? 0600 : 0666;
  // A file with no name leaves nothing behind if the process is killed before Commit.
  if (const int fd = CreateUnnamed(directory, mode); fd >= 0) {
    if (replacing) KeepOwnerAndMode(fd, info);
    fd_ = fd;
    unnamed_ = true;
    return true;
  }
  std::string temp = directory + "/" + TemporaryName(name, NAME_MAX);
  int fd = CreateUnique(temp, mode);
  if (fd < 0 && errno == ENAMETOOLONG) {
    // A file system whose names are shorter than most (eCryptfs: 143 bytes).
    temp = directory + "/" + TemporaryName(name, LongestName(directory));
    fd = CreateUnique(temp, mode);
  }
  if (fd < 0) {
    error = Reason();
    return false;
  }
  if (replacing) KeepOwnerAndMode(fd, info);
  fd_ = fd;
  tempPath_ = temp;
  return true;
}

bool AtomicFile::Write(const char* data, size_t size, std::string& error) {
  if (fd_ < 0) {
    error = "the output is closed";
    return false;
  }
  return WriteAll(fd_, data, size, error, mayBlock_);
}

bool AtomicFile::Commit(std::string& error) {
  if (fd_ < 0) {
    error = "the output is closed";
    return false;
  }
  const int fd = std::exchange(fd_, -1);
  const bool unnamed = std::exchange(unnamed_, false);
  const std::string temp = std::exchange(tempPath_, std::string());
  const bool naming = unnamed || !temp.empty();  // not a device or a pipe written in place
  // The bytes, then the name: a file with no name is linked while its descriptor is open, a
  // temporary one renamed once it is closed.
  bool done = (!options_.modified || !naming || SetModified(fd, *options_.modified)) &&
              (!options_.sync || !naming || fsync(fd) == 0) && (!unnamed || LinkUnnamed(fd, path_));
  if (!done) error = Reason();
  if (close(fd) != 0 && done) {
    error = Reason();
    done = false;
    if (unnamed) unlink(path_.c_str());
  }
  if (done && !temp.empty() && rename(temp.c_str(), path_.c_str()) != 0) {
    error = Reason();
    done = false;
  }
  if (!done) {
    if (!temp.empty()) unlink(temp.c_str());
    return false;
  }
  if (options_.sync && naming && !SyncDirectoryOf(path_)) {
    error = Reason();
    return false;
  }
  return true;
}

void AtomicFile::Abandon() {
  if (fd_ >= 0) close(fd_);  // a file with no name goes with its descriptor
  fd_ = -1;
  unnamed_ = false;
  if (!tempPath_.empty()) unlink(tempPath_.c_str());
  tempPath_.clear();
}

AppendFile::~AppendFile() {
  if (fd_ >= 0) close(fd_);
}

bool AppendFile::Open(const std::string& path, std::string& error) {
  fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd_ < 0) error = Reason();
  return fd_ >= 0;
}

bool AppendFile::Write(const char* data, size_t size, std::string& error) {
  struct stat before {};
  const bool plain = fstat(fd_, &before) == 0 && S_ISREG(before.st_mode);
  if (WriteAll(fd_, data, size, error, false, true)) return true;
  // A write cut short (a full disk, a size limit) leaves part of a line: cut it off again,
  // unless another process has added to the file meanwhile.
  struct stat after {};
  if (plain && fstat(fd_, &after) == 0 && after.st_size >= before.st_size &&
      after.st_size - before.st_size <= static_cast<off_t>(size))
    [[maybe_unused]] const int ignored = ftruncate(fd_, before.st_size);
  return false;
}

bool AppendFile::Close(std::string& error) {
  const int fd = fd_;
  fd_ = -1;
  // A manifest on a pipe or a terminal has nothing to make durable.
  if (fsync(fd) != 0 && errno != EINVAL && errno != EROFS) {
    error = Reason();
    close(fd);
    return false;
  }
  if (close(fd) != 0) {
    error = Reason();
    return false;
  }
  return true;
}

bool IsStandardInput(const std::string& path) {
  struct stat input {}, target {};
  return fstat(STDIN_FILENO, &input) == 0 && stat(path.c_str(), &target) == 0 &&
         input.st_dev == target.st_dev && input.st_ino == target.st_ino;
}

TempFile::~TempFile() {
  if (fd_ >= 0) close(fd_);
}

bool TempFile::Create(std::string& error) {
  const char* dir = std::getenv("TMPDIR");
  std::string path = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/wp4conv.XXXXXX";
  const int fd = mkstemp(path.data());
  if (fd < 0) {
    error = Reason();
    return false;
  }
  unlink(path.c_str());
  fd_ = fd;
  return true;
}

bool TempFile::Write(const char* data, size_t size, std::string& error) {
  return WriteAll(fd_, data, size, error);
}

bool TempFile::Seek(uint64_t offset, std::string& error) {
  if (lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) {
    error = Reason();
    return false;
  }
  return true;
}

int64_t TempFile::Read(void* buffer, size_t wanted, std::string& error) {
  return ReadSome(fd_, buffer, wanted, error);
}

// ------------------------------------------------------------------------ the process

bool StderrIsTerminal() { return isatty(STDERR_FILENO) != 0; }

bool TakeEnvironmentSecret(const char* name, Secret& value) {
  char* set = std::getenv(name);
  if (set == nullptr) return false;
  value = Secret(set);
  // The environment block is the process's own memory: overwritten, the value no longer
  // shows where the system lists a process's environment.
  WipeBytes(set, std::strlen(set));
  unsetenv(name);
  return true;
}

bool StdinIsTerminal() { return isatty(STDIN_FILENO) != 0; }

bool StdoutIsTerminal() { return isatty(STDOUT_FILENO) != 0; }

namespace {

// The terminal as it was before echo went off, for a signal that ends the prompt.
termios savedTerminal;
constexpr int kPromptSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};

void RestoreTerminalAndRaise(int signal) {
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
  ::signal(signal, SIG_DFL);
  raise(signal);
}

}  // namespace

bool ReadSecretLine(const std::string& prompt, Secret& line) {
  if (tcgetattr(STDIN_FILENO, &savedTerminal) != 0) return false;
  struct sigaction restore = {};
  restore.sa_handler = RestoreTerminalAndRaise;
  sigemptyset(&restore.sa_mask);
  struct sigaction previous[std::size(kPromptSignals)] = {};
  for (size_t i = 0; i < std::size(kPromptSignals); ++i)
    sigaction(kPromptSignals[i], &restore, &previous[i]);
  termios quiet = savedTerminal;
  quiet.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHONL));
  quiet.c_lflag |= ICANON;
  bool ok = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
  // Echo is off before the prompt shows. The prompt goes to the terminal itself, whatever
  // standard error is.
  const int tty = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  const int shown = tty >= 0 ? tty : STDERR_FILENO;
  std::string ignored;
  if (ok) WriteAll(shown, prompt.data(), prompt.size(), ignored);

  char typed[1024];
  size_t length = 0;
  while (ok) {
    char c;
    const ssize_t got = read(STDIN_FILENO, &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ok = length > 0;  // the end of input ends the line, unless nothing was typed
      break;
    }
    if (c == '\n') break;
    if (length < sizeof typed) typed[length++] = c;
  }
  if (length > 0 && typed[length - 1] == '\r') --length;
  tcsetattr(STDIN_FILENO, TCSADRAIN, &savedTerminal);
  for (size_t i = 0; i < std::size(kPromptSignals); ++i)
    sigaction(kPromptSignals[i], &previous[i], nullptr);
  if (ok) WriteAll(shown, "\n", 1, ignored);  // the line end that was not echoed
  if (tty >= 0) close(tty);
  if (ok) line = Secret(std::string_view(typed, length));
  WipeBytes(typed, sizeof typed);
  return ok;
}

unsigned ProcessorCount() {
#if defined(__EMSCRIPTEN__)
  return 1;  // built without threads: one document at a time
#else
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
  const unsigned count = std::thread::hardware_concurrency();
  return count > 0 ? count : 1;
#endif
}

// ------------------------------------------------------------------------ stopping

void CatchStopRequests() {
  if (wakePipe[0] < 0 && pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) wakePipe[0] = -1;
  struct sigaction record = {};
  record.sa_handler = RecordStopRequest;
  sigemptyset(&record.sa_mask);
  record.sa_flags = 0;  // no SA_RESTART: a wait in a system call ends with EINTR
  for (const int signal : kStopSignals) sigaction(signal, &record, nullptr);
}

int StopRequested() { return stopSignal.load(); }

void EndByStopRequest(int signal) {
  ::signal(signal, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal);
  _exit(128 + signal);
}

}  // namespace wp4conv::os
