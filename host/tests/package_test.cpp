// The DOCX and ODT packages as other programs read them: python-docx and odfpy find each
// document's paragraphs, runs, tab stops, sections, headers and notes (check_packages.py);
// LibreOffice reads the same text as the text output and prints headers at the top of the
// page and notes at its foot; damaged documents and unwritable outputs still give a sound
// package or none at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>

#include "conv_support.h"

#ifndef WP4CONV_NO_PACKAGES
#include "../../fuzz/package_checks.h"

namespace wp4conv::test {
namespace {

using wp4test::Doc;

const char* kPython = "/usr/bin/python3";

// The test documents, each to DIR/NAME.docx and DIR/NAME.odt.
void WritePackages(const ScratchDir& dir, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    WriteFile(dir / (name + ".docx"), Convert(NamedDocument(name), Format::kDocx));
    WriteFile(dir / (name + ".odt"), Convert(NamedDocument(name), Format::kOdt));
  }
}

bool HaveReaders() {
  return RunProgram(kPython, {"-c", "import docx, odf"}).status == 0;
}

TEST(ConvPackages, ReadersFindWhatEachDocumentHolds) {
  if (!HaveReaders()) GTEST_SKIP() << "python3-docx or python3-odf is not installed";
  ScratchDir dir;
  WritePackages(dir, kDocumentNames);
  std::vector<std::string> args = {std::string(WP4CONV_TESTS_SOURCE_DIR) + "/check_packages.py",
                                   dir.path()};
  args.insert(args.end(), kDocumentNames.begin(), kDocumentNames.end());
  const Ran run = RunProgram(kPython, args);
  EXPECT_EQ(run.status, 0) << run.out << run.err;
}

// Every character the filter can produce, and some a file name can hold, reach the XML as
// characters it may hold.
TEST(ConvPackages, EveryCharacterIsWellFormedXml) {
  if (!HaveReaders()) GTEST_SKIP() << "python3-docx or python3-odf is not installed";
  Doc d;
  for (int code = 1; code < 256; ++code)
    if (code != 0x0A && code != 0x0D && (code < 0x80 || code > 0xBF)) d.ExtendedChar(static_cast<uint8_t>(code));
  d.Text("<&>\"'").HardReturn();
  d.Header(10, 75, Doc().Text("a < b & c"));
  d.Text("x").Note(0xE2, {1, 0}, 10, 75, Doc().Text("]]> in a note"));
  ScratchDir dir;
  WriteFile(dir / "chars.wp", Bytes(d));
  for (const char* format : {"docx", "odt"}) {
    const Ran run = RunConv({"-q", "-t", format, "-d", dir.path(), dir / "chars.wp"});
    EXPECT_EQ(run.status, 0) << run.err;
  }
  const Ran run = RunProgram(
      kPython, {"-c",
                "import sys, zipfile, xml.dom.minidom as m\n"
                "for f in sys.argv[1:]:\n"
                "  z = zipfile.ZipFile(f)\n"
                "  for n in z.namelist():\n"
                "    if n.endswith(('.xml', '.rels')): m.parseString(z.read(n))\n"
                "  t = z.read('word/document.xml' if f.endswith('x') else 'content.xml')\n"
                "  assert '\\u263a'.encode() in t and '\\ufffd'.encode() not in t, f\n",
                dir / "chars.docx", dir / "chars.odt"});
  EXPECT_EQ(run.status, 0) << run.err;
}

// A damaged document gives a package of what could be read, and exit status 1; an output
// that cannot be written leaves nothing behind.
TEST(ConvPackages, DamagedInputStillGivesAPackage) {
  if (!HaveReaders()) GTEST_SKIP() << "python3-docx or python3-odf is not installed";
  ScratchDir dir;
  Doc d;
  d.Text("Before the damage.").HardReturn().Bytes({0xC0, 1, 2, 3, 4, 0x00});
  d.Text("After it.").HardReturn().Header(10, 75, Doc().Text("cut short"));
  d.Truncate(4);
  WriteFile(dir / "damaged.wp", Bytes(d));
  for (const char* format : {"docx", "odt"}) {
    const Ran run = RunConv({"-q", "-t", format, "-d", dir.path(), dir / "damaged.wp"});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("malformed function code"), std::string::npos) << run.err;
  }
  const Ran read = RunProgram(
      kPython, {"-c",
                "import sys, docx\n"
                "from odf import opendocument, teletype\n"
                "from odf.text import P\n"
                "t = ' '.join(p.text for p in docx.Document(sys.argv[1]).paragraphs)\n"
                "assert 'Before the damage.' in t and 'After it.' in t, t\n"
                "d = opendocument.load(sys.argv[2])\n"
                "t = ' '.join(teletype.extractText(p) for p in d.text.getElementsByType(P))\n"
                "assert 'Before the damage.' in t and 'After it.' in t, t\n",
                dir / "damaged.docx", dir / "damaged.odt"});
  EXPECT_EQ(read.status, 0) << read.err;
}

