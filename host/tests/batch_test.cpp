// Batches planned and recorded safely: a manifest whose every line parses whatever stopped the
// run that wrote it (a full disk among them), output trees whose files and folders cannot
// meet, and -r's walk, which keeps to the trees it is given.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "conv_support.h"

namespace wp4conv::test {
namespace {

using wp4test::Doc;
namespace fs = std::filesystem;

// The lines of a manifest that a JSON reader refuses, each with its number, and whether the
// file ends with a line end; "" for a sound manifest.
std::string UnreadableLines(const std::string& manifest) {
  const Ran check = RunProgram("/usr/bin/python3",
                               {"-c",
                                "import json, sys\n"
                                "data = open(sys.argv[1], 'rb').read()\n"
                                "if data and not data.endswith(b'\\n'): print('no line end')\n"
                                "for n, line in enumerate(data.splitlines(), 1):\n"
                                "    try: json.loads(line)\n"
                                "    except ValueError: print(n, line)\n",
                                manifest});
  EXPECT_EQ(check.status, 0) << check.err;
  return check.out;
}

// A folder of `count` small documents, each converting to a few bytes.
std::string SmallDocuments(const ScratchDir& dir, int count) {
  const std::string folder = dir / "in";
  fs::create_directories(folder);
  for (int i = 0; i < count; ++i)
    WriteFile(folder + "/doc" + std::to_string(i) + ".wp", "Document " + std::to_string(i));
  return folder;
}

// ------------------------------------------------------------------ the manifest

// A write that fails part way leaves no part of a line: a file-size limit cuts the third
// line short, as a full disk does; the file keeps the two before it, and a later run adds
// whole lines after them.
TEST(ConvManifest, AFailedWriteLeavesOnlyWholeLines) {
  ScratchDir dir;
  const std::string in = SmallDocuments(dir, 6);
  const std::string manifest = dir / "manifest.jsonl";
  const Ran first = RunConv({"-q", "-r", "-j", "1", "-d", dir / "out", "--manifest", manifest, in});
  ASSERT_EQ(first.status, 0) << first.err;
  const std::vector<std::string> lines = Lines(ReadFile(manifest));
  ASSERT_EQ(lines.size(), 6u);
  fs::remove_all(dir / "out");
  fs::remove(manifest);

  RunOptions limited;
  limited.fileSizeLimit = static_cast<long>(lines[0].size() + lines[1].size() + 2 + 40);
  const Ran full =
      RunConv({"-q", "-r", "-j", "1", "-d", dir / "out", "--manifest", manifest, in}, limited);
  EXPECT_EQ(full.status, 3);
  EXPECT_EQ(full.err, manifest + ": cannot write the manifest: File too large\n");
  EXPECT_EQ(ReadFile(manifest), lines[0] + "\n" + lines[1] + "\n");

  const Ran later = RunConv(
      {"-q", "-r", "-j", "1", "-d", dir / "out", "--manifest", manifest, "--skip-existing", in});
  EXPECT_EQ(later.status, 0) << later.err;
  EXPECT_EQ(Lines(ReadFile(manifest)).size(), 8u);
  EXPECT_EQ(UnreadableLines(manifest), "");
}

// On a file system that is full (a tmpfs of two pages in a mount namespace of its own, where
// the system lets a test make one), the line that does not fit is not written at all.
TEST(ConvManifest, OnAFullDiskTheLineThatDoesNotFitIsLeftOut) {
  if (geteuid() != 0 || FindProgram("unshare").empty()) GTEST_SKIP() << "needs root and unshare";
  ScratchDir dir;
  const std::string in = SmallDocuments(dir, 3);
  fs::create_directories(dir / "disk");
  // All but a few bytes of the file system's 8 KB are taken by an earlier run's line.
  const std::string earlier =
      "{\"path\":\"earlier.wp\",\"note\":\"" + std::string(8192 - 64, 'x') + "\"}\n";
  WriteFile(dir / "earlier", earlier);
  const std::string script =
      "mount -t tmpfs -o size=8k tmpfs \"$1\" || exit 77\n"
      "cp \"$2\" \"$1/manifest.jsonl\" || exit 77\n"
      "\"$3\" -q -r -d \"$4\" --manifest \"$1/manifest.jsonl\" \"$5\"\n"
      "status=$?\n"
      "cp \"$1/manifest.jsonl\" \"$6\"\n"
      "exit $status\n";
  const Ran run = RunProgram(FindProgram("unshare"),
                             {"--mount", "--propagation", "private", "/bin/sh", "-c", script, "sh",
                              dir / "disk", dir / "earlier", WP4CONV_BINARY, dir / "out", in,
                              dir / "after.jsonl"});
  if (run.status == 77) GTEST_SKIP() << "cannot mount a tmpfs here: " << run.err;
  EXPECT_EQ(run.status, 3) << run.err;
  EXPECT_NE(run.err.find("manifest.jsonl: cannot write the manifest: No space left on device"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(ReadFile(dir / "after.jsonl"), earlier);
}

// A run that finds the manifest's last line without its end (an earlier run stopped as it
// wrote it) says so and begins on a new line: the old fragment stays a line of its own.
TEST(ConvManifest, ALastLineWithoutItsEndIsNotContinued) {
  ScratchDir dir;
  const std::string in = SmallDocuments(dir, 2);
  const std::string manifest = dir / "manifest.jsonl";
  const std::string fragment = "{\"path\":\"old.wp\",\"size\":72";
  WriteFile(manifest, "{\"path\":\"older.wp\"}\n" + fragment);
  const Ran run = RunConv({"-q", "-r", "-d", dir / "out", "--manifest", manifest, in});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, manifest +
                         ": its last line was cut short by an earlier run; this run's lines "
                         "begin on a new line\n");
  const std::vector<std::string> lines = Lines(ReadFile(manifest));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1], fragment);
  EXPECT_EQ(UnreadableLines(manifest), "2 b'" + fragment + "'\n");
}

// ------------------------------------------------------------------ planning the tree

// A file "a" beside a folder "a.txt/": the first's output would be the folder the second's
// files go into. Refused before anything is written, naming both inputs, at any depth.
TEST(ConvPlan, AnOutputThatWouldBeAnotherOutputsFolderIsRefusedUpFront) {
  for (const auto& [file, inFolder] : {std::pair{"a", "a.txt/b.wp"}, {"deep/a", "deep/a.txt/b.wp"},
                                       {"a", "a.txt/sub/c.wp"}}) {
    ScratchDir dir;
    fs::create_directories(fs::path(dir / ("in/" + std::string(inFolder))).parent_path());
    WriteFile(dir / ("in/" + std::string(file)), "a file");
    WriteFile(dir / ("in/" + std::string(inFolder)), "in a folder");
    const Ran run = RunConv({"-r", "-d", dir / "out", dir / "in"});
    EXPECT_EQ(run.status, 64) << file;
    EXPECT_TRUE(run.err.starts_with(
        "wp4conv: " + dir / ("in/" + std::string(file)) + " and " +
        dir / ("in/" + std::string(inFolder)) +
        " cannot both be converted: " + dir / ("out/" + std::string(file) + ".txt") +
        " would be the output of the first and the folder of the second's\n"))
        << run.err;
    EXPECT_FALSE(fs::exists(dir / "out")) << file;
  }
}

// ------------------------------------------------------------------ links

// Every file beneath `folder`, as paths relative to it, sorted.
// A tree that an archive could hold: links within it, to a second tree given, to a file and a
// folder elsewhere on the machine, and to a folder it lies in. By default only the links
// within the trees given are followed, and never one to a folder; --follow-links follows
// every link but the one that would walk in a circle.
TEST(ConvLinks, RecursiveKeepsToTheTreesGivenUnlessToldToFollowLinks) {
  ScratchDir dir;
  fs::create_directories(dir / "elsewhere/folder");
  WriteFile(dir / "elsewhere/secret", "Not to be shared");
  WriteFile(dir / "elsewhere/folder/note", "Nor this");
  fs::create_directories(dir / "in/sub");
  fs::create_directories(dir / "second");
  WriteFile(dir / "in/doc.wp", "Document");
  WriteFile(dir / "second/other.wp", "Other");
  fs::create_symlink("doc.wp", dir / "in/same.wp");
  fs::create_symlink("../../second/other.wp", dir / "in/sub/other.wp");
  fs::create_symlink(dir / "elsewhere/secret", dir / "in/secret");
  fs::create_symlink("../../elsewhere/folder", dir / "in/sub/folder");
  fs::create_symlink("..", dir / "in/sub/up");

  const Ran run = RunConv({"-r", "-d", dir / "out", dir / "in", dir / "second"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Tree(dir / "out"), (std::vector<std::string>{"doc.wp.txt", "other.wp.txt",
                                                         "same.wp.txt", "sub/other.wp.txt"}));
  const std::vector<std::string> messages = Lines(run.err);
  ASSERT_EQ(messages.size(), 4u) << run.err;
  EXPECT_EQ(messages[0], dir / "in/secret" + ": skipped: a link to " + dir / "elsewhere/secret" +
                             ", outside the folders given; not followed (--follow-links follows it)");
  EXPECT_EQ(messages[1], dir / "in/sub/folder" + ": skipped: a link to a folder, not followed");
  EXPECT_EQ(messages[2], dir / "in/sub/up" + ": skipped: a link to a folder, not followed");
  EXPECT_TRUE(messages[3].starts_with("wp4conv: 7 files, 4 converted, 3 skipped;")) << messages[3];

  const Ran followed =
      RunConv({"-q", "-r", "--follow-links", "-d", dir / "followed", dir / "in"});
  EXPECT_EQ(followed.status, 0) << followed.err;
  EXPECT_EQ(Tree(dir / "followed"),
            (std::vector<std::string>{"doc.wp.txt", "same.wp.txt", "secret.txt",
                                      "sub/folder/note.txt", "sub/other.wp.txt"}));
  EXPECT_EQ(ReadFile(dir / "followed/secret.txt"), "Not to be shared\n");
  EXPECT_EQ(followed.err, dir / "in/sub/up" + ": skipped: a link to " + dir / "in" +
                              ", a folder it lies in; not followed\n");
}

}  // namespace
}  // namespace wp4conv::test
