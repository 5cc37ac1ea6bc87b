// The pages LibreOffice prints from the DOCX, ODT and RTF of the manual-like and torture-like
// documents (page_documents.h), read back where the words stand (pdftotext -bbox): headers and
// footers with their flush-right and centred text at the margin, the page numbers in the style
// and from the number in force on each page, each note's mark once, columns that hold their
// characters and end where the document ends them, and every header and footer kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <regex>

#include "conv_support.h"
#include "page_documents.h"

namespace wp4conv::test {
namespace {

// A word on a printed page and its box, in points from the page's top left.
struct Word {
  std::string text;
  double left = 0, top = 0, right = 0, bottom = 0;
};
using Page = std::vector<Word>;

// The words of each page of `pdf`, as pdftotext -bbox finds them.
std::vector<Page> PdfWords(const std::string& pdf) {
  const Ran run = RunProgram(FindProgram("pdftotext"), {"-bbox", pdf, "-"});
  EXPECT_EQ(run.status, 0) << run.err;
  std::vector<Page> pages;
  static const std::regex kItem(
      R"re(<page |<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
  for (auto it = std::sregex_iterator(run.out.begin(), run.out.end(), kItem);
       it != std::sregex_iterator(); ++it) {
    const std::smatch& m = *it;
    if (m[0].str() == "<page ") {
      pages.emplace_back();
    } else if (!pages.empty()) {
      pages.back().push_back(
          {Unescape(m[5].str()), std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4])});
    }
  }
  return pages;
}

// The words of `page` on the line of `word` (the first word of that text), left to right.
std::vector<Word> LineOf(const Page& page, const std::string& word) {
  const auto found = std::find_if(page.begin(), page.end(), [&](const Word& w) { return w.text == word; });
  if (found == page.end()) return {};
  std::vector<Word> line;
  for (const Word& w : page)
    if (std::abs((w.top + w.bottom) / 2 - (found->top + found->bottom) / 2) < 3) line.push_back(w);
  std::sort(line.begin(), line.end(), [](const Word& a, const Word& b) { return a.left < b.left; });
  return line;
}

std::string Text(const std::vector<Word>& words) {
  std::string text;
  for (const Word& w : words) text += (text.empty() ? "" : " ") + w.text;
  return text;
}
std::string Text(const Page& page, const std::string& word) { return Text(LineOf(page, word)); }

// The lines of `page` from the top, each its words from the left.
std::vector<std::vector<Word>> Lines(const Page& page) {
  std::vector<std::vector<Word>> lines;
  std::vector<Word> words = page;
  std::sort(words.begin(), words.end(), [](const Word& a, const Word& b) { return a.top < b.top; });
  for (const Word& w : words) {
    if (lines.empty() || std::abs(w.top - lines.back().front().top) > 3) lines.emplace_back();
    lines.back().push_back(w);
  }
  for (auto& line : lines)
    std::sort(line.begin(), line.end(), [](const Word& a, const Word& b) { return a.left < b.left; });
  return lines;
}
// The line `n` from the top of `page` (-1 the last, -2 the one above it, ...).
std::vector<Word> Line(const Page& page, int n) {
  const auto lines = Lines(page);
  const int at = n < 0 ? static_cast<int>(lines.size()) + n : n;
  if (at < 0 || at >= static_cast<int>(lines.size())) return {};
  return lines[static_cast<size_t>(at)];
}

// The page is Letter with one-inch margins: the line runs from 72pt to 540pt.
constexpr double kMarginRight = 540, kMiddle = 306, kClose = 2.5;

class ConvPages : public ::testing::Test {
 protected:
  // The documents' DOCX, ODT and RTF, printed by LibreOffice with the fonts pinned (Liberation
  // Mono for Courier New: lines break where Word breaks them); their pages by document and
  // format ("manual.docx").
  static void SetUpTestSuite() {
    if (FindProgram("soffice").empty() || FindProgram("pdftotext").empty() || !HavePinnedFonts())
      return;
    dir_ = new ScratchDir;
    std::vector<std::string> files;
    for (const auto& [name, doc] : {std::pair{"manual", ManualLikeDocument()},
                                    std::pair{"torture", TortureDocument()}})
      for (const Format format : {Format::kDocx, Format::kOdt, Format::kRtf}) {
        const std::string extension(ExtensionOf(format));
        const std::string file = *dir_ / (std::string(name) + "_" + extension.substr(1) + extension);
        WriteFile(file, Convert(Bytes(doc), format));
        files.push_back(file);
      }
    std::vector<std::string> args = {"--convert-to", "pdf", "--outdir", dir_->path()};
    args.insert(args.end(), files.begin(), files.end());
    const Ran run = RunLibreOffice(args, dir_->path());
    EXPECT_EQ(run.status, 0) << run.err;
    pages_ = new std::map<std::string, std::vector<Page>>;
    for (const char* name : {"manual", "torture"})
      for (const char* format : {"docx", "odt", "rtf"})
        (*pages_)[std::string(name) + "." + format] =
            PdfWords(*dir_ / (std::string(name) + "_" + format + ".pdf"));
  }
  static void TearDownTestSuite() {
    delete pages_;
    delete dir_;
    pages_ = nullptr;
    dir_ = nullptr;
  }
  void SetUp() override {
    if (pages_ == nullptr) GTEST_SKIP() << "soffice, pdftotext or fonts-liberation2 is not installed";
  }

