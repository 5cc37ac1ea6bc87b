// The operating-system seam on Linux and other POSIX systems.
#include <dlfcn.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "os.h"

namespace wp4conv::os {
namespace {

std::string Reason() { return std::strerror(errno); }

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The permissions a newly created file gets from the process's umask.
mode_t NewFileMode() {
  static const mode_t mode = [] {
    const mode_t mask = umask(0);
    umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
  }();
  return mode;
}

bool WriteAll(int fd, const char* data, size_t size, std::string& error) {
  while (size > 0) {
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

int64_t ReadSome(int fd, void* buffer, size_t wanted, std::string& error) {
  for (;;) {
    const ssize_t got = read(fd, buffer, wanted);
    if (got >= 0) return got;
    if (errno == EINTR) continue;
    error = Reason();
    return -1;
  }
}

}  // namespace

// ------------------------------------------------------------------------ the command line

void UseUtf8Arguments(int& /*argc*/, char**& /*argv*/) {}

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

// ------------------------------------------------------------------------ files

InputFile::~InputFile() {
  if (owned_) close(fd_);
}

bool InputFile::Open(const std::string& path, std::string& error) {
  if (path == "-") {
    fd_ = STDIN_FILENO;
    owned_ = false;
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
  return true;
}

int64_t InputFile::Read(void* buffer, size_t wanted, std::string& error) {
  return ReadSome(fd_, buffer, wanted, error);
}

bool InputFile::Seek(uint64_t offset) {
  return lseek(fd_, static_cast<off_t>(offset), SEEK_SET) >= 0;
}

StdoutSink::StdoutSink() = default;

bool StdoutSink::Write(const char* data, size_t size, std::string& error) {
  return WriteAll(STDOUT_FILENO, data, size, error);
}

AtomicFile::~AtomicFile() { Abandon(); }

bool AtomicFile::Create(const std::string& path, std::string& error) {
  // A device or a pipe (/dev/null, a FIFO) is written in place: a temporary file renamed over
  // it would replace it with a plain file.
  struct stat info {};
  if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
      error = Reason();
      return false;
    }
    fd_ = fd;
    path_ = path;
    tempPath_.clear();
    return true;
  }
  const size_t slash = path.find_last_of('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string temp = DirectoryOf(path) + "/." + name + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) {
    error = Reason();
    return false;
  }
  fchmod(fd, NewFileMode());
  fd_ = fd;
  path_ = path;
  tempPath_ = temp;
  return true;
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
  if (close(fd) != 0 || (!tempPath_.empty() && rename(tempPath_.c_str(), path_.c_str()) != 0)) {
    error = Reason();
    if (!tempPath_.empty()) unlink(tempPath_.c_str());
    tempPath_.clear();
    return false;
  }
  tempPath_.clear();
  return true;
}

void AtomicFile::Abandon() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!tempPath_.empty()) unlink(tempPath_.c_str());
  tempPath_.clear();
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
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
  const unsigned count = std::thread::hardware_concurrency();
  return count > 0 ? count : 1;
}

}  // namespace wp4conv::os
