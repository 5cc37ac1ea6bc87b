#include "small_docs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <thread>

#include "bench_host.h"
#include "doc_generator.h"
#include "processes.h"

namespace wp4bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Input {
  std::string path;  // in the input folder
  std::string name;  // its file name
  uint64_t size = 0;
};

// Writes the documents into `folder`: doc00001.wp ..., sizes drawn from a fixed seed.
bool WriteDocuments(const SmallDocsSettings& settings, const fs::path& folder,
                    std::vector<Input>& inputs) {
  std::mt19937_64 sizes(20000);
  std::uniform_int_distribution<uint64_t> pick(settings.smallest, settings.largest);
  fs::create_directories(folder);
  for (size_t i = 0; i < settings.count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "doc%05zu.wp", i + 1);
    Input input{(folder / name).string(), name, pick(sizes)};
    const std::vector<uint8_t> bytes = GenerateDocument(input.size, i + 1, settings.mix);
    std::FILE* file = std::fopen(input.path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (std::fclose(file) != 0 || !written) return false;
    inputs.push_back(std::move(input));
  }
  return true;
}

// Runs `work(i)` for every input, on `jobs` threads taking the next input in turn, as
// wp4conv's workers do; the wall seconds.
template <typename Work>
double OnWorkers(size_t count, unsigned jobs, Work work) {
  const auto start = Clock::now();
  std::atomic<size_t> next{0};
  auto worker = [&](unsigned id) {
    for (size_t i = next++; i < count; i = next++) work(i, id);
  };
  std::vector<std::thread> threads;
  for (unsigned id = 1; id < jobs; ++id) threads.emplace_back(worker, id);
  worker(0);
  for (std::thread& thread : threads) thread.join();
  return SecondsSince(start);
}

