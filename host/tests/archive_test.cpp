// wp4conv over an archive: folders converted whole with -r into a mirrored tree, the manifest
// an archivist keeps, a batch resumed with --skip-existing, and runs stopped by a signal,
// which must leave no temporary file, every completed output and the manifest of what was
// done.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include "conv_support.h"

namespace wp4conv::test {
namespace {

using wp4test::Doc;
namespace fs = std::filesystem;

// The digest comes from a separate program, so wp4conv's own hashing is checked against something
// independent. sha256sum prints 64 hex digits and then the file name; only the digits are kept.
std::string Sha256Of(const std::string& path) {
  const Ran sum = RunProgram(FindProgram("sha256sum"), {path});
  return sum.out.substr(0, 64);
}

// A manifest line as wp4conv writes it for a file that was read, with the PRONOM identifier and
// MIME type of its verdict (none for an empty file); `pages` is the converted document's page
// count, "null" for none.
std::string ReadLine(const std::string& path, const std::string& verdict, const std::string& output,
                     const std::string& pages, const std::string& status,
                     const std::string& messages = "") {
  const std::string pronom =
      fs::file_size(path) == 0 ? "\"puid\":null,\"mime\":null"
      : verdict == "wp4"       ? "\"puid\":\"fmt/949\",\"mime\":\"application/vnd.wordperfect\""
      : verdict == "png"       ? "\"puid\":null,\"mime\":\"image/png\""
                               : "\"puid\":null,\"mime\":null";
  return "{\"path\":\"" + path + "\",\"size\":" + std::to_string(fs::file_size(path)) +
         ",\"sha256\":\"" + Sha256Of(path) + "\",\"verdict\":\"" + verdict + "\"," + pronom +
         ",\"output\":" + (output.empty() ? "null" : "\"" + output + "\"") + ",\"pages\":" +
         pages + ",\"status\":\"" + status + "\",\"messages\":[" + messages + "]}";
}

std::string UnreadLine(const std::string& path, const std::string& why) {
  return "{\"path\":\"" + path +
         "\",\"size\":null,\"sha256\":null,\"verdict\":null,\"puid\":null,\"mime\":null,"
         "\"output\":null,\"pages\":null,\"status\":\"skipped\","
         "\"messages\":[\"" + path + ": skipped: " + why + "\"]}";
}

TEST(ConvArchive, RecursiveMirrorsTheTreeSkipsOtherKindsAndKeepsAManifest) {
  ScratchDir dir;
  const std::string docs = dir / "docs";
  fs::create_directories(docs + "/sub/deep");
  fs::create_directories(docs + "/converted");  // the output folder, inside the tree
  const std::string example = NamedDocument("example");
  WriteFile(docs + "/LETTER.WP", example);
  WriteFile(docs + "/LETTER.BK!", example);  // WordPerfect's backup: the same name's stem
  WriteFile(docs + "/sub/memo.wp", Bytes(Doc().Text("x").Bytes({0xC0, 0})));
  WriteFile(docs + "/sub/picture.png", "\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR");
  WriteFile(docs + "/sub/deep/empty.wp", "");
  ASSERT_EQ(mkfifo((docs + "/pipe").c_str(), 0600), 0);
  fs::create_directory_symlink("..", docs + "/sub/up");
  const std::string manifest = dir / "manifest.jsonl";

  const Ran run =
      RunConv({"-r", "-j", "1", "-d", docs + "/converted", "--manifest", manifest, docs});
  EXPECT_EQ(run.status, 1) << run.err;  // the worst: memo.wp's malformed code
  const std::string out = docs + "/converted/";
  EXPECT_EQ(Tree(out), (std::vector<std::string>{"LETTER.BK!.txt", "LETTER.WP.txt",
                                                 "sub/deep/empty.wp.txt", "sub/memo.wp.txt"}));
  EXPECT_EQ(ReadFile(out + "LETTER.WP.txt"), Convert(example, Format::kText));
  EXPECT_EQ(ReadFile(out + "sub/memo.wp.txt"), "x\n");
  EXPECT_EQ(Lines(run.err),
            (std::vector<std::string>{
                docs + "/pipe: skipped: not a regular file",
                docs + "/sub/deep/empty.wp: the file is empty; its output is an empty document",
                docs + "/sub/memo.wp: malformed function code at byte 3",
                docs + "/sub/picture.png: skipped: a PNG image, not WordPerfect 4.x",
                docs + "/sub/up: skipped: a link to a folder, not followed",
                "wp4conv: 7 files, 3 converted, 1 damaged, 3 skipped; " +
                    Lines(run.err).back().substr(Lines(run.err).back().find("; ") + 2)}));

  // One line for each input, field by field, in the order of the walk with one worker.
  const std::vector<std::string> lines = Lines(ReadFile(manifest));
  EXPECT_EQ(lines,
            (std::vector<std::string>{
                ReadLine(docs + "/LETTER.BK!", "wp4", out + "LETTER.BK!.txt", "2", "converted"),
                ReadLine(docs + "/LETTER.WP", "wp4", out + "LETTER.WP.txt", "2", "converted"),
                UnreadLine(docs + "/pipe", "not a regular file"),
                ReadLine(docs + "/sub/deep/empty.wp", "wp4", out + "sub/deep/empty.wp.txt", "1",
                         "converted",
                         "\"" + docs +
                             "/sub/deep/empty.wp: the file is empty; its output is an empty "
                             "document\""),
                ReadLine(docs + "/sub/memo.wp", "wp4", out + "sub/memo.wp.txt", "1", "damaged",
                         "\"" + docs + "/sub/memo.wp: malformed function code at byte 3\""),
                ReadLine(docs + "/sub/picture.png", "png", "", "null", "skipped",
                         "\"" + docs + "/sub/picture.png: skipped: a PNG image, not WordPerfect 4.x\""),
                UnreadLine(docs + "/sub/up", "a link to a folder, not followed"),
            }));
  // And each is JSON that a reader takes.
  const Ran parsed = RunProgram(FindProgram("python3"),
                                {"-c",
                                 "import json, sys\n"
                                 "for line in open(sys.argv[1]): json.loads(line)\n"
                                 "print('ok')",
                                 manifest});
  EXPECT_EQ(parsed.out, "ok\n") << parsed.err;

  // Run again with --skip-existing: nothing is converted, and the manifest tells so.
  const auto written = fs::last_write_time(out + "LETTER.WP.txt");
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const Ran again = RunConv(
      {"-r", "-d", docs + "/converted", "--manifest", manifest, "--skip-existing", docs});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(fs::last_write_time(out + "LETTER.WP.txt"), written);
  EXPECT_EQ(again.err.find("exists"), std::string::npos) << again.err;
  EXPECT_NE(again.err.find("wp4conv: 7 files, 0 converted, 7 skipped; "), std::string::npos)
      << again.err;
  const std::vector<std::string> more = Lines(ReadFile(manifest));
  ASSERT_EQ(more.size(), 14u);
  const std::string kept = docs + "/LETTER.WP";
  EXPECT_EQ(more[8], "{\"path\":\"" + kept + "\",\"size\":" +
                         std::to_string(fs::file_size(kept)) +
                         ",\"sha256\":null,\"verdict\":null,\"puid\":null,\"mime\":null,"
                         "\"output\":\"" + out +
                         "LETTER.WP.txt\",\"pages\":null,\"status\":\"skipped\",\"messages\":[\"" + kept +
                         ": skipped: " + out + "LETTER.WP.txt exists\"]}");
}

// Each folder is mirrored from its own root, so one/a.wp and two/a.wp both map to out/a.wp.txt.
TEST(ConvArchive, FoldersWhoseFilesWouldMeetAreRefusedBeforeAnythingIsWritten) {
  ScratchDir dir;
  fs::create_directories(dir / "one");
  fs::create_directories(dir / "two");
  WriteFile(dir / "one/a.wp", "one");
  WriteFile(dir / "two/a.wp", "two");
  const Ran run = RunConv({"-r", "-d", dir / "out", dir / "one", dir / "two"});
  // 64 is the customary status for wrong usage, distinct from the 1 that a damaged document gives.
  EXPECT_EQ(run.status, 64);
  EXPECT_NE(run.err.find("would both write " + dir / "out/a.wp.txt"), std::string::npos)
      << run.err;
  // Even the output folder is missing, so the clash is found before anything is created.
  EXPECT_FALSE(fs::exists(dir / "out"));
  // An output folder inside the tree is allowed, as the first test shows; the folder being
  // converted itself is not.
  const Ran itself = RunConv({"-r", "-d", dir / "one", dir / "one"});
  EXPECT_EQ(itself.status, 64);
  EXPECT_NE(itself.err.find("is a folder to convert"), std::string::npos) << itself.err;
}

TEST(ConvArchive, AManifestThatIsAnInputIsRefused) {
  ScratchDir dir;
  WriteFile(dir / "a.wp", "text");
  const Ran run = RunConv({"-d", dir / "out", "--manifest", dir / "a.wp", dir / "a.wp"});
  EXPECT_EQ(run.status, 64);
  EXPECT_NE(run.err.find("the manifest " + dir / "a.wp" + " is an input"), std::string::npos)
      << run.err;
  // Opening the manifest for writing first would already have changed the document, so the refusal
  // must come before that.
  EXPECT_EQ(ReadFile(dir / "a.wp"), "text");
}

// ------------------------------------------------------------------ stopped by a signal

// wp4conv started apart, so that the test can signal it.
class Running {
 public:
  Running(const std::vector<std::string>& args, const std::string& scratch) {
    std::vector<std::string> argv = {WP4CONV_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    errPath_ = scratch + "/stderr";
    pid_ = fork();
    if (pid_ == 0) {
      // Standard input is empty, so the program cannot wait for a terminal; standard output and
      // standard error share one file, which err() reads.
      const int in = open("/dev/null", O_RDONLY);
      const int err = open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(in, 0);
      dup2(err, 1);
      dup2(err, 2);
      std::vector<char*> pointers;
      for (std::string& arg : argv) pointers.push_back(arg.data());
      // execv finds the end of the arguments by this null pointer.
      pointers.push_back(nullptr);
      execv(WP4CONV_BINARY, pointers.data());
      // Reached only when execv fails. _exit leaves without running the test program's exit
      // handlers or flushing its copied buffers a second time.
      _exit(127);
    }
  }
  // A failed ASSERT leaves the test with the program still running. SIGKILL cannot be caught, and
  // the wait then reaps the child. Once `waited_` is set the pid may belong to another process, so
  // it is not signalled.
  ~Running() {
    if (pid_ > 0 && !waited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  // Waits up to a minute for `ready`; false when the program ended or the time ran out.
  template <typename Ready>
  bool WaitFor(Ready ready) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      if (ready()) return true;
      // With WNOHANG the call gives 0 while the child runs and its pid once it has ended. That
      // also reaps it, so `waited_` must be set to keep others from waiting or signalling again.
      if (waitpid(pid_, &status_, WNOHANG) == pid_) {
        waited_ = true;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }

  // Signals the program and gives its exit status: 128 + the signal when it ended by one.
  int Stop(int signal) {
    // Call this only while the child has not been reaped, that is after WaitFor has returned true.
    kill(pid_, signal);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!waited_ && std::chrono::steady_clock::now() < deadline) {
      if (waitpid(pid_, &status_, WNOHANG) == pid_) waited_ = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Still running after a minute: -1 matches no expected status, and the destructor then kills
    // the program.
    if (!waited_) return -1;
    // A program ended by SIGTERM (15) and one that exits with 143 by itself both give 143, so the
    // tests accept either.
    return WIFSIGNALED(status_) ? 128 + WTERMSIG(status_) : WEXITSTATUS(status_);
  }

  std::string err() const { return ReadFile(errPath_); }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int status_ = 0;
  bool waited_ = false;
  std::string errPath_;
};

// A name beginning with a dot counts as temporary. A folder that does not exist yet gives an empty
// walk and so false, which lets callers poll before the program has created it.
bool HasTemporaryFile(const std::string& folder) {
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(folder, ignored))
    if (entry.path().filename().string().starts_with(".")) return true;
  return false;
}

// Whether `run` is writing a file into `folder` that has no name there yet: a temporary file,
// or a file with no name at all, which only the program's open files show.
bool WritingInto(const Running& run, const std::string& folder) {
  if (HasTemporaryFile(folder)) return true;
  std::error_code ignored;
  // The links under /proc hold resolved paths, so the folder must be resolved too. The slash at
  // the end keeps "out" from matching "out2".
  const std::string inFolder = fs::canonical(folder, ignored).string() + "/";
  const std::string open = "/proc/" + std::to_string(run.pid()) + "/fd";
  for (const auto& entry : fs::directory_iterator(open, ignored)) {
    // A descriptor may be closed between the listing and this read; the target is then empty and
    // matches nothing.
    const std::string target = fs::read_symlink(entry.path(), ignored).string();
    // Linux marks the target of an open file that has no name in any folder with this ending.
    if (target.starts_with(inFolder) && target.ends_with(" (deleted)")) return true;
  }
  return false;
}

// Plain text lines are a valid document: many megabytes of them convert for a while.
std::string LongDocument(size_t megabytes) {
  std::string line = "A line of text that makes the document long enough to interrupt.\n";
  std::string text;
  // The shift turns megabytes into bytes: 48 becomes 50,331,648. Whole lines are added until that
  // is reached, so the text may run over by less than one line.
  text.reserve(megabytes << 20);
  while (text.size() < (megabytes << 20)) text += line;
  return text;
}

TEST(ConvInterrupted, InTheMiddleOfALargeOutputTheOldFileStaysAndNoTemporaryIsLeft) {
  ScratchDir dir;
  WriteFile(dir / "long.wp", LongDocument(48));
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    fs::create_directories(dir / "out");
    WriteFile(dir / "out/target.docx", "old contents");
    Running run({"-t", "docx", "-o", dir / "out/target.docx", dir / "long.wp"}, dir.path());
    ASSERT_TRUE(run.WaitFor([&] { return WritingInto(run, dir / "out"); })) << run.err();
    EXPECT_EQ(run.Stop(signal), 128 + signal) << run.err();
    EXPECT_EQ(Tree(dir / "out"), (std::vector<std::string>{"target.docx"}));
    EXPECT_EQ(ReadFile(dir / "out/target.docx"), "old contents");
    EXPECT_EQ(run.err(), dir / "long.wp" +
                             ": interrupted; no output written\n"
                             "wp4conv: interrupted; 0 of 1 files done\n");
  }
}

TEST(ConvInterrupted, DuringABatchCompletedOutputsStayAndTheManifestHoldsWhatWasDone) {
  ScratchDir dir;
  fs::create_directories(dir / "in");
  const std::string document = LongDocument(6);
  constexpr int kFiles = 24;
  // Counting from 100 gives every name four characters, d100 to d123; the title exchange below
  // depends on that length.
  for (int i = 0; i < kFiles; ++i)
    WriteFile(dir / ("in/d" + std::to_string(100 + i) + ".wp"), document);
  std::string expected;
  {
    // What each completed output must hold.
    const Ran whole = RunConv({"-t", "html", "-o", dir / "whole.html", dir / "in/d100.wp"});
    ASSERT_EQ(whole.status, 0) << whole.err;
    expected = ReadFile(dir / "whole.html");
  }
  for (const int signal : {SIGINT, SIGTERM}) {
    // Each signal has its own folder and manifest, since outputs or lines left from the first
    // round would upset the counts of the second.
    const std::string out = dir / ("out" + std::to_string(signal));
    const std::string manifest = dir / ("manifest" + std::to_string(signal) + ".jsonl");
    Running run({"-q", "-r", "-j", "3", "-t", "html", "-d", out, "--manifest", manifest,
                 dir / "in"},
                dir.path());
    // Stopped once some documents are done and others are being written.
    ASSERT_TRUE(run.WaitFor([&] {
      std::error_code ignored;
      return fs::exists(manifest, ignored) && fs::file_size(manifest, ignored) > 0 &&
             WritingInto(run, out);
    })) << run.err();
    EXPECT_EQ(run.Stop(signal), 128 + signal) << run.err();

    const std::vector<std::string> files = Tree(out);
    // More than none and fewer than all: the run really was stopped partway, otherwise the checks
    // below would prove little.
    EXPECT_GT(files.size(), 0u);
    EXPECT_LT(files.size(), static_cast<size_t>(kFiles));
    for (const std::string& file : files) {
      EXPECT_FALSE(file.starts_with(".")) << file;
      // The same document under another name, whose title it carries; compared whole, as a
      // diff of megabytes would take more memory than the machine has.
      std::string same = expected;
      // The 19 characters are the whole title element: 7 for the opening tag, 4 for the name, 8
      // for the closing tag. For d107.html the first four characters of the file name give the
      // title d107.
      same.replace(same.find("<title>d100</title>"), 19, "<title>" + file.substr(0, 4) + "</title>");
      EXPECT_TRUE(ReadFile(out + "/" + file) == same) << file;
    }
    // A line for every completed output and every document that was interrupted.
    size_t converted = 0, interrupted = 0;
    for (const std::string& line : Lines(ReadFile(manifest))) {
      if (line.find("\"status\":\"converted\"") != std::string::npos) {
        ++converted;
        // All inputs are copies of one document, so the digest of d100.wp holds for every line.
        EXPECT_NE(line.find("\"sha256\":\"" + Sha256Of(dir / "in/d100.wp") + "\""),
                  std::string::npos);
      } else {
        EXPECT_NE(line.find("\"status\":\"interrupted\",\"messages\":"), std::string::npos)
            << line;
        ++interrupted;
      }
    }
    // Equal counts tie outputs and manifest together: no finished file lacks its line and no line
    // claims a file that is not there.
    EXPECT_EQ(converted, files.size());
    // One document at least was being written when the signal came, and three workers can have no
    // more than three in hand. Documents not yet begun get no line.
    EXPECT_GE(interrupted, 1u);
    EXPECT_LE(interrupted, 3u);
    EXPECT_NE(run.err().find("wp4conv: interrupted; " + std::to_string(converted) + " of 24 files done"),
              std::string::npos)
        << run.err();

    // The batch resumes where it stopped.
    const Ran resumed = RunConv(
        {"-q", "-r", "-j", "3", "-t", "html", "-d", out, "--manifest", manifest,
         "--skip-existing", dir / "in"});
    EXPECT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_EQ(Tree(out).size(), static_cast<size_t>(kFiles));
    // The resumed run adds a line for each of the 24 inputs, skipped or converted. With 5
    // converted and 3 interrupted before, the manifest ends with 5 + 3 + 24 = 32 lines.
    EXPECT_EQ(Lines(ReadFile(manifest)).size(), converted + interrupted + kFiles);
  }
}

TEST(ConvInterrupted, AWaitOnStandardInputEndsAtOnce) {
  ScratchDir dir;
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  const pid_t child = fork();
  if (child == 0) {
    dup2(pipeEnds[0], 0);
    // A pipe ends for its reader only when all write ends are closed, so the child must not keep
    // its own copy.
    close(pipeEnds[1]);
    const int err = open((dir / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(err, 2);
    const std::string output = dir / "out.txt";
    execl(WP4CONV_BINARY, WP4CONV_BINARY, "-o", output.c_str(), "-", nullptr);
    _exit(127);
  }
  // The child has its own copy of the read end; the parent only writes.
  close(pipeEnds[0]);
  // A writer that holds the pipe open and sends nothing.
  ASSERT_EQ(write(pipeEnds[1], "Some text", 9), 9);
  // Gives the program time to start, take the nine bytes and settle into waiting for more.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  kill(child, SIGTERM);
  int status = 0;
  // Polls for up to ten seconds, 1000 times 10 milliseconds, and stops as soon as the child has
  // been reaped.
  for (int i = 0; i < 1000 && waitpid(child, &status, WNOHANG) != child; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  close(pipeEnds[1]);
  // Zero means that the child still runs. If the loop has already reaped it, this call fails with
  // -1 and leaves `status` as it was.
  if (waitpid(child, &status, WNOHANG) == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    FAIL() << "still waiting on standard input after SIGTERM";
  }
  // Stricter than Running::Stop: the process must have died of the signal itself, and an exit
  // status of 143 would not do.
  ASSERT_TRUE(WIFSIGNALED(status)) << ReadFile(dir / "stderr");
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  // The stderr file is the test's own; neither out.txt nor a temporary file may stand beside it.
  EXPECT_EQ(dir.Files(), (std::vector<std::string>{"stderr"}));
}

}  // namespace
}  // namespace wp4conv::test
