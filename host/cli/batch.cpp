#include "batch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <unordered_map>

#include "member_jobs.h"
#include "os.h"
#include "record.h"
#include "text.h"

namespace wp4conv {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string Normalised(const fs::path& path) {
  std::error_code ignored;
  const fs::path canonical = fs::weakly_canonical(path, ignored);
  return os::StringOf(canonical.empty() ? path.lexically_normal() : canonical);
}

// Paths as Normalised gives them, each folder's canonical form worked out once: it costs a
// system call for every component of the folder's path, and an archive has thousands of files
// a folder. A file that is not a link is its folder's canonical form and its name.
class Normaliser {
 public:
  struct Found {
    std::string path;     // normalised
    bool exists = false;  // as anything, a dangling link included
  };
  Found operator()(const std::string& given) {
    std::string_view folderName, name;
    if (SplitName(given, folderName, name)) return InFolder(given, FolderOf(folderName), name);
    const fs::path path = os::PathOf(given);
    const fs::path fileName = path.filename();
    if (fileName.empty() || fileName == "." || fileName == "..") return Linked(path);
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    return InFolder(given, FolderOf(os::StringOf(folder)), os::StringOf(fileName));
  }

 private:
  struct Folder {
    std::string path;  // normalised
    bool exists = false;
  };

  // The folder and the name of `given`, split at its last separator as strings; false where
  // the path library must tell them (a name that is none, or Windows' forms of path).
  static bool SplitName(std::string_view given, std::string_view& folder, std::string_view& name) {
#ifdef _WIN32
    static_cast<void>(given), static_cast<void>(folder), static_cast<void>(name);
    return false;
#else
    const size_t cut = given.rfind('/');
    name = cut == std::string_view::npos ? given : given.substr(cut + 1);
    if (name.empty() || name == "." || name == "..") return false;
    folder = cut == std::string_view::npos ? "." : given.substr(0, cut == 0 ? 1 : cut);
    return true;
#endif
  }

  // `folder`'s normalised path joined with `name`, as the path library joins them.
  static std::string Join(const std::string& folder, std::string_view name) {
    std::string joined = folder;
    if (!joined.empty() && joined.back() != '/' &&
        joined.back() != static_cast<char>(fs::path::preferred_separator))
      joined += static_cast<char>(fs::path::preferred_separator);
    joined += name;
    return joined;
  }

  // A file `name` in `folder`: its folder's canonical form and its name, unless it is a link.
  Found InFolder(const std::string& given, const Folder& folder, std::string_view name) {
    Found found;
    // Nothing is in a folder that does not exist: a new output folder's files need no look.
    if (!folder.exists) {
      found.path = Join(folder.path, name);
      return found;
    }
    const fs::path path = os::PathOf(given);
    std::error_code error;
    const fs::file_status status = fs::symlink_status(path, error);
    if (fs::is_symlink(status)) return Linked(path);
    found.exists = fs::exists(status);
    found.path = Join(folder.path, name);
    return found;
  }

  // A link, or a path whose name is none: normalised whole.
  static Found Linked(const fs::path& path) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(path, error);
    return {Normalised(path), fs::exists(status) || fs::is_symlink(status)};
  }

  const Folder& FolderOf(std::string_view name) {
    auto known = folders_.find(name);
    if (known == folders_.end()) {
      const fs::path folder = os::PathOf(std::string(name));
      std::error_code error;
      const bool exists = fs::exists(fs::symlink_status(folder, error));
      known = folders_.emplace(std::string(name), Folder{Normalised(folder), exists}).first;
    }
    return known->second;
  }

  std::map<std::string, Folder, std::less<>> folders_;
};

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ignored;
  return fs::equivalent(os::PathOf(a), os::PathOf(b), ignored);
}

std::string MegaBytes(uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / 1e6);
  return text;
}

// ------------------------------------------------------------------ finding the files

// What a walk through a folder leaves out (the output folder and the manifest), and where its
// links may lead.
struct Excluded {
  std::string folder;
  std::string file;
  // The trees given, in canonical form: a link to a file outside them is not followed, unless
  // `followLinks`, which follows links to folders too.
  std::vector<std::string> trees;
  bool followLinks = false;
};