// The least file work a conversion does: read the input to its end, write as many bytes to a
// temporary file beside the output, and rename it over the output's name; with `sync` the
// file's data are made durable before the rename and the rename after it. With `unnamed`
// (where the system has them) the bytes go to a file with no name, which is then linked under
// the output's name: one change to the folder in place of two.
bool FileWork(const Input& input, const std::string& folder, bool sync, bool unnamed,
              std::vector<char>& buffer) {
  const int in = open(input.path.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  size_t size = 0;
  for (;;) {
    if (buffer.size() - size < 4096) buffer.resize(buffer.size() * 2);
    const ssize_t got = read(in, buffer.data() + size, buffer.size() - size);
    if (got < 0) {
      close(in);
      return false;
    }
    if (got == 0) break;
    size += static_cast<size_t>(got);
  }
  close(in);
  const std::string output = folder + "/" + input.name + ".txt";
  bool ok = false;
#ifdef O_TMPFILE
  if (unnamed) {
    const int out = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (out < 0) return false;
    ok = write(out, buffer.data(), size) == static_cast<ssize_t>(size);
    if (sync) ok = ok && fsync(out) == 0;
    char self[32];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", out);
    ok = ok && linkat(AT_FDCWD, self, AT_FDCWD, output.c_str(), AT_SYMLINK_FOLLOW) == 0;
    ok = close(out) == 0 && ok;
  }
#endif
  if (!unnamed) {
    std::string temp = folder + "/." + input.name + ".txt.XXXXXX";
    const int out = mkstemp(temp.data());
    if (out < 0) return false;
    ok = write(out, buffer.data(), size) == static_cast<ssize_t>(size);
    if (sync) ok = ok && fsync(out) == 0;
    ok = close(out) == 0 && ok;
    ok = ok && rename(temp.c_str(), output.c_str()) == 0;
  }
  if (ok && sync) {
    const int directory = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ok = directory >= 0 && fsync(directory) == 0;
    if (directory >= 0) close(directory);
  }
  return ok;
}

double Floor(const std::vector<Input>& inputs, const fs::path& out, unsigned jobs, bool perWorker,
             bool sync, bool unnamed, bool& failed) {
  std::vector<std::string> folders;
  for (unsigned id = 0; id < (perWorker ? jobs : 1u); ++id) {
    // Built by appending: GCC 12 misjudges "w" + std::to_string(...) at -O3 (-Wrestrict).
    std::string name("w");
    name.append(std::to_string(id));
    folders.push_back(perWorker ? (out / name).string() : out.string());
    fs::create_directories(folders.back());
  }
  std::vector<std::vector<char>> buffers(jobs, std::vector<char>(64 * 1024));
  std::atomic<bool> bad{false};
  const double seconds = OnWorkers(inputs.size(), jobs, [&](size_t i, unsigned id) {
    if (!FileWork(inputs[i], folders[perWorker ? id : 0], sync, unnamed, buffers[id]))
      bad = true;
  });
  failed = failed || bad;
  return seconds;
}

double Conv(const SmallDocsSettings& settings, const std::string& conv, const fs::path& in,
            const fs::path& out, unsigned jobs, bool& failed) {
  std::vector<std::string> args = {conv, "-q", "-t", settings.format,
                                   "-j", std::to_string(jobs), "-r", "-d", out.string()};
  if (settings.sync) args.push_back("--sync");
  args.push_back(in.string());
  const auto start = Clock::now();
  const int status = RunProcess(args);
  const double seconds = SecondsSince(start);
  if (status != 0) failed = true;
  return seconds;
}

// A peer reader run once for each document, its standard output the document's output file.
double Peer(const std::string& program, const std::vector<Input>& inputs, size_t count,
            const fs::path& out, unsigned jobs, bool& failed) {
  fs::create_directories(out);
  std::atomic<bool> bad{false};
  const double seconds = OnWorkers(std::min(count, inputs.size()), jobs, [&](size_t i, unsigned) {
    const std::string output = (out / (inputs[i].name + ".out")).string();
    if (RunProcess({program, inputs[i].path}, output, false) != 0) bad = true;
  });
  failed = failed || bad;
  return seconds;
}

// The filter's own part of converting the documents: each read through it with every output
// routine the no-op, and its first 4 KB once more, as identification reads them; on one
// thread, from memory, at wp4conv's read buffer.
double FilterAlone(const std::vector<Input>& inputs, bool& failed) {
  std::vector<std::vector<uint8_t>> documents;
  for (const Input& input : inputs) {
    std::FILE* file = std::fopen(input.path.c_str(), "rb");
    if (file == nullptr) {
      failed = true;
      return 0;
    }
    std::vector<uint8_t> bytes(input.size);
    failed = failed || std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size();
    std::fclose(file);
    documents.push_back(std::move(bytes));
  }
  constexpr uint64_t kLook = 4096;
  SetBufferKilobytes(64);
  const auto start = Clock::now();
  for (const std::vector<uint8_t>& bytes : documents) {
    ReadDocument(bytes.data(), std::min<uint64_t>(bytes.size(), kLook), nullptr);
    ReadDocument(bytes.data(), bytes.size(), nullptr);
  }
  return SecondsSince(start);
}

// A program in the path or in the system's folders (mkfs.fat is in sbin), or "".
std::string FindTool(const std::string& name) {
  for (const char* folder : {"/usr/bin/", "/bin/", "/usr/sbin/", "/sbin/"})
    if (Runnable(folder + name)) return folder + name;
  return "";
}

// Writes the documents onto a FAT16 disk image, in one folder DOCS (FAT16's root folder holds
// 512 entries at most), with room to spare; false when a tool is missing or fails.
bool WriteImage(const std::vector<Input>& inputs, uint64_t total, const fs::path& image) {
  const std::string mkfs = FindTool("mkfs.fat"), mmd = FindTool("mmd"), mcopy = FindTool("mcopy");
  if (mkfs.empty() || mmd.empty() || mcopy.empty()) {
    std::fprintf(stderr,
                 "wp4bench: --small-image needs mkfs.fat and mtools (scripts/deps.sh bench)\n");
    return false;
  }
  // Clusters of 2 KB or more, as few as FAT16 holds (65,524 at most).
  const uint64_t kilobytes = total / 1024 * 3 / 2 + 16 * 1024;
  unsigned clusterSectors = 4;
  while (kilobytes * 2 / clusterSectors > 65000 && clusterSectors < 64) clusterSectors *= 2;
  setenv("MTOOLS_SKIP_CHECK", "1", 1);
  if (RunProcess({mkfs, "-F", "16", "-s", std::to_string(clusterSectors), "-C", image.string(),
                  std::to_string(kilobytes)}) != 0 ||
      RunProcess({mmd, "-i", image.string(), "::DOCS"}) != 0)
    return false;
  // A few hundred at a time, within any command line's length.
  constexpr size_t kPerCopy = 500;
  for (size_t first = 0; first < inputs.size(); first += kPerCopy) {
    std::vector<std::string> args = {mcopy, "-i", image.string()};
    for (size_t i = first; i < std::min(inputs.size(), first + kPerCopy); ++i)
      args.push_back(inputs[i].path);
    args.push_back("::DOCS");
    if (RunProcess(args) != 0) return false;
  }
  return true;
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void Clear(const fs::path& folder) {
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  sync();  // the writeback of one run does not fall into the next
}

}  // namespace

int RunSmallDocuments(const SmallDocsSettings& settings) {
  std::vector<unsigned> jobs = settings.jobs;
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  if (jobs.empty()) {
    for (const unsigned n : {1u, 2u, 4u, 8u})
      if (n < cores) jobs.push_back(n);
    jobs.push_back(cores);
  }
  std::string scratchRoot = settings.scratch;
  if (scratchRoot.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    scratchRoot = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  }
  std::string pattern = scratchRoot + "/wp4bench-small-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    std::fprintf(stderr, "wp4bench: cannot make a folder in %s: %s\n", scratchRoot.c_str(),
                 std::strerror(errno));
    return 1;
  }
  const fs::path scratch = pattern;
  const fs::path in = scratch / "in", out = scratch / "out";
  std::vector<Input> inputs;
  std::printf("writing %zu documents of %llu-%llu bytes into %s ...\n", settings.count,
              static_cast<unsigned long long>(settings.smallest),
              static_cast<unsigned long long>(settings.largest), in.c_str());
  std::fflush(stdout);
  if (!WriteDocuments(settings, in, inputs)) {
    std::fprintf(stderr, "wp4bench: cannot write the documents: %s\n", std::strerror(errno));
    fs::remove_all(scratch);
    return 1;
  }
  uint64_t total = 0;
  for (const Input& input : inputs) total += input.size;
  const bool withConv = Runnable(settings.conv);
  const bool withBaseline = withConv && Runnable(settings.baseline);
  const fs::path image = scratch / "docs.img";
  if (settings.image) {
    std::printf("writing them onto a FAT16 disk image, %s ...\n", image.c_str());
    std::fflush(stdout);
    if (!WriteImage(inputs, total, image)) {
      fs::remove_all(scratch);
      return 1;
    }
  }

  // Every run of every command at every worker count, interleaved, so that a drift of the
  // machine's speed touches them all alike.
  std::map<std::pair<std::string, unsigned>, std::vector<double>> seconds;
  bool failed = false;
  for (unsigned run = 0; run < settings.runs; ++run) {
    for (const unsigned n : jobs) {
      Clear(out);
      seconds[{"floor", n}].push_back(Floor(inputs, out, n, false, settings.sync, false, failed));
#ifdef O_TMPFILE
      Clear(out);
      seconds[{"floor, unnamed file and a link", n}].push_back(
          Floor(inputs, out, n, false, settings.sync, true, failed));
#endif
      Clear(out);
      seconds[{"floor, a folder per worker", n}].push_back(
          Floor(inputs, out, n, true, settings.sync, false, failed));
      if (withConv) {
        Clear(out);
        seconds[{"wp4conv", n}].push_back(Conv(settings, settings.conv, in, out, n, failed));
      }
      if (withBaseline) {
        Clear(out);
        seconds[{"before", n}].push_back(Conv(settings, settings.baseline, in, out, n, failed));
      }
      if (withConv && settings.image) {
        Clear(out);
        seconds[{"wp4conv, FAT image", n}].push_back(
            Conv(settings, settings.conv, image, out, n, failed));
      }
    }
    seconds[{"filter", 1}].push_back(FilterAlone(inputs, failed));
  }
  // The peers take a process per document: fewer documents, and fewer runs. They refuse the
  // full mix (its headers, footers and tab forms), so they run only on the plain one.
  const std::vector<std::string> peers =
      settings.mix == Mix::kPlain ? settings.peers : std::vector<std::string>{};
  if (!settings.peers.empty() && peers.empty())
    std::printf("(the peers read only the plain mix: --small-plain compares them)\n");
  const unsigned peerRuns = std::min(settings.runs, 3u);
  for (unsigned run = 0; run < peerRuns; ++run)
    for (const std::string& peer : peers)
      for (const unsigned n : jobs) {
        Clear(out);
        seconds[{peer, n}].push_back(Peer(peer, inputs, settings.peerCount, out, n, failed));
      }
  Clear(out);
  fs::remove_all(scratch);
  if (failed) std::printf("(some conversions failed: the figures below are not to be trusted)\n");

  std::printf(
      "\nsmall documents: %zu of %llu-%llu bytes (%.1f MB, %s mix) in one folder, -t %s%s; "
      "documents per second, medians of %u runs\n",
      inputs.size(), static_cast<unsigned long long>(settings.smallest),
      static_cast<unsigned long long>(settings.largest), static_cast<double>(total) / 1e6,
      settings.mix == Mix::kPlain ? "plain" : "full", settings.format.c_str(),
      settings.sync ? " --sync" : "", settings.runs);
  std::vector<std::string> rows = {"floor", "floor, a folder per worker"};
