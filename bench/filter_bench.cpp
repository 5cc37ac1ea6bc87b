// The filter's speed against the floor of its design, on one generated document, in one run:
//   floor          the least work the design asks for per byte: the inline fetch through the
//                  stream over the same host I/O object, a 256-way dispatch, and one indirect
//                  call into the no-op for each text byte;
//   no-op host     the filter with every output routine the no-op;
//   counting host  the filter with output routines that count;
//   wp4conv        the converter as a whole process, -t text, html, markdown, rtf, docx, odt,
//                  layout and pdf (beside -t text too), its standard output going to /dev/null;
// each at the default 2 KB read buffer and at the size wp4conv chooses; and beside the peers,
// wpd2text and wpd2html where installed, on a document of the plain mix (the peers refuse the
// full one: doc_generator.h) of --peer-size: the floor, wp4conv -t text and html, and the peers
// as whole processes. After Google Benchmark's own report comes a table of medians, each as a
// ratio to the floor at the same buffer size (and of wp4conv to the peer).
//
//   wp4bench [--size=32M] [--seed=1] [--conv=PATH] [--conv-buffer-kb=N] [--no-peers]
//            [--peer-size=4M] [benchmark flags]
//
// With --small-docs it measures archives of small documents instead (small_docs.h):
//
//   wp4bench --small-docs[=20000] [--small-jobs=1,2,4,8,N] [--small-runs=5]
//            [--small-format=text] [--small-plain] [--small-image] [--sync] [--peer-docs=2000]
//            [--conv=PATH] [--no-peers]
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>
#include <filesystem>

#include "bench_host.h"
#include "doc_generator.h"
#include "input_stream.h"
#include "processes.h"
#include "small_docs.h"

#ifndef WP4_CONV_PATH
#define WP4_CONV_PATH ""
#endif

extern char** environ;

namespace wp4bench {
namespace {

namespace fs = std::filesystem;

// The buffer wp4conv asks for through option 112, in kilobytes, when its --help does not say.
constexpr uint32_t kConvBufferKb = 64;

struct Settings {
  bool smallDocs = false;  // measure archives of small documents instead
  SmallDocsSettings small;
  uint64_t size = 32u << 20;
  uint64_t seed = 1;
  std::string conv = WP4_CONV_PATH;
  uint32_t convBufferKb = kConvBufferKb;
  bool convBufferGiven = false;
  bool noPeers = false;
  uint64_t peerSize = 4u << 20;
};
Settings g_settings;
std::vector<uint8_t> g_doc;
std::string g_docPath;
std::vector<uint8_t> g_plainDoc;  // the plain mix, which the peers read too
std::string g_plainPath;
std::vector<std::string> g_peers;  // the peer readers installed

// The peer readers compared with wp4conv, where they are installed.
constexpr const char* kPeers[] = {"/usr/bin/wpd2text", "/usr/bin/wpd2html"};

// ------------------------------------------------------------------------ the floor

// The floor dispatches on a 256-entry table of what each byte value asks for; text bytes make
// the one indirect call into the no-op, through a routine word read from memory as the
// filter's are.
struct FloorContext {
  OutCharFn outChar;
  intptr_t userHandle, userData;
};

constexpr bool IsText(int code) { return code >= 0x20 && code < 0x80 && code != 0x2D; }

enum FloorAction : uint8_t { kSkip, kText };
constexpr std::array<FloorAction, 256> kFloorActions = [] {
  std::array<FloorAction, 256> table{};
  for (int code = 0; code < 256; ++code) table[code] = IsText(code) ? kText : kSkip;
  return table;
}();

void ReadFloor(const uint8_t* data, uint64_t size) {
  MemoryFile file(data, size);
  InputStream* stream = wp4::CreateStream(file.host());
  FloorContext context{reinterpret_cast<OutCharFn>(&SODummy), 0, 0};
  benchmark::DoNotOptimize(context);
  for (;;) {
    const uint16_t code = wp4::NextByte(stream);
    if (code == wp4::kEndOfData) break;
    if (kFloorActions[code] == kText) context.outChar(code, context.userHandle, context.userData);
  }
  HostIo* io = nullptr;
  VwLocalDown(stream, &io);
}

// For comparison: the same with the dispatch as an indirect call through a 256-entry table
// of handlers for every byte, the text handler making the no-op call.
using FloorHandler = void (*)(FloorContext*, uint16_t);
void FloorText(FloorContext* context, uint16_t code) {
  context->outChar(code, context->userHandle, context->userData);
}
void FloorOther(FloorContext*, uint16_t) {}
constexpr std::array<FloorHandler, 256> kFloorHandlers = [] {
  std::array<FloorHandler, 256> table{};
  for (int code = 0; code < 256; ++code) table[code] = IsText(code) ? FloorText : FloorOther;
  return table;
}();

void ReadFloorByHandlers(const uint8_t* data, uint64_t size) {
  MemoryFile file(data, size);
  InputStream* stream = wp4::CreateStream(file.host());
  FloorContext context{reinterpret_cast<OutCharFn>(&SODummy), 0, 0};
  benchmark::DoNotOptimize(context);
  for (;;) {
    const uint16_t code = wp4::NextByte(stream);
    if (code == wp4::kEndOfData) break;
    kFloorHandlers[code](&context, code);
  }
  HostIo* io = nullptr;
  VwLocalDown(stream, &io);
}

// ---------------------------------------------------------------------- benchmarks

void SetBytes(benchmark::State& state, const std::vector<uint8_t>& doc = g_doc) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(doc.size()));
}

