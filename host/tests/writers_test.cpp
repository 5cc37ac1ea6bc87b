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
#include "document.h"
#include "model.h"
#include "output.h"
#ifndef WP4CONV_NO_PACKAGES
#include "package_writer.h"
#endif
#include "writers.h"

namespace wp4conv {
namespace {

// The events as the reading side tells them to the document layer, which tells the writer.
using Events = std::function<void(Document&)>;

// The output of `events`; of a package, its part `part` (by default its main part).
std::string Write(Format format, const Events& events, const char* part = nullptr,
                  const DocumentInfo& info = DocumentInfo("case")) {
  std::string bytes;
  StringSink sink(bytes);
  Output out(sink);
  const std::unique_ptr<Writer> writer = MakeWriter(format, out);
  Document document(*writer);
  document.BeginDocument(info);
  events(document);
  document.EndDocument();
  out.Flush();
  EXPECT_EQ(writer->Failure(), "");
#ifndef WP4CONV_NO_PACKAGES
  if (format == Format::kDocx || format == Format::kOdt) {  // sound, and the part
    EXPECT_EQ(wp4fuzz::CheckPackage(bytes, format == Format::kOdt), "");
    if (part == nullptr) part = format == Format::kDocx ? "word/document.xml" : "content.xml";
    return wp4fuzz::PackagePart(bytes, part);
  }
#endif
  return bytes;
}

// Pieces of event sequences.
CharFormat Bold() { return CharFormat{kBold, kDefaultHalfPoints}; }
void Paragraph(Document& w, std::string_view text, const CharFormat& format = {},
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
  return [=](Document& w) {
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
void HeaderWithNote(Document& w) {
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
void HeaderFooterWith(Document& w, const HeaderFooter& hf, std::string_view text) {
  w.BeginHeaderFooter(hf);
  Paragraph(w, text);
  w.EndHeaderFooter(hf);
}
void HeadersOfEveryKind(Document& w) {
  HeaderFooterWith(w, Defined(HeaderFooterKind::kHeaderB, Occurrence::kOddPages), "odd");
  HeaderFooterWith(w, Defined(HeaderFooterKind::kFooterA, Occurrence::kEvenPages), "even");
  HeaderFooterWith(w, HeaderFooter{}, "?");
  Paragraph(w, "body");
}
void NoteWith(Document& w, const Note& note, std::string_view text) {
  w.NoteReference(note);
  w.BeginNote(note);
  Paragraph(w, text);
  w.EndNote(note);
}
// Footnotes 512 and 513 with endnote 1 between them.
void NotesOfBothKinds(Document& w) {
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
void PageNumberAndComment(Document& w) {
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

// Paragraphs that share a layout: a ruler with double spacing, a line of it whose rest is
// flush right, and a footnote in the same layout.
void SharedLayouts(Document& w) {
  ParagraphFormat format =
      WithTabs({Tab{TabKind::kLeft, false, 1440}, Tab{TabKind::kLeft, false, 2880}});
  format.lineSpacing = 480;
  Paragraph(w, "a", {}, format);
  Paragraph(w, "b", {}, format);
  w.BeginParagraph(format);
  w.Inline({});
  w.Text("c");
  w.Special(SpecialChar::kTab);
  w.Text("x");
  w.AlignRest(Alignment::kRight);
  w.Text("right");
  w.EndParagraph();
  w.BeginParagraph(format);
  w.Inline({});
  w.Text("d");
  const Note note = Footnote(1);
  w.NoteReference(note);
  w.BeginNote(note);
  Paragraph(w, "in the note", {}, format);
  w.EndNote(note);
  w.EndParagraph();
  Paragraph(w, "e", {}, format);
}

// Two rulers' worth of paragraphs: in the first ruler one flush left, one indented, one
// centred and one flush left again; then an indented paragraph without a ruler.
void IndentsAndAlignments(Document& w) {
  ParagraphFormat ruled = WithTabs({Tab{TabKind::kLeft, false, 1440}});
  ParagraphFormat indented = ruled;
  indented.leftIndent = 864;
  indented.firstLineIndent = 144;
  ParagraphFormat centred = ruled;
  centred.alignment = Alignment::kCentre;
  Paragraph(w, "a", {}, ruled);
  Paragraph(w, "b", {}, indented);
  Paragraph(w, "c", {}, centred);
  Paragraph(w, "d", {}, ruled);
  ParagraphFormat alone;
  alone.leftIndent = alone.firstLineIndent = 720;
  Paragraph(w, "e", {}, alone);
}

// Two paragraphs with a page break between them.
void PageBreakBetween(Document& w) {
  Paragraph(w, "a");
  w.PageBreak();
  Paragraph(w, "b");
}
// The same header twice, each before a paragraph.
void HeaderTwice(Document& w) {
  for (const char* text : {"a", "b"}) {
    w.BeginHeaderFooter(kHeaderAEvery);
    Paragraph(w, "head");
    w.EndHeaderFooter(kHeaderAEvery);
    Paragraph(w, text);
  }
}
// The edges of `layout`'s columns, as a definition's own bytes give them: the first at
// `firstLeft`, each as wide as its width, `gap` after each.
void WithEdges(ColumnLayout& layout, int32_t firstLeft, int32_t gap) {
  layout.edgesKnown = true;
  int32_t at = firstLeft;
  for (int i = 0; i < static_cast<int>(layout.count); ++i) {
    layout.left[i] = at;
    layout.right[i] = at + layout.widths[i];
    at = layout.right[i] + gap;
  }
}

// Two columns of 2 and 3 inches: the 1.5 inches they leave are the gap.
void UnevenColumns(Document& w) {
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

// Two footnotes about a note marked "**", which takes the number between them.
void MarkedNoteBetween(Document& w) {
  w.BeginParagraph({});
  w.Inline({});
  NoteWith(w, Footnote(1), "one");
  NoteWith(w, Note{NoteKind::kFootnote, 2, "**"}, "marked");
  NoteWith(w, Footnote(3), "three");
  w.EndParagraph();
}
// A comment between two paragraphs.
void CommentBetween(Document& w) {
  Paragraph(w, "a");
  w.BeginComment();
  Paragraph(w, "aside");
  w.EndComment();
  Paragraph(w, "b");
}
// The page number at the top, on the outer edge of each page.
void PageNumberAlternating(Document& w) {
  w.PageNumberPosition(PagePosition::kTopAlternating);
  Paragraph(w, "text");
}
// Three parallel columns of 1, 2 and 1 inches, a quarter inch apart and half an inch in; a
// column break after the last column begins the next row.
void ParallelColumns(Document& w) {
  ColumnLayout layout;
  layout.parallel = true;
  layout.count = 3;
  layout.widthCount = 3;
  layout.widths[0] = 1440;
  layout.widths[1] = 2880;
  layout.widths[2] = 1440;
  WithEdges(layout, 720, 360);
  w.ColumnsOn(layout);
  for (const char* cell : {"a", "b", "c", "d"}) {
    Paragraph(w, cell);
    w.ColumnBreak();
  }
  w.ColumnsOff();
  Paragraph(w, "after");
}

struct Case {
  const char* name;
  Format format;
  Events events;
  std::vector<std::string> fragments;  // in the order they must appear
  const char* part = nullptr;          // of a package, the part that holds them (the main one)
};

const Case kCases[] = {
    // Tab geometry: the way to the next stop in the fixed-pitch font (144 twips a character
    // at 12 points), every half inch without a ruler; each block's class is defined after
    // the paragraph that first holds it.
    {"html default stops every half inch", Format::kHtml, TabbedLine({}, "ab", "c"),
     {"<p>ab<span class=\"t1\">\t</span>c</p>\n<style>\n"
      ".t1{display:inline-block;white-space:pre;tab-size:0;width:3ch}\n</style>\n"}},
    {"html right stop ends the text there", Format::kHtml,
     TabbedLine(WithTabs({{TabKind::kRight, false, 2880}}), "a", "12"),
     {"<p>a<span class=\"t1\">\t12</span></p>",
      ".t1{display:inline-block;white-space:pre;tab-size:0;text-align:right;min-width:19ch;"
      "max-width:64ch}"}},
    {"html decimal stop aligns like a right stop", Format::kHtml,
     TabbedLine(WithTabs({{TabKind::kDecimal, false, 1440}}), "", "3.5"),
     {"<span class=\"t1\">\t3.5</span>", "text-align:right;min-width:10ch;max-width:65ch}"}},
    {"html centred stop reaches as far right as left", Format::kHtml,
     TabbedLine(WithTabs({{TabKind::kCentre, false, 4320}}), "", "mid"),
     {"<span class=\"t1\">\tmid</span>", "text-align:center;min-width:60ch;max-width:65ch}"}},
    {"html left stop past the first", Format::kHtml,
     TabbedLine(WithTabs({{TabKind::kLeft, false, 100}, {TabKind::kLeft, false, 1440}}), "ab", "c"),
     {"<span class=\"t1\">\t</span>c", "width:8ch}"}},
    // Tabs in a row to left stops are one block; a paragraph's layout is a class defined
    // before the first paragraph in it, and classes are shared.
    {"html tabs in a row and shared classes", Format::kHtml,
     [](Document& w) {
       ParagraphFormat indented;
       indented.leftIndent = indented.firstLineIndent = 720;
       for (int i = 0; i < 2; ++i) {
         w.BeginParagraph(indented);
         w.Inline({});
         w.Text("a");
         w.Special(SpecialChar::kTab);
         w.Special(SpecialChar::kTab);
         w.Text("b");
         w.EndParagraph();
       }
     },
     {"<style>\n.p1{margin-left:36pt}\n</style>\n<p class=\"p1\">a<span class=\"t1\">\t\t"
      "</span>b</p>\n<style>\n.t1{display:inline-block;white-space:pre;tab-size:0;width:9ch}\n"
      "</style>\n<p class=\"p1\">a<span class=\"t1\">\t\t</span>b</p>\n</body>"}},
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
     [](Document& w) {
       Paragraph(w, "a", Bold());
       Paragraph(w, "b", Bold());
     },
     {"<p><b>a</b></p>\n<p><b>b</b></p>\n"}},
    {"markdown bold closes at the paragraph end", Format::kMarkdown,
     [](Document& w) {
       Paragraph(w, "a", Bold());
       Paragraph(w, "b", Bold());
     },
     {"**a**\n\n**b**\n"}},
    {"markdown spaces stay outside the markers", Format::kMarkdown,
     [](Document& w) {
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
     [](Document& w) {
       Paragraph(w, "a", Bold());
       Paragraph(w, "b", Bold());
       Paragraph(w, "c");
     },
     {"\\pard \\b a", "\\par\nb", "\\par\n\\b0 c"}},
    // A paragraph keeps the properties of the one before it: only a change gives them again,
    // from \pard; a note's paragraphs, in their own group, give theirs.
    {"rtf properties only where they change", Format::kRtf,
     [](Document& w) {
       ParagraphFormat spaced;
       spaced.lineSpacing = 480;
       Paragraph(w, "a", {}, spaced);
       w.BeginParagraph(spaced);
       w.Inline({});
       w.Text("b");
       NoteWith(w, Footnote(1), "n");
       w.EndParagraph();
       Paragraph(w, "c", {}, spaced);
       Paragraph(w, "d");
     },
     {"\\pard\\sl480\\slmult0 a\\par\nb{\\super \\chftn}{\\footnote\\plain\\f0\\fs24 "
      "\\pard {\\super \\chftn} n}\\par\nc\\par\n\\pard d"}},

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
     {"{\\headerr\\pard\\plain\\f0\\fs24 \\pard head{\\super 1}[note text]}\n"
      "{\\headerl\\pard\\plain\\f0\\fs24 \\pard head",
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
     [](Document& w) {
       Paragraph(w, "page one");
       w.BeginHeaderFooter(kHeaderAEvery);
       Paragraph(w, "head");
       w.EndHeaderFooter(kHeaderAEvery);
       Paragraph(w, "still page one");
       w.PageBreak();
       Paragraph(w, "page two");
     },
     // the paragraph after the section gives its properties again
     {"\\pard page one\\par\nstill page one\\par\n\\sect\\sectd\\sbkpage\n"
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
     {"<p>Page <span class=\"page-number\">#</span><span class=\"comment\" hidden>never "
      "printed</span></p>", "<div class=\"page-numbering\" data-position=\"bottom "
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
     [](Document& w) {
       Paragraph(w, "a");
       w.PageBreak();
       Paragraph(w, "b");
     },
     {"a\n\fb\n"}},
    {"markdown page break is a thematic break", Format::kMarkdown,
     [](Document& w) {
       Paragraph(w, "a");
       w.PageBreak();
       Paragraph(w, "b");
     },
     {"a\n\n---\n\nb\n"}},
    {"html parallel columns", Format::kHtml,
     [](Document& w) {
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
     [](Document& w) {
       ColumnLayout layout;
       layout.parallel = true;
       layout.count = 2;
       layout.widthCount = 2;
       layout.widths[0] = 1440;  // ten characters
       layout.widths[1] = 2880;
       WithEdges(layout, 0, 288);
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
     {"\\sect\\sectd\\sbknone\\cols2\\colsx2160\\colno1\\colw2880\\colsr2160\\colno2"
      "\\colw4320\\colsr0\n",
      "\\sect\\sectd\\sbknone\\cols1\n"}},
#ifndef WP4CONV_NO_PACKAGES
    // The package formats: the XML of the main part.
    // A ruler is a paragraph style, defined once; the paragraph where it begins also gives
    // it in full, those after it only name the style.
    {"docx ruler kinds and leaders", Format::kDocx, TabbedLine(kEveryStop, "a", "b"),
     {"<w:p><w:pPr><w:pStyle w:val=\"L1\"/><w:tabs><w:tab w:val=\"left\" w:pos=\"720\"/>"
      "<w:tab w:val=\"center\" w:pos=\"1440\"/><w:tab w:val=\"right\" w:leader=\"dot\" "
      "w:pos=\"2880\"/><w:tab w:val=\"decimal\" w:pos=\"4320\"/></w:tabs></w:pPr><w:r>"
      "<w:t>a</w:t><w:tab/><w:t>b</w:t></w:r></w:p>"}},
    {"docx ruler as a style", Format::kDocx, TabbedLine(kEveryStop, "a", "b"),
     {"<w:style w:type=\"paragraph\" w:customStyle=\"1\" w:styleId=\"L1\"><w:name "
      "w:val=\"Layout 1\"/><w:basedOn w:val=\"Normal\"/><w:pPr><w:tabs><w:tab w:val=\"left\" "
      "w:pos=\"720\"/><w:tab w:val=\"center\" w:pos=\"1440\"/><w:tab w:val=\"right\" "
      "w:leader=\"dot\" w:pos=\"2880\"/><w:tab w:val=\"decimal\" w:pos=\"4320\"/></w:tabs>"
      "</w:pPr></w:style></w:styles>"},
     "word/styles.xml"},
    {"docx paragraphs after a layout's first name its style", Format::kDocx, SharedLayouts,
     {"<w:p><w:pPr><w:pStyle w:val=\"L1\"/><w:tabs>", "<w:spacing w:line=\"480\" "
      "w:lineRule=\"exact\"/></w:pPr><w:r><w:t>a</w:t>",
      "<w:p><w:pPr><w:pStyle w:val=\"L1\"/></w:pPr><w:r><w:t>b</w:t>",
      // a line flush right clears the style's stops it passes over
      "<w:p><w:pPr><w:pStyle w:val=\"L1\"/><w:tabs><w:tab w:val=\"clear\" w:pos=\"2880\"/>"
      "<w:tab w:val=\"right\" w:pos=\"9360\"/></w:tabs></w:pPr><w:r><w:t>c</w:t><w:tab/>"
      "<w:t>x</w:t><w:tab/><w:t>right</w:t>",
      "<w:p><w:pPr><w:pStyle w:val=\"L1\"/></w:pPr><w:r><w:t>d</w:t>",
      // a note between them does not begin the layout again
      "<w:p><w:pPr><w:pStyle w:val=\"L1\"/></w:pPr><w:r><w:t>e</w:t>"}},
    {"docx a layout's style in each flow", Format::kDocx, SharedLayouts,
     {"w:styleId=\"L1\"><w:name w:val=\"Layout 1\"/><w:basedOn w:val=\"Normal\"/><w:pPr>"
      "<w:tabs><w:tab w:val=\"left\" w:pos=\"1440\"/><w:tab w:val=\"left\" w:pos=\"2880\"/>"
      "</w:tabs><w:spacing w:line=\"480\" w:lineRule=\"exact\"/></w:pPr></w:style>",
      "w:styleId=\"L2\"><w:name w:val=\"Layout 2\"/><w:basedOn w:val=\"FootnoteText\"/>"},
     "word/styles.xml"},
    {"docx a layout's style in a footnote", Format::kDocx, SharedLayouts,
     {"<w:p><w:pPr><w:pStyle w:val=\"L2\"/><w:tabs>"}, "word/footnotes.xml"},
    // Indents and alignment are the layout's style too: the paragraphs name it and give no
    // w:ind or w:jc; a change of them alone does not give the ruler again.
    {"docx indents and alignment in the layout's style", Format::kDocx, IndentsAndAlignments,
     {"<w:p><w:pPr><w:pStyle w:val=\"L1\"/><w:tabs><w:tab w:val=\"left\" w:pos=\"1440\"/>"
      "</w:tabs></w:pPr><w:r><w:t>a</w:t>",
      "<w:p><w:pPr><w:pStyle w:val=\"L2\"/></w:pPr><w:r><w:t>b</w:t>",
      "<w:p><w:pPr><w:pStyle w:val=\"L3\"/></w:pPr><w:r><w:t>c</w:t>",
      "<w:p><w:pPr><w:pStyle w:val=\"L1\"/></w:pPr><w:r><w:t>d</w:t>",
      "<w:p><w:pPr><w:pStyle w:val=\"L4\"/></w:pPr><w:r><w:t>e</w:t></w:r></w:p><w:sectPr>"}},
    {"docx the styles of indents and alignment", Format::kDocx, IndentsAndAlignments,
     {"w:styleId=\"L2\"><w:name w:val=\"Layout 2\"/><w:basedOn w:val=\"Normal\"/><w:pPr>"
      "<w:tabs><w:tab w:val=\"left\" w:pos=\"1440\"/></w:tabs><w:ind w:left=\"864\" "
      "w:hanging=\"720\"/></w:pPr></w:style>",
      "w:styleId=\"L3\"><w:name w:val=\"Layout 3\"/><w:basedOn w:val=\"Normal\"/><w:pPr>"
      "<w:tabs><w:tab w:val=\"left\" w:pos=\"1440\"/></w:tabs><w:jc w:val=\"center\"/>"
      "</w:pPr></w:style>",
      "w:styleId=\"L4\"><w:name w:val=\"Layout 4\"/><w:basedOn w:val=\"Normal\"/><w:pPr>"
      "<w:ind w:left=\"720\"/></w:pPr></w:style></w:styles>"},
     "word/styles.xml"},
    // xml:space="preserve" where white space would otherwise be lost.
    {"docx text keeps its spaces", Format::kDocx,
     [](Document& w) {
       Paragraph(w, "one two");
       Paragraph(w, " lead");
       Paragraph(w, "trail ");
       Paragraph(w, "two  inside");
       Paragraph(w, "");
     },
     {"<w:r><w:t>one two</w:t></w:r>", "<w:r><w:t xml:space=\"preserve\"> lead</w:t></w:r>",
      "<w:r><w:t xml:space=\"preserve\">trail </w:t></w:r>",
      "<w:r><w:t xml:space=\"preserve\">two  inside</w:t></w:r>", "<w:p></w:p>"}},
    {"odt ruler kinds, leaders and the decimal character", Format::kOdt,
     TabbedLine(kEveryStop, "a", "b"),
     {"<style:tab-stops><style:tab-stop style:position=\"36pt\"/><style:tab-stop "
      "style:position=\"72pt\" style:type=\"center\"/><style:tab-stop style:position=\"144pt\" "
      "style:type=\"right\" style:leader-style=\"dotted\" style:leader-text=\".\"/>"
      "<style:tab-stop style:position=\"216pt\" style:type=\"char\" style:char=\",\"/>"
      "</style:tab-stops>",
      ">a<text:tab/>b</text:p>"}},
    {"docx bold closes at the paragraph end", Format::kDocx,
     [](Document& w) {
       Paragraph(w, "a", Bold());
       Paragraph(w, "b", Bold());
     },
     {"<w:p><w:r><w:rPr><w:b/></w:rPr><w:t>a</w:t></w:r></w:p>"
      "<w:p><w:r><w:rPr><w:b/></w:rPr><w:t>b</w:t></w:r></w:p>"}},
    {"odt runs of spaces and markup characters", Format::kOdt,
     [](Document& w) { Paragraph(w, " a  <b> & \x01\"c\""); },
     {"<text:s/>a <text:s/>&lt;b&gt; &amp; \xEF\xBF\xBD&quot;c&quot;</text:p>"}},
    {"docx page break on the next paragraph", Format::kDocx, PageBreakBetween,
     {">a</w:t></w:r></w:p><w:p><w:pPr><w:pageBreakBefore/></w:pPr><w:r><w:t>b</w:t>"}},
    {"odt page break on the next paragraph", Format::kOdt, PageBreakBetween,
     {"<style:paragraph-properties fo:break-before=\"page\"/>", ">a</text:p><text:p "
      "text:style-name=\"P1\">b</text:p>"}},
    // A header defined again as it was changes nothing: one section, one part for both pages.
    {"docx a header repeated unchanged", Format::kDocx, HeaderTwice,
     {"<w:p><w:r><w:t>a</w:t></w:r></w:p><w:p><w:r><w:t>b</w:t></w:r></w:p><w:sectPr>"
      "<w:headerReference "
      "w:type=\"default\" r:id=\"rIdHeader1\"/><w:headerReference w:type=\"even\" "
      "r:id=\"rIdHeader1\"/>"}},
    {"docx note in a header stays in the header", Format::kDocx, HeaderWithNote,
     {"<w:body><w:p><w:r><w:t>body</w:t></w:r></w:p><w:sectPr>"
      "<w:headerReference w:type=\"default\" r:id=\"rIdHeader1\"/>"}},
    {"docx uneven columns name their widths", Format::kDocx, UnevenColumns,
     {"<w:cols w:num=\"2\" w:space=\"2160\" w:equalWidth=\"0\"><w:col w:w=\"2880\" "
      "w:space=\"2160\"/><w:col w:w=\"4320\" w:space=\"0\"/></w:cols></w:sectPr></w:pPr>"
      "<w:r><w:t>a</w:t>",
      ">b</w:t></w:r></w:p><w:sectPr>", "<w:type w:val=\"continuous\"/>"}},
    {"odt uneven columns name their widths", Format::kOdt, UnevenColumns,
     {"<style:columns fo:column-count=\"2\"><style:column style:rel-width=\"3960*\" "
      "fo:start-indent=\"0pt\" fo:end-indent=\"54pt\"/><style:column "
      "style:rel-width=\"5400*\" fo:start-indent=\"54pt\" fo:end-indent=\"0pt\"/>",
      "<text:section text:style-name=\"P1\" text:name=\"Columns1\"><text:p "
      "text:style-name=\"Standard\">a</text:p></text:section><text:p "
      "text:style-name=\"Standard\">b</text:p>"}},

    // Headers and footers by kind and the pages they print on: the default (odd) and even
    // parts of each, the unknown kind in the header of every page.
    {"docx headers and footers by the pages they print on", Format::kDocx, HeadersOfEveryKind,
     {"<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rIdHeader1\"/><w:footerReference "
      "w:type=\"default\" r:id=\"rIdFooter1\"/><w:headerReference w:type=\"even\" "
      "r:id=\"rIdHeader2\"/><w:footerReference w:type=\"even\" r:id=\"rIdFooter2\"/>"}},
    {"docx the odd header holds header B and the unknown kind", Format::kDocx,
     HeadersOfEveryKind,
     {"<w:pStyle w:val=\"Header\"/></w:pPr><w:r><w:t>odd</w:t>",
      "<w:pStyle w:val=\"Header\"/></w:pPr><w:r><w:t>?</w:t>"},
     "word/header1.xml"},
    {"docx the even footer holds footer A", Format::kDocx, HeadersOfEveryKind,
     {"<w:pStyle w:val=\"Footer\"/></w:pPr><w:r><w:t>even</w:t>"},
     "word/footer2.xml"},
    {"docx odd and even pages differ", Format::kDocx, HeadersOfEveryKind,
     {"<w:defaultTabStop w:val=\"720\"/><w:evenAndOddHeaders/>"}, "word/settings.xml"},
    {"odt headers and footers by the pages they print on", Format::kOdt, HeadersOfEveryKind,
     {"<style:master-page style:name=\"Page1\" style:display-name=\"Page 1\" "
      "style:page-layout-name=\"Page\"><style:header><text:p text:style-name=\"Header\">odd"
      "</text:p><text:p text:style-name=\"Header\">?</text:p></style:header><style:header-left>"
      "<text:p text:style-name=\"Header\">?</text:p></style:header-left><style:footer><text:p "
      "text:style-name=\"Footer\"/></style:footer><style:footer-left><text:p "
      "text:style-name=\"Footer\">even</text:p></style:footer-left></style:master-page>"},
     "styles.xml"},
    {"odt the first page takes the master page", Format::kOdt, HeadersOfEveryKind,
     {"style:parent-style-name=\"Standard\" style:master-page-name=\"Page1\"/>", ">body</text:p>"}},
    // A definition after the page's text applies from the next page: a section (a master
    // page) begins there.
    {"docx header after text waits for the next page", Format::kDocx,
     [](Document& w) {
       Paragraph(w, "page one");
       w.BeginHeaderFooter(kHeaderAEvery);
       Paragraph(w, "head");
       w.EndHeaderFooter(kHeaderAEvery);
       Paragraph(w, "still page one");
       w.PageBreak();
       Paragraph(w, "page two");
     },
     {">page one</w:t></w:r></w:p><w:p><w:pPr><w:sectPr><w:endnotePr>",
      ">still page one</w:t></w:r></w:p><w:p><w:r><w:t>page two</w:t>"
      "</w:r></w:p><w:sectPr><w:headerReference w:type=\"default\" r:id=\"rIdHeader1\"/>"}},
    {"odt header after text waits for the next page", Format::kOdt,
     [](Document& w) {
       Paragraph(w, "page one");
       w.BeginHeaderFooter(kHeaderAEvery);
       Paragraph(w, "head");
       w.EndHeaderFooter(kHeaderAEvery);
       Paragraph(w, "still page one");
       w.PageBreak();
       Paragraph(w, "page two");
     },
     {"<style:style style:name=\"P1\" style:family=\"paragraph\" style:parent-style-name="
      "\"Standard\" style:master-page-name=\"Page1\"/>",
      "<text:p text:style-name=\"Standard\">page one</text:p><text:p "
      "text:style-name=\"Standard\">still page one</text:p><text:p text:style-name=\"P1\">page "
      "two</text:p>"}},

    // Footnotes and endnotes as real notes of each kind, numbered from the document's first.
    {"docx footnotes from 512 and an endnote", Format::kDocx, NotesOfBothKinds,
     {"<w:footnoteReference w:id=\"1\"/>", "<w:endnoteReference w:id=\"1\"/>",
      "<w:footnoteReference w:id=\"2\"/>",
      "<w:sectPr><w:footnotePr><w:numStart w:val=\"512\"/></w:footnotePr><w:endnotePr><w:numFmt "
      "w:val=\"decimal\"/></w:endnotePr>"}},
    {"docx endnotes in a part of their own", Format::kDocx, NotesOfBothKinds,
     {"<w:endnote w:id=\"1\"><w:p><w:pPr><w:pStyle w:val=\"EndnoteText\"/></w:pPr><w:r><w:rPr>"
      "<w:rStyle w:val=\"EndnoteReference\"/></w:rPr><w:endnoteRef/></w:r>",
      ">end</w:t></w:r></w:p></w:endnote></w:endnotes>"},
     "word/endnotes.xml"},
    {"odt footnotes from 512 and an endnote", Format::kOdt, NotesOfBothKinds,
     {"<text:note text:id=\"ftn1\" text:note-class=\"footnote\"><text:note-citation>512"
      "</text:note-citation>",
      "<text:note text:id=\"edn1\" text:note-class=\"endnote\"><text:note-citation>1"
      "</text:note-citation><text:note-body><text:p text:style-name=\"Endnote\">end</text:p>",
      "<text:note text:id=\"ftn2\" text:note-class=\"footnote\"><text:note-citation>513"}},
    {"odt numbering starts at the first numbers", Format::kOdt, NotesOfBothKinds,
     {"text:note-class=\"footnote\"", "text:start-value=\"511\"", "text:note-class=\"endnote\"",
      "style:num-format=\"1\" text:start-value=\"0\""},
     "styles.xml"},
    // A mark, and a number out of the reader's sequence (a marked note takes no number of
    // the reader's), are labels of their own.
    {"docx custom marks", Format::kDocx, MarkedNoteBetween,
     {"<w:footnoteReference w:id=\"1\"/>",
      "<w:footnoteReference w:customMarkFollows=\"1\" w:id=\"2\"/><w:sym w:font=\"Courier New\" "
      "w:char=\"002A\"/><w:sym w:font=\"Courier New\" w:char=\"002A\"/></w:r>",
      "<w:footnoteReference w:customMarkFollows=\"1\" w:id=\"3\"/><w:sym w:font=\"Courier New\" "
      "w:char=\"0033\"/></w:r>"}},
    {"odt note labels", Format::kOdt, MarkedNoteBetween,
     {"<text:note-citation>1</text:note-citation>",
      "<text:note-citation text:label=\"**\">**</text:note-citation>",
      "<text:note-citation text:label=\"3\">3</text:note-citation>"}},

    // Page numbers and comments.
    {"docx page number field and comment", Format::kDocx, PageNumberAndComment,
     // the new numbering and the page number's position begin a section at the next page: the
     // first ends with the paragraph
     {"<w:body><w:p><w:pPr><w:sectPr>",
      "</w:sectPr></w:pPr><w:r><w:t xml:space=\"preserve\">Page </w:t></w:r><w:fldSimple "
      "w:instr=\"PAGE\"><w:r><w:t>1</w:t></w:r></w:fldSimple><w:commentRangeStart w:id=\"0\"/>"
      "<w:commentRangeEnd w:id=\"0\"/><w:r><w:rPr><w:rStyle w:val=\"CommentReference\"/>"
      "</w:rPr><w:commentReference w:id=\"0\"/></w:r></w:p>",
      "<w:p><w:r><w:t>next</w:t></w:r></w:p><w:sectPr><w:footerReference "
      "w:type=\"default\" r:id=\"rIdFooter1\"/>",
      "<w:pgNumType w:fmt=\"lowerRoman\" w:start=\"4\"/>"}},
    {"docx the page number centred at the foot", Format::kDocx, PageNumberAndComment,
     {"<w:p><w:pPr><w:pStyle w:val=\"Footer\"/><w:jc w:val=\"center\"/></w:pPr><w:fldSimple "
      "w:instr=\"PAGE\"><w:r><w:t>1</w:t></w:r></w:fldSimple></w:p>"},
     "word/footer1.xml"},
    {"docx comment by WordPerfect", Format::kDocx, PageNumberAndComment,
     {"<w:comment w:id=\"0\" w:author=\"WordPerfect\" w:initials=\"WP\"><w:p><w:pPr><w:pStyle "
      "w:val=\"CommentText\"/></w:pPr><w:r><w:t>never printed</w:t>"},
     "word/comments.xml"},
    {"odt page number field and comment", Format::kOdt, PageNumberAndComment,
     {"<style:style style:name=\"P1\" style:family=\"paragraph\" style:parent-style-name="
      "\"Standard\" style:master-page-name=\"Page1\"><style:paragraph-properties "
      "style:page-number=\"4\"/>",
      "Page <text:page-number text:select-page=\"current\" style:num-format=\"1\">1"
      "</text:page-number><office:annotation><dc:creator>WordPerfect</dc:creator><text:p "
      "text:style-name=\"Standard\">never printed</text:p></office:annotation></text:p>",
      "<text:p text:style-name=\"P1\">next</text:p>"}},
    {"odt Roman numbers from the new page on", Format::kOdt, PageNumberAndComment,
     {"<style:page-layout style:name=\"PageRoman\"><style:page-layout-properties",
      "style:num-format=\"i\"",
      "style:page-layout-name=\"PageRoman\"><style:footer><text:p text:style-name=\"H1\">"
      "<text:page-number text:select-page=\"current\">1"},
     "styles.xml"},
    {"docx comment between paragraphs goes with the next", Format::kDocx, CommentBetween,
     {">a</w:t></w:r></w:p><w:p><w:commentRangeStart w:id=\"0\"/>", ">b</w:t>"}},
    {"odt comment between paragraphs goes with the next", Format::kOdt, CommentBetween,
     {">a</text:p><text:p text:style-name=\"Standard\"><office:annotation>", "aside",
      "b</text:p>"}},
    {"docx page number on the outer edge", Format::kDocx, PageNumberAlternating,
     {"<w:jc w:val=\"right\"/></w:pPr><w:fldSimple w:instr=\"PAGE\">"}, "word/header1.xml"},
    {"docx page number on the outer edge of even pages", Format::kDocx, PageNumberAlternating,
     {"<w:pStyle w:val=\"Header\"/></w:pPr><w:fldSimple w:instr=\"PAGE\">"}, "word/header2.xml"},

    // Parallel columns: a table, a row per set of columns, cells as wide as column and gap.
    {"docx parallel columns are a table", Format::kDocx, ParallelColumns,
     {"<w:tbl><w:tblPr><w:tblW w:w=\"6480\" w:type=\"dxa\"/><w:tblInd w:w=\"720\" "
      "w:type=\"dxa\"/><w:tblLayout w:type=\"fixed\"/>",
      "<w:tblGrid><w:gridCol w:w=\"1800\"/><w:gridCol w:w=\"3240\"/><w:gridCol w:w=\"1440\"/>"
      "</w:tblGrid><w:tr><w:tc><w:tcPr><w:tcW w:w=\"1800\" w:type=\"dxa\"/><w:tcMar><w:right "
      "w:w=\"360\" w:type=\"dxa\"/></w:tcMar></w:tcPr><w:p>",
      ">a</w:t>", "</w:tc><w:tc>", ">b</w:t>", "</w:tc><w:tc>", ">c</w:t>", "</w:tc></w:tr><w:tr>",
      ">d</w:t>", "</w:tc><w:tc><w:tcPr><w:tcW w:w=\"3240\" w:type=\"dxa\"/><w:tcMar><w:right "
      "w:w=\"360\" w:type=\"dxa\"/></w:tcMar></w:tcPr><w:p/></w:tc>", "</w:tr></w:tbl><w:p>",
      ">after</w:t>"}},
    {"odt parallel columns are a table", Format::kOdt, ParallelColumns,
     {"<style:table-properties style:width=\"324pt\" table:align=\"left\" "
      "fo:margin-left=\"36pt\"/>",
      "<table:table table:name=\"Columns1\"", "<table:table-row><table:table-cell",
      ">a</text:p></table:table-cell>", ">c</text:p></table:table-cell></table:table-row>"
      "<table:table-row>",
      ">d</text:p></table:table-cell>", "</table:table-row></table:table><text:p",
      ">after</text:p>"}},
#endif
};

// The output without the HTML style sheet, for failure messages.
std::string_view Shown(std::string_view output) {
  const size_t body = output.find("<body>");
  return body == std::string_view::npos ? output : output.substr(body);
}

TEST(ConvWriters, EventsGiveTheirFragments) {
  for (const Case& c : kCases) {
    const std::string output = Write(c.format, c.events, c.part);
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
// metadata block, the properties of a package; a date that does not read as one goes into
// the description.
TEST(ConvWriters, SummaryGoesWhereEachFormatKeepsIt) {
  DocumentInfo info("case");
  info.summary = DocumentSummary{"Jan 5, 1988", "Ann \"A\" Author", "Tom", "One\nTwo"};
  DocumentInfo undated = info;
  undated.summary->created = "the fifth of January";
  const struct {
    Format format;
    const DocumentInfo& info;
    std::string expected;
    const char* part = nullptr;
  } cases[] = {
      {Format::kText, info,
       "[Summary]\nCreated: Jan 5, 1988\nAuthor: Ann \"A\" Author\nTypist: Tom\nComments: One\n"
       "Two\n[End of summary]\n"},
      {Format::kHtml, info,
       "<meta name=\"author\" content=\"Ann &quot;A&quot; Author\">\n<meta name=\"contributor\" "
       "content=\"Tom\">\n<meta name=\"date\" content=\"Jan 5, 1988\">\n"},
      {Format::kRtf, info,
       "{\\info{\\title case}{\\author Ann \"A\" Author}{\\operator Tom}{\\doccomm Created Jan 5, "
       "1988\nOne\nTwo}}"},
      {Format::kMarkdown, info,
       "---\nauthor: \"Ann \\\"A\\\" Author\"\ntypist: \"Tom\"\ndate: \"Jan 5, 1988\"\n"
       "comments: \"One\\nTwo\"\n---\n"},
#ifndef WP4CONV_NO_PACKAGES
      {Format::kDocx, info,
       "<dc:title>case</dc:title><dc:creator>Ann &quot;A&quot; Author</dc:creator>"
       "<cp:lastModifiedBy>Tom</cp:lastModifiedBy><dcterms:created xsi:type=\"dcterms:W3CDTF\">"
       "1988-01-05T00:00:00Z</dcterms:created><dc:description>One\nTwo</dc:description>",
       "docProps/core.xml"},
      {Format::kDocx, undated,
       "<cp:lastModifiedBy>Tom</cp:lastModifiedBy><dc:description>Created the fifth of "
       "January\nOne\nTwo</dc:description>",
       "docProps/core.xml"},
      {Format::kOdt, info,
       "<dc:title>case</dc:title><meta:initial-creator>Ann &quot;A&quot; Author"
       "</meta:initial-creator><dc:creator>Tom</dc:creator><meta:creation-date>"
       "1988-01-05T00:00:00</meta:creation-date><dc:description>One\nTwo</dc:description>",
       "meta.xml"},
#endif
  };
  for (const auto& c : cases) {
    const auto body = [](Document& w) { Paragraph(w, "body"); };
    const std::string bytes = Write(c.format, body, c.part, c.info);
    EXPECT_NE(bytes.find(c.expected), std::string::npos) << Shown(bytes);
  }
}

#ifndef WP4CONV_NO_PACKAGES
// The dates a summary may give, as the package formats' properties take them.
TEST(ConvWriters, SummaryDatesReadAsDates) {
  const std::pair<const char*, const char*> cases[] = {
      {"Jan 5, 1988", "1988-01-05"},   {"January 5 1988", "1988-01-05"},
      {"5 Jan 88", "1988-01-05"},      {"1/5/88", "1988-01-05"},
      {"12-31-1987", "1987-12-31"},    {"1988-01-05", "1988-01-05"},
      {"Feb 29, 1988", "1988-02-29"},  {"Feb 29, 1987", ""},
      {"13/1/88", ""},                 {"Jan 5", ""},
      {"Jan 5, 1988 10:30", ""},       {"Smarch 5, 1988", ""},
      {"", ""},                        {"99999999/1/1", ""},
  };
  for (const auto& [text, iso] : cases)
    EXPECT_EQ(IsoDate(text).value_or(""), iso) << text;
}
#endif

// The model hands text over in runs cut wherever its buffer fills, so a writer must write the
// same whatever the cuts. Each text puts the bytes a format escapes, spaces and characters
// beyond ASCII at every place within and across the sixteen-byte steps the writers search in.
TEST(ConvWriters, TextWritesTheSameInRunsCutAnywhere) {
  std::vector<std::string> texts;
  for (const std::string piece : {"&", "<>\"", "\\{}", "*_#~", "  ", " ", "\u00E9", "\u2500"})
    for (size_t at = 0; at < 40; at += 3)
      texts.push_back(std::string(at, 'a') + piece + std::string(37 - at % 37, 'b') + " c");
  texts.push_back("1. a numbered start  ");
  texts.push_back("- a dash at the start");
  std::vector<Format> formats = {Format::kText, Format::kHtml, Format::kMarkdown, Format::kRtf};
#ifndef WP4CONV_NO_PACKAGES
  formats.insert(formats.end(), {Format::kDocx, Format::kOdt});
#endif
  for (const Format format : formats) {
    for (const std::string& text : texts) {
      // ODT counts the spaces of a row that a cut splits in two counts (two <text:s/> for one
      // <text:s text:c="2"/>), which reads the same.
      if (format == Format::kOdt && text.find("  ") != std::string::npos) continue;
      const std::string whole = Write(format, [&](Document& w) { Paragraph(w, text); });
      // A character at a time (UTF-8 sequences kept whole, as the model keeps them).
      const std::string cut = Write(format, [&](Document& w) {
        w.BeginParagraph({});
        w.Inline({});
        for (size_t i = 0; i < text.size();) {
          size_t length = 1;
          while (i + length < text.size() &&
                 (static_cast<uint8_t>(text[i + length]) & 0xC0) == 0x80)
            ++length;
          w.Text(std::string_view(text).substr(i, length));
          i += length;
        }
        w.EndParagraph();
      });
      EXPECT_EQ(whole, cut) << ExtensionOf(format) << ": " << text;
    }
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
    Document document(*writer);
    Model model(document, glyphs);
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