#ifdef O_TMPFILE
  rows.push_back("floor, unnamed file and a link");
#endif
  const size_t floorRows = rows.size();
  if (withConv) rows.push_back("wp4conv");
  if (withConv && settings.image) rows.push_back("wp4conv, FAT image");
  if (withBaseline) rows.push_back("before");
  for (const std::string& peer : peers) rows.push_back(peer);
  std::printf("%-30s", "");
  for (const unsigned n : jobs) std::printf(" %9s", ("-j " + std::to_string(n)).c_str());
  std::printf("\n");
  for (size_t r = 0; r < rows.size(); ++r) {
    const std::string& row = rows[r];
    const bool peer = r >= floorRows && !row.starts_with("wp4conv") && row != "before";
    const size_t documents = peer ? std::min(settings.peerCount, inputs.size()) : inputs.size();
    std::printf("%-30s", peer ? fs::path(row).filename().c_str() : row.c_str());
    for (const unsigned n : jobs)
      std::printf(" %9.0f", static_cast<double>(documents) / Median(seconds[{row, n}]));
    std::printf("\n");
  }
  // A new output is written as a file with no name linked under its name where the system
  // has them: that floor is the same file work as wp4conv's.
#ifdef O_TMPFILE
  const std::string sameWork = "floor, unnamed file and a link";