void Floor(benchmark::State& state, uint32_t kilobytes, const std::vector<uint8_t>* doc) {
  SetBufferKilobytes(kilobytes);
  for (auto _ : state) ReadFloor(doc->data(), doc->size());
  SetBytes(state, *doc);
}

void FloorByHandlers(benchmark::State& state, uint32_t kilobytes) {
  SetBufferKilobytes(kilobytes);
  for (auto _ : state) ReadFloorByHandlers(g_doc.data(), g_doc.size());
  SetBytes(state);
}

void FilterNoop(benchmark::State& state, uint32_t kilobytes) {
  SetBufferKilobytes(kilobytes);
  for (auto _ : state) {
    const ReadSummary summary = ReadDocument(g_doc.data(), g_doc.size(), nullptr);
    if (summary.lastResult != -1 || summary.endPosition != g_doc.size())
      state.SkipWithError("the read did not end at the end of the data");
  }
  SetBytes(state);
}

void FilterCounting(benchmark::State& state, uint32_t kilobytes) {
  SetBufferKilobytes(kilobytes);
  for (auto _ : state) {
    Counts counts;
    ReadDocument(g_doc.data(), g_doc.size(), &counts);
    if (counts.errors != 0 || counts.endBreaks != 1)
      state.SkipWithError("the read reported an error");
    benchmark::DoNotOptimize(counts.charSum);
  }
  SetBytes(state);
}

// wp4conv's read buffer when it is not told one: the default its --help names.
uint32_t ConvDefaultBufferKb() {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return 0;
  std::string help;
  std::vector<std::string> args = {g_settings.conv, "--help"};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  pid_t pid = 0;
  const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  if (failed == 0) {
    char chunk[4096];
    ssize_t got;
    while ((got = read(pipeFds[0], chunk, sizeof chunk)) > 0)
      help.append(chunk, static_cast<size_t>(got));
    int status = 0;
    waitpid(pid, &status, 0);
  }
  close(pipeFds[0]);
  const size_t option = help.find("--buffer-kb");
  if (option == std::string::npos) return 0;
  const size_t line = help.find('\n', option);
  const size_t marker = help.find("default ", option);
  if (marker == std::string::npos || marker > line) return 0;
  return static_cast<uint32_t>(std::strtoul(help.c_str() + marker + 8, nullptr, 10));
}

// wp4conv as a whole process on the document file, its output (standard output) thrown away.
// At 2 KB it is told the size; at its own size it is told nothing, unless the benchmark was
// given one.
void Conv(benchmark::State& state, const char* type, uint32_t kilobytes, bool plain) {
  std::vector<std::string> args = {g_settings.conv, "-q", "-t", type};
  if (kilobytes == 0 || g_settings.convBufferGiven) {
    args.push_back("--buffer-kb");
    args.push_back(std::to_string(kilobytes == 0 ? 2 : kilobytes));
  }
  args.push_back(plain ? g_plainPath : g_docPath);
  for (auto _ : state) {
    const int status = RunProcess(args);
    if (status != 0) {
      state.SkipWithError(status < 0 ? "wp4conv could not be run" : "wp4conv failed");
      break;
    }
  }
  SetBytes(state, plain ? g_plainDoc : g_doc);
}