Job ToConvert(const std::string& input, const std::string& output) {
  Job job;
  job.input = input;
  job.output = output;
  return job;
}

Job NotToConvert(const std::string& input, const std::string& skipped,
                 const std::string& unreadable) {
  Job job;
  job.input = input;
  job.skipped = skipped;
  job.unreadable = unreadable;
  return job;
}

std::string Canonical(const fs::path& path) {
  std::error_code error;
  const fs::path canonical = fs::canonical(path, error);
  return error ? "" : os::StringOf(canonical);
}

// Whether the canonical path `path` is `tree` or lies beneath it.
bool Within(std::string_view path, std::string_view tree) {
  if (!path.starts_with(tree)) return false;
  if (path.size() == tree.size()) return true;
  const char next = path[tree.size()];
  return next == '/' || next == static_cast<char>(fs::path::preferred_separator) ||
         tree.ends_with('/') || tree.ends_with(static_cast<char>(fs::path::preferred_separator));
}

// Why the walk does not follow the link `link`, or "" when it does. `walking` holds the
// canonical folders being walked, outermost first, when links to folders are followed.
std::string WhyNotFollowed(const fs::path& link, bool toFolder, const Excluded& excluded,
                           const std::vector<std::string>& walking) {
  const std::string target = Canonical(link);
  if (target.empty()) return "";  // a link to nothing: not a regular file, as it is told
  if (toFolder && !excluded.followLinks) return "a link to a folder, not followed";
  if (toFolder) {
    for (const std::string& folder : walking)
      if (Within(folder, target))
        return "a link to " + DisplayName(target) + ", a folder it lies in; not followed";
    return "";
  }
  if (excluded.followLinks) return "";
  for (const std::string& tree : excluded.trees)
    if (Within(target, tree)) return "";
  return "a link to " + DisplayName(target) +
         ", outside the folders given; not followed (--follow-links follows it)";
}

// Adds a job for each file beneath `folder`, in name order, its output in `outFolder` where
// the file lies beneath `folder` (none when `outFolder` is empty).
void Walk(const fs::path& folder, const fs::path& outFolder, const std::string& extension,
          const Excluded& excluded, std::vector<Job>& jobs,
          std::vector<std::string>&& walking = {}) {
  std::error_code error;
  // In one folder the paths' order is their names'; names compare far faster than paths.
  // The entries are sorted by their index, as moving an entry moves its path's parts.
  std::vector<fs::directory_entry> entries;
  std::vector<std::pair<fs::path::string_type, size_t>> named;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    named.emplace_back(it->path().filename().native(), entries.size());
    entries.push_back(*it);
  }
  if (error) {
    jobs.push_back(
        NotToConvert(os::StringOf(folder), "", "cannot read the folder: " + error.message()));
    return;
  }
  std::sort(named.begin(), named.end());
  if (excluded.followLinks) walking.push_back(Canonical(folder));
  // Each output is the folder's, its input's name and the extension, joined as strings.
  const std::string outPrefix = outFolder.empty() ? "" : os::StringOf(outFolder / "");
  for (const auto& [name, index] : named) {
    const fs::directory_entry& entry = entries[index];
    const std::string input = os::StringOf(entry.path());
    // The types the listing gives: only a link (or a file system that gives none) needs a
    // look at its target.
    std::error_code ignored;
    const bool isFolder = entry.is_directory(ignored);
    if (entry.is_symlink(ignored)) {
      const std::string why = WhyNotFollowed(entry.path(), isFolder, excluded, walking);
      if (!why.empty()) {
        jobs.push_back(NotToConvert(input, why, ""));
        continue;
      }
    }
    if (isFolder) {
      if (excluded.folder.empty() || !SameFile(input, excluded.folder))
        Walk(entry.path(), outFolder.empty() ? outFolder : outFolder / name, extension, excluded,
             jobs, std::vector<std::string>(walking));
      continue;
    }
    if (!entry.is_regular_file(ignored)) {
      jobs.push_back(NotToConvert(input, "not a regular file", ""));
      continue;
    }
    if (!excluded.file.empty() && SameFile(input, excluded.file)) continue;
    if (outFolder.empty()) {
      jobs.push_back(ToConvert(input, ""));
      continue;
    }
    jobs.push_back(ToConvert(input, outPrefix + os::StringOf(fs::path(name)) + extension));
  }
}

