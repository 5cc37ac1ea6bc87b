// PDF as its readers meet it: laid-out pages drawn by the PDF writer, then read back by
// Poppler (pdftotext for the text at its columns, pdftoppm for what is drawn, pdffonts and
// pdfinfo), qpdf, pikepdf (check_pdf.py: labels, links, metadata, output intent, the fonts'
// subsets) and PDFBox's PDF/A validator.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "../../fuzz/output_checks.h"
#include "conv_support.h"
#include "output.h"
#include "text.h"

#ifndef WP4CONV_NO_PACKAGES

namespace wp4conv::test {
namespace {

const char* kPython = "/usr/bin/python3";

constexpr size_t kPaperColumns = 85;  // 8.5 inches at 10 pitch: where the paper ends

// Pages made by hand, as the layout hands them on.
PlacedRun Placed(std::string text, int column, uint8_t attributes = 0, int pitch = 10) {
  PlacedRun run;
  run.cells = 0;
  for (size_t at = 0; at < text.size(); ++at)
    if ((static_cast<uint8_t>(text[at]) & 0xC0) != 0x80) ++run.cells;
  run.text = std::move(text);
  run.column = column;
  run.pitch = pitch;
  run.advance = kTwipsPerInch / pitch;
  run.x = column * run.advance;
  run.format.attributes = attributes;
  run.format.halfPoints = static_cast<uint16_t>(240 / pitch);
  return run;
}
PlacedLine Line(int line, std::vector<PlacedRun> runs, LineRole role = LineRole::kText) {
  PlacedLine l;
  l.role = role;
  l.line = line;
  l.y = line * kDefaultLineSpacing;
  l.runs = std::move(runs);
  return l;
}
LaidOutPage Page(int sheet, std::vector<PlacedLine> lines, int number = 0,
                 NumberStyle style = NumberStyle::kArabic) {
  LaidOutPage page;
  page.sheet = sheet;
  page.number = number == 0 ? sheet : number;
  page.style = style;
  page.lines = std::move(lines);
  return page;
}

// The PDF of `pages`, written to `path`.
void WritePdf(const std::string& path, const std::vector<LaidOutPage>& pages,
              const DocumentInfo& info = DocumentInfo("test")) {
  std::string bytes;
  StringSink sink(bytes);
  Output out(sink);
  std::unique_ptr<PageSink> pdf = MakePdfPages(out);
  pdf->BeginDocument(info);
  for (const LaidOutPage& page : pages) pdf->Page(page);
  pdf->EndDocument(LayoutTotals{static_cast<int>(pages.size()), 0, false});
  ASSERT_EQ(pdf->Failure(), "");
  ASSERT_TRUE(out.Flush());
  EXPECT_EQ(wp4fuzz::CheckPdf(bytes), "");
  WriteFile(path, bytes);
}

bool HaveTools() {
  for (const char* tool : {"pdftotext", "pdftoppm", "pdffonts", "pdfinfo", "qpdf"})
    if (FindProgram(tool).empty()) return false;
  return RunProgram(kPython, {"-c", "import pikepdf"}).status == 0;
}
#define NEED_TOOLS() \
  if (!HaveTools()) GTEST_SKIP() << "poppler-utils, qpdf or python3-pikepdf is not installed"

// The lines of each page as a reader of fixed-pitch text finds them: pdftotext's layout at
// `cell` points a column, each line's trailing spaces and the blank lines left out.
std::vector<std::vector<std::string>> ReadColumns(const std::string& pdf, const char* cell) {
  const Ran run = RunProgram(FindProgram("pdftotext"), {"-layout", "-fixed", cell, pdf, "-"});
  EXPECT_EQ(run.status, 0) << run.err;
  std::vector<std::vector<std::string>> pages(1);
  std::istringstream in(run.out);
  std::string line;
  while (std::getline(in, line)) {
    for (size_t feed; (feed = line.find('\f')) != std::string::npos; line.erase(0, feed + 1))
      pages.emplace_back();
    line.erase(line.find_last_not_of(' ') + 1);
    if (!line.empty()) pages.back().push_back(line);
  }
  while (!pages.empty() && pages.back().empty()) pages.pop_back();
  return pages;
}

// Layout text in the same form, each line cut at `columns` (where the paper ends).
std::vector<std::vector<std::string>> LinesOf(const std::string& layout, size_t columns = 1000) {
  std::vector<std::vector<std::string>> lines(1);
  std::istringstream in(layout);
  for (std::string line; std::getline(in, line);) {
    for (size_t feed; (feed = line.find('\f')) != std::string::npos; line.erase(0, feed + 1))
      lines.emplace_back();
    size_t end = 0;  // the bytes of the first `columns` characters
    for (size_t count = 0; end < line.size() && count < columns; ++count)
      end += std::max<size_t>(1, Utf8SequenceAt(line, end));
    line.erase(end);
    line.erase(line.find_last_not_of(' ') + 1);
    if (!line.empty()) lines.back().push_back(line);
  }
  return lines;
}
// The layout text of `pages`.
std::string LayoutText(const std::vector<LaidOutPage>& pages) {
  std::string text;
  StringSink sink(text);
  Output out(sink);
  std::unique_ptr<PageSink> layout = MakeLayoutPages(out);
  layout->BeginDocument(DocumentInfo("test"));
  for (const LaidOutPage& page : pages) layout->Page(page);
  layout->EndDocument(LayoutTotals{});
  EXPECT_TRUE(out.Flush());
  return text;
}

// check_pdf.py's facts.
std::vector<std::string> Facts(const std::string& pdf) {
  const Ran run = RunProgram(kPython, {std::string(WP4CONV_TESTS_SOURCE_DIR) + "/check_pdf.py", pdf});
  EXPECT_EQ(run.status, 0) << run.err;
  std::vector<std::string> facts;
  std::istringstream in(run.out);
  for (std::string line; std::getline(in, line);) facts.push_back(line);
  return facts;
}
std::vector<std::string> FactsOf(const std::vector<std::string>& facts, const std::string& kind) {
  std::vector<std::string> of;
  for (const std::string& f : facts)
    if (f.rfind(kind + " ", 0) == 0) of.push_back(f.substr(kind.size() + 1));
  return of;
}
bool Has(const std::vector<std::string>& facts, const std::string& fact) {
  return std::find(facts.begin(), facts.end(), fact) != facts.end();
}

// Each run's characters read back from their columns, on every page, as the layout text prints
// them, whatever they are: characters beyond ASCII and one the font has no glyph for come back
// through the map from codes to characters, raised and lowered digits as the script digits.
TEST(ConvPdf, TextReadsBackAtItsColumns) {
  NEED_TOOLS();
  const std::vector<LaidOutPage> pages = {
      Page(1, {Line(6, {Placed("Header at the margin", 10)}, LineRole::kHeader),
               Line(8, {Placed("Plain text at the left margin.", 10)}),
               Line(9, {Placed("Indented", 15), Placed("after a tab", 30), Placed("1,234.50", 60)}),
               Line(10, {Placed("Centred line", 36)}),
               Line(11, {Placed("flush right", 64)}),
               Line(12, {Placed("bold", 10, kBold), Placed(" and ", 14), Placed("under", 19, kUnderline),
                         Placed(" (x^2) \\ done", 24, kStrikeout)}),
               Line(13, {Placed("Caf\xC3\xA9 \xE2\x94\x80\xE2\x94\x80 \xC2\xBD \xE4\xB8\xAD", 10)}),
               // Raised and lowered text stays on its line, and the text after it too.
               Line(14, {Placed("Water is H", 10), Placed("2", 20, kSubscript), Placed("O and x", 21),
                         Placed("2", 28, kSuperscript), Placed(" and note", 29),
                         Placed("10", 38, kSuperscript), Placed(" follows", 40)}),
               Line(60, {Placed("- 1 -", 40)}, LineRole::kPageNumber)}),
      Page(2, {Line(6, {Placed("Second page", 10)}), Line(7, {Placed("at column zero", 0)}),
               Line(8, {Placed("Past the paper's edge", 75)})}),
  };
  ScratchDir dir;
  WritePdf(dir / "text.pdf", pages);
  EXPECT_EQ(ReadColumns(dir / "text.pdf", "7.2"), LinesOf(LayoutText(pages), kPaperColumns));

  // Twelve pitch: the same columns at a cell of 6 points.
  WritePdf(dir / "elite.pdf", {Page(1, {Line(6, {Placed("Twelve pitch", 12, 0, 12)}),
                                        Line(7, {Placed("text", 20, 0, 12), Placed("here", 30, 0, 12)})})});
  EXPECT_EQ(ReadColumns(dir / "elite.pdf", "6"),
            (std::vector<std::vector<std::string>>{
                {"            Twelve pitch", "                    text      here"}}));
}

// A page rendered as a user sees it, in grey levels.
struct Picture {
  int width = 0, height = 0;
  std::string pixels;
  bool Ink(int x, int y) const {
    return x >= 0 && y >= 0 && x < width && y < height &&
           static_cast<uint8_t>(pixels[static_cast<size_t>(y) * static_cast<size_t>(width) +
                                       static_cast<size_t>(x)]) < 128;
  }
  int InkIn(int x0, int x1, int y0, int y1) const {
    int count = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) count += Ink(x, y);
    return count;
  }
};
Picture Render(const std::string& pdf, int dpi) {
  const std::string stem = pdf + ".page";
  const Ran run = RunProgram(FindProgram("pdftoppm"),
                             {"-gray", "-r", std::to_string(dpi), "-singlefile", pdf, stem});
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string pgm = ReadFile(stem + ".pgm");
  Picture picture;
  std::istringstream in(pgm);
  std::string magic;
  int maxval = 0;
  in >> magic >> picture.width >> picture.height >> maxval;
  in.get();
  EXPECT_EQ(magic, "P5");
  picture.pixels = pgm.substr(static_cast<size_t>(in.tellg()));
  EXPECT_EQ(picture.pixels.size(), static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height));
  return picture;
}