// A peer reader as a whole process on the plain document's file, its output thrown away.
void Peer(benchmark::State& state, const std::string& program) {
  for (auto _ : state) {
    if (RunProcess({program, g_plainPath}, "/dev/null", false) != 0) {
      state.SkipWithError("the peer failed");
      break;
    }
  }
  SetBytes(state, g_plainDoc);
}

// ------------------------------------------------------------------------- the table

struct Row {
  std::string label;
  std::string name;  // the benchmark's; empty for a heading
  uint32_t bufferKb = 0;
  std::string floor;  // the benchmark it is compared with
  std::string peer;   // the peer's benchmark it is compared with too, if any
};
std::vector<Row> g_rows;

void AddRow(std::string label, std::string name, uint32_t bufferKb, std::string floor,
            std::string peer = "") {
  g_rows.push_back(
      {std::move(label), std::move(name), bufferKb, std::move(floor), std::move(peer)});
}

constexpr uint32_t kOwnBuffer = ~uint32_t{0};  // a peer's rows: a buffer of its own

std::string BufferName(uint32_t kilobytes) {
  if (kilobytes == kOwnBuffer) return "-";
  return kilobytes == 0 ? "2KB(default)" : std::to_string(kilobytes) + "KB";
}

void Register() {
  const bool withConv = Runnable(g_settings.conv);
  std::vector<uint32_t> buffers = {0};
  if (g_settings.convBufferKb != 2) buffers.push_back(g_settings.convBufferKb);
  for (const uint32_t kb : buffers) {
    const std::string suffix = std::string("/").append(BufferName(kb));
    const std::string floor = "floor" + suffix;
    benchmark::RegisterBenchmark(floor.c_str(), Floor, kb, &g_doc)->UseRealTime();
    benchmark::RegisterBenchmark(("floor_by_handlers" + suffix).c_str(), FloorByHandlers, kb)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("noop_host" + suffix).c_str(), FilterNoop, kb)->UseRealTime();
    benchmark::RegisterBenchmark(("counting_host" + suffix).c_str(), FilterCounting, kb)
        ->UseRealTime();
    AddRow("floor: fetch, table, no-op call", floor, kb, floor);
    AddRow("  (dispatch by handler call)", "floor_by_handlers" + suffix, kb, floor);
    AddRow("filter, no-op routines", "noop_host" + suffix, kb, floor);
    AddRow("filter, counting host", "counting_host" + suffix, kb, floor);
    if (!withConv) continue;
    for (const char* type : {"text", "html", "markdown", "rtf", "docx", "odt", "layout", "pdf"}) {
      const std::string name = std::string("wp4conv_").append(type) + suffix;
      benchmark::RegisterBenchmark(name.c_str(), Conv, type, kb, false)
          ->UseRealTime()
          ->Unit(benchmark::kMillisecond);
      // The printed pages beside -t text: the last column is the ratio to it.
      // The formats of printed pages against -t text, in the last column.
      const bool paged = std::string(type) == "layout" || std::string(type) == "pdf";
      AddRow(std::string("wp4conv -t ") + type + (paged ? " (x: to text)" : ", whole process"),
             name, kb, floor, paged ? "wp4conv_text" + suffix : "");
    }
  }
  if (g_peers.empty() || g_plainDoc.empty()) return;
  // Beside the peers, on the plain mix, at the buffer wp4conv chooses.
  const uint32_t kb = buffers.back();
  const std::string suffix = std::string("/").append(BufferName(kb));
  const std::string floor = "floor_plain" + suffix;
  char heading[96];
  std::snprintf(heading, sizeof heading, "beside the peers: a %.1f MiB document of the plain mix",
                static_cast<double>(g_plainDoc.size()) / (1 << 20));
  AddRow(heading, "", kb, "");
  benchmark::RegisterBenchmark(floor.c_str(), Floor, kb, &g_plainDoc)->UseRealTime();
  AddRow("floor: fetch, table, no-op call", floor, kb, floor);
  for (const std::string& peer : g_peers) {
    const std::string name = fs::path(peer).filename().string();
    benchmark::RegisterBenchmark(name.c_str(), Peer, peer)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    AddRow(name + " (peer), whole process", name, kOwnBuffer, floor);
  }
  if (!withConv) return;
  for (const char* type : {"text", "html"}) {
    const std::string name = std::string("wp4conv_").append(type) + "_plain" + suffix;
    benchmark::RegisterBenchmark(name.c_str(), Conv, type, kb, true)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    const std::string peer = std::string("wpd2").append(type);
    const bool compared = std::any_of(g_peers.begin(), g_peers.end(), [&](const std::string& p) {
      return fs::path(p).filename() == peer;
    });
    AddRow(std::string("wp4conv -t ") + type + ", whole process", name, kb, floor,
                      compared ? peer : "");
  }
}