// ------------------------------------------------------------------ the console

// Standard error, shared by the workers and the progress line: each message is one line,
// and the progress line is cleared before them and drawn again after them.
class Console {
 public:
  explicit Console(bool progress) : progress_(progress) {}

  void Report(const std::vector<std::string>& lines) {
    if (lines.empty()) return;
    std::lock_guard<std::mutex> lock(mutex_);
    ClearProgress();
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
    if (progress_) std::fputs(lastProgress_.c_str(), stderr);
  }
  void Report(const std::string& line) { Report(std::vector<std::string>{line}); }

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

// One document's messages, kept until it is done: its lines then show together, and go into
// its line of the manifest.
class JobReporter final : public Reporter {
 public:
  void Report(const std::string& line) override { lines.push_back(line); }
  std::vector<std::string> lines;
};

// ------------------------------------------------------------------ what became of each

// The manifest: a line for each input once it is done, written at once, so that an
// interrupted run leaves the record of what it did.
class Manifest {
 public:
  bool Open(const std::string& path, std::string& error) {
    path_ = path;
    startLine_ = EndsMidLine(path);
    open_ = file_.Open(path, error);
    return open_;
  }
  // Whether the file holds a last line without its end, left by a run that stopped as it
  // wrote (a crash, a machine that lost its power): this run's lines begin after a line end.
  bool FoundALineCutShort() const { return startLine_; }
  // False, with the reason, on the first failed write. A line is written whole or not at all.
  bool Add(const Entry& entry, std::string& error) {
    if (!open_) return true;
    std::lock_guard<std::mutex> lock(mutex_);
    if (failed_) return true;
    const std::string line = (startLine_ ? "\n" : "") + ManifestLine(entry);
    failed_ = !file_.Write(line.data(), line.size(), error);
    if (!failed_) startLine_ = false;
    return !failed_;
  }
  bool Close(std::string& error) {
    if (!open_) return true;
    open_ = false;
    return file_.Close(error) && !failed_;
  }
  const std::string& path() const { return path_; }

 private:
  // A plain file whose last byte is not a line end; a pipe or a device is never looked at.
  static bool EndsMidLine(const std::string& path) {
    std::error_code error;
    const fs::path file = os::PathOf(path);
    if (!fs::is_regular_file(file, error)) return false;
    const uintmax_t size = fs::file_size(file, error);
    os::InputFile input;
    std::string ignored;
    char last = '\n';
    return !error && size > 0 && input.Open(path, ignored) && input.Seek(size - 1) &&
           input.Read(&last, 1, ignored) == 1 && last != '\n';
  }

