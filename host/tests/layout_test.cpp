// The printed pages: documents whose pages are known by arithmetic (WordPerfect's page of 54
// lines of text, one inch from the top; a header's lines and the blank line below it; notes at
// the foot of the page), the breaks a document stores honoured exactly, and the layout text as
// a reader meets it.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "conv_support.h"
#include "doc_encoder.h"
#include "generated_docs.h"
#include "layout.h"

namespace wp4conv::test {
namespace {

using wp4test::Doc;
namespace enc = wp4test::enc;

// The pages a conversion lays out.
class Pages final : public PageSink {
 public:
  void BeginDocument(const DocumentInfo&) override {}
  void Page(const LaidOutPage& page) override { pages.push_back(page); }
  void EndDocument(const LayoutTotals& done) override { totals = done; }
  std::vector<LaidOutPage> pages;
  LayoutTotals totals;
};

// Messages fail a test unless it expects some (a damaged document's).
class Messages final : public Reporter {
 public:
  explicit Messages(bool expected = false) : expected_(expected) {}
  void Report(const std::string& line) override {
    if (!expected_) ADD_FAILURE() << line;
  }

 private:
  bool expected_;
};

Pages LayOutBytes(const std::string& bytes, bool reflow = false, bool damaged = false) {
  Pages pages;
  Settings settings;
  settings.glyphs = &Glyphs();
  settings.pages = &pages;
  settings.reflow = reflow;
  settings.force = damaged;
  std::string unused;
  Messages reporter(damaged);
  MemorySource source(bytes);
  StringSink sink(unused);
  Workspace workspace(Module());
  Convert(workspace, {.path = "document", .bytes = &source}, {.path = "output", .sink = &sink},
          {.settings = settings, .reporter = reporter});
  return pages;
}
Pages LayOut(const Doc& doc, bool reflow = false) { return LayOutBytes(Bytes(doc), reflow); }

std::string TextOf(const PlacedLine& line) {
  std::string text;
  int column = line.runs.empty() ? 0 : line.runs.front().column;
  for (const PlacedRun& run : line.runs) {
    text.append(static_cast<size_t>(std::max(0, run.column - column)), ' ');
    text += run.text;
    column = run.column + run.cells;
  }
  return text;
}

// The lines of `role` on a page, as text.
std::vector<std::string> Lines(const LaidOutPage& page, LineRole role) {
  std::vector<std::string> lines;
  for (const PlacedLine& line : page.lines)
    if (line.role == role) lines.push_back(TextOf(line));
  return lines;
}

constexpr uint8_t kJustificationOff = 0x82;  // WordPerfect justifies lines unless told

Doc NumberedLines(int count) {
  Doc doc;
  for (int i = 1; i <= count; ++i) doc.Text("line " + std::to_string(i)).HardReturn();
  return doc;
}

TEST(ConvLayout, APageHoldsFiftyFourLinesAnInchFromTheTop) {
  const Pages laid = LayOut(NumberedLines(60));
  ASSERT_EQ(laid.pages.size(), 2u);
  const std::vector<std::string> first = Lines(laid.pages[0], LineRole::kText);
  ASSERT_EQ(first.size(), 54u);
  EXPECT_EQ(first.back(), "line 54");
  EXPECT_EQ(Lines(laid.pages[1], LineRole::kText).front(), "line 55");
  const PlacedLine& top = laid.pages[0].lines.front();
  EXPECT_EQ(top.y, 1440);  // twelve half-lines
  EXPECT_EQ(top.line, 6);
  EXPECT_EQ(top.runs.front().column, 10);
  EXPECT_EQ(top.runs.front().x, 1440);
  EXPECT_EQ(laid.pages[0].frame.formLines, 66);
  EXPECT_FALSE(laid.totals.storedBreaks);
}

// The page's furniture takes its lines from the text: a two-line header and the blank line
// below it leave 51; a footer of one line and the blank above it one more less.
TEST(ConvLayout, HeadersAndFootersTakeTheirLinesFromTheText) {
  const Doc header = Doc().Text("Title").HardReturn().Text("Subtitle").HardReturn();
  const Pages withHeader = LayOut(Doc().Header(10, 74, header).Then(NumberedLines(60)));
  ASSERT_EQ(withHeader.pages.size(), 2u);
  EXPECT_EQ(Lines(withHeader.pages[0], LineRole::kHeader),
            (std::vector<std::string>{"Title", "Subtitle"}));
  EXPECT_EQ(Lines(withHeader.pages[0], LineRole::kText).size(), 51u);
  EXPECT_EQ(Lines(withHeader.pages[1], LineRole::kHeader).size(), 2u);
  const PlacedLine& body = withHeader.pages[0].lines[2];
  EXPECT_EQ(body.line, 6 + 3);

  const Pages both = LayOut(Doc().Header(10, 74, header).Footer(10, 74, Doc().Text("Foot"))
                                .Then(NumberedLines(60)));
  EXPECT_EQ(Lines(both.pages[0], LineRole::kText).size(), 49u);
  const std::vector<PlacedLine>& lines = both.pages[0].lines;
  EXPECT_EQ(lines.back().role, LineRole::kFooter);
  EXPECT_EQ(lines.back().line, 6 + 53);  // the last line of the text
}

TEST(ConvLayout, OddAndEvenFootersAlternateAndTheNumberRestartsInRoman) {
  const Doc doc = Doc()
                      .NewPageNumber(3, true)
                      .Footer(10, 74, Doc().Text("odd ").PageNumber(), enc::kFooterA | enc::kOddPages)
                      .Footer(10, 74, Doc().Text("even ").PageNumber(),
                              enc::kFooterB | enc::kEvenPages)
                      .Then(NumberedLines(150));
  const Pages laid = LayOut(doc);
  ASSERT_EQ(laid.pages.size(), 3u);
  const std::vector<std::string> labels = {laid.pages[0].label, laid.pages[1].label,
                                           laid.pages[2].label};
  EXPECT_EQ(labels, (std::vector<std::string>{"iii", "iv", "v"}));
  EXPECT_EQ(Lines(laid.pages[0], LineRole::kFooter), (std::vector<std::string>{"odd iii"}));
  EXPECT_EQ(Lines(laid.pages[1], LineRole::kFooter), (std::vector<std::string>{"even iv"}));
  EXPECT_EQ(Lines(laid.pages[2], LineRole::kFooter), (std::vector<std::string>{"odd v"}));
}

// A note at the foot of its page: the separator, then the note; one too long for what is left
// goes on at the foot of the next page, its mark staying where it stands.
TEST(ConvLayout, FootnotesStandAtTheFootAndSpillToTheNextPage) {
  Doc note;
  for (int i = 1; i <= 8; ++i) note.Text("note line " + std::to_string(i)).HardReturn();
  const Pages laid = LayOut(NumberedLines(45).Text("marked").Footnote(note).HardReturn()
                                .Then(NumberedLines(20)));
  ASSERT_GE(laid.pages.size(), 2u);
  const std::vector<std::string> text = Lines(laid.pages[0], LineRole::kText);
  ASSERT_EQ(text.size(), 46u);  // 45 lines, the marked one; a separator and notes fill the rest
  EXPECT_EQ(text.back().rfind("marked", 0), 0u);
  const std::vector<std::string> here = Lines(laid.pages[0], LineRole::kFootnote);
  const std::vector<std::string> next = Lines(laid.pages[1], LineRole::kFootnote);
  ASSERT_FALSE(here.empty());
  ASSERT_FALSE(next.empty());
  EXPECT_EQ(here.size() + next.size(), 8u);
  EXPECT_EQ(here.front(), "note line 1");
  EXPECT_EQ(next.back(), "note line 8");
  EXPECT_EQ(Lines(laid.pages[0], LineRole::kNoteSeparator).size(), 1u);
  // The mark links to the note's text.
  int mark = -1, start = -1;
  for (const PlacedLine& line : laid.pages[0].lines)
    for (const PlacedRun& run : line.runs) {
      if (run.noteMark >= 0) mark = run.noteMark;
      if (run.noteStart >= 0) start = run.noteStart;
    }
  EXPECT_EQ(mark, 0);
  EXPECT_EQ(start, 0);
}

// Where the document stores WordPerfect's breaks, the lines and pages are those, even where
// the rules would break elsewhere; --reflow lays it out by the rules.
TEST(ConvLayout, StoredBreaksAreHonouredExactly) {
  const Doc doc = Doc()
                      .Byte(kJustificationOff)
                      .Text("short").SoftReturn().Text("lines").SoftReturn()
                      .Text("as stored").Byte(enc::kSoftPage).Text("next page")
                      .Byte(enc::kHardReturnSoftPage).Text("third page").HardReturn()
                      .Byte(enc::kHardReturnSoftPage).Text("fourth").HardReturn();
  const Pages stored = LayOut(doc);
  EXPECT_TRUE(stored.totals.storedBreaks);
  ASSERT_EQ(stored.pages.size(), 4u);
  EXPECT_EQ(Lines(stored.pages[0], LineRole::kText),
            (std::vector<std::string>{"short", "lines", "as stored"}));
  EXPECT_EQ(Lines(stored.pages[1], LineRole::kText), (std::vector<std::string>{"next page"}));
  EXPECT_EQ(Lines(stored.pages[2], LineRole::kText), (std::vector<std::string>{"third page"}));
  // A hard return that ends a page on a line of its own ends it too.
  EXPECT_EQ(Lines(stored.pages[3], LineRole::kText), (std::vector<std::string>{"fourth"}));

  const Pages rules = LayOut(doc, true);
  ASSERT_EQ(rules.pages.size(), 1u);
  EXPECT_EQ(Lines(rules.pages[0], LineRole::kText),
            (std::vector<std::string>{"short lines as stored next page", "third page", "fourth"}));
}

// A paragraph of a document that stores its breaks, passing the margin with none of its own
// (written or edited by another program), is laid out by the rules; the others keep theirs.
TEST(ConvLayout, AParagraphWithoutItsBreaksIsLaidOutByTheRules) {
  std::string words;
  for (int i = 0; i < 14; ++i) words += "abcd ";
  const Pages laid = LayOut(Doc().Byte(kJustificationOff).Text("stored").SoftReturn()
                                .Text("line").HardReturn().Text(words).HardReturn());
  EXPECT_TRUE(laid.totals.storedBreaks);
  const std::vector<std::string> lines = Lines(laid.pages[0], LineRole::kText);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "stored");
  EXPECT_EQ(lines[1], "line");
  EXPECT_EQ(lines[2].size(), 64u);
  EXPECT_EQ(lines[3], "abcd");
}

// A hyphen at a stored line end: a soft one prints there, a hard one stays.
TEST(ConvLayout, HyphensAtStoredLineEndsPrint) {
  const Doc doc = Doc().Byte(kJustificationOff).Text("hyphen").Byte(0xAD).Text("ation and well").Byte(0xAA).Text("known")
                      .HardReturn();
  EXPECT_EQ(Lines(LayOut(doc).pages[0], LineRole::kText),
            (std::vector<std::string>{"hyphen-", "ation and well-", "known"}));
}

// By the rules a line takes the words that fit between the margins, 10 and 74 inclusive.
TEST(ConvLayout, TheRulesWrapBeforeTheWordThatPassesTheMargin) {
  const std::string word = "abcd ";  // five columns a word with its space
  std::string text;
  for (int i = 0; i < 14; ++i) text += word;
  const Pages laid = LayOut(Doc().Byte(kJustificationOff).Text(text).HardReturn());
  const std::vector<std::string> lines = Lines(laid.pages[0], LineRole::kText);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].size(), 64u);  // 13 words: the 14th would end in column 75
  EXPECT_EQ(lines[1], "abcd");
}

