// wp4conv against hostile input: files that are no document, that cannot be read, that are
// cut short anywhere or hold a million of one code, and documents on a pipe. The program
// built beside the module runs as a user would run it, under a deadline; every run must end
// with the documented exit status, a message naming the file, sound output (checked by the
// fuzz targets' own checks) and no partial or temporary file left behind.
#if !defined(_WIN32)

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../../fuzz/output_checks.h"
#include "../../fuzz/run_length.h"
#include "doc_builder.h"
#include "test_files.h"

namespace wp4test {
namespace {

namespace fs = std::filesystem;

// The program sits in the build tree's bin/, the module in its lib/.
fs::path Converter() {
  return fs::path(WP4_MODULE_PATH).parent_path().parent_path() / "bin/wp4conv";
}

struct ProgramRun {
  int status = -1;    // the exit status, or -1 when the program did not exit by itself
  int signal = 0;     // the signal that ended it
  bool hung = false;  // still running at the deadline, and killed
  std::string out, err;
};

// Runs wp4conv with `args`, feeding `input` on its standard input in pieces of `piece` bytes
// (all at once for 0). Runs it as user nobody when `asNobody`.
ProgramRun Convert(const std::vector<std::string>& args, const std::string& input = {},
                   size_t piece = 0, bool asNobody = false, long fileSizeLimit = 0) {
  constexpr int kSeconds = 120;
  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    if (asNobody && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(125);
    if (fileSizeLimit > 0) {
      // Writes beyond the limit fail (EFBIG) instead of ending the program.
      signal(SIGXFSZ, SIG_IGN);
      const rlimit limit = {static_cast<rlim_t>(fileSizeLimit), static_cast<rlim_t>(fileSizeLimit)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    std::vector<char*> argv;
    const std::string program = Converter().string();
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(126);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  signal(SIGPIPE, SIG_IGN);
  fcntl(in[1], F_SETFL, O_NONBLOCK);
  ProgramRun run;
  size_t written = 0;
  bool inputOpen = true;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kSeconds);
  for (bool outOpen = true, errOpen = true; outOpen || errOpen;) {
    if (inputOpen && written == input.size()) {
      close(in[1]);
      inputOpen = false;
    }
    pollfd fds[3] = {
        {out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {inputOpen ? in[1] : -1, POLLOUT, 0}};
    if (!outOpen) fds[0].fd = -1;
    if (!errOpen) fds[1].fd = -1;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      run.hung = true;
      break;
    }
    if (poll(fds, 3, 100) <= 0) continue;
    char buffer[65536];
    for (int i = 0; i < 2; ++i)
      if (fds[i].revents != 0) {
        const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
        if (n > 0)
          (i == 0 ? run.out : run.err).append(buffer, static_cast<size_t>(n));
        else
          (i == 0 ? outOpen : errOpen) = false;
      }
    if (inputOpen && fds[2].revents != 0) {
      const size_t want =
          piece == 0 ? input.size() - written : std::min(piece, input.size() - written);
      const ssize_t n = write(in[1], input.data() + written, want);
      if (n > 0) written += static_cast<size_t>(n);
      if (n < 0 && errno != EAGAIN) written = input.size();  // the program stopped reading
      if (piece != 0) usleep(1000);
    }
  }
  if (inputOpen) close(in[1]);
  close(out[0]);
  close(err[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  return run;
}

std::string Describe(const ProgramRun& run) {
  return "status " + std::to_string(run.status) + (run.hung ? ", hung" : "") +
         (run.signal != 0 ? ", signal " + std::to_string(run.signal) : "") +
         ", stderr: " + run.err.substr(0, 2000);
}

// A fresh directory, removed with everything in it at the end.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (fs::temp_directory_path() / "wp4conv-hostile-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~ScratchDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}
std::string Bytes(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

std::string CorpusSample() { return Bytes(CorpusDocument("cc0-sample-42.wp")); }

// Every kind of function code, with headers, notes and blocks.
std::string FunctionCodes() {
  Doc doc;
  doc.Margins(10, 70)
      .Ruler({{15, 0}, {20, 3}, {30, 7}})
      .Header(10, 75, Doc().Text("header").HardReturn())
      .Text("Text <with> & \"marks\"")
      .Note(0xD2, {1, 2}, 12, 70, Doc().Text("note").HardReturn())
      .Block(Doc().Text("block").HardReturn())
      .ColumnDef5(0x82, {{10, 40}, {45, 75}})
      .ColumnsOn()
      .Text("in columns")
      .Byte(0x83)
      .ColumnsOff()
      .Indent(15)
      .Bold(true)
      .Text("bold")
      .Centre()
      .Text("centred")
      .FlushRight()
      .ExtendedChar(0xE9)
      .ReadOver(0xE3)
      .Delimited(0xD7, {1, 2, 3})
      .Superscript()
      .Text("x")
      .HardReturn();
  return Bytes(doc.bytes());
}

struct FormatCase {
  const char* name;
  const char* extension;
  std::string (*check)(std::string_view);
};
const FormatCase kFormats[] = {
    {"text", ".txt", wp4fuzz::CheckUtf8},     {"html", ".html", wp4fuzz::CheckHtml},
    {"rtf", ".rtf", wp4fuzz::CheckRtf},       {"markdown", ".md", wp4fuzz::CheckUtf8},
    {"trace", ".jsonl", wp4fuzz::CheckTrace},
};

// Only the outputs: no temporary file of the program's is left in `dir`.
void ExpectOnlyOutputs(const fs::path& dir, const std::string& what) {
  for (const auto& entry : fs::directory_iterator(dir))
    EXPECT_NE(entry.path().filename().string()[0], '.')
        << what << ": left behind " << entry.path().filename();
}

#define SKIP_WITHOUT_CONVERTER() \
  if (!fs::exists(Converter())) GTEST_SKIP() << "wp4conv is not built in this tree"

// Inputs that hold no document: the exit status and message each deserves, and an output
// file already there is left as it was.
TEST(ConvHostile, InputsThatHoldNoDocument) {
  SKIP_WITHOUT_CONVERTER();
  ScratchDir dir;
  WriteFile(dir / "empty.wp", "");
  fs::create_directory(dir / "folder.wp");
  WriteFile(dir / "wp5.wp", std::string("\xFFWPC\x10\0\0\0\x01\x0A", 10) + "text");
  WriteFile(dir / "password.wp", std::string("\xFE\xFF\x61\x61\x12\x34", 6) + "enciphered");
  const struct {
    std::string input;
    int status;
    const char* says;
  } cases[] = {
      {(dir / "folder.wp").string(), 2, "cannot open"},
      {(dir / "missing.wp").string(), 2, "cannot open"},
      {(dir / "wp5.wp").string(), 2, "refused: a WordPerfect 5"},
      {(dir / "password.wp").string(), 2, "password-protected; give the password"},
      {"/proc/self/mem", 2, "cannot read"},  // opens, but every read fails
  };
  for (const auto& c : cases) {
    const fs::path output = dir / "out.txt";
    WriteFile(output, "kept");
    const ProgramRun run = Convert({"-q", "-o", output.string(), c.input});
    EXPECT_EQ(run.status, c.status) << c.input << ": " << Describe(run);
    EXPECT_NE(run.err.find(c.input + ": " + c.says), std::string::npos)
        << c.input << ": " << run.err;
    EXPECT_EQ(ReadTestFile(output), "kept") << c.input << ": the output was touched";
  }
  // An empty file is an empty document.
  const ProgramRun empty =
      Convert({"-q", "-o", (dir / "out.txt").string(), (dir / "empty.wp").string()});
  EXPECT_EQ(empty.status, 0) << Describe(empty);
  EXPECT_EQ(ReadTestFile(dir / "out.txt"), "");
  ExpectOnlyOutputs(dir.path(), "refused inputs");
}

// An output that cannot be written (the file-size limit stops the writes halfway): status 3,
// a message naming the output, and neither a partial output nor a temporary file; an output
// that was there before stays as it was.
TEST(ConvHostile, OutputThatCannotBeWritten) {
  SKIP_WITHOUT_CONVERTER();
  ScratchDir dir;
  WriteFile(dir / "sample.wp", CorpusSample());
  for (const char* format : {"html", "trace"}) {
    for (const bool existed : {false, true}) {
      const fs::path output = dir / "out.txt";
      if (existed) WriteFile(output, "kept");
      const ProgramRun run =
          Convert({"-q", "-t", format, "-o", output.string(), (dir / "sample.wp").string()}, {}, 0,
                  false, 200);
      EXPECT_EQ(run.status, 3) << format << ": " << Describe(run);
      EXPECT_NE(run.err.find(output.string() + ": cannot write"), std::string::npos) << run.err;
      EXPECT_EQ(fs::exists(output), existed) << format;
      if (existed) {
        EXPECT_EQ(ReadTestFile(output), "kept") << format;
      }
      ExpectOnlyOutputs(dir.path(), format);
      fs::remove(output);
    }
  }
}

// A file its user may not read. Root reads every file, so as root the program runs as user
// nobody; where that is impossible the test is skipped.
TEST(ConvHostile, UnreadableFile) {
  SKIP_WITHOUT_CONVERTER();
  ScratchDir dir;
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::others_exec);
  const fs::path input = dir / "secret.wp";
  WriteFile(input, CorpusSample());
  fs::permissions(input, fs::perms::none);
  const bool root = geteuid() == 0;
  const ProgramRun run = Convert({"-q", "-o", "-", input.string()}, {}, 0, root);
  if (run.status == 125) GTEST_SKIP() << "cannot drop root's rights to user nobody here";
  if (root && run.status == 126)
    GTEST_SKIP() << "user nobody cannot run the program from this build tree";
  EXPECT_EQ(run.status, 2) << Describe(run);
  EXPECT_NE(run.err.find(input.string() + ": cannot open: Permission denied"), std::string::npos)
      << run.err;
  EXPECT_TRUE(run.out.empty());
}

// Converts `inputs` to `format` into the new directory `out`, each output named after its input.
ProgramRun ConvertInto(const fs::path& out, const FormatCase& format,
                       const std::vector<std::string>& inputs) {
  fs::create_directory(out);
  std::vector<std::string> args = {"-q", "-t", format.name, "-d", out.string()};
  args.insert(args.end(), inputs.begin(), inputs.end());
  return Convert(args);
}

// A document cut short after every byte, in every format at once: each converts as far as it
// goes, with a message naming the file and the offset of a code the end cut short (or of the
// header, note or comment it ends inside), and sound output.
TEST(ConvHostile, DocumentTruncatedAtEveryByte) {
  SKIP_WITHOUT_CONVERTER();
  for (const auto& [name, document] :
       {std::pair{"sample", CorpusSample()}, std::pair{"codes", FunctionCodes()}}) {
    ASSERT_FALSE(document.empty());
    ScratchDir dir;
    fs::create_directory(dir / "in");
    std::vector<std::string> inputs;
    for (size_t n = 0; n <= document.size(); ++n) {
      inputs.push_back((dir / "in" / ("cut-" + std::to_string(n) + ".wp")).string());
      WriteFile(inputs.back(), document.substr(0, n));
    }
    for (const FormatCase& format : kFormats) {
      const fs::path out = dir / format.name;
      ProgramRun run = ConvertInto(out, format, inputs);
      const std::string what = std::string(name) + " as " + format.name;
      // The document cut before its first byte is an empty file, which is said once.
      const std::string empty = inputs[0] + ": the file is empty; its output is an empty document\n";
      const size_t warned = run.err.find(empty);
      ASSERT_NE(warned, std::string::npos) << what << ": " << run.err;
      run.err.erase(warned, empty.size());
      EXPECT_TRUE(run.status == 0 || run.status == 1) << what << ": " << Describe(run);
      EXPECT_EQ(run.status == 1, !run.err.empty()) << what << ": " << run.err;
      for (size_t start = 0; start < run.err.size();) {
        const size_t end = run.err.find('\n', start);
        const std::string line = run.err.substr(start, end - start);
        EXPECT_NE(line.find(dir.path().string() + "/in/cut-"), std::string::npos) << line;
        EXPECT_TRUE(line.find(": malformed function code at byte ") != std::string::npos ||
                    line.find(": the document ends inside ") != std::string::npos)
            << line;
        start = end == std::string::npos ? run.err.size() : end + 1;
      }
      for (size_t n = 0; n <= document.size(); ++n) {
        const fs::path output = out / ("cut-" + std::to_string(n) + format.extension);
        ASSERT_TRUE(fs::exists(output)) << what << ": no output for " << n << " bytes";
        EXPECT_EQ(format.check(ReadTestFile(output)), "") << what << ", cut after " << n << " bytes";
      }
      ExpectOnlyOutputs(out, what);
    }
  }
}

// A million of one code: no hang, bounded time, output with everything in it; a code that
// swallows what follows it is damage, and what follows it is kept as text.
TEST(ConvHostile, HugeRunsOfOneCode) {
  SKIP_WITHOUT_CONVERTER();
  constexpr size_t kCheckedSize = 4 << 20;
  const std::string ruler = Bytes(Doc().Ruler({{15, 0}, {20, 3}, {30, 7}}).bytes());
  std::string rulers;
  for (int i = 0; i < 100000; ++i) rulers += ruler + "x";
  // Built by appending: GCC 12 misjudges "a" + std::string(n, c) at -O3 (-Wrestrict).
  std::string tabs = "a";
  tabs.append(1000000, '\t').append("b");
  std::string unclosed = "before\n\xD7";
  while (unclosed.size() < 1000000) unclosed += "text that no code closes ";
  const struct {
    const char* name;
    std::string document;
    std::string textHas;  // what the text output must hold
    int status;
  } cases[] = {
      {"a delimited code that never closes", unclosed, "before\ntext that no code closes", 1},
      {"a million tabs", tabs + "\n", tabs, 0},
      {"100000 tab rulers", rulers, std::string(100000, 'x'), 0},
      {"100000 headers that never end",
       [] {
         std::string d;
         for (int i = 0; i < 100000; ++i) d += std::string("\xD1\0\0\0\0\x0A\x4Bh", 8);
         return d;
       }(),
       "h", 1},
  };
  ScratchDir dir;
  for (const auto& c : cases) {
    const fs::path input = dir / "huge.wp";
    WriteFile(input, c.document);
    for (const FormatCase& format : kFormats) {
      const fs::path output = dir / (std::string("huge") + format.extension);
      // Made of one code as WordPerfect never writes it: read whatever it looks like.
      const ProgramRun run = Convert(
          {"-q", "--force", "-t", format.name, "-o", output.string(), input.string()});
      const std::string what = std::string(c.name) + " as " + format.name;
      EXPECT_EQ(run.status, c.status) << what << ": " << Describe(run);
      const std::string converted = ReadTestFile(output);
      // Checking tens of megabytes costs more than it finds here: the fuzz target and the
      // truncations check every format's structure on smaller documents.
      if (converted.size() <= kCheckedSize) {
        EXPECT_EQ(format.check(converted), "") << what;
      }
      if (std::string(format.name) == "text") {
        EXPECT_NE(converted.find(c.textHas), std::string::npos) << what;
      }
    }
  }
  ExpectOnlyOutputs(dir.path(), "huge runs");
}

// A document on a pipe, whole or in small pieces, converts as the file does; what a pipe
// brings that is no document is refused under the name "stdin".
TEST(ConvHostile, PipeOnStandardInput) {
  SKIP_WITHOUT_CONVERTER();
  ScratchDir dir;
  const std::string document = FunctionCodes() + CorpusSample();
  WriteFile(dir / "doc.wp", document);
  for (const FormatCase& format : kFormats) {
    const ProgramRun file =
        Convert({"-q", "-t", format.name, "-o", "-", (dir / "doc.wp").string()});
    ASSERT_EQ(file.status, 0) << Describe(file);
    for (size_t piece : {size_t{0}, size_t{7}}) {
      const ProgramRun piped = Convert({"-q", "-t", format.name, "-o", "-", "-"}, document, piece);
      EXPECT_EQ(piped.status, 0) << format.name << ": " << Describe(piped);
      // The trace and the HTML title name the input; all else must be the same.
      if (std::string(format.name) == "text" || std::string(format.name) == "markdown") {
        EXPECT_EQ(piped.out, file.out) << format.name << " in pieces of " << piece;
      }
      EXPECT_EQ(format.check(piped.out), "") << format.name;
    }
  }
  const ProgramRun empty = Convert({"-q", "-o", "-", "-"});
  EXPECT_EQ(empty.status, 0) << Describe(empty);
  EXPECT_EQ(empty.out, "");
  const ProgramRun wp5 = Convert({"-q", "-o", "-", "-"}, std::string("\xFFWPC\x10\0\0\0", 8));
  EXPECT_EQ(wp5.status, 2) << Describe(wp5);
  EXPECT_NE(wp5.err.find("stdin: refused"), std::string::npos) << wp5.err;
  EXPECT_EQ(wp5.out, "");
}

// Inputs the writers' fuzz target found, expanded from their run-length form as the target
// does: every format gives sound output.
TEST(ConvFuzzRegression, WriterInputsGiveSoundOutput) {
  SKIP_WITHOUT_CONVERTER();
  ScratchDir dir;
  fs::create_directory(dir / "inputs");
  std::vector<std::string> inputs;
  for (const auto& entry :
       fs::directory_iterator(fs::path(WP4_TESTS_DIR) / "fixtures/fuzz/writers")) {
    if (!entry.is_regular_file() || entry.path().filename() == "README.md") continue;
    const std::string found = ReadTestFile(entry.path());
    const std::vector<uint8_t> document =
        wp4fuzz::ExpandRuns(reinterpret_cast<const uint8_t*>(found.data()), found.size(),
                            wp4fuzz::kWritersInputLimit);
    const fs::path input = dir / "inputs" / entry.path().filename();
    std::ofstream(input, std::ios::binary)
        .write(reinterpret_cast<const char*>(document.data()),
               static_cast<std::streamsize>(document.size()));
    inputs.push_back(input.string());
  }
  ASSERT_FALSE(inputs.empty());
  for (const FormatCase& format : kFormats) {
    const fs::path out = dir / format.name;
    const ProgramRun run = ConvertInto(out, format, inputs);
    EXPECT_TRUE(run.status == 0 || run.status == 1) << format.name << ": " << Describe(run);
    for (const std::string& input : inputs) {
      const fs::path output = out / (fs::path(input).filename().string() + format.extension);
      EXPECT_EQ(format.check(ReadTestFile(output)), "") << format.name << ": " << input;
    }
  }
}

}  // namespace
}  // namespace wp4test

#endif