  std::mutex mutex_;
  os::AppendFile file_;
  std::string path_;
  bool open_ = false;
  bool failed_ = false;
  bool startLine_ = false;  // the next line must begin with a line end
};

// ------------------------------------------------------------------ progress and summary

struct Tally {
  std::atomic<size_t> done{0};
  std::atomic<size_t> files{0};  // planned, and found in archives and disk images
  std::atomic<uint64_t> bytesRead{0};
  std::atomic<uint64_t> bytesLeftOut{0};  // of inputs that were not converted
  uint64_t totalBytes = 0;
};

std::string ProgressLine(const Tally& tally, size_t files, double seconds) {
  const uint64_t bytes = tally.bytesRead.load(std::memory_order_relaxed);
  const uint64_t total = tally.totalBytes - std::min(tally.totalBytes, tally.bytesLeftOut.load());
  constexpr int kWidth = 20;
  const double fraction =
      total > 0 ? std::min(1.0, static_cast<double>(bytes) / static_cast<double>(total))
                : static_cast<double>(tally.done) / static_cast<double>(files);
  const int filled = static_cast<int>(fraction * kWidth);
  char bar[kWidth + 1];
  for (int i = 0; i < kWidth; ++i) bar[i] = i < filled ? '#' : '.';
  bar[kWidth] = '\0';
  char text[160];
  std::snprintf(text, sizeof text, "[%s] %zu/%zu files  %s/%s MB  %.1f MB/s", bar,
                tally.done.load(), files, MegaBytes(bytes).c_str(), MegaBytes(total).c_str(),
                seconds > 0 ? static_cast<double>(bytes) / 1e6 / seconds : 0.0);
  return text;
}

// What the summary counts of each input done.
struct Done {
  Status status;
  bool container;  // an archive or a disk image, counted apart from the files
  bool opened;     // a container read as a folder, damaged or not
};

std::string Summary(const std::vector<Done>& done, uint64_t bytes, double seconds) {
  size_t counts[kStatusCount] = {}, containerCounts[kStatusCount] = {};
  size_t files = 0, containers = 0, opened = 0;
  for (const Done& each : done) {
    ++(each.container ? containerCounts : counts)[static_cast<int>(each.status)];
    ++(each.container ? containers : files);
    opened += each.opened;
  }
  std::string line = "wp4conv: " + std::to_string(files) + " files, " +
                     std::to_string(counts[0]) + " converted";
  for (int i = 1; i < kStatusCount; ++i)
    if (counts[i] > 0) line += ", " + std::to_string(counts[i]) + " " + kStatusNames[i];
  if (containers > 0) {
    line += "; " + std::to_string(opened) + " of " + std::to_string(containers) +
            (containers == 1 ? " archive or disk image" : " archives or disk images") + " opened";
    for (int i = 0; i < kStatusCount; ++i)
      if (containerCounts[i] > 0 && i != static_cast<int>(Status::kOpened))
        line += ", " + std::to_string(containerCounts[i]) + " " + kStatusNames[i];
  }
  char rate[96];
  std::snprintf(rate, sizeof rate, "; %s MB in %.2f s (%.1f MB/s)", MegaBytes(bytes).c_str(),
                seconds, seconds > 0 ? static_cast<double>(bytes) / 1e6 / seconds : 0.0);
  return line + rate;
}

// What a worker keeps from one document to the next.
struct Worker {
  explicit Worker(const FilterModule& module) : workspace(module) {}
  Workspace workspace;
  fs::path folderMade;  // the last folder MakeFolderOf made or found
  OpenImages images;    // the disk image whose files it reads
};

// The jobs still to do: those planned, and the members of archives and disk images as they
// are found, which are taken first, so that a container's members follow it.
class JobQueue {
 public:
  explicit JobQueue(const std::vector<Job>& planned) : planned_(planned) {}

  // The next job, waiting while jobs in progress may yet add some; null when none is left or
  // a stop has been requested. Done() tells when the job is finished.
  const Job* Take() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      if (os::StopRequested() != 0) return nullptr;
      if (!added_.empty()) {
        const auto job = added_.front();
        added_.pop_front();
        ++busy_;
        taken_.emplace(&*job, job);
        return &*job;
      }
      if (next_ < planned_.size()) {
        ++busy_;
        return &planned_[next_++];
      }
      if (busy_ == 0) return nullptr;
      changed_.wait(lock);
    }
  }
  // `job`, which Take gave, is finished; an added one is forgotten (with the container it
  // holds, a disk image in memory perhaps).
  void Done(const Job* job) {
    std::lock_guard<std::mutex> lock(mutex_);
    --busy_;
    if (const auto added = taken_.find(job); added != taken_.end()) {
      store_.erase(added->second);
      taken_.erase(added);
    }
    if (busy_ == 0 || !added_.empty()) changed_.notify_all();
  }
  // Adds `jobs`, in their order, before every job not yet taken. Returns how many jobs are
  // waiting.
  size_t Add(std::vector<Job> jobs) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto job = jobs.rbegin(); job != jobs.rend(); ++job)
      added_.push_front(store_.insert(store_.end(), std::move(*job)));
    changed_.notify_all();
    return added_.size() + (planned_.size() - next_);
  }

 private:
  const std::vector<Job>& planned_;
  size_t next_ = 0;  // the next planned job
  size_t busy_ = 0;  // jobs taken and not done
  // The added jobs not yet done; those not yet taken, in order; those taken.
  std::list<Job> store_;
  std::deque<std::list<Job>::iterator> added_;
  std::unordered_map<const Job*, std::list<Job>::iterator> taken_;
  std::mutex mutex_;
  std::condition_variable changed_;
};