// Each attribute drawn as a printer printed it, measured on the rendered page against plain
// text on the same page: "ab cd" in five cells, whose letters have no descenders and whose
// middle cell is a space.
TEST(ConvPdf, AttributesAreDrawn) {
  NEED_TOOLS();
  struct Case {
    const char* name;
    uint8_t attributes;
    uint16_t halfPoints = 24;
  };
  const Case cases[] = {
      {"plain", 0},
      {"bold", kBold},
      {"underline (words)", kUnderline},
      {"continuous underline", kUnderlineContinuous},
      {"double underline", kUnderlineDouble},
      {"strikeout", kStrikeout},
      {"superscript", kSuperscript},
      {"subscript", kSubscript},
      {"8 points in 10-pitch cells", 0, 16},
  };
  std::vector<PlacedLine> lines;
  int at = 4;
  for (const Case& c : cases) {
    PlacedRun run = Placed("ab cd", 10, c.attributes);
    run.format.halfPoints = c.halfPoints;
    lines.push_back(Line(at, {run}));
    at += 3;
  }
  ScratchDir dir;
  WritePdf(dir / "attributes.pdf", {Page(1, lines)});
  // At 150 dots an inch a cell is 15 dots wide and a line 25 high.
  constexpr int kDpi = 150, kCell = 15, kLine = 25;
  const Picture page = Render(dir / "attributes.pdf", kDpi);
  ASSERT_GT(page.width, 0);

  struct Measure {
    int ink = 0, top = 1 << 30, bottom = -1;
    int below[5] = {};    // ink under each cell, below the plain text's baseline
    int through[5] = {};  // ink in each cell at half the letters' height
    int bands = 0;        // separate runs of inked rows below the baseline, under the first cell
  };
  int baseline = 0, middle = 0;  // rows from the line's top, from the plain text
  auto measure = [&](int line) {
    Measure m;
    const int top = line * kLine, x0 = 10 * kCell;
    for (int y = top - kLine; y < top + 2 * kLine; ++y)
      for (int x = x0; x < x0 + 5 * kCell; ++x)
        if (page.Ink(x, y)) {
          ++m.ink;
          m.top = std::min(m.top, y - top);
          m.bottom = std::max(m.bottom, y - top);
        }
    if (baseline == 0) {
      baseline = m.bottom;
      middle = (m.top + m.bottom) / 2 + 2;  // below the ascenders' half: the letters' middle
    }
    for (int cell = 0; cell < 5; ++cell) {
      m.below[cell] = page.InkIn(x0 + cell * kCell, x0 + (cell + 1) * kCell, top + baseline + 1,
                                 top + baseline + 10);
      m.through[cell] = page.InkIn(x0 + cell * kCell, x0 + (cell + 1) * kCell, top + middle - 2,
                                   top + middle + 3);
    }
    bool inked = false;
    for (int y = top + baseline + 1; y < top + baseline + 12; ++y) {
      const bool row = page.InkIn(x0 + 2, x0 + kCell - 2, y, y + 1) > 0;
      if (row && !inked) ++m.bands;
      inked = row;
    }
    return m;
  };
  std::vector<Measure> m;
  at = 4;
  for (size_t i = 0; i < std::size(cases); ++i, at += 3) m.push_back(measure(at));
  const Measure& plain = m[0];
  ASSERT_GT(plain.ink, 0);
  for (int cell = 0; cell < 5; ++cell) EXPECT_EQ(plain.below[cell], 0) << "plain, cell " << cell;
  EXPECT_EQ(plain.through[2], 0) << "plain: the space is blank";

  EXPECT_GT(m[1].ink, plain.ink * 5 / 4) << cases[1].name;
  for (size_t i : {2u, 3u, 4u}) {
    for (int cell : {0, 1, 3, 4}) EXPECT_GT(m[i].below[cell], 0) << cases[i].name << ", cell " << cell;
  }
  EXPECT_EQ(m[2].below[2], 0) << "a words-only underline leaves the space";
  EXPECT_GT(m[3].below[2], 0) << "a continuous underline crosses the space";
  EXPECT_EQ(m[2].bands, 1);
  EXPECT_EQ(m[4].bands, 2) << "a double underline is two bars";
  EXPECT_GT(m[5].through[2], 0) << "a strikeout crosses the space";
  EXPECT_LT(m[6].top, plain.top - 2) << cases[6].name;
  EXPECT_LT(m[6].bottom, plain.bottom - 2) << cases[6].name;
  EXPECT_GT(m[7].bottom, plain.bottom + 2) << cases[7].name;
  EXPECT_GT(m[8].top, plain.top + 1) << cases[8].name;
  EXPECT_LT(m[8].ink, plain.ink * 3 / 4) << cases[8].name;
}