// Collects the median of every benchmark (or its only run) while the console shows them all.
class TableReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) {
        failed_.insert(run.run_name.function_name);
        continue;
      }
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
      if (!median && !single) continue;
      const auto found = run.counters.find("bytes_per_second");
      if (found != run.counters.end()) rates_[run.run_name.function_name] = found->second.value;
    }
  }
  const std::map<std::string, double>& rates() const { return rates_; }
  bool Failed(const std::string& name) const { return failed_.count(name) != 0; }

 private:
  std::map<std::string, double> rates_;
  std::set<std::string> failed_;
};

void PrintTable(const TableReporter& reporter, double textShare) {
  const auto& rates = reporter.rates();
  std::printf(
      "\nwp4filter against the floor: one %.1f MiB document (seed %llu, %.0f%% text "
      "bytes), medians\n",
      static_cast<double>(g_doc.size()) / (1 << 20),
      static_cast<unsigned long long>(g_settings.seed), textShare * 100);
  std::printf("%-38s %12s %10s %9s %9s\n", "", "buffer", "MB/s", "vs floor", "vs peer");
  for (const Row& row : g_rows) {
    if (row.name.empty()) {
      std::printf("%s\n", row.label.c_str());
      continue;
    }
    const auto rate = rates.find(row.name);
    const auto floor = rates.find(row.floor);
    if (rate == rates.end()) {
      if (reporter.Failed(row.name))
        std::printf("%-38s %12s %10s %9s\n", row.label.c_str(), BufferName(row.bufferKb).c_str(),
                    "failed", "-");
      continue;
    }
    std::printf("%-38s %12s %10.1f", row.label.c_str(), BufferName(row.bufferKb).c_str(),
                rate->second / 1e6);
    if (floor == rates.end()) {
      std::printf(" %9s", "-");
    } else {
      std::printf(" %9.2f", rate->second / floor->second);
    }
    const auto peer = row.peer.empty() ? rates.end() : rates.find(row.peer);
    if (peer != rates.end())
      std::printf(" %8.1fx", rate->second / peer->second);
    std::printf("\n");
  }
  if (!Runnable(g_settings.conv))
    std::printf("(wp4conv not built: its rows are left out)\n");
}

// "4096", "512K", "64M", "1G"; 0 for anything else.
uint64_t ParseSize(const std::string& text) {
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
  if (end == text.c_str()) return 0;
  const std::string unit = end;
  if (unit.empty()) return value;
  if (unit == "K" || unit == "k") return value << 10;
  if (unit == "M" || unit == "m") return value << 20;
  if (unit == "G" || unit == "g") return value << 30;
  return 0;
}

// Takes this program's own flags out of argv; false on a bad one.
bool TakeOwnFlags(int& argc, char** argv) {
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&](const char* flag) -> const char* {
      const size_t length = std::strlen(flag);
      return arg.compare(0, length, flag) == 0 ? argv[i] + length : nullptr;
    };
    if (const char* v = value("--size=")) {
      g_settings.size = ParseSize(v);
      if (g_settings.size == 0) return false;
    } else if (const char* v = value("--seed=")) {
      g_settings.seed = std::strtoull(v, nullptr, 10);
    } else if (const char* v = value("--conv=")) {
      g_settings.conv = v;
    } else if (const char* v = value("--conv-buffer-kb=")) {
      g_settings.convBufferKb = static_cast<uint32_t>(std::strtoul(v, nullptr, 10));
      if (g_settings.convBufferKb == 0) return false;
      g_settings.convBufferGiven = true;
    } else if (arg == "--small-docs") {
      g_settings.smallDocs = true;
    } else if (const char* v = value("--small-docs=")) {
      g_settings.smallDocs = true;
      g_settings.small.count = std::strtoull(v, nullptr, 10);
      if (g_settings.small.count == 0) return false;
    } else if (const char* v = value("--small-jobs=")) {
      for (const char* at = v; *at != '\0';) {
        char* end = nullptr;
        const unsigned long n = std::strtoul(at, &end, 10);
        if (end == at || n == 0) return false;
        g_settings.small.jobs.push_back(static_cast<unsigned>(n));
        at = *end == ',' ? end + 1 : end;
        if (*end != ',' && *end != '\0') return false;
      }
    } else if (const char* v = value("--small-runs=")) {
      g_settings.small.runs = static_cast<unsigned>(std::strtoul(v, nullptr, 10));
      if (g_settings.small.runs == 0) return false;
    } else if (const char* v = value("--small-format=")) {
      g_settings.small.format = v;
    } else if (const char* v = value("--peer-docs=")) {
      g_settings.small.peerCount = std::strtoull(v, nullptr, 10);
    } else if (arg == "--small-image") {
      g_settings.small.image = true;
    } else if (arg == "--small-plain") {
      g_settings.small.mix = Mix::kPlain;
    } else if (const char* v = value("--peer-size=")) {
      g_settings.peerSize = ParseSize(v);
      if (g_settings.peerSize == 0) return false;
    } else if (arg == "--sync") {
      g_settings.small.sync = true;
    } else if (arg == "--no-peers") {
      g_settings.noPeers = true;
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  argv[argc] = nullptr;
  return true;
}

