// The RTF: well formed (one group, balanced braces, only control words wp4conv means to
// write), and read back by LibreOffice with the same text as the text output; headers,
// footers and notes are still there when LibreOffice has read it.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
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
    "chftn", "footnote", "u"};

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
      if (std::string_view("~-\\{}").find(rtf[i]) == std::string_view::npos)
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

class ConvLibreOffice : public ::testing::Test {
 protected:
  // Converts every document's RTF with LibreOffice to `filter` (one run for all); the
  // results by document name.
  std::map<std::string, std::string> ReadBack(const std::string& filter,
                                              const std::string& extension) {
    std::vector<std::string> args = {"-env:UserInstallation=file://" + (dir_ / "profile"),
                                     "--headless",
                                     "--norestore",
                                     "--convert-to",
                                     filter,
                                     "--outdir",
                                     dir_.path()};
    for (const std::string& name : kDocumentNames) {
      WriteFile(dir_ / (name + ".rtf"), Convert(NamedDocument(name), Format::kRtf));
      args.push_back(dir_ / (name + ".rtf"));
    }
    RunOptions options;
    options.timeoutSeconds = 240;
    const Ran run = RunProgram(soffice_, args, options);
    EXPECT_EQ(run.status, 0) << run.err;
    std::map<std::string, std::string> results;
    for (const std::string& name : kDocumentNames)
      results[name] = ReadFile(dir_ / (name + extension));
    return results;
  }

  void SetUp() override {
    soffice_ = FindProgram("soffice");
    if (soffice_.empty()) GTEST_SKIP() << "soffice is not installed";
  }

  std::string soffice_;
  ScratchDir dir_;
};

TEST_F(ConvLibreOffice, ReadsTheTextOfTheTextOutput) {
  const auto texts = ReadBack("txt:Text (encoded):UTF8", ".txt");
  for (const std::string& name : kDocumentNames) {
    const std::string text = Convert(NamedDocument(name), Format::kText);
    EXPECT_EQ(Words(texts.at(name)), Words(AsLibreOfficeText(text))) << name;
  }
}

// A header that comes after text starts a continuous section of its own, which LibreOffice
// reads without its header (Word keeps it for the pages that follow); the headers and
// footers before the text, and every note, must survive.
TEST_F(ConvLibreOffice, KeepsHeadersFootersAndNotes) {
  const auto pages = ReadBack("html:HTML (StarWriter)", ".html");
  const std::string subdocuments = Words(StripTags(pages.at("subdocuments")));
  for (const char* text : {"Header text", "second header line", "Footer text", "First note.",
                           "Second note,", "two paragraphs.", "In a block."})
    EXPECT_NE(subdocuments.find(text), std::string::npos) << text << " is lost:\n" << subdocuments;
  const std::string example = Words(StripTags(pages.at("example")));
  for (const char* text : {"wp4filter example document", "Converted by wp4conv",
                           "WordPerfect 4.2 keeps a note's text in line"})
    EXPECT_NE(example.find(text), std::string::npos) << text << " is lost:\n" << example;
}

}  // namespace
}  // namespace wp4conv::test