TEST(ConvPackages, AnOutputThatCannotBeWrittenLeavesNoFile) {
  ScratchDir dir;
  WriteFile(dir / "in.wp", NamedDocument("example"));
  RunOptions limited;
  limited.fileSizeLimit = 2000;  // the package is larger
  for (const char* format : {"docx", "odt"}) {
    const std::string out = dir / (std::string("out.") + format);
    const Ran run = RunConv({"-q", "-t", format, "-o", out, dir / "in.wp"}, limited);
    EXPECT_EQ(run.status, 3) << run.err;
    EXPECT_EQ(dir.Files(), std::vector<std::string>{"in.wp"});
  }
}

// A document of more parts than the classic archive counts (65535) takes the ZIP64 end
// records, which every reader finds its parts through: a header of its own on each page.
TEST(ConvPackages, ManyHeadersTakeZip64Records) {
  if (!HaveReaders()) GTEST_SKIP() << "python3-docx or python3-odf is not installed";
  Doc d;
  for (int i = 0; i < 66000; ++i)
    d.Header(10, 75, Doc().Text("Header " + std::to_string(i))).Text("x").HardPage();
  const std::string docx = Convert(Bytes(d), Format::kDocx);
  EXPECT_EQ(wp4fuzz::CheckPackage(docx, false), "");
  ScratchDir dir;
  WriteFile(dir / "many.docx", docx);
  const Ran run = RunProgram(
      kPython, {"-c",
                "import sys, zipfile\n"
                "z = zipfile.ZipFile(sys.argv[1])\n"
                "assert z.testzip() is None\n"
                "names = z.namelist()\n"
                "assert len([n for n in names if n.startswith('word/header')]) == 66000, len(names)\n"
                "assert b'Header 65999' in z.read('word/header66000.xml')\n",
                dir / "many.docx"});
  EXPECT_EQ(run.status, 0) << run.err;
}

