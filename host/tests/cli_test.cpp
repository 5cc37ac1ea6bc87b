// wp4conv from the command line, as a user meets it: exit statuses and messages, refused and
// damaged documents, outputs that appear whole or not at all, batches in parallel, and the
// options.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <thread>

#include "conv_support.h"
#include "generated_docs.h"
#include "os.h"
#include "text.h"

namespace wp4conv::test {
namespace {

using wp4test::Doc;
namespace fs = std::filesystem;

// --------------------------------------------------------------------- refusals

struct Refusal {
  // Becomes the last part of the test's name, so it must be unique among the entries and hold only
  // letters and digits, as GoogleTest requires of parameter names.
  const char* name;
  // The whole input file. It is a string_view rather than a C string because several entries hold
  // zero bytes, and its length has to count them.
  std::string_view bytes;
  // Looked for anywhere in the message, not compared with all of it, so an entry may give just the
  // part of the wording that matters.
  const char* reason;
};

using namespace std::string_view_literals;
// The sv suffix is needed on each entry with a zero byte: converted from a plain literal, the
// first would end after five bytes, at its first \0. Docx and Zip open with the same bytes and
// differ only in the name that follows, so the pair checks that the refusal looks further than the
// opening.
const Refusal kRefusals[] = {
    {"WordPerfect5", "\xFFWPC\x10\0\0\0\x01\x0A rest"sv, "a WordPerfect 5.x or later document"},
    {"WordPerfectMac", "\xFFWPC\x10\0\0\0\x01\x2C\x03\x00\0\0"sv,
     "a WordPerfect for Macintosh 3.x document; wp4conv reads WordPerfect 4.x for DOS only"},
    {"Docx", "PK\x03\x04\x14\0\0\0 word/document.xml"sv, "a Word document (.docx)"},
    {"Zip", "PK\x03\x04\x14\0\0\0 data.bin"sv, "a ZIP archive, not WordPerfect 4.x"},
    {"Ole2", "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\0\0"sv, "an OLE2 compound file"},
    {"Pdf", "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n"sv, "a PDF document"},
    {"Png", "\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR"sv, "a PNG image"},
    {"Jpeg", "\xFF\xD8\xFF\xE0\0\x10JFIF"sv, "a JPEG image"},
    {"Gif", "GIF89a\x01\0\x01\0"sv, "a GIF image"},
};

class ConvRefuses : public ::testing::TestWithParam<Refusal> {};

// Each refused input is run twice, once into a folder and once onto a file that already exists,
// because the two leave different things behind to check: an empty folder, and old contents
// untouched.
TEST_P(ConvRefuses, WithOneMessageStatusTwoAndNoOutput) {
  const Refusal& refusal = GetParam();
  ScratchDir dir;
  WriteFile(dir / "input.wp", refusal.bytes);
  WriteFile(dir / "kept.txt", "what was there before");
  const Ran toDir = RunConv({"-d", dir / "out", dir / "input.wp"});
  EXPECT_EQ(toDir.status, 2);
  // The expected string borrows its tail from the message itself, so this line fixes only the
  // start: the input's path and then ": refused: ", which is 11 characters long. The reason is
  // checked on the next line.
  EXPECT_EQ(toDir.err, dir / "input.wp" +
                           ": refused: " + toDir.err.substr(toDir.err.find(": refused: ") + 11));
  EXPECT_NE(toDir.err.find(refusal.reason), std::string::npos) << toDir.err;
  // One line end means one message: nothing is added for a single input, neither a second
  // explanation nor a batch summary.
  EXPECT_EQ(std::count(toDir.err.begin(), toDir.err.end(), '\n'), 1);
  // The folder is made even though its only input is refused. is_empty throws for a path that does
  // not exist, so a run that stopped making the folder would fail here too.
  EXPECT_TRUE(fs::is_empty(dir / "out"));
  // An existing output file is left as it was.
  const Ran toFile = RunConv({"-o", dir / "kept.txt", dir / "input.wp"});
  EXPECT_EQ(toFile.status, 2);
  EXPECT_EQ(ReadFile(dir / "kept.txt"), "what was there before");
  EXPECT_EQ(toFile.out, "");
}

// The suite has an empty prefix, so a test's full name is just the class, the test and the entry's
// name, such as ConvRefuses.WithOneMessageStatusTwoAndNoOutput/Pdf.
INSTANTIATE_TEST_SUITE_P(, ConvRefuses, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

// Input with no WordPerfect codes at all is still a document, not a refusal. Standard error is not
// compared here: empty input does give a message there, with status 0, and the
// EmptyInputIsAnEmptyDocument entry of kAccepted holds its wording.
TEST(ConvAccepts, PlainTextAndEmptyFilesAsDocuments) {
  const Ran text = RunConv({"-"}, WithInput("Plain ASCII text.\nA second line.\n"));
  EXPECT_EQ(text.status, 0) << text.err;
  EXPECT_EQ(text.out, "Plain ASCII text.\nA second line.\n");
  const Ran empty = RunConv({"-"}, WithInput(""));
  EXPECT_EQ(empty.status, 0) << empty.err;
  EXPECT_EQ(empty.out, "");
}

TEST(ConvUnreadable, MissingFilesAndDirectoriesGiveStatusTwo) {
  ScratchDir dir;
  const Ran missing = RunConv({dir / "missing.wp"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("missing.wp: cannot open: "), std::string::npos) << missing.err;
  // A folder given without -r says how to convert what it holds.
  fs::create_directories(dir / "folder");
  WriteFile(dir / "a.wp", "text");
  // The same hint is expected from both runs below, so a folder is reported alike whether it is
  // the only input or one of several.
  const std::string hint =
      dir / "folder" + ": cannot open: is a directory (use -r -d DIR to convert the files "
                       "beneath it)\n";
  const Ran directory = RunConv({dir / "folder"});
  EXPECT_EQ(directory.status, 2);
  EXPECT_EQ(directory.err, hint);
  // One input that cannot be read does not stop the rest: a.wp is still converted and the status
  // is that of the worst input. -q drops the summary, which leaves the hint as all of standard
  // error.
  const Ran among = RunConv({"-q", "-d", dir / "out", dir / "a.wp", dir / "folder"});
  EXPECT_EQ(among.status, 2);
  EXPECT_EQ(among.err, hint);
  EXPECT_EQ(ReadFile(dir / "out/a.txt"), "text\n");
}

// --------------------------------------------------------------------- damaged documents

TEST(ConvDamaged, ReportsTheOffsetAndKeepsTheTextAfterIt) {
  ScratchDir dir;
  // A margin code whose closing byte is the 'A' of the text after it (offset 12).
  WriteFile(dir / "bad.wp", Bytes(Doc()
                                      .Text("Before ")
                                      .Bytes({0xC0, 0, 0, 10, 75})
                                      .Text("After code.")
                                      .HardReturn()
                                      .Bold(true)
                                      .Text("Still here.")
                                      .Bold(false)
                                      .HardReturn()));
  const Ran run = RunConv({"-o", dir / "bad.txt", dir / "bad.wp"});
  // "Before " fills bytes 0 to 6, the code opens at 7 and its four data bytes end at 11. The
  // offset reported is that of the byte found where the closing one belongs, 12, not that of the
  // opening.
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, dir / "bad.wp" + ": malformed function code at byte 12\n");
  // The byte at 12 goes with the broken code, which is why the 'A' of "After" is missing. Reading
  // picks up at byte 13, and the bold codes after it are understood as usual.
  EXPECT_EQ(ReadFile(dir / "bad.txt"), "Before fter code.\nStill here.\n");
}

// "Start" is bytes 0 to 4 and the code's three bytes are 5 to 7, so the offset reported, 8, is the
// document's length: the place where the next byte was expected.
TEST(ConvDamaged, ACodeCutShortAtTheEndNamesTheEnd) {
  const std::string document = Bytes(Doc().Text("Start").Bytes({0xC0, 0, 0}));
  const Ran run = RunConv({"-t", "html", "-"}, WithInput(document));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "stdin: malformed function code at byte 8\n");
  EXPECT_NE(run.out.find("<p>Start</p>"), std::string::npos) << run.out;
  // Damage at the very end must not cut the output short as well: the page is still closed
  // properly.
  EXPECT_NE(run.out.find("</html>"), std::string::npos);
}

// Two broken codes in one document, each found separately. The first opens at 4 and has 0x41 where
// its closing byte belongs, at 7; "two " is then 8 to 11, the second opens at 12 and meets the 'Z'
// at 17. Both of those bytes are dropped with their codes, so the text reads "one two three".
TEST(ConvDamaged, EveryMalformedCodeIsReported) {
  const std::string document = Bytes(Doc()
                                         .Text("one ")
                                         .Bytes({0xC1, 0, 3, 0x41})
                                         .Text("two ")
                                         .Bytes({0xCB, 0, 0, 12, 0})
                                         .Text("Zthree")
                                         .HardReturn());
  const Ran run = RunConv({"-"}, WithInput(document));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "stdin: malformed function code at byte 7\n"
            "stdin: malformed function code at byte 17\n");
  EXPECT_EQ(run.out, "one two three\n");
}

// Thirty broken codes give eleven lines: the first ten messages and one with the total. The text
// before each code is 68 characters long, so the first code opens at 68 and its wrong closing byte
// is at 71, the offset in the first message.
TEST(ConvDamaged, AtMostTenMessagesThenTheirNumber) {
  Doc doc;
  for (int i = 0; i < 30; ++i)
    doc.Text("A paragraph of text that goes on for a while before its broken code ")
        .Bytes({0xC1, 0, 3, 0x41})
        .Text("and the rest of it.")
        .HardReturn();
  const Ran run = RunConv({"-"}, WithInput(Bytes(doc)));
  EXPECT_EQ(run.status, 1);
  std::vector<std::string> lines;
  std::istringstream in(run.err);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // An ASSERT rather than an EXPECT, since lines[10] is read below and would lie outside a shorter
  // vector.
  ASSERT_EQ(lines.size(), 11u) << run.err;
  EXPECT_EQ(lines[0], "stdin: malformed function code at byte 71");
  EXPECT_EQ(lines[10], "stdin: 30 malformed function codes in all; the first 10 are shown");
}

// A code that opens a header, footer, note or comment, or that runs up to a byte of its own,
// would take all that follows it when the document ends inside it: the text after it is kept
// as the document's text in every format (the code is damage, and what follows it is what the
// document still holds), with a message naming the code's offset, exit status 1, "damaged" in
// the manifest, and --identify says the same.
TEST(ConvDamaged, TheTextAfterACodeThatIsNeverClosedIsKept) {
  // A document with text well beyond the changed byte, so that losing what follows an unclosed
  // code would show. It is kept unchanged, and each case below works on a copy.
  const std::string sample = NamedDocument("corpus");
  // 0x1C0 is 448, the offset the first messages below give. The two must be changed together, and
  // the byte has to stay a letter of the text, or the expected output no longer differs by just
  // that byte.
  constexpr size_t kAt = 0x1C0;  // a letter of the sample's text
  const auto withCode = [&sample](char code) {
    std::string document = sample;
    document[kAt] = code;
    return document;
  };
  // Each case runs through every format. The offsets follow from the text before the code: "Body"
  // puts the footnote at byte 4, "Body" and a hard return put the header at 5, and "Body " puts
  // the comment at 5.
  const struct {
    const char* name;
    std::string document;
    std::string message;  // after "NAME: "
    // Empty for the cases made from the sample, whose expected text is worked out in the loop
    // below instead of being written here.
    std::string text;     // the text output, or what it ends with
  } cases[] = {
      // One byte of the real sample made a code: all its text is still there but that byte.
      {"a note code", withCode('\xE2'), "the document ends inside a note opened at byte 448", ""},
      {"an old note code", withCode('\xD2'), "the document ends inside a note opened at byte 448",
       ""},
      {"a header code", withCode('\xD1'),
       "the document ends inside a header or footer opened at byte 448", ""},
      {"a block code", withCode('\xF2'),
       "the document ends inside a comment or summary opened at byte 448", ""},
      {"a printer command", withCode('\xDF'),
       "the document ends inside a printer command opened at byte 448", ""},
      // Documents cut short inside each: the text after the opening is the document's.
      {"a footnote cut short",
       Bytes(Doc().Text("Body").Footnote(Doc().Text("Kept note.")).Truncate(1)),
       "the document ends inside a note opened at byte 4", "BodyKept note.\n"},
      {"a header cut short",
       Bytes(
           Doc().Text("Body").HardReturn().Header(10, 75, Doc().Text("Kept header.")).Truncate(4)),
       "the document ends inside a header opened at byte 5", "Body\nKept header.\n"},
      {"a footer cut short", Bytes(Doc().Footer(10, 75, Doc().Text("Kept footer.")).Truncate(4)),
       "the document ends inside a footer opened at byte 0", "Kept footer.\n"},
      {"a comment cut short",
       Bytes(Doc().Text("Body ").Comment(Doc().Text("Kept comment.")).Truncate(1)),
       "the document ends inside a comment opened at byte 5", "Body Kept comment.\n"},
  };
  // Reading the packages back takes Python's docx and odf modules. Without them the docx and odt
  // files are still written and their status and messages checked; only the look at their text is
  // left out.
  const bool readers = RunProgram("/usr/bin/python3", {"-c", "import docx, odf"}).status == 0;
  for (const auto& c : cases) {
    ScratchDir dir;
    WriteFile(dir / "cut.wp", c.document);
    // The whole line on standard error, line end included. The manifest holds the same message
    // without that line end, which is why it is cut off for the comparison further down.
    const std::string says = dir / "cut.wp" + ": " + c.message + "; it was never closed\n";
    // What each output must hold: the end of the last paragraph, well after the code.
    // The sample's text but the byte made a code: as if it were the format's no-op.
    const std::string text = c.text.empty() ? Convert(withCode('\x80'), Format::kText) : c.text;
    EXPECT_EQ(Convert(c.document, Format::kText), text) << c.name;
    // Trailing line ends come off first; otherwise the search for the last line's start would find
    // the very end and the tail would be empty.
    std::string tail = text.substr(0, text.find_last_not_of('\n') + 1);
    // Takes the last line, or its last 40 characters if it is longer. "Body\nKept header." is 17
    // characters: the last line starts at 5 and the 40-character limit gives 0, so the tail is
    // "Kept header.". With no line end, rfind gives npos and adding 1 wraps it to 0, the start of
    // the text.
    tail = Words(tail.substr(
        std::max(tail.rfind('\n') + 1, tail.size() - std::min<size_t>(tail.size(), 40))));
    // All six runs name the same manifest, and each adds its line to it; that is where the count
    // of 6 after this loop comes from.
    for (const char* format : {"text", "html", "rtf", "markdown", "docx", "odt"}) {
      const std::string out = dir / (std::string("cut.") + format);
      const Ran run =
          RunConv({"-t", format, "--manifest", dir / "m.jsonl", "-o", out, dir / "cut.wp"});
      EXPECT_EQ(run.status, 1) << c.name << " as " << format;
      EXPECT_EQ(run.err, says) << c.name << " as " << format;
      std::string seen = ReadFile(out);
      // The sv suffix makes this a comparison of characters; two const char* would be compared by
      // address. Tags are removed before entities are decoded, since a decoded '<' from the text
      // could be taken for the start of a tag.
      if (format == "html"sv) seen = Unescape(StripTags(seen));
      if (format == "docx"sv || format == "odt"sv) {
        // Skips only the check of the contents. The run above has already added its manifest line,
        // so the count after the loop holds with or without the modules.
        if (!readers) continue;
        seen =
            RunProgram("/usr/bin/python3", {"-c",
                                            "import sys, docx\n"
                                            "from odf import opendocument, teletype, text\n"
                                            "f = sys.argv[1]\n"
                                            "if f.endswith('docx'): print(' '.join(p.text for p in "
                                            "docx.Document(f).paragraphs))\n"
                                            "else: print(' '.join(teletype.extractText(p) for p in "
                                            "opendocument.load(f).getElementsByType(text.P)))\n",
                                            out})
                .out;
      }
      // A search rather than an equality: the formats arrange the text differently, and what
      // matters is that its end, well past the unclosed code, has arrived.
      EXPECT_NE(Words(seen).find(tail), std::string::npos)
          << c.name << " as " << format << ": " << seen;
    }
    const std::string manifest = ReadFile(dir / "m.jsonl");
    EXPECT_EQ(std::count(manifest.begin(), manifest.end(), '\n'), 6);
    EXPECT_EQ(manifest.find("\"status\":\"converted\""), std::string::npos) << manifest;
    // Status and messages are matched as one piece of JSON, so the array must hold exactly this
    // one message, escaped as JsonString escapes it.
    EXPECT_NE(manifest.find("\"status\":\"damaged\",\"messages\":[" +
                            JsonString(says.substr(0, says.size() - 1)) + "]"),
              std::string::npos)
        << manifest;
    // --identify is run on the same file and must end its line with the same words as the
    // conversion's message, though it converts nothing.
    const Ran identified = RunConv({"--identify", dir / "cut.wp"});
    EXPECT_TRUE(identified.out.ends_with("; " + c.message + "; it was never closed\n"))
        << c.name << ": " << identified.out;
    // The same bytes through a pipe, which cannot be read twice or from the end backwards: the
    // text after the code has to be kept there as well.
    const Ran piped = RunConv({"-"}, WithInput(c.document));
    EXPECT_EQ(piped.status, 1) << c.name;
    EXPECT_EQ(piped.out, Convert(c.document, Format::kText)) << c.name;
  }
}

// --------------------------------------------------------------------- atomic output

std::string LargeDocument() {
  // 4000 lines of 40 characters and a line end make 164,000 bytes. The tests below rely on that
  // being more than their 64 KB file-size limit and more than a pipe holds by default on Linux.
  Doc doc;
  for (int i = 0; i < 4000; ++i) doc.Text("A line of text to make the output large.").HardReturn();
  return Bytes(doc);
}

// A file that another program shortens or lengthens while wp4conv reads it: what was read is
// converted and the change said with both sizes, damaged; the record (and so the manifest)
// gives the bytes read, which the output and the digest come from.
TEST(ConvDamaged, AFileThatChangesWhileItIsReadIsDamaged) {
  // Stands in for standard error: it gathers the messages of one conversion, each with a line end,
  // so that they can be compared as a single string. Inside this test its name hides the Lines
  // function.
  struct Lines final : Reporter {
    std::string lines;
    void Report(const std::string& line) override { lines += line + "\n"; }
  };
  Doc doc;
  // Each line is 41 characters and a hard return, so the document is 840,000 bytes. It must stay
  // well above the 300 KB at which the first case cuts it, or that cut would never happen.
  for (int i = 0; i < 20000; ++i)
    doc.Text("A line of text to make the document long.").HardReturn();
  const std::string document = Bytes(doc);
  const uint64_t size = document.size();
  Settings settings;
  // Settings holds a pointer to the glyph table, not a table, and this one object serves every
  // conversion in the test.
  settings.glyphs = &Glyphs();
  const struct {
    const char* name;
    // Called from inside the conversion with the number of bytes handed over so far, which lets a
    // case change the file at a known point without a second process or any timing.
    std::function<void(const std::string& path, uint64_t seen)> change;  // at each read
    bool shorter;
  } cases[] = {
      {"cut to 100 KB once 300 KB are read",
       [](const std::string& path, uint64_t seen) {
         // Shifts bind tighter than comparisons, so the limits are 307,200 and 102,400 bytes. The
         // second condition makes the cut happen once: after it the file is exactly 100 KB and the
         // test is false. What was read before the cut, over 300 KB, is what gets converted.
         if (seen >= 300 << 10 && fs::file_size(path) > 100 << 10) fs::resize_file(path, 100 << 10);
       },
       true},
      {"grown by a line at the first read",
       [size](const std::string& path, uint64_t) {
         // The file has its first size only until the line is added, so it grows once however
         // often this is called. The size is captured by value, as the lambda is kept in the table
         // as a std::function.
         if (fs::file_size(path) == size) std::ofstream(path, std::ios::app) << "Appended.\n";
       },
       false},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    const std::string path = dir / "long.wp";
    WriteFile(path, document);
    InputRecord record;
    uint64_t seen = 0;
    // The tap sees each block as it is read. The total is advanced before the change is applied,
    // so the block just read counts towards the 300 KB.
    record.tap = [&](const char*, size_t count) { c.change(path, seen += count); };
    Lines reporter;
    Workspace workspace(Module());
    const Outcome outcome =
        Convert(workspace, {.path = path}, {.path = dir / "long.txt"},
                {.settings = settings, .reporter = reporter, .record = &record});
    EXPECT_EQ(outcome, Outcome::kDamaged) << c.name;
    // Just one message, with the size found at the start and the number of bytes really read. The
    // second figure comes from the record, since where a cut falls depends on the size of the
    // reads.
    EXPECT_EQ(reporter.lines, path + ": changed while it was read: " + std::to_string(size) +
                                  " bytes at the start, " + std::to_string(record.size) + " read\n")
        << c.name;
    // The cut document gives fewer bytes than its first size, the grown one at least as many. The
    // line after this then ties the record to the bytes the tap was given.
    EXPECT_EQ(record.size < size, c.shorter) << c.name << ": " << record.size;
    EXPECT_EQ(record.size, seen) << c.name;
    const std::string text = ReadFile(dir / "long.txt");
    EXPECT_TRUE(text.starts_with("A line of text")) << c.name;
    // The added line must reach the output: the input is read to its end as it is then, not just
    // to the size it had when opened.
    EXPECT_EQ(text.ends_with("Appended.\n"), !c.shorter) << c.name;
  }
  // Unchanged, nothing is said.
  ScratchDir dir;
  WriteFile(dir / "long.wp", document);
  Lines reporter;
  // The control: same document, same settings, but no record and so no tap. Without it, a
  // converter that called every file changed would pass the cases above.
  Workspace workspace(Module());
  EXPECT_EQ(Convert(workspace, {.path = dir / "long.wp"}, {.path = dir / "long.txt"},
                    {.settings = settings, .reporter = reporter}),
            Outcome::kConverted);
  EXPECT_EQ(reporter.lines, "");
}

TEST(ConvAtomicOutput, AFailedWriteLeavesTheOldFileAndNoTemporary) {
  ScratchDir dir;
  WriteFile(dir / "big.wp", LargeDocument());
  WriteFile(dir / "out.txt", "old");
  RunOptions limited;
  // 65,536 bytes, less than half of what the output needs, so the write fails part way, after a
  // good deal has already been written.
  limited.fileSizeLimit = 64 * 1024;  // the output needs about 170 KB
  const Ran run = RunConv({"-o", dir / "out.txt", dir / "big.wp"}, limited);
  EXPECT_EQ(run.status, 3);
  EXPECT_NE(run.err.find("out.txt: cannot write: "), std::string::npos) << run.err;
  EXPECT_EQ(ReadFile(dir / "out.txt"), "old");
  // The scratch folder holds the same two names as before the run, so the temporary file was
  // removed on the way out, not merely left unrenamed.
  EXPECT_EQ(dir.Files(), (std::vector<std::string>{"big.wp", "out.txt"}));
}

TEST(ConvAtomicOutput, ASuccessfulWriteReplacesTheFileWhole) {
  ScratchDir dir;
  WriteFile(dir / "big.wp", LargeDocument());
  WriteFile(dir / "out.txt", "old");
  const Ran run = RunConv({"-o", dir / "out.txt", dir / "big.wp"});
  EXPECT_EQ(run.status, 0) << run.err;
  // Compared with a conversion made inside the test, so the program's file output and the
  // library's result must agree byte for byte.
  EXPECT_EQ(ReadFile(dir / "out.txt"), Convert(LargeDocument(), Format::kText));
  EXPECT_EQ(dir.Files(), (std::vector<std::string>{"big.wp", "out.txt"}));
}

// Outputs into a new folder (absent when planned): each appears whole under its name with
// the umask's permissions, and a failed write leaves nothing there at all.
TEST(ConvAtomicOutput, NewOutputsAppearWholeOrNotAtAll) {
  ScratchDir dir;
  fs::create_directories(dir / "in");
  WriteFile(dir / "in/a.wp", LargeDocument());
  WriteFile(dir / "in/b.wp", Bytes(Doc().Text("small")));
  const Ran run = RunConv({"-r", "-d", dir / "out", dir / "in"});
  EXPECT_EQ(run.status, 0) << run.err;
  // With -r an output keeps the input's whole name and adds to it, a.wp giving a.wp.txt; without
  // -r the extension is replaced and a.wp gives a.txt.
  EXPECT_EQ(ReadFile(dir / "out/a.wp.txt"), Convert(LargeDocument(), Format::kText));
  EXPECT_EQ(ReadFile(dir / "out/b.wp.txt"), "small\n");
  // umask can be read only by setting it, so it is set to 0 and put back at once. Until then a new
  // file would get wider permissions, so nothing may be created between the two calls.
  const mode_t mask = umask(0);
  umask(mask);
  struct stat info {};
  ASSERT_EQ(stat((dir / "out/b.wp.txt").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
  // A temporary name still linked to the file would make this 2, even if the output itself looked
  // right.
  EXPECT_EQ(fs::hard_link_count(dir / "out/b.wp.txt"), 1u);
  RunOptions limited;
  limited.fileSizeLimit = 64 * 1024;
  const Ran failed = RunConv({"-r", "-d", dir / "failed", dir / "in"}, limited);
  // The limit applies to each file, not to their sum: a.wp's 164,000 bytes fail while b.wp's few
  // are written. The status is the failure's, and the one name left shows that neither a part of
  // a.wp.txt nor a temporary stayed.
  EXPECT_EQ(failed.status, 3) << failed.err;
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir / "failed"))
    left.push_back(entry.path().filename());
  EXPECT_EQ(left, (std::vector<std::string>{"b.wp.txt"}));
}

// A file that appears at an output's name after planning found none there is replaced whole.
TEST(ConvAtomicOutput, AFileThatAppearsMeanwhileIsReplaced) {
  ScratchDir dir;
  // Used directly, in the order the class needs: Create, Write, then Commit or Abandon. Working on
  // it in this process lets the test put a file at the name between Create and Commit, which it
  // could not time from outside.
  os::AtomicFile file;
  std::string error;
  ASSERT_TRUE(file.Create(dir / "out.txt", error, {.absent = true})) << error;
  WriteFile(dir / "out.txt", "appeared");
  ASSERT_TRUE(file.Write("new", 3, error)) << error;
  ASSERT_TRUE(file.Commit(error)) << error;
  EXPECT_EQ(ReadFile(dir / "out.txt"), "new");
  EXPECT_EQ(dir.Files(), (std::vector<std::string>{"out.txt"}));
  os::AtomicFile dropped;
  ASSERT_TRUE(dropped.Create(dir / "dropped.txt", error, {.absent = true})) << error;
  ASSERT_TRUE(dropped.Write("gone", 4, error)) << error;
  // Abandon must undo Create and Write completely: neither the chosen name nor a temporary one may
  // be left in the folder.
  dropped.Abandon();
  EXPECT_EQ(dir.Files(), (std::vector<std::string>{"out.txt"}));
}

// An output that is a device or a pipe is written, never replaced by a file of that name.
TEST(ConvAtomicOutput, AnOutputThatIsAPipeIsWrittenNotReplaced) {
  ScratchDir dir;
  WriteFile(dir / "big.wp", LargeDocument());
  const std::string fifo = dir / "out.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The test holds a writing end open too, so the reader sees the end only after wp4conv.
  const int readEnd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(readEnd, 0);
  // The order of the two opens matters. Opening a FIFO for writing waits until it has a reader, so
  // the reading end comes first, and without O_NONBLOCK that one would wait for a writer.
  // O_CLOEXEC keeps both ends out of wp4conv, which must hold only the end it opens itself.
  const int heldOpen = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(heldOpen, 0);
  // Clears O_NONBLOCK, needed only for the open: from here a read waits for data instead of
  // failing at once while the pipe is empty.
  fcntl(readEnd, F_SETFL, 0);
  std::string received;
  // Has to run beside wp4conv: the output is larger than the pipe's buffer, so with nobody reading
  // the program would wait in its write and RunConv would not return.
  std::thread reader([&] {
    char block[65536];
    ssize_t got;
    while ((got = read(readEnd, block, sizeof block)) > 0)
      received.append(block, static_cast<size_t>(got));
  });
  const Ran run = RunConv({"-o", fifo, dir / "big.wp"});
  // Must come before the join. While this end is open the reader's read waits for more and never
  // returns 0, so the thread would not finish.
  close(heldOpen);
  reader.join();
  close(readEnd);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_EQ(received, Convert(LargeDocument(), Format::kText));
  EXPECT_EQ(dir.Files(), (std::vector<std::string>{"big.wp", "out.fifo"}));
}

// -o does not make missing folders and names the one that is absent. -d does make its folder, but
// here it would have to lie beneath "file", a regular file. Both are failures to write, status 3,
// not wrong command lines.
TEST(ConvAtomicOutput, AnOutputDirectoryThatCannotBeMadeIsStatusThree) {
  ScratchDir dir;
  WriteFile(dir / "a.wp", "text");
  WriteFile(dir / "file", "");
  const Ran missing = RunConv({"-o", dir / "no/such/dir/a.txt", dir / "a.wp"});
  EXPECT_EQ(missing.status, 3);
  EXPECT_EQ(missing.err, dir / "no/such/dir/a.txt" + ": cannot create: the folder " +
                             dir / "no/such/dir" + " does not exist\n");
  EXPECT_EQ(RunConv({"-d", dir / "file/sub", dir / "a.wp"}).status, 3);
}

TEST(ConvAtomicOutput, NeverOverwritesAnInput) {
  ScratchDir dir;
  WriteFile(dir / "a.wp", "text of a");
  WriteFile(dir / "a.txt", "text of the other a");
  // Refused as a wrong command line, with status 64, before the file is opened for writing: the
  // old contents are read back at the end.
  const Ran same = RunConv({"-o", dir / "a.wp", dir / "a.wp"});
  EXPECT_EQ(same.status, 64);
  EXPECT_NE(same.err.find("would overwrite an input"), std::string::npos) << same.err;
  // a.wp would become a.txt, which is another input.
  const Ran other = RunConv({"-d", dir.path(), dir / "a.wp", dir / "a.txt"});
  EXPECT_EQ(other.status, 64);
  EXPECT_EQ(ReadFile(dir / "a.wp"), "text of a");
  EXPECT_EQ(ReadFile(dir / "a.txt"), "text of the other a");
}

// Both inputs would become out/letter.txt. The clash is found while planning, so not even the
// output folder is made and neither document is converted.
TEST(ConvAtomicOutput, TwoInputsWithOneOutputNameAreRefusedUpFront) {
  ScratchDir dir;
  fs::create_directories(dir / "x");
  fs::create_directories(dir / "y");
  WriteFile(dir / "x/letter.wp", "one");
  WriteFile(dir / "y/letter.wp", "two");
  const Ran run = RunConv({"-d", dir / "out", dir / "x/letter.wp", dir / "y/letter.wp"});
  EXPECT_EQ(run.status, 64);
  EXPECT_NE(run.err.find("would both write"), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(dir / "out"));
}

// Standard input's own file is an input like any other: -o x.wp - < x.wp replaced the document
// with its text.
TEST(ConvAtomicOutput, NeverOverwritesTheFileOnStandardInput) {
  ScratchDir dir;
  WriteFile(dir / "x.wp", "the document");
  fs::create_directories(dir / "dd");
  WriteFile(dir / "dd/stdin.txt", "another document");
  // The input's path travels in the environment and the arguments after the script, so the shell
  // never parses them as code, whatever characters the scratch folder's name holds.
  const std::string shell = "exec \"$0\" \"$@\" < \"$IN\"";
  // Two ways to the same clash: -o names the file outright, while -d with "-" writes stdin.txt in
  // its folder, which here is the very file being read.
  for (const auto& [in, args] :
       {std::pair{dir / "x.wp", std::vector<std::string>{"-o", dir / "x.wp", "-"}},
        std::pair{dir / "dd/stdin.txt", std::vector<std::string>{"-d", dir / "dd", "-"}}}) {
    // sh takes the first word after its script as $0, so the program stands there and "$@" holds
    // just its options.
    std::vector<std::string> command = {"-c", shell, WP4CONV_BINARY};
    command.insert(command.end(), args.begin(), args.end());
    RunOptions options;
    options.environment = {"IN=" + in};
    const Ran run = RunProgram("/bin/sh", command, options);
    EXPECT_EQ(run.status, 64) << in;
    EXPECT_NE(run.err.find("is the file standard input reads; writing it would destroy the input"),
              std::string::npos)
        << run.err;
  }
  EXPECT_EQ(ReadFile(dir / "x.wp"), "the document");
  EXPECT_EQ(ReadFile(dir / "dd/stdin.txt"), "another document");
}

// A replaced output keeps its permissions; a new one takes the umask's.
TEST(ConvAtomicOutput, AReplacedFileKeepsItsModeAndANewOneTakesTheUmask) {
  ScratchDir dir;
  WriteFile(dir / "a.wp", "text");
  WriteFile(dir / "private.txt", "old");
  chmod((dir / "private.txt").c_str(), 0600);
  WriteFile(dir / "shared.txt", "old");
  chmod((dir / "shared.txt").c_str(), 0664);
  // 0666 without 027 is 0640, what the new file must get. The mask also differs from both old
  // files on purpose: it would take group write from 0664, so that mode can only survive if it is
  // carried over.
  const std::string shell = "umask 027; exec \"$0\" \"$@\"";
  for (const char* name : {"private.txt", "shared.txt", "new.txt"}) {
    const Ran run = RunProgram("/bin/sh", {"-c", shell, WP4CONV_BINARY, "-o", dir / name, dir / "a.wp"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFile(dir / name), "text\n");
  }
  const auto mode = [&](const char* name) {
    struct stat info {};
    stat((dir / name).c_str(), &info);
    // 07777 keeps the set-id and sticky bits in the comparison along with the permissions, so a
    // replaced file may not gain one of them.
    return info.st_mode & 07777;
  };
  EXPECT_EQ(mode("private.txt"), 0600u);
  EXPECT_EQ(mode("shared.txt"), 0664u);
  EXPECT_EQ(mode("new.txt"), 0640u);
}

// --sync changes when the bytes reach the disk, not what they are: a new output, a replaced
// one that keeps its mode, and a device written in place.
TEST(ConvAtomicOutput, SyncWritesTheSameOutputs) {
  ScratchDir dir;
  WriteFile(dir / "a.wp", NamedDocument("example"));
  WriteFile(dir / "b.wp", NamedDocument("layout"));
  const Ran plain = RunConv({"-q", "-t", "html", "-d", dir / "plain", dir / "a.wp", dir / "b.wp"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  // Only a.html exists beforehand, so one run takes both paths: a.html is replaced and must keep
  // 0640, b.html is new.
  fs::create_directories(dir / "synced");
  WriteFile(dir / "synced/a.html", "old");
  chmod((dir / "synced/a.html").c_str(), 0640);
  const Ran synced =
      RunConv({"-q", "--sync", "-t", "html", "-d", dir / "synced", dir / "a.wp", dir / "b.wp"});
  ASSERT_EQ(synced.status, 0) << synced.err;
  for (const char* name : {"a.html", "b.html"})
    EXPECT_EQ(ReadFile(dir / ("synced/" + std::string(name))),
              ReadFile(dir / ("plain/" + std::string(name))))
        << name;
  struct stat info {};
  stat((dir / "synced/a.html").c_str(), &info);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(dir.Files(), (std::vector<std::string>{"a.wp", "b.wp", "plain", "synced"}));
  // /dev/null stands for an output written in place, with no temporary file and no rename. --sync
  // must not turn such a device into an error or a message.
  const Ran device = RunConv({"--sync", "-o", "/dev/null", dir / "a.wp"});
  EXPECT_EQ(device.status, 0) << device.err;
  EXPECT_EQ(device.err, "");
}

// The temporary file beside an output of 248 to 255 bytes fits the directory too.
TEST(ConvAtomicOutput, OutputNamesUpToTheLongestTheSystemTakes) {
  ScratchDir dir;
  WriteFile(dir / "a.wp", "text");
  // 255 bytes is the longest file name common Linux file systems take. A temporary name made by
  // adding to a 248-byte one could pass that limit, so the lengths run from there to the top.
  for (const size_t length : {248u, 251u, 255u}) {
    const std::string name = std::string(length - 4, 'n') + ".txt";
    WriteFile(dir / name, "old");
    const Ran replaced = RunConv({"-o", dir / name, dir / "a.wp"});
    EXPECT_EQ(replaced.status, 0) << length << ": " << replaced.err;
    EXPECT_EQ(ReadFile(dir / name), "text\n");
    // Removed so that the list at the end holds only a.wp, the long input and the output folder; a
    // temporary left by any of these runs would show there.
    fs::remove(dir / name);
  }
  // A 251-byte input name gives a 255-byte output name in -d's folder.
  const std::string input = std::string(248, 'i') + ".wp";
  // 248 and 3 characters make the 251-byte input name; ".txt" added to it makes exactly 255.
  WriteFile(dir / input, "text");
  const Ran run = RunConv({"-r", "-d", dir / "out", dir / input});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(dir / ("out/" + input + ".txt")), "text\n");
  EXPECT_EQ(dir.Files(), (std::vector<std::string>{"a.wp", input, "out"}));
}

// A name holding a line break or a terminal's escape sequence shows escaped in messages; one
// that is not UTF-8 gives valid UTF-8 wherever a format writes the name.
TEST(ConvNames, MessagesEscapeControlCharactersAndTitlesAreValidUtf8) {
  ScratchDir dir;
  // Printed raw, this name would break the message in two, with a second line that looks like the
  // program's own summary, and would clear the screen.
  const std::string forged = "a\nwp4conv: 0 files\x1b[2J.wp";
  WriteFile(dir / forged, Bytes(Doc().Text("x").Bytes({0xC0, 0})));
  const Ran damaged = RunConv({"-o", dir / "out.txt", dir / forged});
  EXPECT_EQ(damaged.status, 1);
  // The line break and the escape byte each appear as visible characters, \n and \x1b, so the
  // message stays one line. The offset is the document's length: one letter and the two bytes of a
  // code cut short.
  EXPECT_EQ(damaged.err, dir / "a\\nwp4conv: 0 files\\x1b[2J.wp: malformed function code at byte 3\n");

  const std::string latin1 = "caf\xE9 \x01.wp";  // é in Latin-1, then a control character
  WriteFile(dir / latin1, "Text.");
  // The title is the name without its extension. The byte that is not UTF-8 and the control
  // character each become one U+FFFD; the space between them stays.
  const std::string title = "caf\uFFFD \uFFFD";
  for (const char* format : {"html", "rtf", "docx", "odt"}) {
    const std::string out = dir / (std::string("out.") + format);
    const Ran run = RunConv({"-t", format, "-o", out, dir / latin1});
    EXPECT_EQ(run.status, 0) << format << ": " << run.err;
    std::string named = ReadFile(out);
    if (std::string_view(format) == "docx" || std::string_view(format) == "odt") {
      // docx and odt are ZIP archives whose title sits in a compressed part, so that part is
      // unpacked first; searching the file's own bytes would not find it.
      const Ran unzip = RunProgram(FindProgram("python3"),
                                   {"-c",
                                    "import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
                                    "sys.stdout.buffer.write(z.read(sys.argv[2]))",
                                    out, std::string_view(format) == "docx" ? "docProps/core.xml"
                                                                             : "meta.xml"});
      named = unzip.out;
    }
    // ValidUtf8 leaving the text unchanged means there was nothing in it to replace.
    EXPECT_EQ(ValidUtf8(named), named) << format;
    // RTF writes a character as a signed 16-bit number, so U+FFFD, 65533, becomes 65533 - 65536 =
    // -3. The '?' after it is what a reader without Unicode shows instead.
    if (std::string_view(format) == "rtf")
      EXPECT_NE(named.find("{\\title caf\\u-3? \\u-3?}"), std::string::npos) << named;
    else
      EXPECT_NE(named.find(title), std::string::npos) << format << ": " << named;
  }
}

// --------------------------------------------------------------------- batches

TEST(ConvBatch, ParallelGivesTheSameOutputsAsSerial) {
  ScratchDir dir;
  std::vector<std::string> inputs;
  for (const std::string& name : kDocumentNames) {
    WriteFile(dir / (name + ".wp"), NamedDocument(name));
    inputs.push_back(dir / (name + ".wp"));
  }
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    const std::string name = dir / ("random" + std::to_string(seed) + ".wp");
    WriteFile(name, Bytes(wp4test::RandomDocument(seed, 400, seed % 4 == 0)));
    inputs.push_back(name);
  }
  // The random documents are thick with codes: only --force reads them as WordPerfect 4.x.
  for (const char* format : {"text", "html", "rtf", "markdown", "trace"}) {
    // The two command lines differ only in the number of workers and the output folder, so any
    // difference in files or messages comes from running in parallel.
    std::vector<std::string> serial = {"-t", format,    "-j", "1",
                                       "-q", "--force", "-d", dir / "serial"};
    std::vector<std::string> parallel = {"-t", format,    "-j", "4",
                                         "-q", "--force", "-d", dir / "parallel"};
    serial.insert(serial.end(), inputs.begin(), inputs.end());
    parallel.insert(parallel.end(), inputs.begin(), inputs.end());
    const Ran one = RunConv(serial);
    const Ran four = RunConv(parallel);
    EXPECT_EQ(one.status, 1) << one.err;  // the malformed random documents
    EXPECT_EQ(four.status, one.status);
    std::vector<std::string> oneLines, fourLines;
    // Workers finish in no fixed order, so the messages are compared as sorted lines. Both texts
    // go through one loop body, by pointer, so the split and the sort cannot differ between them.
    for (auto [text, lines] : {std::pair{&one.err, &oneLines}, {&four.err, &fourLines}}) {
      std::istringstream in(*text);
      for (std::string line; std::getline(in, line);) lines->push_back(line);
      std::sort(lines->begin(), lines->end());
    }
    EXPECT_EQ(fourLines, oneLines);
    const std::vector<std::string> files = [&] {
      std::vector<std::string> list;
      for (const auto& entry : fs::directory_iterator(dir / "serial"))
        list.push_back(entry.path().filename().string());
      return list;
    }();
    // Without this count, an input that got no output in the serial run would go unnoticed, since
    // the comparison below goes through that run's files only.
    EXPECT_EQ(files.size(), inputs.size());
    for (const std::string& file : files)
      EXPECT_EQ(ReadFile(dir / ("parallel/" + file)), ReadFile(dir / ("serial/" + file)))
          << format << " " << file;
    // Both folders are emptied before the next format, or its file count would include this
    // format's outputs.
    fs::remove_all(dir / "serial");
    fs::remove_all(dir / "parallel");
  }
}

TEST(ConvBatch, EndsWithASummaryUnlessQuietAndShowsNoProgressOffATerminal) {
  ScratchDir dir;
  WriteFile(dir / "good.wp", NamedDocument("example"));
  // One input for each outcome: converted, damaged and refused. The damaged one still gets an
  // output file, the refused one does not.
  WriteFile(dir / "bad.wp", Bytes(Doc().Text("x").Bytes({0xC0, 0})));
  WriteFile(dir / "zip.wp", "PK\x03\x04 archive");
  const Ran run = RunConv({"-d", dir / "out", dir / "good.wp", dir / "bad.wp", dir / "zip.wp"});
  EXPECT_EQ(run.status, 2);  // the worst: a refused input
  // The sizes and times differ from run to run, so only their form is checked. The line end before
  // the summary shows that messages came first, the one after it that nothing follows.
  EXPECT_TRUE(std::regex_search(run.err,
                                std::regex("\nwp4conv: 3 files, 1 converted, 1 damaged, 1 refused; "
                                           "[0-9.]+ MB in [0-9.]+ s \\([0-9.]+ MB/s\\)\n$")))
      << run.err;
  // A progress line redrawn in place would need carriage returns. Standard error is captured here,
  // not a terminal, so there must be none.
  EXPECT_EQ(run.err.find('\r'), std::string::npos);
  EXPECT_TRUE(fs::exists(dir / "out/good.txt"));
  EXPECT_TRUE(fs::exists(dir / "out/bad.txt"));
  EXPECT_FALSE(fs::exists(dir / "out/zip.txt"));
  const Ran quiet =
      RunConv({"-q", "-d", dir / "quiet", dir / "good.wp", dir / "bad.wp", dir / "zip.wp"});
  EXPECT_EQ(quiet.err.find("files,"), std::string::npos) << quiet.err;
}

// --------------------------------------------------------------------- options

TEST(ConvOptions, StandardInputAndOutputMatchFiles) {
  ScratchDir dir;
  const std::string document = NamedDocument("example");
  WriteFile(dir / "example.wp", document);
  for (const char* format : {"text", "html", "rtf", "md", "trace"}) {
    const Ran piped = RunConv({"-t", format, "-"}, WithInput(document));
    const Ran filed = RunConv({"-t", format, "-o", dir / "out", dir / "example.wp"});
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(filed.status, 0) << filed.err;
    if (std::string_view(format) == "html" || std::string_view(format) == "rtf") {
      // The title is the input's name.
      EXPECT_NE(ReadFile(dir / "out").find("example"), std::string::npos);
      // Read from a pipe the document has no file name to give as its title, so these two formats
      // cannot match byte for byte and only the file's own title is checked.
      continue;
    }
    EXPECT_EQ(piped.out, ReadFile(dir / "out")) << format;
  }
}

TEST(ConvOptions, TheBufferSizeChangesNothingButSpeed) {
  const std::string document = NamedDocument("example");
  const std::string expected = Convert(document, Format::kText);
  // The small sizes matter most: they put more read boundaries into the document, and a code or a
  // word split by one must come out as if it had been read in one piece.
  for (const char* kb : {"1", "2", "64", "1024"}) {
    const Ran run = RunConv({"--buffer-kb", kb, "-"}, WithInput(document));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, expected) << kb;
  }
}

TEST(ConvOptions, CharsetNamesTheSetOfTheUpperCodes) {
  // 0xD5 is a box corner in the IBM PC set and a dotless i in code page 850; control codes
  // are DOS's glyphs in both.
  const std::string document = Bytes(Doc().ExtendedChar(0xD5).ExtendedChar(0x01).HardReturn());
  EXPECT_EQ(RunConv({"-"}, WithInput(document)).out, "\u2552\u263A\n");
  EXPECT_EQ(RunConv({"--charset", "CP850", "-"}, WithInput(document)).out, "\u0131\u263A\n");
}

TEST(ConvOptions, CharsetsWithCombiningMarksGiveTheirLetters) {
  // These sets hold a letter back in case a combining mark follows; each code is still its
  // own letter.
  const std::string document = Bytes(Doc().ExtendedChar(0xE0).ExtendedChar(0xE9).HardReturn());
  // The second letter shows whether the held one was written in its place: 0xE0 and 0xE9 lie 9
  // apart, as do U+05D0 and U+05D9, so a lost or swapped letter cannot pass.
  EXPECT_EQ(RunConv({"--charset", "CP1255", "-"}, WithInput(document)).out, "\u05D0\u05D9\n");
  EXPECT_EQ(RunConv({"--charset", "CP1258", "-"}, WithInput(document)).out, "\u00E0\u00E9\n");
}

// Some character sets give control characters for upper codes (ISIRI-3342 C0 controls for
// 0x80..0x9F, IBM1390 SUB, ISO-8859-1 the C1 controls): each becomes U+FFFD, as a code a set
// has no character for, so that no output holds a control character its writer did not write
// (the terminal sees no ESC, XML only characters it allows), in the text, a header, a note,
// a comment and the summary alike.
TEST(ConvOptions, NoCharacterSetPutsControlCharactersIntoTheOutput) {
  Doc upper;
  // The counter is an int because a uint8_t would go from 0xFF back to 0 and the loop would never
  // end. It adds all 128 codes from 0x80 to 0xFF.
  for (int code = 0x80; code < 0x100; ++code) upper.ExtendedChar(static_cast<uint8_t>(code));
  // The same 128 codes are placed in the summary, a header, the body, a footnote and a comment,
  // since a format may write each of these in its own way and has to filter all of them.
  const Doc d = Doc()
                    .Summary(Doc().Text("Author ").Then(upper))
                    .Header(10, 75, Doc().Then(upper))
                    .Then(upper)
                    .Footnote(Doc().Then(upper))
                    .Comment(Doc().Then(upper))
                    .HardReturn();
  ScratchDir dir;
  WriteFile(dir / "upper.wp", Bytes(d));
  // Prints the control characters a file holds other than tab, line feed, carriage return and
  // form feed; for a package, those of each of its parts.
  const char* kControls =
      "import re, sys, zipfile\n"
      "f = sys.argv[1]\n"
      "parts = [open(f, 'rb').read()]\n"
      "if f.endswith(('docx', 'odt')):\n"
      "  z = zipfile.ZipFile(f)\n"
      "  parts = [z.read(n) for n in z.namelist() if n.endswith(('.xml', '.rels'))]\n"
      "for p in parts:\n"
      "  for c in re.findall('[\\x00-\\x08\\x0b\\x0e-\\x1f\\x7f-\\x9f\\ufffe\\uffff]', "
      "p.decode('utf-8')): print(hex(ord(c)))\n";
  for (const char* charset : {"ISIRI-3342", "IBM1390", "ISO-8859-1"}) {
    // Built in the test only to learn whether this system's iconv knows the set. A set it lacks is
    // passed over, as the program could not use it either.
    GlyphTable table;
    std::string error;
    if (!BuildGlyphTable(charset, table, error)) continue;  // a build without iconv's sets
    for (const char* format : {"text", "html", "rtf", "markdown", "docx", "odt"}) {
      const std::string out = dir / (std::string("upper.") + format);
      const Ran run = RunConv({"--charset", charset, "-t", format, "-o", out, dir / "upper.wp"});
      ASSERT_EQ(run.status, 0) << charset << " " << format << ": " << run.err;
      const Ran controls = RunProgram("/usr/bin/python3", {"-c", kControls, out});
      EXPECT_EQ(controls.status, 0) << controls.err;
      EXPECT_EQ(controls.out, "") << charset << " as " << format;
    }
    // Finding U+FFFD shows that the codes were replaced rather than silently dropped, which the
    // search for control characters alone would not tell apart.
    const Ran text = RunConv({"--charset", charset, dir / "upper.wp"});
    EXPECT_NE(text.out.find("\uFFFD"), std::string::npos) << charset;
  }
}

// Command lines that are wrong, and the first line each gives: our words, never the parser's.
struct UsageCase {
  const char* name;
  std::vector<std::string> args;
  // Without the "wp4conv: " before it and the usage text after it, which the test adds to every
  // case.
  std::string message;
};

// The named inputs do not exist where the test runs, so an entry passes only if the command line
// is judged before any file is opened. Options are reported by their long name even when the short
// one was typed, so "-t" without a value speaks of --to.
const UsageCase kUsageErrors[] = {
    {"UnknownFormat",
     {"-t", "doc", "a.wp"},
     "unknown format 'doc'; -t takes text, html, rtf, markdown (or md), docx, odt, layout, pdf or "
     "trace"},
    {"FormatMissing", {"a.wp", "-t"}, "--to takes a FORMAT"},
    {"OutputMissing", {"a.wp", "-o"}, "--output takes a FILE ('-' for standard output)"},
    {"DirectoryMissing", {"a.wp", "-d"}, "--output-dir takes a DIR"},
    {"ManifestMissing", {"a.wp", "--manifest"}, "--manifest takes a FILE"},
    {"JobsNotANumber",
     {"-j", "many", "a.wp"},
     "--jobs takes a number of workers from 0 (one per processor) to 1024, got 'many'"},
    {"JobsNegative",
     {"-j", "-2", "a.wp"},
     "--jobs takes a number of workers from 0 (one per processor) to 1024, got '-2'"},
    {"BufferOfNothing",
     {"--buffer-kb", "0", "a.wp"},
     "--buffer-kb takes a size in kilobytes from 1 to 65536, got '0'"},
    {"BufferTooLarge",
     {"--buffer-kb", "99999999999", "a.wp"},
     "--buffer-kb takes a size in kilobytes from 1 to 65536, got '99999999999'"},
    {"FlagWithAValue", {"--quiet=yes", "a.wp"}, "--quiet takes no value"},
    {"UnknownOption", {"--bogus", "a.wp"}, "unknown option '--bogus'"},
    {"UnknownOptionWithAnEscape", {"--\x1b[2J", "a.wp"}, "unknown option '--\\x1b[2J'"},
    {"UnknownCharset",
     {"--charset", "NO-SUCH-SET", "a.wp"},
     "unknown character set 'NO-SUCH-SET'"},
    {"OutputWithTwoInputs", {"-o", "out.txt", "a.wp", "b.wp"},
     "-o takes one input; use -d DIR for several"},
    {"TwoInputsWithoutDirectory", {"a.wp", "b.wp"}, "several inputs need -d DIR"},
    {"OutputAndDirectory", {"-o", "out.txt", "-d", "out", "a.wp"}, "-o and -d exclude each other"},
    {"StandardInputTwice", {"-d", "out", "-", "-"}, "standard input ('-') can be read only once"},
    {"RecursiveWithoutDirectory", {"-r", "."}, "-r needs -d DIR, where the folders' trees are mirrored"},
    {"SkipExistingToStandardOutput", {"--skip-existing", "a.wp"},
     "--skip-existing needs -o FILE or -d DIR"},
    {"IdentifyWithAManifest", {"--identify", "--manifest", "m.jsonl", "a.wp"},
     "--identify converts nothing: it takes no --manifest or --skip-existing"},
    {"JsonWithoutIdentify", {"--json", "a.wp"}, "--json goes with --identify"},
    {"FollowLinksWithoutRecursive", {"--follow-links", "-d", "out", "a.wp"},
     "--follow-links goes with -r"},
    {"ManifestToStandardOutput", {"--manifest", "-", "a.wp"}, "the manifest - is an output"},
    {"PasswordsAndDocumentOnStandardInput", {"--password-file", "-", "-"},
     "standard input cannot hold both the passwords and a document; give --password-file "
     "another FILE, or the document as a FILE"},
    {"PasswordsOnStandardInputThatIsTheDocument", {"--password-file", "/dev/stdin"},
     "standard input cannot hold both the passwords and a document; give --password-file "
     "another FILE, or the document as a FILE"},
};

class ConvUsage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(ConvUsage, SaysWhatIsWrongInItsOwnWordsAndExits64) {
  ScratchDir dir;
  // Run in an empty scratch folder, so that relative names such as "out" or "m.jsonl" would appear
  // there if a wrong command line still created something; the last check finds the folder empty.
  const Ran run = RunConv(GetParam().args, InDirectory(dir.path()));
  EXPECT_EQ(run.status, 64);
  // The message must be the first line and the usage text must follow at once, with nothing of a
  // parser's own before or between them.
  EXPECT_TRUE(run.err.starts_with("wp4conv: " + GetParam().message + "\nUsage: wp4conv"))
      << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(dir.Files().empty());
}

INSTANTIATE_TEST_SUITE_P(, ConvUsage, ::testing::ValuesIn(kUsageErrors),
                         [](const auto& info) { return std::string(info.param.name); });

// Command lines that work, on what standard input holds: what each writes, and its status.
struct AcceptedCase {
  const char* name;
  std::vector<std::string> args;
  std::string input;
  std::string out;  // the start of standard output
  std::string err;  // all of standard error
};

// An empty args list stands for a command line without operands, which reads standard input. The
// entry with empty input shows that a message on standard error does not by itself raise the
// status above 0.
const AcceptedCase kAccepted[] = {
    {"FormatInCapitals", {"-t", "HTML", "-"}, "text", "<!DOCTYPE html>", ""},
    {"FormatInMixedCase", {"--to", "MarkDown", "-"}, "text", "text\n", ""},
    {"NoOperandReadsStandardInput", {}, "Plain text.\n", "Plain text.\n", ""},
    {"EmptyInputIsAnEmptyDocument",
     {"-"},
     "",
     "",
     "stdin: the file is empty; its output is an empty document\n"},
    {"OptionGivenTwiceTakesTheLast", {"-t", "rtf", "-t", "text", "-"}, "x", "x\n", ""},
};

class ConvAccepted : public ::testing::TestWithParam<AcceptedCase> {};

TEST_P(ConvAccepted, WritesTheOutputAndExits0) {
  const AcceptedCase& c = GetParam();
  const Ran run = RunConv(c.args, WithInput(c.input));
  EXPECT_EQ(run.status, 0) << run.err;
  // Only the start is compared, so a long output such as HTML needs just its first words, and an
  // empty `out` matches whatever is written. ConvAccepts checks that empty input gives no output
  // at all.
  EXPECT_TRUE(run.out.starts_with(c.out)) << run.out;
  EXPECT_EQ(run.err, c.err);
}

INSTANTIATE_TEST_SUITE_P(, ConvAccepted, ::testing::ValuesIn(kAccepted),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ConvOptions, NoOperandAtATerminalIsAUsageError) {
  if (!HaveTerminal()) GTEST_SKIP() << "no pseudo-terminal here";
  // The same empty command line that works with a pipe in kAccepted. At a terminal it would sit
  // waiting for typed text with no hint why, so it must end with a message instead.
  const TerminalRun run = RunAtTerminal({}, "");
  EXPECT_EQ(run.status, 64);
  EXPECT_NE(run.screen.find("wp4conv: no input files"), std::string::npos) << run.screen;
}

// A package's bytes would fill the screen and could drive the terminal: refused, as a
// compressor refuses, whether standard output is the default or asked for; text is shown.
TEST(ConvOptions, PackagesAreNotWrittenToATerminal) {
  if (!HaveTerminal()) GTEST_SKIP() << "no pseudo-terminal here";
  ScratchDir dir;
  WriteFile(dir / "a.wp", "Some text");
  for (const auto& [format, output] :
       {std::pair{"docx", ""}, {"ODT", ""}, {"docx", "-"}}) {
    // An empty `output` leaves standard output as the default, while "-" asks for it with -o; the
    // refusal must not depend on which. "ODT" in capitals shows that the format's name is
    // recognised in either case here too.
    std::vector<std::string> args = {"-t", format, dir / "a.wp"};
    if (*output != '\0') args.insert(args.begin(), {"-o", output});
    const TerminalRun run = RunAtTerminal(args, "");
    EXPECT_EQ(run.status, 64) << format;
    EXPECT_NE(run.screen.find(std::string("wp4conv: ") + (*format == 'O' ? "ODT" : "DOCX") +
                              " is a binary file, not written to a terminal; give -o FILE or -d "
                              "DIR, or send standard output to a file or a pipe"),
              std::string::npos)
        << run.screen;
    // "PK" opens every ZIP archive, and so every docx and odt: its absence shows that the refusal
    // came before the first byte was written.
    EXPECT_EQ(run.screen.find("PK"), std::string::npos) << run.screen;
  }
  const TerminalRun text = RunAtTerminal({dir / "a.wp"}, "");
  EXPECT_EQ(text.status, 0) << text.screen;
  EXPECT_NE(text.screen.find("Some text"), std::string::npos) << text.screen;
}

TEST(ConvOptions, StandardOutputIsCalledSo) {
  ScratchDir dir;
  WriteFile(dir / "a.wp", "text");
  // Each write to /dev/full fails for want of space. The shell sets up the redirection and exec
  // puts wp4conv in its place, so the status is the program's own.
  const Ran run =
      RunProgram("/bin/sh", {"-c", "exec \"$0\" \"$1\" >/dev/full", WP4CONV_BINARY, dir / "a.wp"});
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.err, "standard output: cannot write: No space left on device\n");
}