// Every font embedded as a subset with its map to Unicode, the bold one only where bold is
// drawn; the subsets hold the glyphs the pages drew, not the whole font.
TEST(ConvPdf, FontsAreEmbeddedSubsets) {
  NEED_TOOLS();
  ScratchDir dir;
  WritePdf(dir / "plain.pdf", {Page(1, {Line(6, {Placed("abc abc", 10)})})});
  WritePdf(dir / "bold.pdf", {Page(1, {Line(6, {Placed("abc", 10), Placed("bold", 14, kBold)})})});
  for (const auto& [name, fonts] :
       {std::pair{"plain.pdf", std::vector<std::string>{"LiberationMono"}},
        std::pair{"bold.pdf", std::vector<std::string>{"LiberationMono", "LiberationMono-Bold"}}}) {
    const Ran run = RunProgram(FindProgram("pdffonts"), {dir / name});
    ASSERT_EQ(run.status, 0) << run.err;
    std::istringstream in(run.out);
    std::string line;
    std::getline(in, line);
    std::getline(in, line);
    std::vector<std::string> found;
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string font, cid, truetype, encoding, emb, sub, uni;
      fields >> font >> cid >> truetype >> encoding >> emb >> sub >> uni;
      EXPECT_EQ(emb + sub + uni, "yesyesyes") << line;
      ASSERT_EQ(font.size() > 7 ? font[6] : ' ', '+') << "a subset's name has its tag: " << font;
      found.push_back(font.substr(7));
    }
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, fonts) << name;
    // The glyphs with outlines: those drawn (a space has none) and the missing glyph.
    const std::vector<std::string> subsets = FactsOf(Facts(dir / name), "font");
    ASSERT_FALSE(subsets.empty());
    for (const std::string& subset : subsets) {
      std::istringstream fields(subset);
      std::string font, of;
      int outlines = 0, total = 0;
      fields >> font >> outlines >> of >> total;
      EXPECT_LE(outlines, 6) << subset;
      EXPECT_GT(total, 1000) << "glyphs keep their numbers: " << subset;
    }
  }

  // A character the font lacks is drawn as a white square, never as the missing glyph (which
  // PDF/A forbids text to show), and still reads back as itself.
  WritePdf(dir / "lacking.pdf", {Page(1, {Line(6, {Placed("a\xE4\xB8\xAD", 10)})})});
  const std::vector<std::string> lacking = FactsOf(Facts(dir / "lacking.pdf"), "font");
  ASSERT_EQ(lacking.size(), 1u);
  EXPECT_EQ(lacking[0].substr(lacking[0].find(' ')), " 3 of 2423")
      << "a, the white square and the missing glyph";
  EXPECT_EQ(ReadColumns(dir / "lacking.pdf", "7.2"),
            (std::vector<std::vector<std::string>>{{"          a\xE4\xB8\xAD"}}));
}

