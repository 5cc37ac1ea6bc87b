// The DOCX and ODT packages as other programs read them: python-docx and odfpy find each
// document's paragraphs, runs, tab stops, sections, headers and notes (check_packages.py);
// LibreOffice reads the same text as the text output and prints headers at the top of the
// page and notes at its foot; damaged documents and unwritable outputs still give a sound
// package or none at all.
#include <gtest/gtest.h>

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
// records, which every reader finds its parts through.
TEST(ConvPackages, ManyHeadersTakeZip64Records) {
  if (!HaveReaders()) GTEST_SKIP() << "python3-docx or python3-odf is not installed";
  Doc d;
  for (int i = 0; i < 66000; ++i)
    d.Header(10, 75, Doc().Text("Header " + std::to_string(i))).Text("x").HardReturn();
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

// Standard output, a pipe here, gets the same package as a file.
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
  }
}

class ConvPackagesInLibreOffice : public ::testing::Test {
 protected:
  void SetUp() override {
    soffice_ = FindProgram("soffice");
    if (soffice_.empty()) GTEST_SKIP() << "soffice is not installed";
    WritePackages(dir_, kDocumentNames);
  }

  // Converts the packages of `names` with LibreOffice to `filter` (one run for each input
  // format) into DIR/FROM/NAME.EXTENSION.
  void ConvertAll(const std::string& filter, const std::vector<std::string>& names) {
    for (const char* from : {"docx", "odt"}) {
      std::vector<std::string> args = {"-env:UserInstallation=file://" + (dir_ / "profile"),
                                       "--headless", "--norestore", "--convert-to", filter,
                                       "--outdir", dir_ / from};
      for (const std::string& name : names) args.push_back(dir_ / (name + "." + from));
      RunOptions options;
      options.timeoutSeconds = 240;
      const Ran run = RunProgram(soffice_, args, options);
      ASSERT_EQ(run.status, 0) << run.err;
    }
  }

  std::string soffice_;
  ScratchDir dir_;
};

TEST_F(ConvPackagesInLibreOffice, ReadsTheTextOfTheTextOutput) {
  ConvertAll("txt:Text (encoded):UTF8", kDocumentNames);
  for (const std::string& name : kDocumentNames) {
    const std::string text = Words(AsLibreOfficeText(Convert(NamedDocument(name), Format::kText)));
    for (const char* from : {"docx", "odt"})
      EXPECT_EQ(Words(ReadFile(dir_ / from + "/" + name + ".txt")), text) << name << "." << from;
  }
}

// Pages as printed, from the one document that has a header, notes, a page break and columns
// (rendering is the slow part): the header in the first lines of the first page, the notes at
// the foot of the page that refers to them, the second page's text after a form feed.
TEST_F(ConvPackagesInLibreOffice, PrintsHeadersAtTheTopAndNotesAtTheFoot) {
  ConvertAll("pdf", {"example"});
  const std::string pdftotext = FindProgram("pdftotext");
  if (pdftotext.empty()) GTEST_SKIP() << "pdftotext is not installed";
  for (const char* from : {"docx", "odt"}) {
    const Ran run = RunProgram(pdftotext, {"-layout", dir_ / from + "/example.pdf", "-"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> pages;
    std::stringstream all(run.out);
    std::string page;
    while (std::getline(all, page, '\f')) pages.push_back(page);
    ASSERT_GE(pages.size(), 2u) << from << ":\n" << run.out;
    std::vector<std::string> lines;
    std::stringstream first(pages[0]);
    for (std::string line; std::getline(first, line);)
      if (line.find_first_not_of(' ') != std::string::npos) lines.push_back(line);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_NE(lines[0].find("wp4filter example document"), std::string::npos) << from;
    EXPECT_NE(lines[2].find("A WordPerfect 4.2 Sampler"), std::string::npos) << from;
    const std::string foot = lines[lines.size() - 2] + lines.back();
    EXPECT_NE(foot.find("keeps a note's text in line"), std::string::npos) << from << ":\n"
                                                                           << pages[0];
    EXPECT_NE(pages[1].find("Page two holds two newspaper columns."), std::string::npos) << from;
  }
}

}  // namespace
}  // namespace wp4conv::test
#endif