  static const std::vector<Page>& Pages(const std::string& which) { return pages_->at(which); }

  static ScratchDir* dir_;
  static std::map<std::string, std::vector<Page>>* pages_;
};
ScratchDir* ConvPages::dir_ = nullptr;
std::map<std::string, std::vector<Page>>* ConvPages::pages_ = nullptr;

const char* const kFormats[] = {"docx", "odt", "rtf"};

// The manual's odd footers end with the page number at the right margin, the even ones with the
// title; flush right text elsewhere too, and a centred header in the middle. (LibreOffice
// numbers the RTF's second page 1: it is odd there, and its third is the even one.)
TEST_F(ConvPages, FlushRightAndCentredTextStandAtTheMarginInHeadersAndFooters) {
  for (const char* format : kFormats) {
    const bool rtf = std::string(format) == "rtf";
    const auto& manual = Pages(std::string("manual.") + format);
    ASSERT_GE(manual.size(), rtf ? 3u : 2u) << format;
    const auto odd = Line(manual[0], -2);
    ASSERT_FALSE(odd.empty()) << format;
    EXPECT_EQ(Text(odd), "WP4 Filter Manual Page i") << format;
    EXPECT_NEAR(odd.back().right, kMarginRight, kClose) << format << ": " << Text(odd);
    const auto even = Line(manual[rtf ? 2 : 1], -2);
    ASSERT_FALSE(even.empty()) << format;
    EXPECT_EQ(Text(even), rtf ? "Page 2 WP4 Filter Manual" : "Page 6 WP4 Filter Manual") << format;
    EXPECT_NEAR(even.back().right, kMarginRight, kClose) << format << ": " << Text(even);

    const auto& torture = Pages(std::string("torture.") + format);
    ASSERT_GE(torture.size(), 3u) << format;
    for (const char* word : {"flushed", "Date"}) {
      const auto line = LineOf(torture[0], word);
      ASSERT_FALSE(line.empty()) << format << ": " << word;
      EXPECT_NEAR(line.back().right, kMarginRight, kClose) << format << ": " << Text(line);
    }
    const auto centred = LineOf(torture[0], "Centred");
    ASSERT_FALSE(centred.empty()) << format;
    EXPECT_NEAR((centred.front().left + centred.back().right) / 2, kMiddle, 4) << format;
    // The even page's footer A ends with its page number at the margin.
    const auto footer = LineOf(torture[2], "Even");
    ASSERT_FALSE(footer.empty()) << format;
    EXPECT_NEAR(footer.back().right, kMarginRight, kClose) << format << ": " << Text(footer);
  }
}

// A page number takes the style and the number in force on the page it prints on: the manual's
// first page is i at the head and the foot, its second 6 at both (the header was defined while
// Roman numerals were in force). LibreOffice reads RTF's restart (\pgnrestart) and style
// (\pgnlcrm, \pgndec) but not the number (\pgnstarts): it restarts at 1.
TEST_F(ConvPages, PageNumbersTakeTheStyleAndNumberInForceOnTheirPage) {
  for (const char* format : kFormats) {
    const bool rtf = std::string(format) == "rtf";
    const auto& manual = Pages(std::string("manual.") + format);
    ASSERT_GE(manual.size(), 2u) << format;
    EXPECT_EQ(Text(Line(manual[0], 0)), "Page i") << format;
    EXPECT_EQ(Text(Line(manual[0], -1)), "i") << format;
    const std::string second = rtf ? "1" : "6";
    EXPECT_EQ(Text(Line(manual[1], 0)), "Page " + second) << format;
    EXPECT_EQ(Text(Line(manual[1], -1)), second) << format;
    for (const Word& w : manual[1]) EXPECT_NE(w.text, "vi") << format;
    // The torture's second page restarts at 3 in Roman numerals, in the body and on the
    // outer edge of the page (an odd page: at the right); the third is iv, at the left.
    const auto& torture = Pages(std::string("torture.") + format);
    ASSERT_GE(torture.size(), 3u) << format;
    EXPECT_EQ(Text(torture[1], "Page"), std::string("Page three in Roman numerals: ") +
                                            (rtf ? "i." : "iii."))
        << format;
    EXPECT_EQ(Text(Line(torture[2], 2)), rtf ? "ii" : "iv") << format;
  }
}

// A note marked with characters shows its mark once, as WordPerfect prints it, in the text and
// at the note, and no number beside it; the notes after it keep the document's numbers.
// LibreOffice 7.4 shows the mark of an RTF note twice in the text (its own RTF's too): the RTF
// is checked at the note, where it shows it once.
TEST_F(ConvPages, AMarkedNoteShowsItsMarkOnce) {
  for (const char* format : kFormats) {
    const bool rtf = std::string(format) == "rtf";
    const auto& page = Pages(std::string("manual.") + format)[0];
    const std::string text = Text(page, "Its");
    if (!rtf) {  // the superscript mark is a word of its own
      EXPECT_NE(text.find("marked ssssssss with"), std::string::npos) << format << ": " << text;
    }
    EXPECT_EQ(text.find("ssssssss1"), std::string::npos) << format << ": " << text;
    // At the foot: the mark, then the note's text, which says the mark once more.
    std::string foot;
    for (const Word& w : page)
      if (w.top > LineOf(page, "Its").front().bottom + 24) foot += w.text + " ";
    size_t marks = 0;
    for (size_t at = foot.find("ssssssss"); at != std::string::npos; at = foot.find("ssssssss", at + 8))
      ++marks;
    EXPECT_EQ(marks, 2u) << format << ": " << foot;
    const auto& torture = Pages(std::string("torture.") + format)[0];
    std::string notes = Text(torture, "marked");
    notes.erase(std::remove(notes.begin(), notes.end(), ' '), notes.end());
    if (!rtf) {
      EXPECT_EQ(notes, "Anote31,amarkedone**,thenext33andanendnote1.") << format;
    }
  }
}

// Columns hold their right position: the bit diagram's two-character columns keep "15" whole.
// The RTF's columns end where the document ends them: the prose after the diagram runs the
// whole line, every word of it on the page.
TEST_F(ConvPages, ColumnsHoldTheirCharactersAndEndWhereTheDocumentEndsThem) {
  for (const char* format : kFormats) {
    const auto& manual = Pages(std::string("manual.") + format);
    bool diagram = false, prose = false;
    for (const Page& page : manual) {
      const std::string bits = Text(page, "P");
      diagram = diagram || bits.starts_with("P 15 14 13 12 11 10 9 8 7 6 5");
      const auto line = LineOf(page, "prose");
      prose = prose || (!line.empty() && line.back().right - line.front().left > 300);
    }
    EXPECT_TRUE(diagram) << format;
    EXPECT_TRUE(prose) << format;
    std::string all;
    for (const Page& page : manual)
      for (const Word& w : page) all += w.text + " ";
    EXPECT_NE(all.find("every word of this sentence stays on the page."), std::string::npos)
        << format << ": " << all;
  }
}

// Two headers of no known kind in a row are kept both, at the top of every page.
TEST_F(ConvPages, HeadersOfNoKnownKindInARowAreBothKept) {
  for (const char* format : kFormats) {
    const auto& torture = Pages(std::string("torture.") + format);
    for (size_t page = 0; page < 3 && page < torture.size(); ++page)
      for (const char* text : {"First", "Second"})
        EXPECT_EQ(Text(torture[page], text), std::string(text) + " of no kind")
            << format << " page " << page + 1;
  }
}

}  // namespace
}  // namespace wp4conv::test
