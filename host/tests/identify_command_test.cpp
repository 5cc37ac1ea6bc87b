// wp4conv --identify surveying a folder as an archivist would, in lines and in JSON; and the
// refusal of files that carry no signature yet do not read as WordPerfect 4.x.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <random>
#include <sstream>

#include "../../fuzz/output_checks.h"
#include "conv_support.h"
#include "protect.h"

namespace wp4conv::test {
namespace {

using namespace std::string_literals;

// The standard fixes the sequence of mt19937 for a given seed, so the bytes are the same on every
// platform and a failing run can be repeated. Taking the raw output avoids distributions, whose
// results may differ between libraries.
std::string RandomBytes(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& b : bytes) b = static_cast<char>(random() & 0xFF);
  return bytes;
}

// Protection makes the file 6 bytes longer: the example's 1594 bytes become the 1600 expected
// below.
std::string Protected(const std::string& document, std::string_view password) {
  const std::vector<uint8_t> file =
      wp4test::Protect(std::vector<uint8_t>(document.begin(), document.end()), password);
  return {file.begin(), file.end()};
}

TEST(ConvIdentifyCommand, SurveysAFolderInLinesAndInJson) {
  ScratchDir dir;
  const std::string example = NamedDocument("example");
  const std::vector<std::pair<std::string, std::string>> files = {
      {"example.wp", example},
      {"letter.txt", "Dear reader,\r\nplain text.\r\n"},
      {"locked.wp", Protected(example, "key")},
      {"mac.wp", "\xFFWPC\x10\0\0\0\x01\x2C\x03\x00\0\0\0\0"s},
      {"noise.bin", RandomBytes(2000, 7)},
  };
  std::vector<std::string> inputs;
  for (const auto& [name, bytes] : files) {
    WriteFile(dir / name, bytes);
    inputs.push_back(dir / name);
  }
  std::vector<std::string> args = {"--identify"};
  args.insert(args.end(), inputs.begin(), inputs.end());
  const Ran lines = RunConv(args);
  EXPECT_EQ(lines.status, 0) << lines.err;
  EXPECT_EQ(lines.err, "");
  const std::vector<std::string> expected = {
      dir / "example.wp" +
          ": a WordPerfect 4.x document; fmt/949, application/vnd.wordperfect; 1594 bytes; not "
          "protected; 2 pages, 1 header, 1 footer, 2 "
          "notes, columns, 1 comment, no summary",
      dir / "letter.txt" +
          ": plain text, a valid WordPerfect 4.x document; x-fmt/111, text/plain; 27 bytes; not "
          "protected; 1 page, 0 "
          "headers, 0 footers, 0 notes, no columns, 0 comments, no summary",
      dir / "locked.wp" +
          ": a password-protected WordPerfect 4.2 document (or WordPerfect for "
          "Macintosh 1.x); fmt/1424, application/vnd.wordperfect; 1600 bytes; no password "
          "given",
      dir / "mac.wp" +
          ": not WordPerfect 4.x: a WordPerfect for Macintosh 3.x document (it "
          "begins FF 57 50 43); fmt/1221, application/vnd.wordperfect",
  };
  const std::vector<std::string> got = Lines(lines.out);
  ASSERT_EQ(got.size(), files.size()) << lines.out;
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(got[i], expected[i]);
  EXPECT_TRUE(got[4].starts_with(dir / "noise.bin" +
                                 ": not WordPerfect 4.x: does not look like a WordPerfect 4.x "
                                 "document ("))
      << got[4];

  // With the password the protected document is surveyed too; a missing file fails alone.
  RunOptions withPassword;
  withPassword.environment = {"WP4CONV_PASSWORD=key"};
  args.insert(args.begin() + 1, "--json");
  args.push_back(dir / "missing.wp");
  const Ran json = RunConv(args, withPassword);
  EXPECT_EQ(json.status, 2);
  EXPECT_EQ(wp4fuzz::CheckTrace(json.out), "") << json.out;
  const std::vector<std::string> objects = Lines(json.out);
  ASSERT_EQ(objects.size(), files.size() + 1) << json.out;
  const std::string contents =
      "\"contents\":{\"pages\":2,\"characters\":1215,\"headersOrFooters\":2,\"headers\":1,\"footers\":1,"
      "\"notes\":2,\"columns\":true,\"commentsOrSummary\":1,\"comments\":1,\"summary\":false,"
      "\"malformed\":0,\"neverClosed\":[]}}";
  // Nothing in the body against it, and surveyed to its end.
  const std::string unread = "\"notWordPerfect4\":null,\"surveyStoppedAt\":null,";
  EXPECT_NE(objects[0].find("\"puid\":\"fmt/949\",\"mime\":\"application/vnd.wordperfect\""),
            std::string::npos)
      << objects[0];
  EXPECT_NE(objects[0].find("\"kind\":\"wp4\",\"wordPerfect4\":true,"), std::string::npos)
      << objects[0];
  EXPECT_TRUE(
      objects[0].ends_with(",\"size\":1594,\"protected\":false,\"password\":null," + unread +
                           contents))
      << objects[0];
  EXPECT_TRUE(
      objects[2].ends_with(",\"size\":1600,\"protected\":true,\"password\":\"fits\"," + unread +
                           contents))
      << objects[2];
  EXPECT_NE(objects[3].find("\"kind\":\"wp-mac\",\"wordPerfect4\":false,"), std::string::npos);
  EXPECT_NE(objects[4].find("\"kind\":\"unknown\""), std::string::npos);
  // Built by appending: GCC 12 misjudges "a" + std::string at -O3 (-Wrestrict).
  std::string missing = "{\"file\":\"";
  missing.append(dir / "missing.wp")
      .append("\",\"error\":\"cannot open: No such file or directory\"}");
  EXPECT_EQ(objects[5], missing);
  EXPECT_EQ(RunConv({"--json", dir / "example.wp"}).status, 64);

  // The folder itself: its files in name order, beneath it too, with or without -r; what is
  // not a regular file is named and not read, and a link to a folder is not followed.
  std::filesystem::create_directory(dir / "old");
  WriteFile(dir / "old/memo.wp", example);
  std::filesystem::create_directory_symlink(dir / "old", dir / "link");
  ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
  for (const char* recursive : {"--identify", "-r"}) {
    const Ran folder = RunConv({"--identify", recursive, dir.path()});
    EXPECT_EQ(folder.status, 0) << folder.err;
    const std::vector<std::string> found = Lines(folder.out);
    ASSERT_EQ(found.size(), 8u) << folder.out;
    EXPECT_EQ(found[0], expected[0]);
    EXPECT_EQ(found[1], expected[1]);
    EXPECT_EQ(found[2], dir / "link" + ": skipped: a link to a folder, not followed");
    EXPECT_EQ(found[3], expected[2]);
    EXPECT_EQ(found[4], expected[3]);
    EXPECT_TRUE(found[5].starts_with(dir / "noise.bin: not WordPerfect 4.x")) << found[5];
    EXPECT_EQ(found[6], dir / "old/memo.wp" + expected[0].substr(expected[0].rfind(": a ")));
    EXPECT_EQ(found[7], dir / "pipe" + ": skipped: not a regular file");
  }
  const std::vector<std::string> folderJson = Lines(RunConv({"--identify", "--json", dir.path()}).out);
  ASSERT_EQ(folderJson.size(), 8u);
  EXPECT_EQ(folderJson[7],
            "{\"file\":\"" + dir / "pipe" + "\",\"skipped\":\"not a regular file\"}");
}

// The kinds of headers, footers and blocks, from the document's bytes as they pass, from a
// file and from a pipe alike; bytes that are not what the format says name no kind.
TEST(ConvIdentifyCommand, SaysWhatKindsADocumentHolds) {
  ScratchDir dir;
  WriteFile(dir / "subdocuments.wp", NamedDocument("subdocuments"));
  WriteFile(dir / "damaged.wp", NamedDocument("damaged"));
  const std::string holds =
      "a WordPerfect 4.x document; fmt/949, application/vnd.wordperfect; 486 bytes; not "
      "protected; 3 pages, 4 headers, 2 footers, 4 notes, no "
      "columns, 1 comment, a summary";
  const Ran file = RunConv({"--identify", dir / "subdocuments.wp", dir / "damaged.wp"});
  EXPECT_EQ(Lines(file.out),
            (std::vector<std::string>{
                dir / "subdocuments.wp" + ": " + holds,
                dir / "damaged.wp" +
                    ": a WordPerfect 4.x document; fmt/949, application/vnd.wordperfect; "
                    "87 bytes; not protected; 1 page, 0 headers, 0 "
                    "footers, 1 header or footer of no known kind, 1 note, no columns, 0 "
                    "comments, no summary, 1 block of no known kind; the document ends inside a "
                    "header opened at byte 71; it was never closed"}))
      << file.err;
  const Ran pipe = RunConv({"--identify", "-"}, WithInput(NamedDocument("subdocuments")));
  EXPECT_EQ(pipe.out, "stdin: " + holds + "\n") << pipe.err;
}

TEST(ConvRefusesUnlikely, WhatHasNoSignatureAndDoesNotReadAsWordPerfectUnlessForced) {
  ScratchDir dir;
  WriteFile(dir / "noise.wp", RandomBytes(5000, 11));
  const Ran refused = RunConv({"-o", dir / "noise.txt", dir / "noise.wp"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_TRUE(refused.err.starts_with(dir / "noise.wp" +
                                      ": does not look like a WordPerfect 4.x document ("))
      << refused.err;
  EXPECT_TRUE(
      refused.err.ends_with(" in its first 4096 bytes); --force converts it anyway\n") &&
      refused.err.find(" malformed function codes") != std::string::npos)
      << refused.err;
  EXPECT_FALSE(std::filesystem::exists(dir / "noise.txt"));

  // Forced, it converts, with ten messages about its codes and then their number, and one for
  // a code it ends inside.
  const Ran forced = RunConv({"--force", "-o", dir / "noise.txt", dir / "noise.wp"});
  EXPECT_EQ(forced.status, 1);
  const std::vector<std::string> messages = Lines(forced.err);
  ASSERT_EQ(messages.size(), 12u) << forced.err;
  EXPECT_TRUE(messages[11].starts_with(dir / "noise.wp" + ": the document ends inside a "))
      << messages[11];
  for (size_t i = 0; i < 10; ++i)
    EXPECT_TRUE(messages[i].starts_with(dir / "noise.wp" + ": malformed function code at byte "))
        << messages[i];
  EXPECT_TRUE(messages[10].starts_with(dir / "noise.wp" + ": ")) << messages[10];
  EXPECT_TRUE(messages[10].ends_with(" malformed function codes in all; the first 10 are shown"))
      << messages[10];
  EXPECT_TRUE(std::filesystem::exists(dir / "noise.txt"));
}

// Text that is not WordPerfect 4.x, as a user meets it: DOS text is refused by name; UTF-8 whose
// first character beyond ASCII lies past the first look is converted, but the run says from
// which byte it is UTF-8 text and exits 1, and --identify, which reads it all, names it.
TEST(ConvRefusesUnlikely, TextThatIsNotWordPerfect) {
  ScratchDir dir;
  std::string nfo = "\xC9" + std::string(40, '\xCD') + "\xBB\r\n";
  for (int i = 0; i < 10; ++i) nfo += "\xBA Voil\x85 le r\x82sum\x82 du fichier. \xBA\r\n";
  WriteFile(dir / "FILE_ID.DIZ", nfo);
  const Ran dos = RunConv({"-o", dir / "diz.txt", dir / "FILE_ID.DIZ"});
  EXPECT_EQ(dos.status, 2);
  EXPECT_TRUE(dos.err.starts_with(dir / "FILE_ID.DIZ" +
                                  ": refused: a DOS text file (code page 437), not WordPerfect "
                                  "4.x ("))
      << dos.err;
  EXPECT_TRUE(dos.err.ends_with(", with DOS line ends); --force converts it anyway\n")) << dos.err;
  EXPECT_FALSE(std::filesystem::exists(dir / "diz.txt"));

  std::string readme;
  while (readme.size() < 6000) readme += "A line of the README, in plain ASCII.\n";
  const size_t wide = readme.size();
  readme += "\xE2\x80\x94 the rest of it, after a dash.\n";
  WriteFile(dir / "README.md", readme);
  const Ran converted = RunConv({"-o", dir / "readme.txt", dir / "README.md"});
  EXPECT_EQ(converted.status, 1);
  // The dash's first byte is a note code that is never closed: the text after it is kept.
  EXPECT_EQ(converted.err, dir / "README.md" + ": the document ends inside a note opened at byte " +
                               std::to_string(wide) + "; it was never closed\n" +
                               dir / "README.md" + ": from byte " + std::to_string(wide) +
                               " it reads as UTF-8 text, not WordPerfect 4.x (1 character beyond "
                               "ASCII, each where a function code should be)\n");
  EXPECT_NE(ReadFile(dir / "readme.txt").find(" the rest of it, after a dash.\n"),
            std::string::npos);
  const Ran identified = RunConv({"--identify", dir / "README.md"});
  EXPECT_EQ(identified.out, dir / "README.md" +
                                ": not WordPerfect 4.x: UTF-8 text (it is valid UTF-8 with "
                                "characters beyond ASCII, the first at byte " +
                                std::to_string(wide) + "); x-fmt/111, text/plain\n");
}

// Into a file, the verdict on a file's first bytes waits for the conversion's own reading of
// them; into standard output it is given first. Either way the same bytes get the same
// verdict, message and output: text whose stray codes only the filter finds malformed is
// refused with no file left, and a damaged document is converted with the same messages.
TEST(ConvRefusesUnlikely, TheSameVerdictIntoAFileAsIntoStandardOutput) {
  ScratchDir dir;
  const std::string line = "Some words of a line of text here.\n";
  const std::string strayCodes =
      "Some words of a line of text her\xC4\xE1p\xDC\xD2"
      "e.\n" +
      line +
      "S\xC2"
      "cKbome words of a line of text here.\n" +
      "Some words o\xCDk\xAE\x96vwf a line of text here.\n" + line + line + line + line;
  // A real document with a code broken early on, and one that ends inside a header.
  std::string broken = NamedDocument("corpus") + "\xC0\x0A\x4A\x0A\x4A\x41"s;
  while (broken.size() < 6000) broken += line;
  const std::pair<const char*, std::string> files[] = {
      {"stray.wp", strayCodes}, {"broken.wp", broken}, {"unclosed.wp", NamedDocument("damaged")}};
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    WriteFile(dir / name, bytes);
    const Ran streamed = RunConv({"-o", "-", dir / name});
    const Ran filed = RunConv({"-o", dir / "out.txt", dir / name});
    EXPECT_EQ(filed.status, streamed.status);
    EXPECT_EQ(filed.err, streamed.err);
    EXPECT_EQ(std::filesystem::exists(dir / "out.txt"), streamed.status != 2);
    if (streamed.status != 2) {
      EXPECT_EQ(ReadFile(dir / "out.txt"), streamed.out);
    }
    std::filesystem::remove(dir / "out.txt");
  }
  const Ran stray = RunConv({"-o", dir / "out.txt", dir / "stray.wp"});
  EXPECT_EQ(stray.status, 2);
  EXPECT_EQ(stray.err, dir / "stray.wp" +
                           ": does not look like a WordPerfect 4.x document (3 "
                           "malformed function codes in it); --force converts it anyway\n");
  // Refused before its output would have been created, as it always was.
  EXPECT_EQ(RunConv({"-o", dir / "missing/out.txt", dir / "stray.wp"}).err, stray.err);
  const Ran brokenRun = RunConv({"-o", dir / "out.txt", dir / "broken.wp"});
  EXPECT_EQ(brokenRun.status, 1);
  EXPECT_EQ(brokenRun.err, dir / "broken.wp" + ": malformed function code at byte " +
                               std::to_string(NamedDocument("corpus").size() + 5) + "\n")
      << brokenRun.err;
}

// A device or a pipe named on the command line is skipped as -r skips it: /dev/zero would
// never end. Standard input is read, and its survey stops at a bound.
TEST(ConvIdentifyCommand, DevicesAndPipesNamedAreSkipped) {
  ScratchDir dir;
  ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
  RunOptions quick;
  quick.timeoutSeconds = 30;
  const Ran named = RunConv({"--identify", "/dev/zero", dir / "pipe"}, quick);
  EXPECT_EQ(named.status, 0) << named.err;
  const std::string skipped = ": skipped: not a regular file; give it as standard input ('-') to read it";
  EXPECT_EQ(named.out, "/dev/zero" + skipped + "\n" + dir / "pipe" + skipped + "\n");
  quick.input = std::string(10000, '\0');
  const Ran zeros = RunConv({"--identify", "-"}, quick);
  EXPECT_EQ(zeros.out,
            "stdin: not WordPerfect 4.x: does not look like a WordPerfect 4.x document (its first "
            "4096 bytes are zero)\n");
}

}  // namespace
}  // namespace wp4conv::test
