// Running other programs from the benchmark: wp4conv and the peer readers, each as a whole
// process, their standard output going to a file.
#ifndef WP4BENCH_PROCESSES_H
#define WP4BENCH_PROCESSES_H

#include <string>
#include <vector>

namespace wp4bench {

// Runs `args` (the program's path first) with standard output going to `output` (created or
// truncated) and standard error to /dev/null unless `keepErrors`, and waits; the exit status,
// or -1 when it could not be started or did not exit.
int RunProcess(std::vector<std::string> args, const std::string& output = "/dev/null",
               bool keepErrors = true);

// True when `path` names a program this process may run.
bool Runnable(const std::string& path);

}  // namespace wp4bench

#endif