// The summary as document properties, the same in the information dictionary and the XMP
// metadata, which claims PDF/A-2b; an sRGB output intent; nothing encrypted; the frame's size.
TEST(ConvPdf, PropertiesAndPdfAClaims) {
  NEED_TOOLS();
  DocumentInfo info("Letter to Zo\xC3\xAB");
  info.summary = DocumentSummary{"Jan 5, 1988", "Zo\xC3\xAB Author", "A. Typist",
                                 "First line\nsecond (line)"};
  LaidOutPage legal = Page(1, {Line(6, {Placed("Legal paper", 10)})});
  legal.frame.height = 14 * kTwipsPerInch;
  ScratchDir dir;
  WritePdf(dir / "props.pdf", {legal}, info);

  const Ran pdfinfo = RunProgram(FindProgram("pdfinfo"), {dir / "props.pdf"});
  ASSERT_EQ(pdfinfo.status, 0) << pdfinfo.err;
  for (const char* expected :
       {"Title:           Letter to Zo\xC3\xAB\n", "Author:          Zo\xC3\xAB Author\n",
        "Subject:         First line\nsecond (line)\n", "Producer:        wp4conv\n",
        "CreationDate:    Tue Jan  5 00:00:00 1988 UTC\n", "Pages:           1\n",
        "Encrypted:       no\n", "Page size:       612 x 1008 pts",
        "PDF version:     1.7\n"})
    EXPECT_NE(pdfinfo.out.find(expected), std::string::npos) << expected << pdfinfo.out;

  const std::vector<std::string> facts = Facts(dir / "props.pdf");
  for (const char* expected :
       {"encrypted False", "xmp pdfaid:part 2", "xmp pdfaid:conformance B",
        "xmp dc:title Letter to Zo\xC3\xAB", "xmp dc:creator Zo\xC3\xAB Author",
        "xmp dc:contributor A. Typist", "xmp pdf:Producer wp4conv", "xmp xmp:CreateDate 1988-01-05",
        "info Title Letter to Zo\xC3\xAB", "info Author Zo\xC3\xAB Author",
        "intent /GTS_PDFA1 sRGB IEC61966-2.1 3"})
    EXPECT_TRUE(Has(facts, expected)) << expected;
  EXPECT_TRUE(Has(facts, "xmp dc:description First line")) << "the description's first line";

  // A summary with no date that reads as one keeps it in the description, not as a date.
  info.summary->created = "the spring of 1988";
  WritePdf(dir / "undated.pdf", {legal}, info);
  const std::vector<std::string> undated = Facts(dir / "undated.pdf");
  EXPECT_TRUE(Has(undated, "info Subject Created the spring of 1988"));
  EXPECT_TRUE(FactsOf(undated, "xmp xmp:CreateDate").empty());
}

