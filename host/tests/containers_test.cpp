// Archives and disk images as wp4conv -r meets them: made here by the tools that make them
// (bsdtar, 7z, xorriso, gcab, mkfs.fat and mtools; LHA and the odd ZIPs by
// make_containers.py), from the example and the real sample, and read as folders: each member's
// output as the same document's from a folder, its place and dates in the manifest, names in
// their code page, deleted files, nesting, a bomb, encryption and damage.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "conv_support.h"

namespace wp4conv::test {
namespace {

namespace fs = std::filesystem;

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The manifest's line about `path`, or "".
std::string LineAbout(const std::string& manifest, const std::string& path) {
  for (const std::string& line : Lines(manifest))
    if (line.starts_with("{\"path\":\"" + path + "\"")) return line;
  return "";
}

std::string Sha256(const std::string& bytes, ScratchDir& dir) {
  WriteFile(dir / "digested", bytes);
  return RunProgram(FindProgram("sha256sum"), {dir / "digested"}).out.substr(0, 64);
}

// A program the tests make containers with (scripts/packages/tests.txt); mkfs.fat is in sbin.
std::string Tool(const std::string& name) {
  std::string found = FindProgram(name);
  for (const char* folder : {"/usr/sbin/", "/sbin/"})
    if (found.empty() && fs::exists(folder + name)) found = folder + name;
  EXPECT_FALSE(found.empty()) << name << " is not installed";
  return found;
}

const std::vector<std::string> kToolEnvironment = {"MTOOLS_SKIP_CHECK=1", "TZ=UTC"};

// Runs a tool in `folder`; a failure fails the test.
void Make(const std::string& tool, const std::vector<std::string>& args,
          const std::string& folder) {
  RunOptions options = InDirectory(folder);
  options.environment = kToolEnvironment;
  const Ran ran = RunProgram(Tool(tool), args, options);
  EXPECT_EQ(ran.status, 0) << tool << ": " << ran.err << ran.out;
}

// Runs make_containers.py with Debian's Python in `folder`.
void MakeWithPython(const std::vector<std::string>& args, const std::string& folder) {
  std::vector<std::string> all = {std::string(WP4CONV_TESTS_SOURCE_DIR) + "/make_containers.py"};
  all.insert(all.end(), args.begin(), args.end());
  const Ran ran = RunProgram("/usr/bin/python3", all, InDirectory(folder));
  EXPECT_EQ(ran.status, 0) << "make_containers.py: " << ran.err << ran.out;
}

Ran Conv(const std::vector<std::string>& args) {
  RunOptions options;
  options.environment = {"TZ=UTC"};
  return RunConv(args, options);
}

// The documents: the example as DOCS/LETTER.WP, the real sample as SUB/SAMPLE.WP.
struct Documents {
  std::string letter = NamedDocument("example");
  std::string sample = NamedDocument("corpus");
  std::string letterText = Convert(letter, Format::kText);
  std::string sampleText = Convert(sample, Format::kText);
};

const Documents& Docs() {
  static const Documents documents;
  return documents;
}

// 4 March 1988, 10:20:30 UTC.
constexpr time_t kDated = 573474030;

// Writes the two documents into `folder`, dated kDated.
void WriteTree(const std::string& folder) {
  fs::create_directories(folder + "/DOCS");
  fs::create_directories(folder + "/SUB");
  for (const auto& [name, bytes] :
       {std::pair{"/DOCS/LETTER.WP", Docs().letter}, std::pair{"/SUB/SAMPLE.WP", Docs().sample}}) {
    WriteFile(folder + name, bytes);
    const struct timespec times[2] = {{kDated, 0}, {kDated, 0}};
    EXPECT_EQ(utimensat(AT_FDCWD, (folder + name).c_str(), times, 0), 0);
  }
}

// A FAT12 floppy image holding `files` (image path = file on disk), with folders as needed.
void MakeFloppy(const std::string& image,
                const std::vector<std::pair<std::string, std::string>>& files,
                const std::string& folder, const std::string& kilobytes = "1440") {
  Make("mkfs.fat", {"-C", image, kilobytes}, folder);
  std::set<std::string> made;
  for (const auto& [path, file] : files)
    for (size_t cut = path.find('/'); cut != std::string::npos; cut = path.find('/', cut + 1))
      if (made.insert(path.substr(0, cut)).second)
        Make("mmd", {"-i", image, "::" + path.substr(0, cut)}, folder);
  for (const auto& [path, file] : files)
    Make("mcopy", {"-m", "-i", image, file, "::" + path}, folder);
}

// A build without libarchive or The Sleuth Kit reads no containers (and says so, which the
// Windows build's step checks).
constexpr bool kHaveReaders = WP4CONV_HAVE_ARCHIVES && WP4CONV_HAVE_IMAGES;
#define NEED_READERS() \
  if (!kHaveReaders) GTEST_SKIP() << "built without libarchive or The Sleuth Kit"

// ------------------------------------------------------------------ archives

// One row per format: the archive's name, and how the tool makes it from the tree in "tree".
struct ArchiveCase {
  std::string name;
  std::string tool;
  std::vector<std::string> args;
};

TEST(ConvContainers, EachArchiveFormatConvertsAsItsFolderWould) {
  NEED_READERS();
  ScratchDir dir;
  const std::string tree = dir / "tree";
  WriteTree(tree);
  const std::vector<ArchiveCase> cases = {
      {"c.zip", "bsdtar", {"--format", "zip", "-cf", "../c.zip", "DOCS", "SUB"}},
      {"c.tar.gz", "bsdtar", {"-czf", "../c.tar.gz", "DOCS", "SUB"}},
      {"c.tar.bz2", "bsdtar", {"-cjf", "../c.tar.bz2", "DOCS", "SUB"}},
      {"c.tar.xz", "bsdtar", {"-cJf", "../c.tar.xz", "DOCS", "SUB"}},
      {"c.tar.zst", "bsdtar", {"--zstd", "-cf", "../c.tar.zst", "DOCS", "SUB"}},
      {"c.cpio", "bsdtar", {"--format", "odc", "-cf", "../c.cpio", "DOCS", "SUB"}},
      {"c.7z", "7z", {"a", "-bd", "../c.7z", "DOCS", "SUB"}},
      {"c.iso", "xorriso", {"-as", "mkisofs", "-quiet", "-o", "../c.iso", "."}},
      {"c.cab", "gcab", {"-c", "../c.cab", "DOCS/LETTER.WP", "SUB/SAMPLE.WP"}},
  };
  std::vector<std::string> args = {"-r",         "-j",           "3", "-d", dir / "out",
                                   "--manifest", dir / "m.jsonl"};
  for (const ArchiveCase& each : cases) {
    Make(each.tool, each.args, tree);
    args.push_back(dir / each.name);
  }
  // LHA as DOS made it: backslashes between folders.
  MakeWithPython(
      {"lzh", "c.lzh", "DOCS\\LETTER.WP=tree/DOCS/LETTER.WP", "SUB\\SAMPLE.WP=tree/SUB/SAMPLE.WP"},
      dir.path());
  args.push_back(dir / "c.lzh");

  const Ran run = Conv(args);
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string manifest = ReadFile(dir / "m.jsonl");
  const std::string letterSum = Sha256(Docs().letter, dir), sampleSum = Sha256(Docs().sample, dir);
  for (const std::string name : {"c.zip", "c.tar.gz", "c.tar.bz2", "c.tar.xz", "c.tar.zst",
                                 "c.cpio", "c.7z", "c.iso", "c.cab", "c.lzh"}) {
    SCOPED_TRACE(name);
    const std::string out = dir / "out/" + name;
    EXPECT_EQ(Tree(out), (std::vector<std::string>{"DOCS/LETTER.WP.txt", "SUB/SAMPLE.WP.txt"}));
    EXPECT_EQ(ReadFile(out + "/DOCS/LETTER.WP.txt"), Docs().letterText);
    EXPECT_EQ(ReadFile(out + "/SUB/SAMPLE.WP.txt"), Docs().sampleText);
    const std::string letter = LineAbout(manifest, dir / name + "/DOCS/LETTER.WP");
    EXPECT_TRUE(Has(letter, "\"archive\":\"" + dir / name + "\",\"member\":[\"")) << letter;
    EXPECT_TRUE(Has(letter, "\"sha256\":\"" + letterSum +
                                "\",\"verdict\":\"wp4\",\"puid\":\"fmt/949\",\"mime\":"
                                "\"application/vnd.wordperfect\",\"output\":\"" +
                                out + "/DOCS/LETTER.WP.txt\",\"pages\":2,\"status\":\"converted\""))
        << letter;
    EXPECT_TRUE(Has(LineAbout(manifest, dir / name + "/SUB/SAMPLE.WP"), sampleSum));
    const std::string container = LineAbout(manifest, dir / name);
    EXPECT_TRUE(Has(container, "\"folder\":\"" + out + "\",\"container\":{")) << container;
    EXPECT_TRUE(Has(container, "\"members\":2},\"status\":\"opened\"")) << container;
  }
  // An archive's members keep their dates where it has them (LHA's are DOS times).
  EXPECT_TRUE(Has(LineAbout(manifest, dir / "c.tar.gz/DOCS/LETTER.WP"),
                  "\"dates\":{\"modified\":\"1988-03-04T10:20:30Z\"}"));
  struct stat info {};
  ASSERT_EQ(stat((dir / "out/c.tar.gz/DOCS/LETTER.WP.txt").c_str(), &info), 0);
  EXPECT_EQ(info.st_mtime, kDated);
  const Ran parsed =
      RunProgram("/usr/bin/python3", {"-c",
                                      "import json, sys\n"
                                      "for line in open(sys.argv[1]): json.loads(line)\n"
                                      "print('ok')",
                                      dir / "m.jsonl"});
  EXPECT_EQ(parsed.out, "ok\n") << parsed.err;
  EXPECT_TRUE(Has(run.err,
                  "wp4conv: 20 files, 20 converted; 10 of 10 archives or disk images "
                  "opened; "))
      << run.err;

  // Resumed, every member's output is kept and none is read.
  args.push_back("--skip-existing");
  const Ran again = Conv(args);
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_TRUE(Has(again.err, "wp4conv: 20 files, 0 converted, 20 skipped; ")) << again.err;
}

TEST(ConvContainers, MemberNamesBecomeSafePathsInUtf8) {
  NEED_READERS();
  ScratchDir dir;
  WriteFile(dir / "LETTER.WP", Docs().letter);
  MakeWithPython({"names", "names.zip", "LETTER.WP"}, dir.path());
  const Ran run = Conv({"-r", "-d", dir / "out", "--manifest", dir / "m.jsonl", dir / "names.zip"});
  EXPECT_EQ(run.status, 0) << run.err;
  // Code page 437 where the archive gives no character set, UTF-8 where it says so; nothing
  // climbs out of the output folder or names a control character.
  EXPECT_EQ(Tree(dir / "out"),
            (std::vector<std::string>{"names.zip/%2E%2E/%2E%2E/ESCAPE.WP.txt",
                                      "names.zip/BEL%07.WP.txt", "names.zip/DOCS/CAFÉ.WP.txt",
                                      "names.zip/DOCS/ÜBER.WP.txt", "names.zip/DOS/PATH.WP.txt",
                                      "names.zip/DUP.WP.txt", "names.zip/ROOT.WP.txt"}));
  EXPECT_EQ(ReadFile(dir / "out/names.zip/DOCS/CAFÉ.WP.txt"), Docs().letterText);
  EXPECT_TRUE(Has(run.err, dir / "names.zip/DUP.WP: skipped: a second member of the same name"))
      << run.err;
  const std::string manifest = ReadFile(dir / "m.jsonl");
  EXPECT_TRUE(Has(manifest, "\"member\":[\"../../ESCAPE.WP\"]")) << manifest;
  EXPECT_TRUE(Has(manifest, "\"member\":[\"BEL\\u0007.WP\"]")) << manifest;
}

// ------------------------------------------------------------------ disk images

// One row per image: how it is made, and where its volume's files lie beneath its folder.
struct ImageCase {
  std::string name;  // no image extension: images are known by their structure
  enum { kFloppy, kPartitioned, kFat32 } layout;
  std::string prefix;
  std::string kind, format;
};

// A disk of 8 MB with one FAT16 partition from 1 MB on, as fdisk makes it.
void MakePartitionedDisk(const std::string& image, const std::string& folder) {
  constexpr uint32_t kStart = 2048, kSectors = 16384 - kStart;
  std::string disk(512, '\0');
  const auto put32 = [&disk](size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) disk[at + i] = static_cast<char>(value >> (8 * i));
  };
  disk[446] = '\x80';      // active
  disk[446 + 4] = '\x06';  // FAT16
  put32(446 + 8, kStart);
  put32(446 + 12, kSectors);
  disk[510] = '\x55';
  disk[511] = '\xAA';
  WriteFile(image, disk);
  fs::resize_file(image, 16384 * 512);
  Make("mkfs.fat",
       {"-F", "16", "-s", "1", "--offset", std::to_string(kStart), image,
        std::to_string(kSectors / 2)},
       folder);
}

TEST(ConvContainers, DiskImagesAreFoldersKnownByTheirStructure) {
  NEED_READERS();
  const std::vector<ImageCase> cases = {
      {"floppy.bin", ImageCase::kFloppy, "", "fat", "FAT12"},
      {"hard.disk", ImageCase::kPartitioned, "partition-1/", "disk", "FAT16 (partition 1)"},
      {"volume.raw", ImageCase::kFat32, "", "fat", "FAT32"},
  };
  for (const ImageCase& each : cases) {
    SCOPED_TRACE(each.name);
    ScratchDir dir;
    WriteTree(dir / "tree");
    WriteFile(dir / "tree/CAFÉ.WP", Docs().letter);
    const std::string image = dir / each.name;
    std::string at = image;
    if (each.layout == ImageCase::kFloppy) {
      Make("mkfs.fat", {"-C", image, "1440"}, dir.path());
    } else if (each.layout == ImageCase::kPartitioned) {
      MakePartitionedDisk(image, dir.path());
      at += "@@1M";
    } else {
      Make("mkfs.fat", {"-F", "32", "-s", "1", "-C", image, "34000"}, dir.path());
    }
    Make("mmd", {"-i", at, "::DOCS"}, dir.path());
    Make("mmd", {"-i", at, "::SUB"}, dir.path());
    for (const std::string file : {"DOCS/LETTER.WP", "SUB/SAMPLE.WP", "CAFÉ.WP"})
      Make("mcopy", {"-m", "-i", at, dir / "tree/" + file, "::" + file}, dir.path());

    const Ran run = Conv({"-r", "-d", dir / "out", "--manifest", dir / "m.jsonl", image});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string out = dir / "out/" + each.name + "/" + each.prefix;
    EXPECT_EQ(
        Tree(dir / "out/" + each.name),
        (std::vector<std::string>{each.prefix + "CAFÉ.WP.txt", each.prefix + "DOCS/LETTER.WP.txt",
                                  each.prefix + "SUB/SAMPLE.WP.txt"}));
    EXPECT_EQ(ReadFile(out + "DOCS/LETTER.WP.txt"), Docs().letterText);
    EXPECT_EQ(ReadFile(out + "SUB/SAMPLE.WP.txt"), Docs().sampleText);
    // Each output is dated as its file on the image.
    struct stat info {};
    ASSERT_EQ(stat((out + "SUB/SAMPLE.WP.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mtime, kDated);
    const std::string manifest = ReadFile(dir / "m.jsonl");
    const std::string letter = LineAbout(manifest, image + "/" + each.prefix + "DOCS/LETTER.WP");
    EXPECT_TRUE(Has(letter, "\"member\":[\"DOCS/LETTER.WP\"]")) << letter;
    EXPECT_TRUE(Has(letter, "\"modified\":\"1988-03-04T10:20:30\"")) << letter;
    // The 8.3 name as stored, its É the byte 0x90 of code page 437.
    const std::string cafe = LineAbout(manifest, image + "/" + each.prefix + "CAFÉ.WP");
    EXPECT_TRUE(Has(cafe, "\"member\":[\"CAFÉ.WP\"],\"storedName\":\"434146902e5750\"")) << cafe;
    EXPECT_TRUE(Has(LineAbout(manifest, image), "\"verdict\":\"" + each.kind + "\"")) << manifest;
    EXPECT_TRUE(Has(LineAbout(manifest, image), "\"format\":\"" + each.format + "\"")) << manifest;
  }
}

TEST(ConvContainers, AnImageWithoutRecursionIsRefusedNotReadAsADocument) {
  NEED_READERS();
  ScratchDir dir;
  WriteFile(dir / "LETTER.WP", Docs().letter);
  MakeFloppy(dir / "floppy.ima", {{"LETTER.WP", "LETTER.WP"}}, dir.path());
  const Ran run = Conv({"-d", dir / "out", dir / "floppy.ima"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, dir /
                         "floppy.ima: a FAT disk image, not a WordPerfect 4.x document; -r "
                         "converts the documents in it\n");
  EXPECT_TRUE(Tree(dir / "out").empty());
}

TEST(ConvContainers, DeletedFilesAreRecoveredWhereWholeUnderAMarkedFolder) {
  NEED_READERS();
  ScratchDir dir;
  WriteFile(dir / "GONE.WP", Docs().letter);
  WriteFile(dir / "LOST.WP", Docs().sample);
  WriteFile(dir / "NEW.WP", Docs().letter + Docs().letter + Docs().letter);
  const std::string image = dir / "floppy.img";
  // GONE.WP is deleted and left alone; LOST.WP's clusters go to SUB/NEW.WP after it is deleted.
  MakeFloppy(image, {{"GONE.WP", "GONE.WP"}, {"LOST.WP", "LOST.WP"}}, dir.path());
  Make("mmd", {"-i", image, "::SUB"}, dir.path());
  Make("mdel", {"-i", image, "::LOST.WP"}, dir.path());
  Make("mcopy", {"-i", image, "NEW.WP", "::SUB/NEW.WP"}, dir.path());
  Make("mdel", {"-i", image, "::GONE.WP"}, dir.path());

  const Ran live = Conv({"-r", "-d", dir / "live", image});
  EXPECT_EQ(live.status, 0) << live.err;
  EXPECT_EQ(Tree(dir / "live"), (std::vector<std::string>{"floppy.img/SUB/NEW.WP.txt"}));

  const Ran run =
      Conv({"-r", "--deleted", "-d", dir / "out", "--manifest", dir / "m.jsonl", image});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Tree(dir / "out"), (std::vector<std::string>{"floppy.img/SUB/NEW.WP.txt",
                                                         "floppy.img/[deleted]/_ONE.WP.txt"}));
  EXPECT_EQ(ReadFile(dir / "out/floppy.img/[deleted]/_ONE.WP.txt"), Docs().letterText);
  EXPECT_TRUE(Has(run.err, image + "/[deleted]/_OST.WP: skipped: deleted, and its clusters have "
                                   "been given to another file since; not recovered"))
      << run.err;
  const std::string gone = LineAbout(ReadFile(dir / "m.jsonl"), image + "/[deleted]/_ONE.WP");
  // The deleted name's first byte, 0xE5, is the mark of deletion.
  EXPECT_TRUE(
      Has(gone, "\"member\":[\"_ONE.WP\"],\"storedName\":\"e54f4e452e5750\",\"deleted\":true"))
      << gone;
  EXPECT_TRUE(Has(gone, "\"sha256\":\"" + Sha256(Docs().letter, dir) + "\"")) << gone;
}

// ------------------------------------------------------------------ containers in containers

TEST(ConvContainers, NestedContainersOpenToABoundedDepth) {
  NEED_READERS();
  ScratchDir dir;
  WriteFile(dir / "LETTER.WP", Docs().letter);
  // A ZIP on a floppy in a compressed tar.
  Make("bsdtar", {"--format", "zip", "-cf", "INNER.ZIP", "LETTER.WP"}, dir.path());
  MakeFloppy(dir / "DISK.IMG", {{"INNER.ZIP", "INNER.ZIP"}}, dir.path());
  Make("bsdtar", {"-czf", "outer.tar.gz", "DISK.IMG"}, dir.path());
  // Five ZIPs, each in the next.
  std::string inner = "LETTER.WP";
  for (int depth = 5; depth >= 1; --depth) {
    const std::string zip = std::string("Z").append(std::to_string(depth)).append(".ZIP");
    Make("bsdtar", {"--format", "zip", "-cf", zip, inner}, dir.path());
    inner = zip;
  }
  const Ran run = Conv({"-r", "-d", dir / "out", "--manifest", dir / "m.jsonl",
                        dir / "outer.tar.gz", dir / "Z1.ZIP"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Tree(dir / "out"),
            (std::vector<std::string>{"outer.tar.gz/DISK.IMG/INNER.ZIP/LETTER.WP.txt"}));
  EXPECT_EQ(ReadFile(dir / "out/outer.tar.gz/DISK.IMG/INNER.ZIP/LETTER.WP.txt"), Docs().letterText);
  const std::string member =
      LineAbout(ReadFile(dir / "m.jsonl"), dir / "outer.tar.gz/DISK.IMG/INNER.ZIP/LETTER.WP");
  EXPECT_TRUE(Has(member, "\"archive\":\"" + dir / "outer.tar.gz" +
                              "\",\"member\":[\"DISK.IMG\",\"INNER.ZIP\",\"LETTER.WP\"]"))
      << member;
  EXPECT_TRUE(Has(run.err, dir / "Z1.ZIP/Z2.ZIP/Z3.ZIP/Z4.ZIP/Z5.ZIP: skipped: a ZIP archive "
                                 "nested 5 deep; wp4conv opens 4 at most"))
      << run.err;
}

TEST(ConvContainers, ADecompressionBombIsStoppedWithAMessage) {
  NEED_READERS();
  ScratchDir dir;
  WriteFile(dir / "LETTER.WP", Docs().letter);
  // 100 MB of zeros in 100 KB: a thousand times its size.
  MakeWithPython({"bomb", "bomb.zip", "LETTER.WP", "100"}, dir.path());
  const Ran run = Conv({"-r", "-d", dir / "out", "--manifest", dir / "m.jsonl", dir / "bomb.zip"});
  EXPECT_EQ(run.status, 2) << run.err;
  EXPECT_EQ(Tree(dir / "out"), (std::vector<std::string>{"bomb.zip/FIRST.WP.txt"}));
  EXPECT_TRUE(Has(run.err, dir / "bomb.zip/BOMB.WP: cannot read: the members of " +
                               dir / "bomb.zip expand to more than 200 times its 0.1 MB (a "
                                     "decompression bomb?); reading stopped"))
      << run.err;
  EXPECT_TRUE(
      Has(LineAbout(ReadFile(dir / "m.jsonl"), dir / "bomb.zip"), "\"status\":\"refused\""));
}

TEST(ConvContainers, EncryptedMembersAreSkippedWithAMessage) {
  NEED_READERS();
  ScratchDir dir;
  WriteFile(dir / "SECRET.WP", Docs().letter);
  WriteFile(dir / "PLAIN.WP", Docs().letter);
  Make("7z", {"a", "-bd", "-tzip", "-pSECRET", "locked.zip", "SECRET.WP"}, dir.path());
  Make("7z", {"a", "-bd", "-tzip", "locked.zip", "PLAIN.WP"}, dir.path());
  const Ran run = Conv({"-r", "-d", dir / "out", dir / "locked.zip"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Tree(dir / "out"), (std::vector<std::string>{"locked.zip/PLAIN.WP.txt"}));
  EXPECT_TRUE(Has(run.err, dir / "locked.zip/SECRET.WP: skipped: encrypted; wp4conv does not "
                                 "decipher archives"))
      << run.err;
}

// ------------------------------------------------------------------ damage

// One row per damaged container: where it is cut, what is said of it, and the output left.
struct DamageCase {
  std::string name;
  size_t keep;                       // the bytes kept of the sound container
  std::string said;                  // part of the message about the damage
  std::vector<std::string> outputs;  // beneath the container's folder: those that were whole
};

TEST(ConvContainers, DamagedContainersSayWhereAndLeaveNoPartialOutput) {
  NEED_READERS();
  ScratchDir dir;
  WriteTree(dir / "tree");
  WriteFile(dir / "tree/BIG.WP", Docs().letter + Docs().sample + Docs().letter);
  Make("bsdtar",
       {"--format", "zip", "--options", "zip:compression=store", "-cf", "../cut.zip",
        "DOCS/LETTER.WP", "BIG.WP"},
       dir / "tree");
  Make("bsdtar", {"-czf", "../cut.tar.gz", "DOCS/LETTER.WP", "BIG.WP"}, dir / "tree");
  MakeFloppy(dir / "cut.img", {{"LETTER.WP", "tree/DOCS/LETTER.WP"}, {"BIG.WP", "tree/BIG.WP"}},
             dir.path());
  // Each is cut in the middle of BIG.WP, its second file: in the ZIP 2000 bytes after its
  // name; on the floppy 1024 bytes into its clusters, which follow LETTER.WP's four from
  // sector 33 on.
  const size_t bigInZip = ReadFile(dir / "cut.zip").find("BIG.WP") + 6 + 2000;
  constexpr size_t kFloppyData = 33 * 512, kSector = 512;
  const std::vector<DamageCase> cases = {
      {"cut.zip", bigInZip, "(near byte", {"DOCS/LETTER.WP.txt"}},
      {"cut.tar.gz", fs::file_size(dir / "cut.tar.gz") / 2, "(near byte", {}},
      {"cut.img", kFloppyData + 4 * kSector + 1024, "of the file)", {"LETTER.WP.txt"}},
  };
  for (const DamageCase& each : cases) {
    SCOPED_TRACE(each.name);
    fs::resize_file(dir / each.name, each.keep);
    const Ran run = Conv({"-r", "-d", dir / "out", dir / each.name});
    EXPECT_NE(run.status, 0) << run.err;
    EXPECT_TRUE(Has(run.err, dir / each.name)) << run.err;
    EXPECT_TRUE(Has(run.err, each.said)) << run.err;
    // What was whole is converted; nothing is left of what was not.
    EXPECT_EQ(Tree(dir / "out/" + each.name), each.outputs);
    for (const std::string& output : each.outputs)
      EXPECT_EQ(ReadFile(dir / "out/" + each.name + "/" + output), Docs().letterText);
  }
}

// ------------------------------------------------------------------ the survey

TEST(ConvContainers, IdentifyListsTheMembersAfterTheirContainer) {
  NEED_READERS();
  ScratchDir dir;
  WriteTree(dir / "tree");
  Make("bsdtar", {"--format", "zip", "-cf", "../c.zip", "DOCS/LETTER.WP"}, dir / "tree");
  MakeFloppy(dir / "disk.img", {{"SUB/SAMPLE.WP", "tree/SUB/SAMPLE.WP"}}, dir.path());
  const Ran text = Conv({"--identify", dir / "c.zip", dir / "disk.img"});
  EXPECT_EQ(text.status, 0) << text.err;
  const std::vector<std::string> lines = Lines(text.out);
  ASSERT_EQ(lines.size(), 4u) << text.out;
  EXPECT_EQ(lines[0], dir / "c.zip: a ZIP archive (ZIP 2.0 (deflation)); 1 member");
  EXPECT_TRUE(lines[1].starts_with(dir / "c.zip/DOCS/LETTER.WP: a WordPerfect 4.x document;"));
  EXPECT_EQ(lines[2], dir / "disk.img: a FAT disk image (FAT12); 1 member");
  EXPECT_TRUE(lines[3].starts_with(dir / "disk.img/SUB/SAMPLE.WP: a WordPerfect 4.x document;"));

  const Ran json = Conv({"--identify", "--json", dir / "disk.img"});
  ASSERT_EQ(Lines(json.out).size(), 2u) << json.out;
  EXPECT_EQ(Lines(json.out)[0],
            "{\"file\":\"" + dir / "disk.img" +
                "\",\"kind\":\"fat\",\"what\":\"a FAT disk image\",\"container\":{\"kind\":\"fat\","
                "\"format\":\"FAT12\",\"compression\":null,\"members\":1},\"messages\":[]}");
  EXPECT_TRUE(Has(Lines(json.out)[1],
                  "\"archive\":\"" + dir / "disk.img" + "\",\"member\":[\"SUB/SAMPLE.WP\"]"));
}

}  // namespace
}  // namespace wp4conv::test
