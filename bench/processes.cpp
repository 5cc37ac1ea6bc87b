/*
 * Spawns a program and blocks until it ends, folding its outcome into one int; no state is kept
 * between calls.
 */
#include "processes.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace wp4bench {

int RunProcess(std::vector<std::string> args, const std::string& output, bool keepErrors) {
  std::vector<char*> argv;
  // The pointers lead into this call's own copy of the strings, which outlives the spawn.
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0666);
  if (!keepErrors) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) return -1;
  int status = 0;
  // Waiting on this pid alone keeps concurrent callers from reaping each other's children; a
  // signal's interruption only restarts the wait.
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  // Exit code 3 comes back as 3, death by a signal as -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool Runnable(const std::string& path) { return !path.empty() && access(path.c_str(), X_OK) == 0; }

}  // namespace wp4bench
