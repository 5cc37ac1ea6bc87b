// wp4conv and the filter against their floors, on one document, in one run.
//
// The document is of the real mix by default: the real document in tests/fixtures/corpus
// followed by generated chapters of a manual that carry on with its settings, again and again
// (doc_generator.h). Each format is converted by wp4conv as a whole process into a file, and
// measured beside two floors of the same run:
//   I/O floor      read the input in wp4conv's read buffer size and write as many bytes as
//                  that format's output has, in wp4conv's output block size, into a temporary
//                  file renamed over the output, as wp4conv writes it: what any converter of
//                  this file to this output costs;
//   design floor   the same, with the input read through the module with every output routine
//                  the no-op: what any host of the module's fixed interface costs;
// and as a ratio to -t text. In-process rows from memory follow: the fetch loop (the inline
// fetch, a 256-way dispatch and one indirect no-op call per text byte), the module with no-op
// routines and with routines that count. With --baseline another wp4conv (an earlier build)
// is measured beside, with floors of its own outputs' sizes. Beside the peers, on the plain
// form of the same mix (the peers refuse headers, footers and notes): wpd2text and wpd2html
// and LibreOffice's --convert-to docx and odt where installed, against wp4conv. After Google
// Benchmark's own report come the tables of medians and of the targets.
//
//   wp4bench [--size=64M] [--seed=1] [--mix=real|full|plain] [--sample=FILE] [--conv=PATH]
//            [--baseline=PATH] [--formats=text,html,...] [--conv-buffer-kb=N]
//            [--default-buffer] [--no-peers] [--no-libreoffice] [--peer-size=4M]
//            [benchmark flags]
//
// With --deflate=FILE (first) it measures the deflate libraries on FILE instead
// (deflate_bench.h). With --small-docs it measures folders of small documents instead (small_docs.h):
//
//   wp4bench --small-docs[=20000] [--small-jobs=1,2,4,8,N] [--small-runs=5]
//            [--small-format=text] [--small-plain] [--small-image] [--sync] [--peer-docs=2000]
//            [--conv=PATH] [--baseline=PATH] [--no-peers]
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bench_host.h"
#include "deflate_bench.h"
#include "doc_generator.h"
#include "input_stream.h"
#include "processes.h"
#include "small_docs.h"

#ifndef WP4_CONV_PATH
#define WP4_CONV_PATH ""
#endif
#ifndef WP4_SAMPLE_PATH
#define WP4_SAMPLE_PATH ""
#endif

extern char** environ;