// Standard output, a pipe here, gets the same package as a file, and it reads front to back
// as a reader of a pipe reads it (each entry's sizes after its data).
TEST(ConvPackages, StandardOutputGetsThePackage) {
  ScratchDir dir;
  WriteFile(dir / "in.wp", NamedDocument("subdocuments"));
  for (const char* format : {"docx", "odt"}) {
    const std::string file = dir / (std::string("in.") + format);
    ASSERT_EQ(RunConv({"-q", "-t", format, "-o", file, dir / "in.wp"}).status, 0);
    const Ran run = RunConv({"-q", "-t", format, "-o", "-", dir / "in.wp"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.out == ReadFile(file)) << format << ": standard output differs from a file";
    EXPECT_TRUE(run.out.starts_with("PK\x03\x04")) << format;
    EXPECT_EQ(wp4fuzz::CheckPackage(run.out, std::string_view(format) == "odt"), "") << format;
  }
}

class ConvPackagesInLibreOffice : public ::testing::Test {
 protected:
  void SetUp() override {
    if (FindProgram("soffice").empty()) GTEST_SKIP() << "soffice is not installed";
    if (!HavePinnedFonts()) GTEST_SKIP() << "fonts-liberation2 is not installed";
    WritePackages(dir_, kDocumentNames);
  }

  // Converts the packages of `names` with LibreOffice to `filter` (one run for each input
  // format) into DIR/FROM/NAME.EXTENSION.
  void ConvertAll(const std::string& filter, const std::vector<std::string>& names) {
    for (const char* from : {"docx", "odt"}) {
      std::vector<std::string> args = {"--convert-to", filter, "--outdir", dir_ / from};
      for (const std::string& name : names) args.push_back(dir_ / (name + "." + from));
      const Ran run = RunLibreOffice(args, dir_.path());
      ASSERT_EQ(run.status, 0) << run.err;
    }
  }

  ScratchDir dir_;
};

TEST_F(ConvPackagesInLibreOffice, ReadsTheTextOfTheTextOutput) {
  ConvertAll("txt:Text (encoded):UTF8", kDocumentNames);
  for (const std::string& name : kDocumentNames) {
    const std::string text = Words(AsLibreOfficeText(Convert(NamedDocument(name), Format::kText)));
    for (const char* from : {"docx", "odt"}) {
      std::string shown = ReadFile(dir_ / from + "/" + name + ".txt");
      shown = std::regex_replace(shown, std::regex(R"(page \d+)"), "page N");
      EXPECT_EQ(Words(shown), text) << name << "." << from;
    }
  }
}

// Pages as printed (rendering is the slow part, so two documents between them hold every
// kind): the sub-document test's headers at the top of the pages they belong to and footers
// at the bottom, with the page numbers the document sets, the footnotes numbered from 512 at
// the foot of their page, the endnote after the body, the comment nowhere; the example's
// header above its title, its note at the foot of the first page, its columns on the second.
TEST_F(ConvPackagesInLibreOffice, PrintsThePagesAsWordPerfectDoes) {
  if (FindProgram("pdftotext").empty()) GTEST_SKIP() << "pdftotext is not installed";
  ConvertAll("pdf", {"subdocuments", "example"});
  for (const std::string from : {"docx", "odt"}) {
    std::string shown;
    const auto pages = PdfPages(dir_ / from + "/subdocuments.pdf", true, shown);
    const auto has = [&pages](size_t page, const std::string& line) {
      return std::find(pages[page].begin(), pages[page].end(), line) != pages[page].end();
    };
    ASSERT_EQ(pages.size(), 4u) << from << ":\n" << shown;  // three pages and the endnotes'
    // Page 1, odd: header A and the odd header B first, the footnotes at the foot above
    // footer A with its page number.
    const auto& first = pages[0];
    EXPECT_EQ(first[0], "Header text") << from;
    EXPECT_EQ(first[2], "Odd header B") << from;
    EXPECT_TRUE(has(0, "Body512 continues bold1 after.")) << from << ":\n" << shown;
    EXPECT_TRUE(has(0, "The body says page 1 here.")) << from << ":\n" << shown;
    EXPECT_TRUE(has(0, "Marked**.")) << from << ":\n" << shown;
    EXPECT_EQ(first.back(), "Footer text, page 1") << from;
    // Each mark once, in the text and at the note.
    const std::string foot = first[first.size() - 2] + " " + first[first.size() - 3];
    EXPECT_NE(foot.find("Marked note."), std::string::npos) << from << ":\n" << shown;
    EXPECT_EQ(foot.find("***"), std::string::npos) << from << ":\n" << shown;
    EXPECT_NE(shown.find("First note."), std::string::npos) << from;
    EXPECT_EQ(shown.find("A comment that never prints"), std::string::npos) << from;
    // Page 2 is numbered 5, an odd page: header B now prints on even pages only; the page
    // number at the bottom right.
    EXPECT_EQ(pages[1][0], "Header text") << from;
    EXPECT_FALSE(has(1, "Odd header B")) << from;
    EXPECT_TRUE(has(1, "Second page514.")) << from << ":\n" << shown;
    EXPECT_EQ(pages[1][pages[1].size() - 2], "Footer text, page 5") << from;
    EXPECT_EQ(pages[1].back(), "5") << from;
    // Page 3, even: header A discontinued, header B and footer B of even pages.
    EXPECT_EQ(pages[2][0], "Mid-paragraph header") << from;
    EXPECT_EQ(pages[2][1], "Third page.") << from;
    EXPECT_EQ(pages[2][pages[2].size() - 2], "Even footer B") << from;
    EXPECT_EQ(pages[2].back(), "6") << from;
    // The endnotes after the body, numbered apart from the footnotes.
    const std::string endnote = pages[3][0] + " " + pages[3][1];
    EXPECT_TRUE(endnote.starts_with("1") && endnote.find("An endnote,") <= 2)
        << from << ":\n" << shown;

    const auto example = PdfPages(dir_ / from + "/example.pdf", true, shown);
    ASSERT_GE(example.size(), 2u) << from << ":\n" << shown;
    EXPECT_EQ(example[0][0], "wp4filter example document") << from;
    EXPECT_EQ(example[0][1], "A WordPerfect 4.2 Sampler") << from;
    EXPECT_EQ(example[0].back(), "Converted by wp4conv, page 1") << from;
    EXPECT_NE((example[0][example[0].size() - 3] + example[0][example[0].size() - 2])
                  .find("keeps a note's text in line"),
              std::string::npos)
        << from << ":\n" << shown;
    EXPECT_EQ(example[1][1], "Page two holds two newspaper columns.") << from;
    // Where a column's line breaks depends on the font's widths: Courier New's, pinned.
    EXPECT_EQ(example[1][2], "The first column runs down the The second column ends the") << from;
    EXPECT_EQ(example[1].back(), "Converted by wp4conv, page 2") << from;
  }
}

}  // namespace
}  // namespace wp4conv::test
#endif