// Makes the folder an output goes into, as a mirrored tree needs it; false with the reason.
// The files of one folder come one after another: the folder is made or found once for them.
bool MakeFolderOf(const std::string& output, Worker& worker, std::string& error) {
  fs::path folder = os::PathOf(output).parent_path();
  if (folder.empty() || folder == worker.folderMade) return true;
  worker.folderMade.clear();
  std::error_code made;
  fs::create_directories(folder, made);
  // Another worker may have made it meanwhile.
  std::error_code ignored;
  if (made && !fs::is_directory(folder, ignored)) {
    error = made.message();
    return false;
  }
  worker.folderMade = std::move(folder);
  return true;
}

#ifdef _WIN32
constexpr const char* kSeparators = "/\\";
#else
constexpr const char* kSeparators = "/";
#endif

// Whether no output, by its normalised path, is also a folder that another output lies in: a
// file "a" gives "a.txt" beside a folder "a.txt/" whose files go into the output folder of
// that name. False, with a message naming both inputs, when one is.
bool OutputsAndFoldersApart(const std::map<std::string, const Job*>& outputs,
                            std::string& problem) {
  // Each folder an output goes into, with the first job whose output lies in it; a folder's
  // own folders are in the map once the folder is.
  std::map<std::string_view, const Job*> folders;
  for (const auto& [path, job] : outputs) {
    const std::string_view whole = path;
    for (size_t cut = whole.find_last_of(kSeparators); cut != std::string_view::npos && cut > 0;
         cut = whole.find_last_of(kSeparators, cut - 1))
      if (!folders.emplace(whole.substr(0, cut), job).second) break;
  }
  for (const auto& [path, job] : outputs) {
    const auto folder = folders.find(path);
    if (folder == folders.end()) continue;
    problem = DisplayName(job->input) + " and " + DisplayName(folder->second->input) +
              " cannot both be converted: " + Escaped(job->output) +
              " would be the output of the first and the folder of the second's";
    return false;
  }
  return true;
}

bool Exists(const std::string& path) {
  std::error_code ignored;
  return fs::exists(os::PathOf(path), ignored);
}

}  // namespace

bool IsFolder(const std::string& path) {
  std::error_code ignored;
  return path != "-" && fs::is_directory(os::PathOf(path), ignored);
}

