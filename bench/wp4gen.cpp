// wp4gen: writes a generated WordPerfect 4.2 document of a given size.
//   wp4gen --size 64M --seed 1 [--plain] [--real-mix SAMPLE] -o file.wp
#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "doc_generator.h"

namespace {

// "4096", "512K", "64M", "1G" (powers of 1024); 0 for anything else.
uint64_t ParseSize(const std::string& text) {
  if (text.empty()) return 0;
  uint64_t value = 0;
  size_t i = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // The bound leaves room for the largest digit: a value of at most 1844674407370955160 times
    // ten plus 9 still fits in 64 bits. It is slightly strict, so the last six 64-bit values are
    // refused as well.
    if (value > (UINT64_MAX - 9) / 10) return 0;
    value = value * 10 + static_cast<uint64_t>(text[i] - '0');
  }
  if (i == 0) return 0;
  int shift = 0;
  // A suffix counts only as the very last character: "64M" stops with i at 2 and gives 64 << 20 =
  // 67108864, while "64MB" falls to the branch below and gives 0.
  if (i + 1 == text.size()) {
    switch (text[i]) {
      case 'k':
      case 'K': shift = 10; break;
      case 'm':
      case 'M': shift = 20; break;
      case 'g':
      case 'G': shift = 30; break;
      default: return 0;
    }
  } else if (i != text.size()) {
    return 0;
  }
  // Tested before shifting, because the shift would silently drop high bits: 17179869184G is 2^34
  // << 30 = 2^64, which would wrap to 0.
  if (value > (UINT64_MAX >> shift)) return 0;
  return value << shift;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "Writes a generated WordPerfect 4.2 document: the same size and seed give the "
      "same bytes."};
  std::string sizeText;
  uint64_t seed = 1;
  std::string output;
  app.add_option("--size", sizeText, "size in bytes, or with K, M or G (e.g. 64M)")->required();
  app.add_option("--seed", seed, "seed of the document (default 1)");
  app.add_option("-o,--output", output, "file to write ('-' for standard output)")->required();
  bool plain = false;
  app.add_flag("--plain", plain,
               "only the codes every WordPerfect 4.2 reader knows: no headers, footers, notes, "
               "columns, tables or codes read over");
  std::string samplePath;
  app.add_option("--real-mix", samplePath,
                 "the real mix: this real WordPerfect 4.2 document, then generated chapters of "
                 "41 KB that carry on with its settings, again and again")
      ->check(CLI::ExistingFile);
  CLI11_PARSE(app, argc, argv);
  const wp4bench::Mix mix = plain ? wp4bench::Mix::kPlain : wp4bench::Mix::kFull;
  std::vector<uint8_t> sample;
  if (!samplePath.empty()) {
    std::ifstream in(samplePath, std::ios::binary);
    sample.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // An empty sample must stop here, since emptiness is what later selects the purely generated
    // document.
    if (in.bad() || sample.empty()) {
      std::fprintf(stderr, "wp4gen: cannot read %s\n", samplePath.c_str());
      return 1;
    }
  }

  const uint64_t size = ParseSize(sizeText);
  // ParseSize returns 0 for errors too, so only the literal "0" passes as a real zero; "0K" and
  // "00" are refused.
  if (size == 0 && sizeText != "0") {
    std::fprintf(stderr, "wp4gen: not a size: '%s' (use e.g. 4096, 512K, 64M, 1G)\n",
                 sizeText.c_str());
    return 2;
  }
  auto generate = [&](wp4bench::ByteSink& sink) {
    return sample.empty() ? wp4bench::GenerateDocument(size, seed, sink, mix)
                          : wp4bench::GenerateRealMix(size, seed, sample, sink, mix);
  };

  if (output == "-") {
    wp4bench::FileSink sink(stdout);
    // The flush brings out write errors still hidden in stdio's buffer before the exit status is
    // settled.
    if (!generate(sink) || std::fflush(stdout) != 0) {
      std::fprintf(stderr, "wp4gen: cannot write standard output: %s\n", std::strerror(errno));
      return 1;
    }
    return 0;
  }

  // Written beside the target and renamed into place, so a failed run leaves no partial file.
  const std::string partial = output + ".partial";
  std::FILE* file = std::fopen(partial.c_str(), "wb");
  if (file == nullptr) {
    std::fprintf(stderr, "wp4gen: cannot create %s: %s\n", partial.c_str(), std::strerror(errno));
    return 1;
  }
  static char buffer[1 << 20];
  // Must come before the first write to the stream, and the buffer must outlive fclose, which
  // static storage ensures.
  std::setvbuf(file, buffer, _IOFBF, sizeof buffer);
  wp4bench::FileSink sink(file);
  bool ok = generate(sink);
  // Saved at once, because the fclose and remove calls below may overwrite errno.
  int error = ok ? 0 : errno;
  // Closing writes out the last buffered bytes, so a full disk may show only here; an earlier
  // error keeps precedence.
  if (std::fclose(file) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok && std::rename(partial.c_str(), output.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    std::remove(partial.c_str());
    std::fprintf(stderr, "wp4gen: cannot write %s: %s\n", output.c_str(), std::strerror(error));
    return 1;
  }
  return 0;
}