// The labels a viewer shows are the numbers the pages print: Roman, then Arabic from 1, then
// a restart.
TEST(ConvPdf, LabelsFollowTheNumbering) {
  NEED_TOOLS();
  const struct {
    int number;
    NumberStyle style;
  } numbering[] = {{1, NumberStyle::kRoman}, {2, NumberStyle::kRoman}, {3, NumberStyle::kRoman},
                   {1, NumberStyle::kArabic}, {2, NumberStyle::kArabic}, {7, NumberStyle::kArabic},
                   {8, NumberStyle::kArabic}, {0, NumberStyle::kArabic}, {1, NumberStyle::kArabic}};
  std::vector<LaidOutPage> pages;
  for (const auto& n : numbering) {
    pages.push_back(Page(static_cast<int>(pages.size()) + 1, {Line(6, {Placed("page", 10)})}));
    pages.back().number = n.number;
    pages.back().style = n.style;
  }
  ScratchDir dir;
  WritePdf(dir / "labels.pdf", pages);
  EXPECT_EQ(FactsOf(Facts(dir / "labels.pdf"), "label"),
            (std::vector<std::string>{"0 i", "1 ii", "2 iii", "3 1", "4 2", "5 7", "6 8", "7 0",
                                      "8 1"}));
}

// A note's mark links to the note, wherever the note is (a footnote at the foot of its page,
// one carried to the next page, an endnote at the end), and the note's own mark back.
TEST(ConvPdf, NoteMarksLinkToTheirNotes) {
  NEED_TOOLS();
  auto mark = [](std::string text, int column, int note) {
    PlacedRun run = Placed(std::move(text), column, kSuperscript);
    run.noteMark = note;
    return run;
  };
  auto start = [](std::string text, int column, int note) {
    PlacedRun run = Placed(std::move(text), column);
    run.noteStart = note;
    return run;
  };
  // Note 0 a footnote on its page, note 1 an endnote, note 2 a footnote on the next page.
  const std::vector<LaidOutPage> pages = {
      Page(1, {Line(6, {Placed("Text", 10), mark("1", 14, 0), Placed(" and", 15), mark("1", 19, 1)}),
               Line(7, {Placed("more", 10), mark("2", 14, 2)}),
               Line(60, {start("1", 10, 0), Placed(" The footnote.", 11)}, LineRole::kFootnote)}),
      Page(2, {Line(6, {start("2", 10, 2), Placed(" Carried over.", 11)}, LineRole::kFootnote)}),
      Page(3, {Line(6, {Placed("Endnotes", 10)}), Line(8, {start("1.", 10, 1), Placed(" The endnote.", 12)}),
               // A note whose mark the pages do not show has no link back to it.
               Line(9, {start("9.", 10, 3), Placed(" Its mark is in a header.", 12)})}),
  };
  ScratchDir dir;
  WritePdf(dir / "notes.pdf", pages);
  const std::vector<std::string> links = FactsOf(Facts(dir / "notes.pdf"), "link");
  EXPECT_EQ(links, (std::vector<std::string>{
                       "0 -> 0 72 72 Note 1",  // the footnote, at the foot of the page
                       "0 -> 2 72 696 Note 1",  // the endnote
                       "0 -> 1 72 720 Note 2",  // the footnote carried over
                       "0 -> 0 100.8 720 Back to the note's mark in the text",
                       "1 -> 0 100.8 708 Back to the note's mark in the text",
                       "2 -> 0 136.8 720 Back to the note's mark in the text",
                   }));
  const Ran check = RunProgram(FindProgram("qpdf"), {"--check", dir / "notes.pdf"});
  EXPECT_EQ(check.status, 0) << check.out << check.err;
}