#else
  const std::string sameWork = "floor";
#endif
  for (const char* row : {"wp4conv", "before"}) {
    if (std::string(row) == "before" ? !withBaseline : !withConv) continue;
    std::printf("%-30s", (std::string(row) + " time / floor time").c_str());
    for (const unsigned n : jobs)
      std::printf(" %9.2f", Median(seconds[{row, n}]) / Median(seconds[{"floor", n}]));
    std::printf("\n%-30s", (std::string(row) + " / same file work").c_str());
    for (const unsigned n : jobs)
      std::printf(" %9.2f", Median(seconds[{row, n}]) / Median(seconds[{sameWork, n}]));
    std::printf("\n");
  }
  if (withConv && settings.image) {
    std::printf("%-30s", "FAT image time / folder time");
    for (const unsigned n : jobs)
      std::printf(" %9.2f",
                  Median(seconds[{"wp4conv, FAT image", n}]) / Median(seconds[{"wp4conv", n}]));
    std::printf("\n");
  }
  // What -j 1 cannot go below: the least file work and the filter's own reading.
  const double floorOne = std::min(Median(seconds[{"floor", jobs.front()}]),
                                   seconds.count({"floor, unnamed file and a link", jobs.front()})
                                       ? Median(seconds[{"floor, unnamed file and a link",
                                                         jobs.front()}])
                                       : 1e300);
  const double filterOne = Median(seconds[{"filter", 1}]);
  std::printf(
      "%-30s %9.0f   (each document and its first 4 KB through the filter, no-op routines)\n",
      "filter alone, one thread", static_cast<double>(inputs.size()) / filterOne);
  std::printf("%-30s %9.0f   (%.2f x the floor's time: the least -j %u can take)\n",
              "least floor + filter alone",
              static_cast<double>(inputs.size()) / (floorOne + filterOne),
              (floorOne + filterOne) / Median(seconds[{"floor", jobs.front()}]), jobs.front());
  for (const std::string& row : rows) {
    std::printf("%-30s", ("  speed-up, " + fs::path(row).filename().string()).c_str());
    const double base = Median(seconds[{row, jobs.front()}]);
    for (const unsigned n : jobs) std::printf(" %8.2fx", base / Median(seconds[{row, n}]));
    std::printf("\n");
  }
  return failed ? 1 : 0;
}

}  // namespace wp4bench