namespace wp4bench {
namespace {

namespace fs = std::filesystem;

// The buffer wp4conv asks for through option 112, in kilobytes, when its --help does not say.
constexpr uint32_t kConvBufferKb = 64;
// The block wp4conv's output is written in (Output::kDefaultCapacity).
constexpr size_t kOutputBlock = 256 * 1024;

struct Settings {
  bool smallDocs = false;  // measure folders of small documents instead
  SmallDocsSettings small;
  uint64_t size = 64u << 20;
  uint64_t seed = 1;
  std::string mix = "real";
  std::string sample = WP4_SAMPLE_PATH;
  std::string conv = WP4_CONV_PATH;
  std::string baseline;
  std::vector<std::string> formats = {"text", "html", "markdown", "rtf", "docx", "odt", "layout",
                                      "pdf"};
  uint32_t convBufferKb = kConvBufferKb;
  bool convBufferGiven = false;
  bool defaultBuffer = false;
  bool noPeers = false;
  bool noLibreOffice = false;
  uint64_t peerSize = 4u << 20;
};
Settings g_settings;
std::string g_scratch;
std::vector<uint8_t> g_doc;
std::string g_docPath;
std::vector<uint8_t> g_plainDoc;  // the plain form of the mix, which the peers read too
std::string g_plainPath;

// The peer readers compared with wp4conv, where they are installed.
constexpr const char* kPeers[] = {"/usr/bin/wpd2text", "/usr/bin/wpd2html"};
constexpr const char* kLibreOffice = "/usr/bin/soffice";

// ------------------------------------------------------------------------ the fetch loop

// The fetch loop dispatches on a 256-entry table of what each byte value asks for; text bytes
// make the one indirect call into the no-op, through a routine word read from memory as the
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

void ReadFetchLoop(const uint8_t* data, uint64_t size) {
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

// ------------------------------------------------------------------------ files

// Reads `path` to its end in blocks of `block` bytes; false when it cannot.
bool ReadFile(const std::string& path, std::vector<char>& buffer) {
  const int in = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  ssize_t got;
  while ((got = read(in, buffer.data(), buffer.size())) > 0) {
  }
  close(in);
  return got == 0;
}

// Writes `size` bytes into a temporary file beside `path`, in wp4conv's output blocks, and
// renames it over `path`.
bool WriteLikeOutput(const std::string& path, uint64_t size) {
  static const std::vector<char> block(kOutputBlock, 'x');
  std::string temp = path + ".floor-XXXXXX";
  const int out = mkstemp(temp.data());
  if (out < 0) return false;
  bool ok = true;
  for (uint64_t left = size; ok && left > 0;) {
    const size_t part = static_cast<size_t>(std::min<uint64_t>(left, block.size()));
    ok = write(out, block.data(), part) == static_cast<ssize_t>(part);
    left -= part;
  }
  ok = close(out) == 0 && ok;
  ok = ok && rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) unlink(temp.c_str());
  return ok;
}

uint64_t FileSize(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
}

// The uncompressed size of entry `name` in the ZIP archive at `path`, from its central
// directory; 0 when it has none.
uint64_t ZipEntrySize(const std::string& path, const std::string& name) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto u16 = [&](size_t at) -> uint64_t {
    return at + 2 <= bytes.size() ? static_cast<uint8_t>(bytes[at]) |
                                        static_cast<uint64_t>(static_cast<uint8_t>(bytes[at + 1])) << 8
                                  : 0;
  };
  auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
  auto u64 = [&](size_t at) { return u32(at) | u32(at + 4) << 32; };
  const size_t end = bytes.rfind(std::string("PK\x05\x06", 4));
  if (end == std::string::npos) return 0;
  uint64_t at = u32(end + 16);
  if (at == 0xFFFFFFFF && end >= 20 && u32(end - 20) == 0x07064B50) at = u64(u64(end - 12) + 48);
  while (at + 46 <= bytes.size() && u32(at) == 0x02014B50) {
    const uint64_t nameLength = u16(at + 28), extra = u16(at + 30), comment = u16(at + 32);
    uint64_t size = u32(at + 24);
    if (bytes.compare(at + 46, nameLength, name) == 0) {
      if (size == 0xFFFFFFFF) {
        // The ZIP64 field's first value is the uncompressed size.
        for (uint64_t field = at + 46 + nameLength; field + 4 <= at + 46 + nameLength + extra;
             field += 4 + u16(field + 2))
          if (u16(field) == 1) size = u64(field + 4);
      }
      return size;
    }
    at += 46 + nameLength + extra + comment;
  }
  return 0;
}

// The part most of a package's bytes are in, and what it is called in the tables.
const char* MainPart(const std::string& format) {
  if (format == "docx") return "word/document.xml";
  if (format == "odt") return "content.xml";
  return nullptr;
}

// ------------------------------------------------------------------------ converters

// A wp4conv to measure, and what its outputs of the document are.
struct Converter {
  std::string label;  // "wp4conv", "before"
  std::string path;
  struct Output {
    std::string path;    // where its runs write
    uint64_t size = 0;   // bytes
    uint64_t part = 0;   // the main part's uncompressed bytes, for a package
  };
  std::map<std::string, Output> outputs;  // by format
};
std::vector<Converter> g_converters;

std::vector<std::string> ConvArgs(const Converter& converter, const std::string& format,
                                  const std::string& input, const std::string& output) {
  std::vector<std::string> args = {converter.path, "-q", "-t", format, "-o", output};
  if (g_settings.convBufferGiven) {
    args.push_back("--buffer-kb");
    args.push_back(std::to_string(g_settings.convBufferKb));
  }
  args.push_back(input);
  return args;
}

// wp4conv's read buffer when it is not told one: the default its --help names.
uint32_t ConvDefaultBufferKb(const std::string& conv) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return 0;
  std::string help;
  std::vector<std::string> args = {conv, "--help"};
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

// Converts the document once to every format, for the sizes the floors write; false when a
// conversion fails.
bool LearnOutputs(Converter& converter) {
  for (const std::string& format : g_settings.formats) {
    Converter::Output output;
    output.path = g_scratch + "/" + converter.label + "." + format;
    if (RunProcess(ConvArgs(converter, format, g_docPath, output.path)) != 0) {
      std::fprintf(stderr, "wp4bench: %s -t %s failed on the document\n", converter.path.c_str(),
                   format.c_str());
      return false;
    }
    output.size = FileSize(output.path);
    if (const char* part = MainPart(format)) output.part = ZipEntrySize(output.path, part);
    converter.outputs[format] = output;
  }
  return true;
}

// ---------------------------------------------------------------------- benchmarks

void SetBytes(benchmark::State& state, const std::vector<uint8_t>& doc = g_doc) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(doc.size()));
}

