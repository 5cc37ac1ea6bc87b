// The writers one behaviour at a time: each case is a short sequence of the model's events and
// the fragments that each format's output must hold, in order. A change to one behaviour fails
// the case that names it, not a whole golden file.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#ifndef WP4CONV_NO_PACKAGES
#include "../../fuzz/package_checks.h"
#endif
#include "charset.h"
#include "model.h"
#include "output.h"
#include "writers.h"

namespace wp4conv {
namespace {

using Events = std::function<void(Writer&)>;

std::string Write(Format format, const Events& events) {
  std::string bytes;
  StringSink sink(bytes);
  Output out(sink);
  const std::unique_ptr<Writer> writer = MakeWriter(format, out);
  writer->BeginDocument(DocumentInfo("case"));
  events(*writer);
  writer->EndDocument();
  out.Flush();
  EXPECT_EQ(writer->Failure(), "");
#ifndef WP4CONV_NO_PACKAGES
  if (format == Format::kDocx || format == Format::kOdt) {  // sound, and its main part
    EXPECT_EQ(wp4fuzz::CheckPackage(bytes, format == Format::kOdt), "");
    return wp4fuzz::PackagePart(bytes,
                                format == Format::kDocx ? "word/document.xml" : "content.xml");
  }
#endif
  return bytes;
}

// Pieces of event sequences.
CharFormat Bold() { return CharFormat{kBold, kDefaultHalfPoints}; }
void Paragraph(Writer& w, std::string_view text, const CharFormat& format = {},
               const ParagraphFormat& paragraph = {}) {
  w.BeginParagraph(paragraph);
  w.Inline(format);
  w.Text(text);
  w.EndParagraph();
}
ParagraphFormat WithTabs(std::initializer_list<Tab> tabs) {
  ParagraphFormat format;
  for (const Tab& tab : tabs) format.tabs[format.tabCount++] = tab;
  return format;
}
// A paragraph of `before`, a tab and `after` under `format`'s ruler.
Events TabbedLine(const ParagraphFormat& format, std::string_view before, std::string_view after) {
  return [=](Writer& w) {
    w.BeginParagraph(format);
    w.Inline({});
    w.Text(before);
    w.Special(SpecialChar::kTab);
    w.Text(after);
    w.EndParagraph();
  };
}
Note Footnote(int number) { return Note{NoteKind::kFootnote, number, ""}; }
constexpr HeaderFooter kHeaderAEvery = {HeaderFooterKind::kHeaderA, Occurrence::kEveryPage};

// A header holding a paragraph that refers to footnote 1.
void HeaderWithNote(Writer& w) {
  w.BeginHeaderFooter(kHeaderAEvery);
  w.BeginParagraph({});
  w.Inline({});
  w.Text("head");
  w.NoteReference(Footnote(1));
  w.BeginNote(Footnote(1));
  Paragraph(w, "note text");
  w.EndNote(Footnote(1));
  w.EndParagraph();
  w.EndHeaderFooter(kHeaderAEvery);
  Paragraph(w, "body");
}

HeaderFooter Defined(HeaderFooterKind kind, Occurrence occurrence) { return {kind, occurrence}; }
void HeaderFooterWith(Writer& w, const HeaderFooter& hf, std::string_view text) {
  w.BeginHeaderFooter(hf);
  Paragraph(w, text);
  w.EndHeaderFooter(hf);
}
void HeadersOfEveryKind(Writer& w) {
  HeaderFooterWith(w, Defined(HeaderFooterKind::kHeaderB, Occurrence::kOddPages), "odd");
  HeaderFooterWith(w, Defined(HeaderFooterKind::kFooterA, Occurrence::kEvenPages), "even");
  HeaderFooterWith(w, HeaderFooter{}, "?");
  Paragraph(w, "body");
}
void NoteWith(Writer& w, const Note& note, std::string_view text) {
  w.NoteReference(note);
  w.BeginNote(note);
  Paragraph(w, text);
  w.EndNote(note);
}
// Footnotes 512 and 513 with endnote 1 between them.
void NotesOfBothKinds(Writer& w) {
  w.BeginParagraph({});
  w.Inline({});
  w.Text("a");
  NoteWith(w, Footnote(512), "foot");
  w.Text(" b");
  NoteWith(w, Note{NoteKind::kEndnote, 1, ""}, "end");
  w.Text(" c");
  NoteWith(w, Footnote(513), "second");
  w.EndParagraph();
}
// "Page ^B" with a comment, then the page number at the bottom centre from page iv on.
void PageNumberAndComment(Writer& w) {
  w.BeginParagraph({});
  w.Inline({});
  w.Text("Page ");
  w.PageNumber(0, NumberStyle::kArabic);
  w.BeginComment();
  Paragraph(w, "never printed");
  w.EndComment();
  w.EndParagraph();
  w.PageNumberPosition(PagePosition::kBottomCentre);
  w.NewPageNumber(4, NumberStyle::kRoman);
  w.PageBreak();
  Paragraph(w, "next");
}

// Two paragraphs with a page break between them.
void PageBreakBetween(Writer& w) {
  Paragraph(w, "a");
  w.PageBreak();
  Paragraph(w, "b");
}
// The same header twice, each before a paragraph.
void HeaderTwice(Writer& w) {
  for (const char* text : {"a", "b"}) {
    w.BeginHeaderFooter(kHeaderAEvery);
    Paragraph(w, "head");
    w.EndHeaderFooter(kHeaderAEvery);
    Paragraph(w, text);
  }
}
// Two columns of 2 and 3 inches: the 1.5 inches they leave are the gap.
void UnevenColumns(Writer& w) {
  ColumnLayout layout;
  layout.count = 2;
  layout.widthCount = 2;
  layout.widths[0] = 2880;
  layout.widths[1] = 4320;
  w.ColumnsOn(layout);
  Paragraph(w, "a");
  w.ColumnsOff();
  Paragraph(w, "b");
}
const ParagraphFormat kEveryStop = WithTabs({{TabKind::kLeft, false, 720, '.'},
                                             {TabKind::kCentre, false, 1440, '.'},
                                             {TabKind::kRight, true, 2880, '.'},
                                             {TabKind::kDecimal, false, 4320, ','}});

struct Case {
  const char* name;
  Format format;
  Events events;
  std::vector<std::string> fragments;  // in the order they must appear
};

const Case kCases[] = {
    // Tab geometry: the way to the next stop in the fixed-pitch font (144 twips a character
    // at 12 points), every half inch without a ruler.
    {"html default stops every half inch", Format::kHtml, TabbedLine({}, "ab", "c"),
     {"<p>ab<span class=\"tab\" style=\"width:3ch\">\t</span>c</p>"}},
    {"html right stop ends the text there", Format::kHtml,
     TabbedLine(WithTabs({{TabKind::kRight, false, 2880}}), "a", "12"),
     {"<p>a<span class=\"tab-right\" style=\"min-width:19ch;max-width:64ch\">\t12</span></p>"}},
    {"html decimal stop aligns like a right stop", Format::kHtml,
     TabbedLine(WithTabs({{TabKind::kDecimal, false, 1440}}), "", "3.5"),
     {"<span class=\"tab-right\" style=\"min-width:10ch;max-width:65ch\">\t3.5</span>"}},
    {"html centred stop reaches as far right as left", Format::kHtml,
     TabbedLine(WithTabs({{TabKind::kCentre, false, 4320}}), "", "mid"),
     {"<span class=\"tab-centre\" style=\"min-width:60ch;max-width:65ch\">\tmid</span>"}},
    {"html left stop past the first", Format::kHtml,
     TabbedLine(WithTabs({{TabKind::kLeft, false, 100}, {TabKind::kLeft, false, 1440}}), "ab", "c"),
     {"<span class=\"tab\" style=\"width:8ch\">\t</span>c"}},
    {"rtf ruler kinds and leaders", Format::kRtf,
     TabbedLine(WithTabs({{TabKind::kLeft, false, 720},
                          {TabKind::kCentre, false, 1440},
                          {TabKind::kRight, true, 2880},
                          {TabKind::kDecimal, false, 4320}}),
                "a", "b"),
     {"\\pard\\tx720\\tqc\\tx1440\\tqr\\tldot\\tx2880\\tqdec\\tx4320 a\\tab b"}},
    {"text tab is a tab", Format::kText, TabbedLine({}, "a", "b"), {"a\tb\n"}},
    {"markdown tab at the line start is a reference", Format::kMarkdown, TabbedLine({}, "", "b"),
     {"&#9;b\n"}},

    // Attributes across paragraph ends: each paragraph closes what it opened.
    {"html bold closes at the paragraph end", Format::kHtml,
     [](Writer& w) {
       Paragraph(w, "a", Bold());
       Paragraph(w, "b", Bold());
     },
     {"<p><b>a</b></p>\n<p><b>b</b></p>\n"}},
    {"markdown bold closes at the paragraph end", Format::kMarkdown,
     [](Writer& w) {
       Paragraph(w, "a", Bold());
       Paragraph(w, "b", Bold());
     },
     {"**a**\n\n**b**\n"}},
    {"markdown spaces stay outside the markers", Format::kMarkdown,
     [](Writer& w) {
       w.BeginParagraph({});
       w.Inline({});
       w.Text("x ");
       w.Inline(Bold());
       w.Text("y ");
       w.Inline({});
       w.Text("z");
       w.EndParagraph();
     },
     {"x **y** z\n"}},
    {"rtf bold stays on across paragraphs until it changes", Format::kRtf,
     [](Writer& w) {
       Paragraph(w, "a", Bold());
       Paragraph(w, "b", Bold());
       Paragraph(w, "c");
     },
     {"\\pard \\b a", "\\par\n\\pard b", "\\par\n\\pard \\b0 c"}},

    // Notes inside headers: the reference stays in the header, the text goes with the notes.
    {"text note in a header", Format::kText, HeaderWithNote,
     {"[Header A, every page]\nhead[1]\n[End of header A]\nbody\n", "\nFootnotes\n[1] note text\n"}},
    {"html note in a header", Format::kHtml, HeaderWithNote,
     {"<header class=\"header-a every-page\" title=\"Header A, every page\">\n<p>head<sup class=\"note-ref\"><a "
      "href=\"#footnote-1\" id=\"footnote-1-ref\">[1]</a></sup></p>\n</header>\n<p>body</p>",
      "<section class=\"notes footnotes\">\n<h2>Footnotes</h2>\n<div class=\"note\" "
      "id=\"footnote-1\">\n<p><a class=\"note-back\" href=\"#footnote-1-ref\">[1]</a> note "
      "text</p>\n</div>\n</section>"}},
    {"markdown note in a header", Format::kMarkdown, HeaderWithNote,
     {"> <!-- Header A, every page -->\n>\n> head[^1]\n", "body\n", "[^1]: note text\n"}},
    {"rtf note in a header", Format::kRtf, HeaderWithNote,
     {"{\\headerr\\pard\\plain\\f0\\fs24 \\pard head{\\super \\chftn}{\\footnote\\plain\\f0\\fs24 "
      "\\pard {\\super \\chftn} note text}}\n{\\headerl\\pard\\plain\\f0\\fs24 \\pard head",
      "\\pard body"}},

    // Headers and footers by kind and the pages they print on.
    {"text names each header and footer", Format::kText, HeadersOfEveryKind,
     {"[Header B, odd pages]\nodd\n[End of header B]\n",
      "[Footer A, even pages]\neven\n[End of footer A]\n", "[Header or footer]\n?\n"
      "[End of header or footer]\n"}},
    {"html header and footer elements", Format::kHtml, HeadersOfEveryKind,
     {"<header class=\"header-b odd-pages\" title=\"Header B, odd pages\">\n<p>odd</p>\n</header>",
      "<footer class=\"footer-a even-pages\" title=\"Footer A, even pages\">\n<p>even</p>\n"
      "</footer>",
      "<aside class=\"header-footer\" title=\"Header or footer\">\n<p>?</p>\n</aside>"}},
    // Odd and even pages each get what prints on them; a header that is neither a known
    // header nor footer goes into the header.
    {"rtf odd and even headers and footers", Format::kRtf, HeadersOfEveryKind,
     {"\\facingp", "{\\headerr\\pard\\plain\\f0\\fs24 \\pard odd\\par\n\\pard ?}",
      "{\\headerl\\pard\\plain\\f0\\fs24 \\pard ?}", "{\\footerr\\pard\\plain\\f0\\fs24 }",
      "{\\footerl\\pard\\plain\\f0\\fs24 \\pard even}", "\\pard body"}},
    {"markdown header labels", Format::kMarkdown, HeadersOfEveryKind,
     {"> <!-- Header B, odd pages -->\n>\n> odd\n", "> <!-- Footer A, even pages -->"}},
    // A header defined after the page's text applies from the next page: a new section there.
    {"rtf header after text waits for the next page", Format::kRtf,
     [](Writer& w) {
       Paragraph(w, "page one");
       w.BeginHeaderFooter(kHeaderAEvery);
       Paragraph(w, "head");
       w.EndHeaderFooter(kHeaderAEvery);
       Paragraph(w, "still page one");
       w.PageBreak();
       Paragraph(w, "page two");
     },
     {"\\pard page one\\par\n\\pard still page one\\par\n\\sect\\sectd\\sbkpage\n"
      "{\\headerr\\pard\\plain\\f0\\fs24 \\pard head}", "\\pard page two"}},

    // Footnotes and endnotes apart, each with the document's numbers.
    {"text lists footnotes and endnotes apart", Format::kText, NotesOfBothKinds,
     {"a[512] b[1] c[513]\n", "\nFootnotes\n[512] foot\n[513] second\n", "\nEndnotes\n[1] end\n"}},
    {"html lists footnotes and endnotes apart", Format::kHtml, NotesOfBothKinds,
     {"href=\"#footnote-512\"", "href=\"#endnote-1\"",
      "<section class=\"notes footnotes\">\n<h2>Footnotes</h2>", "id=\"footnote-513\"",
      "<section class=\"notes endnotes\">\n<h2>Endnotes</h2>\n<div class=\"note\" id=\"endnote-1\">"}},
    {"markdown labels endnotes apart", Format::kMarkdown, NotesOfBothKinds,
     {"a[^512] b[^e1] c[^513]\n", "[^512]: foot\n", "[^513]: second\n", "\n[^e1]: end\n"}},
    // The reader numbers the notes from the first footnote's number; endnotes are \ftnalt.
    {"rtf footnotes from 512 and an endnote", Format::kRtf, NotesOfBothKinds,
     {"\\ftnnar\\aenddoc\\aftnnar\\ftnstart512\n", "a{\\super \\chftn}{\\footnote\\plain",
      "b{\\super \\chftn}{\\footnote\\ftnalt\\plain", "c{\\super \\chftn}{\\footnote\\plain"}},

    // Page numbers and comments.
    {"text page number and comment", Format::kText, PageNumberAndComment,
     {"Page #\n", "[Page number: bottom centre]\n[Page number set to iv]\n"}},
    {"html page number and comment", Format::kHtml, PageNumberAndComment,
     {"<p>Page <span class=\"page-number\">#</span>", "<aside class=\"comment\" hidden>\n"
      "<p>never printed</p>\n</aside>", "<div class=\"page-numbering\" data-position=\"bottom "
      "centre\"></div>"}},
    {"rtf page number and comment", Format::kRtf, PageNumberAndComment,
     {"\\pard Page \\chpgn {\\*\\atnid WP}{\\*\\atnauthor WordPerfect}\\chatn{\\*\\annotation "
      "\\pard never printed}\\par\n",
      "\\sect\\sectd\\sbkpage\\pgnrestart\\pgnstarts4\\pgnlcrm\n",
      "{\\footerr\\pard\\plain\\f0\\fs24 \\pard\\qc \\chpgn }"}},
    {"markdown page number and comment", Format::kMarkdown, PageNumberAndComment,
     {"Page \\#<!-- never printed -->\n", "<!-- Page number: bottom centre -->\n"}},

    // Breaks and columns.
    {"text page break is a form feed", Format::kText,
     [](Writer& w) {
       Paragraph(w, "a");
       w.PageBreak();
       Paragraph(w, "b");
     },
     {"a\n\fb\n"}},
    {"markdown page break is a thematic break", Format::kMarkdown,
     [](Writer& w) {
       Paragraph(w, "a");
       w.PageBreak();
       Paragraph(w, "b");
     },
     {"a\n\n---\n\nb\n"}},
    {"html parallel columns", Format::kHtml,
     [](Writer& w) {
       ColumnLayout layout;
       layout.parallel = true;
       layout.count = 3;
       w.ColumnsOn(layout);
       Paragraph(w, "a");
       w.ColumnBreak();
       w.ColumnsOff();
     },
     {"<div class=\"columns parallel\" style=\"width:468pt;grid-template-columns: 132pt 36pt 132pt "
      "36pt 132pt\">\n<div class=\"column\" style=\"grid-column:1\">\n<p>a</p>\n</div>\n"
      "<div class=\"column\" style=\"grid-column:3\">\n</div>\n</div>\n"}},
    // Parallel columns in text stand side by side, each paragraph wrapped to its width.
    {"text parallel columns side by side", Format::kText,
     [](Writer& w) {
       ColumnLayout layout;
       layout.parallel = true;
       layout.count = 2;
       layout.widthCount = 2;
       layout.widths[0] = 1440;  // ten characters
       layout.widths[1] = 2880;
       layout.gapsKnown = true;
       layout.gaps[0] = 288;
       w.ColumnsOn(layout);
       Paragraph(w, "Term one is long");
       w.ColumnBreak();
       Paragraph(w, "Its meaning");
       w.ColumnBreak();
       Paragraph(w, "Two");
       w.ColumnBreak();
       Paragraph(w, "Second");
       w.ColumnsOff();
     },
     {"Term one    Its meaning\nis long\nTwo         Second\n"}},
    {"rtf uneven columns name their widths", Format::kRtf, UnevenColumns,
     {"\\sect\\sectd\\sbknone\\cols2\\colsx720\\colno1\\colw2880\\colsr720\\colno2\\colw4320"
      "\\colsr720\n",
      "\\sect\\sectd\\sbknone\n"}},
#ifndef WP4CONV_NO_PACKAGES
    // The package formats: the XML of the main part.
    {"docx ruler kinds and leaders", Format::kDocx, TabbedLine(kEveryStop, "a", "b"),
     {"<w:p><w:pPr><w:tabs><w:tab w:val=\"left\" w:pos=\"720\"/><w:tab w:val=\"center\" "
      "w:pos=\"1440\"/><w:tab w:val=\"right\" w:leader=\"dot\" w:pos=\"2880\"/><w:tab "
      "w:val=\"decimal\" w:pos=\"4320\"/></w:tabs></w:pPr><w:r><w:t xml:space=\"preserve\">"
      "a</w:t><w:tab/><w:t xml:space=\"preserve\">b</w:t></w:r></w:p>"}},
    {"odt ruler kinds, leaders and the decimal character", Format::kOdt,
     TabbedLine(kEveryStop, "a", "b"),
     {"<style:tab-stops><style:tab-stop style:position=\"36pt\"/><style:tab-stop "
      "style:position=\"72pt\" style:type=\"center\"/><style:tab-stop style:position=\"144pt\" "
      "style:type=\"right\" style:leader-style=\"dotted\" style:leader-text=\".\"/>"
      "<style:tab-stop style:position=\"216pt\" style:type=\"char\" style:char=\",\"/>"
      "</style:tab-stops>",
      ">a<text:tab/>b</text:p>"}},
    {"docx bold closes at the paragraph end", Format::kDocx,
     [](Writer& w) {
       Paragraph(w, "a", Bold());
       Paragraph(w, "b", Bold());
     },
     {"<w:p><w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">a</w:t></w:r></w:p>"
      "<w:p><w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">b</w:t></w:r></w:p>"}},
    {"odt runs of spaces and markup characters", Format::kOdt,
     [](Writer& w) { Paragraph(w, " a  <b> & \x01\"c\""); },
     {"<text:s/>a <text:s/>&lt;b&gt; &amp; \xEF\xBF\xBD&quot;c&quot;</text:p>"}},
    {"docx page break on the next paragraph", Format::kDocx, PageBreakBetween,
     {">a</w:t></w:r></w:p><w:p><w:pPr><w:pageBreakBefore/></w:pPr><w:r><w:t "
      "xml:space=\"preserve\">b</w:t>"}},
    {"odt page break on the next paragraph", Format::kOdt, PageBreakBetween,
     {"<style:paragraph-properties fo:break-before=\"page\"/>", ">a</text:p><text:p "
      "text:style-name=\"P1\">b</text:p>"}},
    {"docx identical headers share a part", Format::kDocx, HeaderTwice,
     {"<w:headerReference w:type=\"default\" r:id=\"rIdHeader1\"/>",
      "<w:headerReference w:type=\"default\" r:id=\"rIdHeader1\"/>"}},
    {"docx note in a header stays in the header", Format::kDocx, HeaderWithNote,
     {"<w:body><w:p><w:r><w:t xml:space=\"preserve\">body</w:t></w:r></w:p><w:sectPr>"
      "<w:headerReference w:type=\"default\" r:id=\"rIdHeader1\"/>"}},
    {"docx uneven columns name their widths", Format::kDocx, UnevenColumns,
     {"<w:cols w:num=\"2\" w:space=\"2160\" w:equalWidth=\"0\"><w:col w:w=\"2880\" "
      "w:space=\"2160\"/><w:col w:w=\"4320\" w:space=\"0\"/></w:cols></w:sectPr></w:pPr>"
      "<w:r><w:t xml:space=\"preserve\">a</w:t>",
      ">b</w:t></w:r></w:p><w:sectPr><w:type w:val=\"continuous\"/>"}},
    {"odt uneven columns name their widths", Format::kOdt, UnevenColumns,
     {"<style:columns fo:column-count=\"2\"><style:column style:rel-width=\"3960*\" "
      "fo:start-indent=\"0pt\" fo:end-indent=\"54pt\"/><style:column "
      "style:rel-width=\"5400*\" fo:start-indent=\"54pt\" fo:end-indent=\"0pt\"/>",
      "<text:section text:style-name=\"P1\" text:name=\"Columns1\"><text:p "
      "text:style-name=\"Standard\">a</text:p></text:section><text:p "
      "text:style-name=\"Standard\">b</text:p>"}},
#endif
};

// The output without the HTML style sheet, for failure messages.
std::string_view Shown(std::string_view output) {
  const size_t body = output.find("<body>");
  return body == std::string_view::npos ? output : output.substr(body);
}

TEST(ConvWriters, EventsGiveTheirFragments) {
  for (const Case& c : kCases) {
    const std::string output = Write(c.format, c.events);
    size_t from = 0;
    for (const std::string& fragment : c.fragments) {
      const size_t at = output.find(fragment, from);
      EXPECT_NE(at, std::string::npos)
          << c.name << ": missing (after byte " << from << ")\n"
          << fragment << "\n--- in ---\n"
          << Shown(output);
      if (at != std::string::npos) from = at + fragment.size();
    }
  }
}

// The summary: the text's first lines, the HTML's <meta>, the RTF's {\info}, the Markdown's
// metadata block.
TEST(ConvWriters, SummaryGoesWhereEachFormatKeepsIt) {
  DocumentInfo info("case");
  info.summary = DocumentSummary{"Jan 5, 1988", "Ann \"A\" Author", "Tom", "One\nTwo"};
  const struct {
    Format format;
    std::string expected;
  } cases[] = {
      {Format::kText,
       "[Summary]\nCreated: Jan 5, 1988\nAuthor: Ann \"A\" Author\nTypist: Tom\nComments: One\n"
       "Two\n[End of summary]\n"},
      {Format::kHtml,
       "<meta name=\"author\" content=\"Ann &quot;A&quot; Author\">\n<meta name=\"contributor\" "
       "content=\"Tom\">\n<meta name=\"date\" content=\"Jan 5, 1988\">\n"},
      {Format::kRtf,
       "{\\info{\\title case}{\\author Ann \"A\" Author}{\\operator Tom}{\\doccomm Created Jan 5, "
       "1988\nOne\nTwo}}"},
      {Format::kMarkdown,
       "---\nauthor: \"Ann \\\"A\\\" Author\"\ntypist: \"Tom\"\ndate: \"Jan 5, 1988\"\n"
       "comments: \"One\\nTwo\"\n---\n"},
  };
  for (const auto& c : cases) {
    std::string bytes;
    StringSink sink(bytes);
    Output out(sink);
    const std::unique_ptr<Writer> writer = MakeWriter(c.format, out);
    writer->BeginDocument(info);
    Paragraph(*writer, "body");
    writer->EndDocument();
    out.Flush();
    EXPECT_NE(bytes.find(c.expected), std::string::npos) << Shown(bytes);
  }
}

// The model holds the document's column count (0..127) to what the writers can lay out.
TEST(ConvWriters, ModelHoldsTheColumnCountToOneToTwentyFour) {
  GlyphTable glyphs;
  std::string error;
  ASSERT_TRUE(BuildGlyphTable(kDefaultCharset, glyphs, error)) << error;
  for (const auto& [count, expected] : {std::pair{0u, 1u}, {3u, 3u}, {24u, 24u}, {127u, 24u}}) {
    std::string bytes;
    StringSink sink(bytes);
    Output out(sink);
    const std::unique_ptr<Writer> writer = MakeWriter(Format::kHtml, out);
    Model model(*writer, glyphs);
    model.Begin(DocumentInfo("columns"));
    ColumnSetInfo set = {};
    set.columnKind = WP4_COLUMNS_NEWSPAPER;
    set.columnCount = count;
    model.ColumnSetBegin(set);
    model.ColumnsOn();
    model.Finish();
    out.Flush();
    EXPECT_NE(bytes.find("column-count:" + std::to_string(expected) + ";"), std::string::npos)
        << "count " << count << ":\n"
        << bytes;
  }
}

}  // namespace
}  // namespace wp4conv