std::vector<Job> FilesBeneath(const std::string& folder) {
  std::vector<Job> jobs;
  Excluded excluded;
  excluded.trees = {Canonical(os::PathOf(folder))};
  Walk(os::PathOf(folder), fs::path(), "", excluded, jobs);
  return jobs;
}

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
  if (options.recursive && options.outputDir.empty()) {
    problem = "-r needs -d DIR, where the folders' trees are mirrored";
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
  Excluded excluded{IsFolder(options.outputDir) ? options.outputDir : "",
                    Exists(options.manifest) ? options.manifest : "", {}, options.followLinks};
  if (options.recursive)
    for (const std::string& input : inputs)
      if (IsFolder(input)) excluded.trees.push_back(Canonical(os::PathOf(input)));
  for (const std::string& input : inputs) {
    if (options.recursive && IsFolder(input)) {
      if (!excluded.folder.empty() && SameFile(input, excluded.folder)) {
        problem = "-d " + Escaped(options.outputDir) + " is a folder to convert; give another";
        return false;
      }
      Walk(os::PathOf(input), os::PathOf(options.outputDir), extension, excluded, jobs);
      continue;
    }
    if (!options.recursive && IsFolder(input)) {
      jobs.push_back(NotToConvert(
          input, "", "cannot open: is a directory (use -r -d DIR to convert the files beneath it)"));
      continue;
    }
    std::string output = options.output.empty() ? "-" : options.output;
    if (!options.outputDir.empty()) {
      // With -r every output keeps its input's whole name, as in a mirrored folder.
      const fs::path name = os::PathOf(input).filename();
      fs::path file = input == "-"            ? os::PathOf("stdin")
                      : options.recursive ? name
                                          : os::PathOf(input).stem();
      file += os::PathOf(extension);
      output = os::StringOf(os::PathOf(options.outputDir) / file);
    }
    jobs.push_back(ToConvert(input, output));
  }

  // No output may be an input or standard input's file, and no two inputs may write the same
  // output; the manifest is none of them.
  const bool readsStandardInput = std::count(inputs.begin(), inputs.end(), "-") > 0;
  Normaliser normalised;
  std::set<std::string> inputPaths;
  for (const Job& job : jobs)
    if (job.input != "-" && job.skipped.empty() && job.unreadable.empty())
      inputPaths.insert(normalised(job.input).path);
  // A path that does not exist is no file an input is.
  const auto isInput = [&](const Normaliser::Found& path, const std::string& given,
                           const std::string& input) {
    return inputPaths.count(path.path) > 0 ||
           (path.exists && input != "-" && SameFile(input, given));
  };
  const auto isStandardInput = [&](const std::string& path) {
    return readsStandardInput && os::IsStandardInput(path);
  };
  std::map<std::string, const Job*> outputs;
  for (Job& job : jobs) {
    if (job.output.empty() || job.output == "-") continue;
    const Normaliser::Found output = normalised(job.output);
    job.outputAbsent = !output.exists;
    if (isInput(output, job.output, job.input)) {
      problem = Escaped(job.output) + " would overwrite an input";
      return false;
    }
    if (isStandardInput(job.output)) {
      problem = Escaped(job.output) + " is the file standard input reads; writing it would " +
                "destroy the input";
      return false;
    }
    const auto [it, fresh] = outputs.emplace(output.path, &job);
    if (!fresh) {
      problem = DisplayName(it->second->input) + " and " + DisplayName(job.input) +
                " would both write " + Escaped(job.output);
      return false;
    }
  }
  if (options.recursive && !OutputsAndFoldersApart(outputs, problem)) return false;
  if (!options.manifest.empty()) {
    const Normaliser::Found manifest = normalised(options.manifest);
    if (isInput(manifest, options.manifest, "-") || isStandardInput(options.manifest)) {
      problem = "the manifest " + Escaped(options.manifest) + " is an input";
      return false;
    }
    if (options.manifest == "-" || outputs.count(manifest.path) > 0) {
      problem = "the manifest " + Escaped(options.manifest) + " is an output";
      return false;
    }
  }
  return true;
}