void FetchLoop(benchmark::State& state, uint32_t kilobytes) {
  SetBufferKilobytes(kilobytes);
  for (auto _ : state) ReadFetchLoop(g_doc.data(), g_doc.size());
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

// The I/O floor of one output: the input read, the output's bytes written.
void IoFloor(benchmark::State& state, const Converter::Output* output) {
  std::vector<char> buffer(size_t{g_settings.convBufferKb} * 1024);
  const std::string path = output->path + ".floor";
  for (auto _ : state) {
    if (!ReadFile(g_docPath, buffer) || !WriteLikeOutput(path, output->size)) {
      state.SkipWithError("the file work failed");
      break;
    }
  }
  unlink(path.c_str());
  SetBytes(state);
}

// The design floor of one output: the input read through the module, no-op routines, and the
// output's bytes written.
void DesignFloor(benchmark::State& state, const Converter::Output* output) {
  SetBufferKilobytes(g_settings.convBufferKb);
  const std::string path = output->path + ".floor";
  for (auto _ : state) {
    std::string error;
    const ReadSummary summary = ReadDocumentFile(g_docPath, nullptr, error);
    if (summary.lastResult != -1 || summary.endPosition != g_doc.size() ||
        !WriteLikeOutput(path, output->size)) {
      state.SkipWithError("the read or the file work failed");
      break;
    }
  }
  unlink(path.c_str());
  SetBytes(state);
}

// wp4conv as a whole process, from the document's file to an output file.
void Conv(benchmark::State& state, const Converter* converter, std::string format, bool plain) {
  const std::string output = plain ? g_scratch + "/" + converter->label + ".plain." + format
                                   : converter->outputs.at(format).path;
  const std::vector<std::string> args =
      ConvArgs(*converter, format, plain ? g_plainPath : g_docPath, output);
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

std::vector<std::string> LibreOfficeArgs(const std::string& format) {
  return {kLibreOffice, "-env:UserInstallation=file://" + g_scratch + "/libreoffice-profile",
          "--headless", "--convert-to", format, "--outdir", g_scratch + "/libreoffice",
          g_plainPath};
}

void LibreOffice(benchmark::State& state, std::string format) {
  for (auto _ : state) {
    if (RunProcess(LibreOfficeArgs(format), "/dev/null", false) != 0) {
      state.SkipWithError("LibreOffice failed");
      break;
    }
  }
  SetBytes(state, g_plainDoc);
}

// ------------------------------------------------------------------------- registering

benchmark::internal::Benchmark* Add(const std::string& name, auto fn, auto... args) {
  return benchmark::RegisterBenchmark(name.c_str(), fn, args...)->UseRealTime();
}

std::string BufferName(uint32_t kilobytes) {
  return kilobytes == 0 ? "2KB(default)" : std::to_string(kilobytes) + "KB";
}

bool g_withPeers = false, g_withLibreOffice = false;
std::vector<std::string> g_peers;  // the peer readers installed

void Register() {
  for (const Converter& converter : g_converters)
    for (const std::string& format : g_settings.formats) {
      const Converter::Output* output = &converter.outputs.at(format);
      const std::string suffix = converter.label + "/" + format;
      Add("io_floor/" + suffix, IoFloor, output)->Unit(benchmark::kMillisecond);
      Add("design_floor/" + suffix, DesignFloor, output)->Unit(benchmark::kMillisecond);
      Add(suffix, Conv, &converter, format, false)->Unit(benchmark::kMillisecond);
    }
  std::vector<uint32_t> buffers = {g_settings.convBufferKb};
  if (g_settings.defaultBuffer) buffers.insert(buffers.begin(), 0);
  for (const uint32_t kb : buffers) {
    const std::string suffix = "/" + BufferName(kb);
    Add("fetch_loop" + suffix, FetchLoop, kb);
    Add("noop_host" + suffix, FilterNoop, kb);
    Add("counting_host" + suffix, FilterCounting, kb);
  }
  if (g_plainDoc.empty()) return;
  if (!g_converters.empty())
    for (const char* format : {"text", "html", "docx", "odt"})
      Add(std::string("plain/wp4conv/") + format, Conv, &g_converters.front(),
          std::string(format), true)
          ->Unit(benchmark::kMillisecond);
  for (const std::string& peer : g_peers)
    Add(fs::path(peer).filename().string(), Peer, peer)->Unit(benchmark::kMillisecond);
  if (g_withLibreOffice)
    for (const char* format : {"docx", "odt"})
      Add(std::string("libreoffice/") + format, LibreOffice, std::string(format))
          ->Unit(benchmark::kMillisecond)
          ->Iterations(1)
          ->Repetitions(3);
}

// ------------------------------------------------------------------------- the tables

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
  // Bytes of input a second; 0 when it did not run or failed.
  double Rate(const std::string& name) const {
    const auto found = rates_.find(name);
    return found == rates_.end() ? 0 : found->second;
  }
  bool Failed(const std::string& name) const { return failed_.count(name) != 0; }

 private:
  std::map<std::string, double> rates_;
  std::set<std::string> failed_;
};

// "%9.2f" of a ratio, "-" where either side is missing.
std::string Ratio(double a, double b, const char* format = "%.2f") {
  if (a <= 0 || b <= 0) return "-";
  char text[32];
  std::snprintf(text, sizeof text, format, a / b);
  return text;
}
std::string Rate(double bytesPerSecond) {
  if (bytesPerSecond <= 0) return "-";
  char text[32];
  const double megabytes = bytesPerSecond / 1e6;
  std::snprintf(text, sizeof text, megabytes < 10 ? "%.2f" : "%.1f", megabytes);
  return text;
}

const char* MixName() {
  if (g_settings.mix == "real") return "the real mix";
  if (g_settings.mix == "plain") return "the plain mix";
  return "the full mix";
}

void PrintTables(const TableReporter& reporter, double textShare) {
  const double input = static_cast<double>(g_doc.size());
  std::printf(
      "\nwp4conv against its floors: %.1f MiB of %s (seed %llu, %.0f%% text bytes), read "
      "buffer %u KB, medians; MB/s of input\n"
      "  I/O floor: the input read and as many bytes written as the output has; design floor: "
      "the same with the input read through the module, every routine the no-op\n",
      input / (1 << 20), MixName(), static_cast<unsigned long long>(g_settings.seed), textShare * 100,
      g_settings.convBufferKb);
  std::printf("%-26s %7s %9s %10s %10s %8s %8s %8s\n", "", "out/in", "MB/s", "I/O floor",
              "design fl.", "vs I/O", "vs des.", "vs text");
  for (const Converter& converter : g_converters) {
    const double text = reporter.Rate(converter.label + "/text");
    for (const std::string& format : g_settings.formats) {
      const std::string suffix = converter.label + "/" + format;
      const double rate = reporter.Rate(suffix);
      const double io = reporter.Rate("io_floor/" + suffix);
      const double design = reporter.Rate("design_floor/" + suffix);
      const std::string label =
          (converter.label == "wp4conv" ? "" : converter.label + ": ") + "wp4conv -t " + format;
      std::printf("%-26s %7.2f %9s %10s %10s %8s %8s %8s%s\n", label.c_str(),
                  static_cast<double>(converter.outputs.at(format).size) / input,
                  Rate(rate).c_str(), Rate(io).c_str(), Rate(design).c_str(),
                  Ratio(rate, io).c_str(), Ratio(rate, design).c_str(), Ratio(rate, text).c_str(),
                  reporter.Failed(suffix) ? "  (failed)" : "");
    }
    for (const std::string& format : g_settings.formats)
      if (const char* part = MainPart(format))
        std::printf("%-26s %7.2f   (%s, uncompressed)\n",
                    ((converter.label == "wp4conv" ? "" : converter.label + ": ") + "  " + part)
                        .c_str(),
                    static_cast<double>(converter.outputs.at(format).part) / input, part);
  }
  std::printf("in the benchmark's process, from memory:\n");
  std::vector<uint32_t> buffers = {g_settings.convBufferKb};
  if (g_settings.defaultBuffer) buffers.insert(buffers.begin(), 0);
  for (const uint32_t kb : buffers) {
    const std::string suffix = "/" + BufferName(kb);
    for (const auto& [name, label] :
         {std::pair{"fetch_loop", "fetch loop: fetch, table, no-op call"},
          std::pair{"noop_host", "module, no-op routines"},
          std::pair{"counting_host", "module, counting routines"}})
      std::printf("  %-38s %12s %9s\n", label, BufferName(kb).c_str(),
                  Rate(reporter.Rate(name + suffix)).c_str());
  }

  // The targets, measured in this run.
  std::printf("\ntargets (64 MiB of the real mix)%*s %8s", 12, "", "now");
  const bool before = g_converters.size() > 1;
  if (before) std::printf(" %8s", "before");
  std::printf(" %10s\n", "target");
  auto targetRow = [&](const char* label, auto value, const char* target) {
    std::printf("%-44s %8s", label, value(g_converters.front()).c_str());
    if (before) std::printf(" %8s", value(g_converters[1]).c_str());
    std::printf(" %10s\n", target);
  };
  auto versusText = [&](const char* format) {
    return [&reporter, format](const Converter& c) {
      return Ratio(reporter.Rate(c.label + "/" + format), reporter.Rate(c.label + "/text"));
    };
  };
  auto sizeOf = [&](const char* format, bool part) {
    return [input, format, part](const Converter& c) {
      const auto found = c.outputs.find(format);
      if (found == c.outputs.end()) return std::string("-");
      return Ratio(static_cast<double>(part ? found->second.part : found->second.size), input,
                   "%.1f");
    };
  };
  if (!g_converters.empty()) {
    targetRow("DOCX throughput / text's", versusText("docx"), ">= 0.35");
    targetRow("ODT throughput / text's", versusText("odt"), ">= 0.35");
    targetRow("HTML throughput / text's", versusText("html"), ">= 0.6");
    targetRow("RTF throughput / text's", versusText("rtf"), ">= 0.7");
    targetRow("layout throughput / text's", versusText("layout"), "");
    targetRow("PDF throughput / text's", versusText("pdf"), "");
    targetRow("word/document.xml size / input", sizeOf("docx", true), "<= 3");
    targetRow("HTML size / input", sizeOf("html", false), "<= 1.6");
    targetRow("text throughput / design floor's", [&reporter](const Converter& c) {
      return Ratio(reporter.Rate(c.label + "/text"), reporter.Rate("design_floor/" + c.label + "/text"));
    }, ">= 0.9");
    std::printf("(peak memory: bench/memory_and_scaling.sh; small documents: scripts/bench.sh "
                "--small-docs)\n");
  }

  if (g_plainDoc.empty()) return;
  std::printf("\nbeside the peers: %.1f MiB of the plain form of %s, whole processes, medians\n",
              static_cast<double>(g_plainDoc.size()) / (1 << 20), MixName());
  std::printf("%-34s %9s %16s\n", "", "MB/s", "wp4conv vs peer");
  auto peerPair = [&](const std::string& peerName, const std::string& peerLabel,
                      const char* format) {
    const double peer = reporter.Rate(peerName);
    const double ours = reporter.Rate(std::string("plain/wp4conv/") + format);
    if (peer <= 0 && !reporter.Failed(peerName)) return;
    std::printf("%-34s %9s\n", peerLabel.c_str(), reporter.Failed(peerName) ? "failed" : Rate(peer).c_str());
    std::printf("%-34s %9s %15sx\n", (std::string("wp4conv -t ") + format).c_str(),
                Rate(ours).c_str(), Ratio(ours, peer, "%.1f").c_str());
  };
  peerPair("wpd2text", "wpd2text", "text");
  peerPair("wpd2html", "wpd2html", "html");
  peerPair("libreoffice/docx", "LibreOffice --convert-to docx", "docx");
  peerPair("libreoffice/odt", "LibreOffice --convert-to odt", "odt");
}

// ------------------------------------------------------------------------- the flags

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

std::vector<std::string> SplitCommas(const char* text) {
  std::vector<std::string> parts;
  std::string part;
  for (const char* at = text;; ++at) {
    if (*at == ',' || *at == '\0') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
      if (*at == '\0') break;
    } else {
      part += *at;
    }
  }
  return parts;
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
    } else if (const char* v = value("--mix=")) {
      g_settings.mix = v;
      if (g_settings.mix != "real" && g_settings.mix != "full" && g_settings.mix != "plain")
        return false;
    } else if (const char* v = value("--sample=")) {
      g_settings.sample = v;
    } else if (const char* v = value("--conv=")) {
      g_settings.conv = v;
    } else if (const char* v = value("--baseline=")) {
      g_settings.baseline = v;
    } else if (const char* v = value("--formats=")) {
      g_settings.formats = SplitCommas(v);
      if (std::find(g_settings.formats.begin(), g_settings.formats.end(), "text") ==
          g_settings.formats.end())
        g_settings.formats.insert(g_settings.formats.begin(), "text");
    } else if (const char* v = value("--conv-buffer-kb=")) {
      g_settings.convBufferKb = static_cast<uint32_t>(std::strtoul(v, nullptr, 10));
      if (g_settings.convBufferKb == 0) return false;
      g_settings.convBufferGiven = true;
    } else if (arg == "--default-buffer") {
      g_settings.defaultBuffer = true;
    } else if (arg == "--small-docs") {
      g_settings.smallDocs = true;
    } else if (const char* v = value("--small-docs=")) {
      g_settings.smallDocs = true;
      g_settings.small.count = std::strtoull(v, nullptr, 10);
      if (g_settings.small.count == 0) return false;
    } else if (const char* v = value("--small-jobs=")) {
      for (const std::string& part : SplitCommas(v)) {
        const unsigned long n = std::strtoul(part.c_str(), nullptr, 10);
        if (n == 0) return false;
        g_settings.small.jobs.push_back(static_cast<unsigned>(n));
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
    } else if (arg == "--no-libreoffice") {
      g_settings.noLibreOffice = true;
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  argv[argc] = nullptr;
  return true;
}

bool WriteDocumentFile(const std::vector<uint8_t>& doc, const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(doc.data(), 1, doc.size(), file) == doc.size();
  return std::fclose(file) == 0 && written;
}

void RemoveScratch() {
  if (g_scratch.empty()) return;
  std::error_code ignored;
  fs::remove_all(g_scratch, ignored);
}

std::vector<uint8_t> MakeDocument(uint64_t size, bool plain, const std::vector<uint8_t>& sample) {
  const Mix mix = plain || g_settings.mix == "plain" ? Mix::kPlain : Mix::kFull;
  if (g_settings.mix == "real") return GenerateRealMix(size, g_settings.seed, sample, mix);
  return GenerateDocument(size, g_settings.seed, mix);
}

}  // namespace
}  // namespace wp4bench