TEST(ConvOptions, HelpNamesWhatEachOptionTakes) {
  const Ran help = RunConv({"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* text :
       {"-t,--to FORMAT", "-o,--output FILE", "-d,--output-dir DIR", "-r,--recursive",
        "--follow-links",
        "-j,--jobs N", "--manifest FILE", "--skip-existing", "--charset NAME", "--buffer-kb N",
        "--module PATH", "--password-file FILE", "FILE ..."})
    EXPECT_NE(help.out.find(text), std::string::npos) << text;
  // The help names what each option takes, such as FILE, DIR or N, never a bare type. These two
  // words may therefore not appear in capitals anywhere in the help, its prose included.
  EXPECT_EQ(help.out.find("TEXT"), std::string::npos) << help.out;
  EXPECT_EQ(help.out.find("UINT"), std::string::npos) << help.out;
}

TEST(ConvOptions, HelpAndVersion) {
  const Ran help = RunConv({"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* text : {"--to", "--output-dir", "--jobs", "--charset", "--buffer-kb", "--module",
                           "Exit status", " 64 "})
    EXPECT_NE(help.out.find(text), std::string::npos) << text;
  const Ran version = RunConv({"--version"});
  EXPECT_EQ(version.status, 0);
  // Pins the program's own number and the start of the line about the filter module, but not what
  // that line says after it. A change of number has to be made here as well.
  EXPECT_TRUE(version.out.starts_with("wp4conv 1.0.0\nfilter module ")) << version.out;
}

TEST(ConvOptions, AModuleThatCannotBeLoadedIsStatusThree) {
  ScratchDir dir;
  WriteFile(dir / "a.wp", "text");
  // A module that cannot be loaded is a failure of the program's surroundings, like an output that
  // cannot be written, so it shares status 3 rather than the 64 of a wrong command line.
  const Ran run = RunConv({"--module", dir / "nothing.so", dir / "a.wp"});
  EXPECT_EQ(run.status, 3);
  EXPECT_NE(run.err.find("cannot load the filter module"), std::string::npos) << run.err;
  // The control for the run above: the same option with a module that exists must convert the
  // document, so the failure was the missing file's and not the option's.
  const Ran explicitPath = RunConv({"--module", WP4_MODULE_PATH, dir / "a.wp"});
  EXPECT_EQ(explicitPath.status, 0) << explicitPath.err;
  EXPECT_EQ(explicitPath.out, "text\n");
}

}  // namespace
}  // namespace wp4conv::test