Outcome RunJobs(const FilterModule& module, const std::vector<Job>& jobs,
                const BatchOptions& options) {
  const bool progress = !options.quiet && os::StderrIsTerminal();
  Console console(progress);
  os::CatchStopRequests();
  Manifest manifest;
  std::string error;
  if (!options.manifest.empty() && !manifest.Open(options.manifest, error)) {
    console.Report(Escaped(options.manifest) + ": cannot open the manifest: " + error);
    return Outcome::kFailed;
  }
  if (manifest.FoundALineCutShort())
    console.Report(Escaped(options.manifest) +
                   ": its last line was cut short by an earlier run; this run's lines begin on a "
                   "new line");

  if (!options.outputDir.empty()) {
    std::error_code made;
    fs::create_directories(os::PathOf(options.outputDir), made);
    std::error_code ignored;
    if (made && !fs::is_directory(os::PathOf(options.outputDir), ignored)) {
      console.Report(Escaped(options.outputDir) + ": cannot create the folder: " + made.message());
      return Outcome::kFailed;
    }
  }

  // The sizes are for the progress bar alone: a look at each file is no small part of the
  // work on an archive of small documents.
  Tally tally;
  for (const Job& job : progress ? jobs : std::vector<Job>()) {
    std::error_code ignored;
    const uintmax_t size = job.input == "-" ? 0 : fs::file_size(os::PathOf(job.input), ignored);
    if (!ignored) tally.totalBytes += size;
  }

  const auto start = Clock::now();
  tally.files = jobs.size();
  JobQueue queue(jobs);
  std::mutex doneMutex;
  std::vector<Done> done;
  std::atomic<bool> manifestFailed{false};
  Settings settings = options.settings;
  settings.skipOtherKinds = options.recursive;
  const containers::NameCoding coding{options.charset, settings.glyphs};

  // The planned outputs, for a container's folder to be checked against: made when the first
  // container is opened.
  std::once_flag outputsListed;
  std::set<std::string> plannedOutputs;
  const auto isPlannedOutput = [&](const std::string& path) {
    std::call_once(outputsListed, [&] {
      for (const Job& job : jobs)
        if (!job.output.empty()) plannedOutputs.insert(job.output);
    });
    return plannedOutputs.count(path) > 0;
  };

  // More workers are started when a container's members are queued, up to -j's.
  std::mutex workersMutex;
  std::deque<std::thread> workers;
  const unsigned mostWorkers = std::max(1u, options.jobs);
  std::function<void()> work;
  const auto addWorkers = [&](size_t waiting) {
    std::lock_guard<std::mutex> lock(workersMutex);
    while (workers.size() + 1 < mostWorkers && workers.size() + 1 < waiting &&
           os::StopRequested() == 0)
      workers.emplace_back(work);
  };

  // Converts `job`, or tells why not, and records it; `source`, when given, delivers its
  // bytes (a member of an archive, read now).
  std::function<void(const Job&, Worker&, ByteSource*)> convert;
  // What a container's members ask of the run, for the worker that opened it.
  class WorkerRun final : public MemberRun {
   public:
    WorkerRun(Worker& worker, decltype(convert)& convertJob, JobQueue& jobQueue,
              const decltype(addWorkers)& add, const decltype(isPlannedOutput)& isOutput,
              Tally& counts)
        : worker_(worker), convert_(convertJob), queue_(jobQueue), add_(add),
          isOutput_(isOutput), tally_(counts) {}
    void ConvertNow(const Job& job, ByteSource& source) override {
      ++tally_.files;
      convert_(job, worker_, &source);
    }
    void Queue(std::vector<Job> jobs) override {
      tally_.files += jobs.size();
      add_(queue_.Add(std::move(jobs)));
    }
    bool IsOutput(const std::string& path) override { return isOutput_(path); }

   private:
    Worker& worker_;
    decltype(convert)& convert_;
    JobQueue& queue_;
    const decltype(addWorkers)& add_;
    const decltype(isPlannedOutput)& isOutput_;
    Tally& tally_;
  };

  convert = [&](const Job& job, Worker& worker, ByteSource* source) {
    Entry entry;
    entry.path = job.input;
    entry.member = MemberFields(job);
    JobReporter reporter;
    if (!job.unreadable.empty()) {
      reporter.Report(DisplayName(job.input) + ": " + job.unreadable);
      entry.status = Status::kRefused;
    } else if (!job.skipped.empty()) {
      reporter.Report(DisplayName(job.input) + ": skipped: " + job.skipped);
      entry.status = Status::kSkipped;
    } else if (options.skipExisting && job.output != "-" && !job.outputAbsent &&
               Exists(job.output)) {
      // Outputs appear whole or not at all: one that exists is complete.
      entry.status = Status::kSkipped;
      entry.output = job.output;
      entry.outputExisted = true;
      reporter.Report(DisplayName(job.input) + ": skipped: " + OutputName(job.output) + " exists");
      std::error_code ignored;
      if (job.member != nullptr) {
        entry.size = job.member->member.size;
      } else if (job.input != "-") {
        const uintmax_t size = fs::file_size(os::PathOf(job.input), ignored);
        if (!ignored) entry.size = size;
      }
    } else if (std::string why; options.recursive && !MakeFolderOf(job.output, worker, why)) {
      reporter.Report(OutputName(job.output) + ": cannot create its folder: " + why);
      entry.status = Status::kFailed;
    } else {
      WorkerRun run(worker, convert, queue, addWorkers, isPlannedOutput, tally);
      ContainerRoute route(job, options, coding, source != nullptr, run);
      std::unique_ptr<ByteSource> member;
      if (source == nullptr && job.member != nullptr) {
        // A disk image's file, read by any worker.
        std::string problem;
        member = worker.images.Open(job, problem);
        if (member == nullptr)
          reporter.Report(DisplayName(job.input) + ": cannot read: " + problem);
        source = member.get();
      }
      if (source != nullptr || job.member == nullptr) {
        Destination destination{.path = job.output, .absent = job.outputAbsent};
        if (job.member != nullptr && job.member->member.dates.modified)
          destination.modified = job.member->member.dates.modified->seconds;
        const Outcome outcome = ConvertRecorded(
            worker.workspace, {.path = job.input, .bytes = source}, destination,
            {.settings = settings,
             .reporter = reporter,
             .bytesRead = &tally.bytesRead,
             .route = &route},
            !options.manifest.empty(), entry);
        if (route.record()) {
          // An archive or a disk image, read as a folder of its members or not at all.
          entry.container = *route.record();
          if (options.recursive) --tally.files;  // its members are the files
          entry.status = StatusOf(outcome);
          if (outcome == Outcome::kConverted)
            entry.status = entry.container->opened ? Status::kOpened : Status::kSkipped;
          entry.output.clear();
          for (std::string& line : route.messages()) reporter.lines.push_back(std::move(line));
        }
      } else {
        entry.status = Status::kRefused;
      }
    }
    // The progress bar's whole is what is converted.
    if (progress && entry.status != Status::kConverted && entry.status != Status::kDamaged &&
        !entry.container && job.member == nullptr && job.input != "-") {
      std::error_code ignored;
      const uintmax_t size = fs::file_size(os::PathOf(job.input), ignored);
      if (!ignored) tally.bytesLeftOut += size;
    }
    if (os::StopRequested() != 0 && entry.container && entry.container->opened &&
        entry.status != Status::kOpened) {
      // An archive read in order when the stop came: the members before it are done.
      entry.status = Status::kInterrupted;
      reporter.lines = {DisplayName(job.input) + ": interrupted; the members after those done "
                                                 "are not converted"};
    } else if (os::StopRequested() != 0 &&
               (entry.status == Status::kRefused || entry.status == Status::kFailed)) {
      // What went wrong was the stop itself: its reads and writes failed.
      entry.status = Status::kInterrupted;
      entry.sha256.clear();
      entry.output.clear();
      reporter.lines = {DisplayName(job.input) + ": interrupted; no output written"};
    }
    // Skipped for its existing output: counted in the summary and the manifest only.
    if (!entry.outputExisted) console.Report(reporter.lines);
    entry.messages = std::move(reporter.lines);
    std::string failure;
    if (!manifest.Add(entry, failure)) {
      manifestFailed = true;
      console.Report(Escaped(manifest.path()) + ": cannot write the manifest: " + failure);
    }
    {
      std::lock_guard<std::mutex> lock(doneMutex);
      const bool container = entry.container.has_value() && options.recursive;
      done.push_back({entry.status, container, container && entry.container->opened});
    }
    ++tally.done;
  };
  work = [&] {
    Worker worker(module);
    while (const Job* job = queue.Take()) {
      convert(*job, worker, nullptr);
      queue.Done(job);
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
        console.ShowProgress(ProgressLine(tally, tally.files.load(), seconds));
      } while (!finished.wait_for(lock, std::chrono::milliseconds(200), [&] { return allDone; }));
    });
  }

  addWorkers(jobs.size());
  work();
  // Workers still at work may start others until they are done.
  for (size_t i = 0;; ++i) {
    std::thread* worker = nullptr;
    {
      std::lock_guard<std::mutex> lock(workersMutex);
      if (i == workers.size()) break;
      worker = &workers[i];
    }
    worker->join();
  }

  {
    std::lock_guard<std::mutex> lock(waitMutex);
    allDone = true;
  }
  finished.notify_all();
  if (display.joinable()) display.join();
  console.EndProgress();

  Outcome worst = Outcome::kConverted;
  for (const Done& each : done) worst = Worse(worst, OutcomeOf(each.status));
  if (!manifest.Close(error) || manifestFailed) {
    if (!manifestFailed)
      console.Report(Escaped(options.manifest) + ": cannot write the manifest: " + error);
    worst = Outcome::kFailed;
  }
  if (os::StopRequested() != 0) {
    size_t finishedCount = 0;
    for (const Done& each : done)
      finishedCount += each.status != Status::kInterrupted && !each.container;
    console.Report("wp4conv: interrupted; " + std::to_string(finishedCount) + " of " +
                   std::to_string(tally.files.load()) + " files done");
    return worst;
  }
  if (!options.quiet && done.size() > 1) {
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    console.Report(Summary(done, tally.bytesRead.load(), seconds));
  }
  return worst;
}

}  // namespace wp4conv