// Right justification, WordPerfect's default: a line that ends softly is filled out to the
// margin with spaces between its words; the last line of a paragraph is not.
TEST(ConvLayout, JustifiedLinesReachTheRightMargin) {
  const Pages laid = LayOut(Doc().Text("one two three").SoftReturn().Text("four").HardReturn());
  const std::vector<PlacedLine>& lines = laid.pages[0].lines;
  ASSERT_EQ(lines.size(), 2u);
  const PlacedRun& first = lines[0].runs.back();
  EXPECT_EQ(first.column + first.cells - 1, 74);
  EXPECT_EQ(TextOf(lines[0]).find("one "), 0u);
  EXPECT_EQ(TextOf(lines[1]), "four");
}

TEST(ConvLayout, CentredAndFlushRightTextStandOnTheirColumns) {
  const Pages laid = LayOut(Doc().Centre().Text("Title").Byte(0x83).HardReturn()
                                .FlushRight().Text("right").Byte(0x84).HardReturn());
  const std::vector<PlacedLine>& lines = laid.pages[0].lines;
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].runs.front().column, 42 - 2);  // its middle character on column 42
  EXPECT_EQ(lines[1].runs.front().column + lines[1].runs.front().cells - 1, 74);
}

// The real WordPerfect 4.2 sample stores its breaks: its lines are WordPerfect's, and its
// centred title starts where WordPerfect put it.
TEST(ConvLayout, TheSampleKeepsItsOwnLines) {
  const Pages laid = LayOutBytes(NamedDocument("corpus"));
  EXPECT_TRUE(laid.totals.storedBreaks);
  ASSERT_EQ(laid.pages.size(), 1u);
  const std::vector<std::string> lines = Lines(laid.pages[0], LineRole::kText);
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0], "Sluwe Sjaantje sloeg de slome slager");
  EXPECT_EQ(laid.pages[0].lines[0].runs.front().column, 23);
  EXPECT_EQ(lines[1], "Sluwe Sjaantje sloeg de slome slager. Sluwe Sjaantje sloeg de");
  EXPECT_EQ(lines[2], "slome slager. Sluwe Sjaantje sloeg de slome slager. Sluwe");
  EXPECT_EQ(laid.pages[0].frame.leftColumn, 9);
  EXPECT_EQ(laid.pages[0].frame.topHalfLines, 10);
}