// Documents of no page and of thousands (a page tree three levels deep) are sound PDF with
// the pages they should have.
TEST(ConvPdf, AnyNumberOfPagesIsSound) {
  NEED_TOOLS();
  ScratchDir dir;
  for (const int count : {0, 1, 33, 2100}) {
    std::vector<LaidOutPage> pages;
    for (int p = 1; p <= count; ++p)
      pages.push_back(Page(p, {Line(6, {Placed("Page " + std::to_string(p), 10)})}));
    // A frame of no size (a damaged document's) still makes a page readers open.
    if (count == 1) pages[0].frame.width = pages[0].frame.height = 0;
    const std::string path = dir / ("pages" + std::to_string(count) + ".pdf");
    WritePdf(path, pages);
    const Ran check = RunProgram(FindProgram("qpdf"), {"--check", path});
    EXPECT_EQ(check.status, 0) << count << " pages: " << check.out << check.err;
    const Ran info = RunProgram(FindProgram("pdfinfo"), {path});
    EXPECT_NE(info.out.find("Pages:           " + std::to_string(std::max(count, 1)) + "\n"),
              std::string::npos)
        << info.out;
    if (count > 1) {
      const Ran last = RunProgram(FindProgram("pdftotext"),
                                  {"-f", std::to_string(count), "-l", std::to_string(count), path, "-"});
      EXPECT_EQ(Words(last.out), "Page " + std::to_string(count));
    }
  }
}