int main(int argc, char** argv) {
  using namespace wp4bench;
  if (argc >= 2 && std::strncmp(argv[1], "--deflate=", 10) == 0) {
    const std::string part = argv[1] + 10;
    argv[1] = argv[0];
    return RunDeflate(part, argc - 1, argv + 1);
  }
  if (!TakeOwnFlags(argc, argv)) {
    std::fprintf(stderr,
                 "usage: wp4bench [--size=64M] [--seed=1] [--mix=real|full|plain] "
                 "[--sample=FILE] [--conv=PATH] [--baseline=PATH] [--formats=text,html,...] "
                 "[--conv-buffer-kb=N] [--default-buffer] [--no-peers] [--no-libreoffice] "
                 "[--peer-size=4M] [benchmark flags]\n"
                 "       wp4bench --small-docs[=20000] [--small-jobs=1,2,4,8,N] "
                 "[--small-runs=5] [--small-format=text] [--small-plain] [--small-image] "
                 "[--sync] [--peer-docs=2000] [--conv=PATH] [--baseline=PATH] [--no-peers]\n");
    return 2;
  }
  if (!g_settings.noPeers)
    for (const char* peer : kPeers)
      if (Runnable(peer)) g_peers.push_back(peer);
  if (g_settings.smallDocs) {
    g_settings.small.conv = g_settings.conv;
    g_settings.small.baseline = g_settings.baseline;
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

  std::vector<uint8_t> sample;
  if (g_settings.mix == "real") {
    std::ifstream in(g_settings.sample, std::ios::binary);
    sample.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (sample.empty()) {
      std::fprintf(stderr, "wp4bench: cannot read the real mix's sample '%s' (--sample=FILE)\n",
                   g_settings.sample.c_str());
      return 1;
    }
  }
  const char* dir = std::getenv("TMPDIR");
  std::string pattern =
      std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/wp4bench-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    std::fprintf(stderr, "wp4bench: cannot make a scratch folder: %s\n", std::strerror(errno));
    return 1;
  }
  g_scratch = pattern;
  std::atexit(RemoveScratch);

  g_doc = MakeDocument(g_settings.size, false, sample);
  size_t text = 0;
  for (const uint8_t byte : g_doc) text += byte >= 0x20 && byte < 0x80;
  g_docPath = g_scratch + "/document.wp";
  g_withLibreOffice = !g_settings.noPeers && !g_settings.noLibreOffice && Runnable(kLibreOffice);
  g_withPeers = !g_peers.empty() || g_withLibreOffice;
  if (g_withPeers) {
    g_plainDoc = MakeDocument(g_settings.peerSize, true, sample);
    g_plainPath = g_scratch + "/plain.wp";
  }
  if (!WriteDocumentFile(g_doc, g_docPath) ||
      (!g_plainDoc.empty() && !WriteDocumentFile(g_plainDoc, g_plainPath))) {
    std::fprintf(stderr, "wp4bench: cannot write the document file: %s\n", std::strerror(errno));
    return 1;
  }
  if (Runnable(g_settings.conv)) {
    if (!g_settings.convBufferGiven) {
      const uint32_t chosen = ConvDefaultBufferKb(g_settings.conv);
      if (chosen != 0) g_settings.convBufferKb = chosen;
    }
    g_converters.push_back({"wp4conv", g_settings.conv, {}});
    if (Runnable(g_settings.baseline)) g_converters.push_back({"before", g_settings.baseline, {}});
    for (Converter& converter : g_converters)
      if (!LearnOutputs(converter)) return 1;
  } else {
    std::printf("(wp4conv not built: its rows are left out)\n");
  }
  if (g_withLibreOffice &&
      RunProcess(LibreOfficeArgs("odt"), "/dev/null", false) != 0) {  // makes its profile
    std::printf("(LibreOffice cannot convert the plain document: its rows are left out)\n");
    g_withLibreOffice = false;
  }
  Register();
  TableReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintTables(reporter, static_cast<double>(text) / static_cast<double>(g_doc.size()));
  benchmark::Shutdown();
  return 0;
}
