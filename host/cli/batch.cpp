#include "batch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "os.h"

namespace wp4conv {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string Normalised(const std::string& path) {
  std::error_code ignored;
  const fs::path canonical = fs::weakly_canonical(os::PathOf(path), ignored);
  return os::StringOf(canonical.empty() ? os::PathOf(path).lexically_normal() : canonical);
}

std::string MegaBytes(uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / 1e6);
  return text;
}

// Standard error, shared by the workers and the progress line: each message is one line,
// and the progress line is cleared before it and drawn again after it.
class Console final : public Reporter {
 public:
  explicit Console(bool progress) : progress_(progress) {}

  void Report(const std::string& line) override {
    std::lock_guard<std::mutex> lock(mutex_);
    ClearProgress();
    const std::string text = line + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
    if (progress_) std::fputs(lastProgress_.c_str(), stderr);
  }

  void ShowProgress(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    char text[256];
    std::snprintf(text, sizeof text, "\r%s\033[K", line.c_str());
    lastProgress_ = text;
    std::fputs(lastProgress_.c_str(), stderr);
    std::fflush(stderr);
  }

  void EndProgress() {
    std::lock_guard<std::mutex> lock(mutex_);
    ClearProgress();
    progress_ = false;
  }

 private:
  void ClearProgress() {
    if (progress_ && !lastProgress_.empty()) std::fputs("\r\033[K", stderr);
  }

  std::mutex mutex_;
  bool progress_;
  std::string lastProgress_;
};

struct Tally {
  std::atomic<size_t> done{0};
  std::atomic<uint64_t> bytesRead{0};
  uint64_t totalBytes = 0;
};

std::string ProgressLine(const Tally& tally, size_t files, double seconds) {
  const uint64_t bytes = tally.bytesRead.load(std::memory_order_relaxed);
  constexpr int kWidth = 20;
  const double fraction =
      tally.totalBytes > 0
          ? std::min(1.0, static_cast<double>(bytes) / static_cast<double>(tally.totalBytes))
          : static_cast<double>(tally.done) / static_cast<double>(files);
  const int filled = static_cast<int>(fraction * kWidth);
  char bar[kWidth + 1];
  for (int i = 0; i < kWidth; ++i) bar[i] = i < filled ? '#' : '.';
  bar[kWidth] = '\0';
  char text[160];
  std::snprintf(text, sizeof text, "[%s] %zu/%zu files  %s/%s MB  %.1f MB/s", bar,
                tally.done.load(), files, MegaBytes(bytes).c_str(),
                MegaBytes(tally.totalBytes).c_str(),
                seconds > 0 ? static_cast<double>(bytes) / 1e6 / seconds : 0.0);
  return text;
}

std::string Summary(const std::vector<Outcome>& outcomes, uint64_t bytes, double seconds) {
  size_t counts[4] = {};
  for (const Outcome outcome : outcomes) ++counts[static_cast<int>(outcome)];
  std::string line = "wp4conv: " + std::to_string(outcomes.size()) + " files, " +
                     std::to_string(counts[0]) + " converted";
  constexpr const char* kOthers[] = {nullptr, "damaged", "refused", "failed"};
  for (int i = 1; i < 4; ++i)
    if (counts[i] > 0) line += ", " + std::to_string(counts[i]) + " " + kOthers[i];
  char rate[96];
  std::snprintf(rate, sizeof rate, "; %s MB in %.2f s (%.1f MB/s)", MegaBytes(bytes).c_str(),
                seconds, seconds > 0 ? static_cast<double>(bytes) / 1e6 / seconds : 0.0);
  return line + rate;
}

}  // namespace

