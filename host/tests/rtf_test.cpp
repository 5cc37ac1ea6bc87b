// The RTF: well formed (one group, balanced braces, only control words wp4conv means to
// write), and read back by LibreOffice with the same text as the text output; headers,
// footers and notes are still there when LibreOffice has read it, and its printed pages show
// them where WordPerfect prints them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "conv_support.h"

namespace wp4conv::test {
namespace {

const std::set<std::string> kKnownWords = {
    "rtf",   "ansi",     "ansicpg", "deff",      "uc",         "fonttbl", "f",      "fmodern",
    "fprq",  "fcharset", "info",    "title",     "paperw",     "paperh",  "margl",  "margr",
    "margt", "margb",    "deftab",  "widowctrl", "sectd",      "plain",   "fs",     "pard",
    "qr",    "qc",       "li",      "ri",        "fi",         "sl",      "slmult", "tqr",
    "tqc",   "tqdec",    "tldot",   "tx",        "par",        "b",       "strike", "ul",
    "uldb",  "ulnone",   "sub",     "super",     "nosupersub", "tab",     "page",   "column",
    "sect",  "sbknone",  "cols",    "colsx",     "colno",      "colw",    "colsr",  "header",
    "chftn", "footnote", "u",      "headerl",   "headerr",    "footerl", "footerr", "facingp",
    "ftnnar", "aenddoc", "aftnnar", "ftnstart", "aftnstart",  "ftnalt",  "chpgn",  "atnid",
    "atnauthor", "chatn", "annotation", "pgnrestart", "pgnstarts", "pgnlcrm", "pgndec", "sbkpage",
    "author", "operator", "doccomm", "ql"};

// Empty when `rtf` is well formed, else what is wrong with it.
std::string RtfProblem(const std::string& rtf) {
  if (!rtf.starts_with("{\\rtf1")) return "does not begin with {\\rtf1";
  int depth = 0;
  size_t i = 0;
  for (; i < rtf.size(); ++i) {
    const char c = rtf[i];
    if (c == '{') ++depth;
    if (c == '}' && --depth == 0) break;
    if (depth <= 0) return "text outside the document group at " + std::to_string(i);
    if (c != '\\') continue;
    if (++i == rtf.size()) return "a backslash at the end";
    if (!std::isalpha(static_cast<unsigned char>(rtf[i]))) {
      if (std::string_view("~-\\{}*").find(rtf[i]) == std::string_view::npos)
        return std::string("unknown control symbol \\") + rtf[i];
      continue;
    }
    const size_t start = i;
    while (i < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf[i]))) ++i;
    const std::string word = rtf.substr(start, i - start);
    const size_t numberAt = i;
    if (i < rtf.size() && rtf[i] == '-') ++i;
    while (i < rtf.size() && std::isdigit(static_cast<unsigned char>(rtf[i]))) ++i;
    if (kKnownWords.count(word) == 0) return "unknown control word \\" + word;
    if (word == "u") {
      const long value = std::stol(rtf.substr(numberAt, i - numberAt));
      if (value < -32768 || value > 32767 || i >= rtf.size() || rtf[i] != '?')
        return "a bad \\u at " + std::to_string(start);
    }
    if (i < rtf.size() && rtf[i] != ' ') --i;  // the delimiter belongs to what follows
  }
  if (depth != 0) return "unbalanced braces";
  if (rtf.find_first_not_of("\n", i + 1) != std::string::npos) return "text after the group";
  return "";
}

TEST(ConvRtf, EveryDocumentIsWellFormed) {
  for (const std::string& name : kDocumentNames)
    EXPECT_EQ(RtfProblem(Convert(NamedDocument(name), Format::kRtf)), "") << name;
}

TEST(ConvRtf, TheCheckFindsFaults) {
  EXPECT_NE(RtfProblem("{\\rtf1 {\\b text}"), "");
  EXPECT_NE(RtfProblem("{\\rtf1 \\bogus text}"), "");
  EXPECT_NE(RtfProblem("{\\rtf1 text}}"), "");
  EXPECT_NE(RtfProblem("{\\rtf1 \\u70000?}"), "");
  EXPECT_EQ(RtfProblem("{\\rtf1 \\b text\\b0  \\{ \\u-3?}\n"), "");
}

// LibreOffice 7.4 shows the label of an RTF note that carries its own twice in the text (its
// own RTF's too), whichever way the RTF puts it: "**" as "****", "514" as "514514". Word
// shows it once, and LibreOffice once at the note.
std::string OneCustomMark(const std::string& text) {
  return std::regex_replace(text, std::regex(R"((\*\*|514)\1)"), "$1");
}

