/*
 * Times raw deflate at level 1 over one file held in memory and prints a table of speed and size.
 * RunDeflate fills g_input first, since the benchmark functions all compress it. Each function
 * leaves its compressed size in g_sizes, while the reporter gathers the median speeds. The table
 * joins the two by library name, so the name a benchmark is registered under has to match the key
 * it writes.
 */
#include "deflate_bench.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#ifdef WP4CONV_DEFLATE_ISAL
#include <isa-l/igzip_lib.h>
#endif
#ifdef WP4BENCH_LIBDEFLATE
#include <libdeflate.h>
#endif

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace wp4bench {
namespace {

// As the package writes: the part handed over in blocks of the writers' Output, the
// compressed bytes taken in blocks of the archive's.
constexpr size_t kInputBlock = 256 * 1024;
constexpr size_t kOutputBlock = 64 * 1024;

std::string g_input;
std::map<std::string, uint64_t> g_sizes;  // compressed bytes, by library

void Zlib(benchmark::State& state) {
  std::vector<unsigned char> out(kOutputBlock);
  uint64_t compressed = 0;
  for (auto _ : state) {
    // Setup and teardown of the stream lie inside the timed loop, so their cost counts.
    z_stream z{};
    // Negative window bits make zlib write raw deflate, without its header and checksum.
    deflateInit2(&z, 1, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    compressed = 0;
    for (size_t at = 0; at < g_input.size(); at += kInputBlock) {
      const size_t part = std::min(kInputBlock, g_input.size() - at);
      z.next_in = reinterpret_cast<Bytef*>(g_input.data() + at);
      z.avail_in = static_cast<uInt>(part);
      // The part that reaches the end of the input finishes the stream: 600000 bytes go in as
      // 262144, 262144 and 75712, and only the last gets Z_FINISH.
      const int flush = at + part == g_input.size() ? Z_FINISH : Z_NO_FLUSH;
      int result;
      // A full output block may mean more is waiting, so the same part goes on until space is left
      // over, and the last part until Z_STREAM_END. The block is overwritten each time; only its
      // byte count is kept.
      do {
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        result = deflate(&z, flush);
        compressed += out.size() - z.avail_out;
      } while (flush == Z_FINISH ? result != Z_STREAM_END : z.avail_out == 0);
    }
    deflateEnd(&z);
  }
  g_sizes["zlib"] = compressed;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g_input.size()));
}

#ifdef WP4CONV_DEFLATE_ISAL
void Isal(benchmark::State& state) {
  std::vector<uint8_t> out(kOutputBlock);
  std::vector<uint8_t> level(ISAL_DEF_LVL1_SMALL);  // as the package's
  uint64_t compressed = 0;
  for (auto _ : state) {
    isal_zstream z{};
    isal_deflate_init(&z);
    z.level = 1;
    // Level 1 needs working memory from the caller; it is allocated once, outside the timed loop.
    z.level_buf = level.data();
    z.level_buf_size = static_cast<uint32_t>(level.size());
    compressed = 0;
    for (size_t at = 0; at < g_input.size(); at += kInputBlock) {
      const size_t part = std::min(kInputBlock, g_input.size() - at);
      z.next_in = reinterpret_cast<uint8_t*>(g_input.data() + at);
      z.avail_in = static_cast<uint32_t>(part);
      z.end_of_stream = at + part == g_input.size();
      do {
        z.next_out = out.data();
        z.avail_out = static_cast<uint32_t>(out.size());
        isal_deflate(&z);
        compressed += out.size() - z.avail_out;
      } while (z.end_of_stream ? z.internal_state.state != ZSTATE_END
                               : z.avail_in != 0 || z.avail_out == 0);
    }
  }
  g_sizes["ISA-L"] = compressed;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g_input.size()));
}
#endif

#ifdef WP4BENCH_LIBDEFLATE
// Whole-buffer only: the part must be held whole, which a package of any size cannot afford;
// measured for comparison.
void Libdeflate(benchmark::State& state) {
  libdeflate_compressor* compressor = libdeflate_alloc_compressor(1);
  // Sized for the worst case, so a single call has room for the whole result.
  std::vector<char> out(libdeflate_deflate_compress_bound(compressor, g_input.size()));
  size_t compressed = 0;
  for (auto _ : state)
    compressed = libdeflate_deflate_compress(compressor, g_input.data(), g_input.size(),
                                             out.data(), out.size());
  libdeflate_free_compressor(compressor);
  g_sizes["libdeflate"] = compressed;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g_input.size()));
}
#endif

class MedianReporter : public benchmark::ConsoleReporter {
 public:
  // Medians exist only when benchmarks are repeated; without repetitions rates stays empty and the
  // table has no rows. The function name leaves out suffixes such as /real_time, so it matches the
  // g_sizes keys. The rate counter comes from SetBytesProcessed.
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
        rates[run.run_name.function_name] = run.counters.at("bytes_per_second").value;
  }
  std::map<std::string, double> rates;
};

}  // namespace

int RunDeflate(const std::string& path, int argc, char** argv) {
  std::ifstream in(path, std::ios::binary);
  g_input.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // A file that cannot be opened and an empty one both end here; the ratio below divides by the
  // size.
  if (g_input.empty()) {
    std::fprintf(stderr, "wp4bench: cannot read %s\n", path.c_str());
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RegisterBenchmark("zlib", Zlib)->UseRealTime()->Unit(benchmark::kMillisecond);
#ifdef WP4CONV_DEFLATE_ISAL
  benchmark::RegisterBenchmark("ISA-L", Isal)->UseRealTime()->Unit(benchmark::kMillisecond);
#endif
#ifdef WP4BENCH_LIBDEFLATE
  benchmark::RegisterBenchmark("libdeflate", Libdeflate)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
#endif
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nraw deflate, level 1, of %s (%.1f MB), medians\n", path.c_str(),
              static_cast<double>(g_input.size()) / 1e6);
  std::printf("%-12s %10s %14s %8s %9s\n", "", "MB/s", "compressed MB", "ratio", "vs zlib");
  // Rows come in byte order of name: ISA-L, libdeflate, zlib. 100 MB shrunk to 25 MB shows ratio
  // 0.250, and twice zlib's rate shows 2.00x.
  for (const auto& [name, rate] : reporter.rates)
    std::printf("%-12s %10.0f %14.1f %8.3f %8.2fx\n", name.c_str(), rate / 1e6,
                static_cast<double>(g_sizes[name]) / 1e6,
                static_cast<double>(g_sizes[name]) / static_cast<double>(g_input.size()),
                rate / reporter.rates["zlib"]);
  benchmark::Shutdown();
  return 0;
}

}  // namespace wp4bench