bool PlanJobs(const BatchOptions& options, std::vector<Job>& jobs, std::string& problem) {
  const std::vector<std::string>& inputs = options.inputs;
  if (inputs.empty()) {
    problem = "no input files";
    return false;
  }
  if (std::count(inputs.begin(), inputs.end(), "-") > 1) {
    problem = "standard input ('-') can be read only once";
    return false;
  }
  if (!options.output.empty() && !options.outputDir.empty()) {
    problem = "-o and -d exclude each other";
    return false;
  }
  if (!options.output.empty() && inputs.size() > 1) {
    problem = "-o takes one input; use -d DIR for several";
    return false;
  }
  if (options.output.empty() && options.outputDir.empty() && inputs.size() > 1) {
    problem = "several inputs need -d DIR";
    return false;
  }

  jobs.clear();
  const std::string extension(ExtensionOf(options.settings.format));
  for (const std::string& input : inputs) {
    std::string output = options.output.empty() ? "-" : options.output;
    if (!options.outputDir.empty()) {
      const std::string stem = input == "-" ? "stdin" : os::StringOf(os::PathOf(input).stem());
      output = os::StringOf(os::PathOf(options.outputDir) / os::PathOf(stem + extension));
    }
    jobs.push_back({input, output});
  }

  // No output may be an input, and no two inputs may write the same output.
  std::set<std::string> inputPaths;
  for (const std::string& input : inputs)
    if (input != "-") inputPaths.insert(Normalised(input));
  std::map<std::string, const Job*> outputs;
  for (const Job& job : jobs) {
    if (job.output == "-") continue;
    const std::string key = Normalised(job.output);
    std::error_code ignored;
    if (inputPaths.count(key) > 0 ||
        (job.input != "-" &&
         fs::equivalent(os::PathOf(job.input), os::PathOf(job.output), ignored))) {
      problem = job.output + " would overwrite an input";
      return false;
    }
    const auto [it, fresh] = outputs.emplace(key, &job);
    if (!fresh) {
      problem = it->second->input + " and " + job.input + " would both write " + job.output;
      return false;
    }
  }
  return true;
}

Outcome RunJobs(const FilterModule& module, const std::vector<Job>& jobs,
                const BatchOptions& options) {
  const bool progress = !options.quiet && os::StderrIsTerminal();
  Console console(progress);
  if (!options.outputDir.empty()) {
    std::error_code error;
    fs::create_directories(os::PathOf(options.outputDir), error);
    if (error) {
      console.Report(options.outputDir + ": cannot create the directory: " + error.message());
      return Outcome::kFailed;
    }
  }

  Tally tally;
  for (const Job& job : jobs) {
    std::error_code ignored;
    const uintmax_t size = job.input == "-" ? 0 : fs::file_size(os::PathOf(job.input), ignored);
    if (!ignored) tally.totalBytes += size;
  }

  const auto start = Clock::now();
  std::vector<Outcome> outcomes(jobs.size(), Outcome::kConverted);
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i = next++; i < jobs.size(); i = next++) {
      outcomes[i] = ConvertFile(module, jobs[i].input, jobs[i].output, options.settings, console,
                                &tally.bytesRead);
      ++tally.done;
    }
  };

  std::mutex waitMutex;
  std::condition_variable finished;
  bool allDone = false;
  std::thread display;
  if (progress) {
    display = std::thread([&] {
      std::unique_lock<std::mutex> lock(waitMutex);
      // Quick conversions show no progress at all.
      if (finished.wait_for(lock, std::chrono::milliseconds(300), [&] { return allDone; })) return;
      do {
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        console.ShowProgress(ProgressLine(tally, jobs.size(), seconds));
      } while (!finished.wait_for(lock, std::chrono::milliseconds(200), [&] { return allDone; }));
    });
  }

  const unsigned workerCount =
      static_cast<unsigned>(std::min<size_t>(std::max(1u, options.jobs), jobs.size()));
  std::vector<std::thread> workers;
  for (unsigned i = 1; i < workerCount; ++i) workers.emplace_back(work);
  work();
  for (std::thread& worker : workers) worker.join();

  {
    std::lock_guard<std::mutex> lock(waitMutex);
    allDone = true;
  }
  finished.notify_all();
  if (display.joinable()) display.join();
  console.EndProgress();

  Outcome worst = Outcome::kConverted;
  for (const Outcome outcome : outcomes) worst = Worse(worst, outcome);
  if (!options.quiet && jobs.size() > 1) {
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    console.Report(Summary(outcomes, tally.bytesRead.load(), seconds));
  }
  return worst;
}

}  // namespace wp4conv