class ConvLibreOffice : public ::testing::Test {
 protected:
  // Converts every document's RTF with LibreOffice to `filter` (one run for all); the
  // results by document name.
  std::map<std::string, std::string> ReadBack(const std::string& filter,
                                              const std::string& extension) {
    std::vector<std::string> args = {"--convert-to", filter, "--outdir", dir_.path()};
    for (const std::string& name : kDocumentNames) {
      WriteFile(dir_ / (name + ".rtf"), Convert(NamedDocument(name), Format::kRtf));
      args.push_back(dir_ / (name + ".rtf"));
    }
    const Ran run = RunLibreOffice(args, dir_.path());
    EXPECT_EQ(run.status, 0) << run.err;
    std::map<std::string, std::string> results;
    for (const std::string& name : kDocumentNames)
      results[name] = ReadFile(dir_ / (name + extension));
    return results;
  }

  void SetUp() override {
    if (FindProgram("soffice").empty()) GTEST_SKIP() << "soffice is not installed";
    if (!HavePinnedFonts()) GTEST_SKIP() << "fonts-liberation2 is not installed";
  }

  ScratchDir dir_;
};

TEST_F(ConvLibreOffice, ReadsTheTextOfTheTextOutput) {
  const auto texts = ReadBack("txt:Text (encoded):UTF8", ".txt");
  for (const std::string& name : kDocumentNames) {
    const std::string text = Convert(NamedDocument(name), Format::kText);
    std::string shown = std::regex_replace(texts.at(name), std::regex(R"(page \d+)"), "page N");
    shown = OneCustomMark(shown);
    EXPECT_EQ(Words(shown), Words(AsLibreOfficeText(text))) << name;
  }
}

// Headers, footers and notes survive LibreOffice's reading (its HTML export leaves out the
// headers of even pages; the printed pages below show those).
TEST_F(ConvLibreOffice, KeepsHeadersFootersAndNotes) {
  const auto pages = ReadBack("html:HTML (StarWriter)", ".html");
  const std::string subdocuments = Words(StripTags(pages.at("subdocuments")));
  for (const char* text : {"Header text", "second header line", "Odd header B", "Footer text",
                           "First note.", "An endnote,",
                           "two paragraphs.", "Marked note.", "Next note."})
    EXPECT_NE(subdocuments.find(text), std::string::npos) << text << " is lost:\n" << subdocuments;
  const std::string example = Words(StripTags(pages.at("example")));
  for (const char* text : {"wp4filter example document", "Converted by wp4conv",
                           "WordPerfect 4.2 keeps a note's text in line"})
    EXPECT_NE(example.find(text), std::string::npos) << text << " is lost:\n" << example;
}

// The pages LibreOffice prints from the RTF, as pdftotext reads them: each header at the top of
// the pages it belongs to, each footer at the bottom with its page number, the document's
// footnote numbers, the endnotes after the body, page breaks where the document has them, and
// no alignment carried over a page break.
TEST_F(ConvLibreOffice, PrintsThePagesAsWordPerfectDoes) {
  if (FindProgram("pdftotext").empty()) GTEST_SKIP() << "pdftotext is not installed";
  ReadBack("pdf", ".pdf");
  std::string shown;
  const auto layout = PdfPages(dir_ / "layout.pdf", false, shown);
  ASSERT_EQ(layout.size(), 3u) << shown;
  EXPECT_TRUE(layout[0].back().ends_with("Page one ends")) << shown;
  EXPECT_NE(layout[0].back().find_first_not_of(' '), 0u) << "flush right:\n" << shown;
  EXPECT_EQ(layout[1][0], "page two") << "left-aligned after the page break:\n" << shown;

  auto pages = PdfPages(dir_ / "subdocuments.pdf", true, shown);
  for (auto& page : pages)
    for (std::string& line : page) line = OneCustomMark(line);
  const Ran run{0, shown, ""};
  ASSERT_EQ(pages.size(), 4u) << run.out;  // three pages of text and the endnotes' page
  const auto& first = pages[0];
  // Page 1, odd: header A and the odd header B first, footer A last with the page number;
  // footnote 512 at the foot of the page.
  EXPECT_EQ(first[0], "Header text");
  EXPECT_EQ(first[2], "Odd header B");
  EXPECT_EQ(first.back(), "Footer text, page 1");
  EXPECT_NE(std::find(first.begin(), first.end(), "Body512 continues bold1 after."), first.end())
      << run.out;
  EXPECT_NE(std::find(first.begin(), first.end(), "512 First note."), first.end()) << run.out;
  // Page 2: header B now prints on even pages only (redefined after page 1's text).
  EXPECT_EQ(pages[1][0], "Header text");
  EXPECT_EQ(std::count(pages[1].begin(), pages[1].end(), "Odd header B"), 0);
  EXPECT_EQ(pages[1][2], "Second page514.");
  // Page 3, even: header A discontinued, header B and footer B of even pages, and the page
  // number at the bottom right.
  EXPECT_EQ(pages[2][0], "Mid-paragraph header");
  EXPECT_EQ(pages[2][1], "Third page.");
  EXPECT_EQ(pages[2][pages[2].size() - 2], "Even footer B");
  // The endnotes come after the body, numbered apart from the footnotes.
  EXPECT_EQ(pages[3][0], "1 An endnote,");
}

}  // namespace
}  // namespace wp4conv::test