// Writes `doc` to a new file in TMPDIR (or /tmp), removed again at exit, into `path`.
bool WriteDocumentFile(const std::vector<uint8_t>& doc, std::string& path) {
  const char* dir = std::getenv("TMPDIR");
  std::string name =
      std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/wp4bench-XXXXXX.wp";
  const int fd = mkstemps(name.data(), 3);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < doc.size()) {
    const ssize_t wrote = write(fd, doc.data() + done, doc.size() - done);
    if (wrote <= 0) {
      close(fd);
      unlink(name.c_str());
      return false;
    }
    done += static_cast<size_t>(wrote);
  }
  close(fd);
  path = name;
  return true;
}

void RemoveDocumentFiles() {
  for (const std::string* path : {&g_docPath, &g_plainPath})
    if (!path->empty()) unlink(path->c_str());
}

}  // namespace
}  // namespace wp4bench

int main(int argc, char** argv) {
  using namespace wp4bench;
  if (!TakeOwnFlags(argc, argv)) {
    std::fprintf(stderr,
                 "usage: wp4bench [--size=32M] [--seed=1] [--conv=PATH] [--conv-buffer-kb=N] "
                 "[--no-peers] [--peer-size=4M] [benchmark flags]\n"
                 "       wp4bench --small-docs[=20000] [--small-jobs=1,2,4,8,N] "
                 "[--small-runs=5] [--small-format=text] [--small-plain] [--small-image] "
                 "[--sync] [--peer-docs=2000] [--conv=PATH] [--no-peers]\n");
    return 2;
  }
  if (!g_settings.noPeers)
    for (const char* peer : kPeers)
      if (Runnable(peer)) g_peers.push_back(peer);
  if (g_settings.smallDocs) {
    g_settings.small.conv = g_settings.conv;
    g_settings.small.peers = g_peers;
    return RunSmallDocuments(g_settings.small);
  }
  // Several medians in one run, with the benchmarks interleaved so that a drift of the
  // machine's speed touches them all alike; flags given later override these.
  std::vector<char*> args = {argv[0]};
  std::string defaults[] = {"--benchmark_repetitions=5", "--benchmark_min_time=0.3",
                            "--benchmark_enable_random_interleaving=true",
                            "--benchmark_report_aggregates_only=true"};
  for (std::string& flag : defaults) args.push_back(flag.data());
  for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 2;

  g_doc = GenerateDocument(g_settings.size, g_settings.seed);
  size_t text = 0;
  for (const uint8_t byte : g_doc) text += byte >= 0x20 && byte < 0x80;
  if (!g_peers.empty())
    g_plainDoc = GenerateDocument(g_settings.peerSize, g_settings.seed, Mix::kPlain);
  std::atexit(RemoveDocumentFiles);
  if ((!g_settings.conv.empty() && !WriteDocumentFile(g_doc, g_docPath)) ||
      (!g_plainDoc.empty() && !WriteDocumentFile(g_plainDoc, g_plainPath))) {
    std::fprintf(stderr, "wp4bench: cannot write the document file: %s\n", std::strerror(errno));
    return 1;
  }
  if (Runnable(g_settings.conv) &&
      !g_settings.convBufferGiven) {
    const uint32_t chosen = ConvDefaultBufferKb();
    if (chosen != 0) g_settings.convBufferKb = chosen;
  }
  Register();
  TableReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintTable(reporter, static_cast<double>(text) / static_cast<double>(g_doc.size()));
  benchmark::Shutdown();
  return 0;
}