// Beside a format of paragraphs the pages are counted, not set: the count is the layout's, for
// the documents the tests use and a random one that stores its breaks.
TEST(ConvLayout, CountedPagesAreTheLaidOutOnes) {
  std::vector<std::pair<std::string, std::string>> documents;
  for (const std::string& name : kDocumentNames) documents.emplace_back(name, NamedDocument(name));
  documents.emplace_back("random", Bytes(wp4test::RandomDocument(7, 4000)));
  for (const auto& [name, bytes] : documents) {
    const size_t laid = LayOutBytes(bytes, false, true).pages.size();
    Settings settings;
    settings.glyphs = &Glyphs();
    settings.format = Format::kText;
    std::string out;
    Messages reporter(true);
    MemorySource source(bytes);
    HostIoAdapter io(source);
    StringSink sink(out);
    Output output(sink);
    int pages = 0;
    ConvertDocument({.module = Module(), .io = io, .out = output, .settings = settings,
                     .name = name, .title = name, .reporter = reporter, .pageCount = &pages});
    EXPECT_EQ(static_cast<size_t>(pages), laid) << name;
  }
}

// The layout text: the top margin as blank lines, the text at its columns, a form feed between
// pages, page numbers where the document puts them.
TEST(ConvLayout, TheLayoutTextIsThePrintedPage) {
  const std::string out =
      Convert(Bytes(Doc().PageNumberPosition(6).Text("one").HardPage().Text("two").HardReturn()),
              Format::kLayout);
  // Six lines of top margin, the text, the number on the last of the 54 lines, centred on
  // column 42.
  const auto page = [](const std::string& text, const std::string& number) {
    return std::string(6, '\n') + std::string(10, ' ') + text + "\n" + std::string(52, '\n') +
           std::string(42, ' ') + number + "\n";
  };
  EXPECT_EQ(out, page("one", "1") + "\f" + page("two", "2"));
}

}  // namespace
}  // namespace wp4conv::test