// Every test document converted to PDF reads back as its layout text: the same pages, each
// line at its columns (cut where the paper ends, as a printer's was), every font embedded, a
// sound file. A line beyond the paper is drawn up to its edge.
TEST(ConvPdf, DocumentsReadBackAsTheirLayoutText) {
  NEED_TOOLS();
  ScratchDir dir;
  for (const std::string& name : kDocumentNames) {
    const std::string path = dir / (name + ".pdf");
    const std::string pdf = Convert(NamedDocument(name), Format::kPdf);
    EXPECT_EQ(wp4fuzz::CheckPdf(pdf), "") << name;
    WriteFile(path, pdf);
    std::vector<std::vector<std::string>> expected =
        LinesOf(Convert(NamedDocument(name), Format::kLayout), kPaperColumns);
    std::vector<std::vector<std::string>> read = ReadColumns(path, "7.2");
    // A line of two pitches has its columns in the layout text's cells of each, which no
    // one grid of columns reads back: that document's lines compare by their words.
    if (name == "attributes")
      for (auto* pages : {&expected, &read})
        for (std::vector<std::string>& page : *pages)
          for (std::string& line : page) line = Words(line);
    EXPECT_EQ(read, expected) << name;
    const Ran info = RunProgram(FindProgram("pdfinfo"), {path});
    EXPECT_NE(info.out.find("Pages:           " + std::to_string(expected.size()) + "\n"),
              std::string::npos)
        << name << ": " << info.out;
    const Ran fonts = RunProgram(FindProgram("pdffonts"), {path});
    EXPECT_EQ(fonts.out.find(" no "), std::string::npos) << name << ": " << fonts.out;
    const Ran check = RunProgram(FindProgram("qpdf"), {"--check", path});
    EXPECT_EQ(check.status, 0) << name << ": " << check.out << check.err;
    for (const std::string& link : FactsOf(Facts(path), "link"))
      EXPECT_EQ(link.find("nowhere"), std::string::npos) << name << ": " << link;
  }
}

// PDFBox's validator of PDF/A-1b, the one Debian has, finds nothing but what PDF/A-2 no longer
// asks (a CIDSet for each subset) and the part the file claims.
TEST(ConvPdf, PdfAValidatorFindsOnlyWhatPdfA1AloneAsks) {
  NEED_TOOLS();
  const std::string jars = "/usr/share/java/";
  std::string classPath;
  for (const char* jar : {"preflight", "pdfbox2", "fontbox2", "xmpbox", "commons-logging",
                          "javax.activation", "jaxb-api"}) {
    const std::string path = jars + jar + ".jar";
    if (ReadFile(path).empty()) GTEST_SKIP() << path << " is not installed";
    classPath += (classPath.empty() ? "" : ":") + path;
  }
  if (FindProgram("java").empty()) GTEST_SKIP() << "no Java runtime";
  DocumentInfo info("validated");
  info.summary = DocumentSummary{"1/5/88", "An Author", "A Typist", "Comments"};
  auto noted = Placed("1", 14, kSuperscript);
  noted.noteMark = 0;
  auto note = Placed("1 Note.", 10);
  note.noteStart = 0;
  ScratchDir dir;
  WritePdf(dir / "a.pdf",
           {Page(1, {Line(6, {Placed("Text", 10), noted, Placed("bold", 16, kBold | kUnderline)}),
                     Line(60, {note}, LineRole::kFootnote)}),
            Page(2, {Line(6, {Placed("Second", 10, kStrikeout)})}, 1, NumberStyle::kRoman)},
           info);
  const Ran run = RunProgram(FindProgram("java"), {"-cp", classPath,
                                                  "org.apache.pdfbox.preflight.Validator_A1b",
                                                  dir / "a.pdf"});
  std::istringstream in(run.out + run.err);
  std::vector<std::string> errors;
  for (std::string line; std::getline(in, line);)
    if (line.find(" : ") != std::string::npos) errors.push_back(line.substr(0, line.find(" : ")));
  std::sort(errors.begin(), errors.end());
  EXPECT_EQ(errors, (std::vector<std::string>{"3.1.11", "3.1.11", "7.11.2"})) << run.out << run.err;
  EXPECT_NE(run.out.find("The CIDSet entry is missing"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("part must be 1"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace wp4conv::test

#endif
