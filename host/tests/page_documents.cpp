/*
 * Builds two documents whose printed pages the tests read back word by word. Each builder chains
 * calls on a Doc in the order the codes stand in the document, so a setting must come before the
 * text it governs. A helper makes the mismatched headers that the second document puts in twice.
 * Wording, numbers and page breaks are part of the contract: pages_test.cpp looks up lines by
 * their words and position.
 */
#include "page_documents.h"

namespace wp4conv::test {

using wp4test::Doc;
namespace enc = wp4enc;

namespace {

// A header or footer whose closing definition names another type than its opening one: its
// kind is not what the format says.
Doc UnknownHeaderFooter(const Doc& content) {
  enc::Bytes bytes;
  enc::AppendHeaderFooterStart(bytes, 10, 74, enc::kHeaderA | enc::kEveryPage);
  Doc d;
  d.Bytes(bytes).Then(content);
  // Both definitions are built in one buffer; without the clear the opening codes would go in
  // again before the closing ones.
  bytes.clear();
  enc::AppendHeaderFooterEnd(bytes, enc::kFooterA | enc::kEveryPage);
  return d.Bytes(bytes);
}

}  // namespace

Doc ManualLikeDocument() {
  Doc d;
  d.Margins(5, 79);
  d.Ruler({{12, 0}, {17, 0}, {22, 0}, {27, 0}, {32, 0}, {37, 0}, {42, 0}, {44, 0}});
  // Roman numerals are in force when the header is defined, yet its number must follow the page it
  // prints on: "Page i" first, then "Page 6", never "vi".
  d.NewPageNumber(1, true).PageNumberPosition(6);
  d.Header(5, 79, Doc().Text("Page ").PageNumber());
  d.Footer(5, 79, Doc().Text("WP4 Filter Manual").FlushRight().Text("Page ").PageNumber(),
           enc::kFooterA | enc::kOddPages);
  d.Footer(5, 79, Doc().Text("Page ").PageNumber().FlushRight().Text("WP4 Filter Manual"),
           enc::kFooterB | enc::kEvenPages);
  d.Centre().Text("Preface").HardReturn().HardReturn();
  d.Text("This manual describes the filter").Comment(Doc().Text("Check the title."));
  d.Text(" and how a host reads what it reports, one call at a time.").HardReturn();
  // The note's text repeats the mark, so the foot of the page holds "ssssssss" exactly twice.
  d.Text("Its notes are marked").MarkedFootnote(8, 's', Doc().Text("A note marked ssssssss."));
  d.Text(" with characters, as the notes of the original were.").HardReturn();
  d.HardPage();
  // Comes after the page break so that it numbers the second page; 6 is even, which brings in
  // footer B.
  d.NewPageNumber(6);
  d.Centre().Text("Chapter 1: The state record").HardReturn().HardReturn();
  d.Text("The record holds the filter's whole state").Comment(Doc().Text("Say how large."));
  d.Text(" and is saved with each position.").HardReturn().HardReturn();
  d.Text("Its flags byte, bit by bit:").HardReturn();
  // Twelve columns of one and two characters: each holds its right position.
  d.ColumnDef24(0x0C, {{15, 15}, {17, 18}, {20, 21}, {23, 24}, {26, 27}, {29, 30}, {32, 33},
                       {35, 36}, {38, 39}, {41, 42}, {44, 45}, {47, 48}});
  d.ColumnsOn().Text("P");
  // In columns HardPage() moves to the next column: "P" fills the first and these eleven numbers
  // the rest. "15" lands in [17,18], 18 - 17 + 1 = 2 characters wide.
  for (const char* bit : {"15", "14", "13", "12", "11", "10", "9", "8", "7", "6", "5"})
    d.HardPage().Text(bit);
  d.ColumnsOff();
  d.Text("The prose after the diagram runs the whole width of the line again, and every word of "
         "this sentence stays on the page.")
      .HardReturn()
      .HardReturn();
  // Four parallel columns from margin to margin: wider than the starting page's line.
  d.ColumnDef24(0x84, {{5, 20}, {24, 39}, {43, 58}, {62, 79}});
  d.ColumnsOn();
  d.Text("Offset").HardPage().Text("Size").HardPage().Text("Name").HardPage().Text("Meaning");
  // A fifth cell goes back to the first column, so these four make the row under the headings.
  d.HardPage().Text("0").HardPage().Text("4").HardPage().Text("leftMargin").HardPage().Text("twips");
  d.ColumnsOff();
  d.Text("The table ends here.").HardReturn();
  return d;
}

Doc TortureDocument() {
  Doc d;
  // Must stay first: a summary after text is kept as a comment.
  d.Summary(Doc().Text("Feb 29, 1988").HardReturn().Text("Tess Torture").HardReturn().Text(
      "Tom Typist").HardReturn().Text("Every kind of page furniture."));
  d.Header(10, 74, Doc().Centre().Text("Centred header A").Byte(0x83));
  d.Header(10, 74, Doc().Text("Odd header B").FlushRight().Text("flushed"),
           enc::kHeaderB | enc::kOddPages);
  d.Footer(10, 74, Doc().Text("Even footer A").FlushRight().PageNumber(),
           enc::kFooterA | enc::kEvenPages);
  d.Footer(10, 74, Doc().Text("Footer B on every page"), enc::kFooterB | enc::kEveryPage);
  d.Then(UnknownHeaderFooter(Doc().Text("First of no kind")));
  d.Then(UnknownHeaderFooter(Doc().Text("Second of no kind")));
  d.PageNumberPosition(4);
  d.NewFootnoteNumber(31);
  d.Text("Plain, ").Bold(true).Text("bold").Bold(false).Text(", ").Underline(true);
  d.Text("underlined").Underline(false).Text(", ").UnderlineStyle(1).Underline(true);
  d.Text("double").Underline(false).UnderlineStyle(0).Text(", ").Strike(true).Text("struck");
  d.Strike(false).Text(", H").Subscript().Text("2O and x").Superscript().Text("2.").HardReturn();
  d.Text("A note").Footnote(Doc().Text("Footnote thirty-one."));
  // The marked note uses up number 32 though it prints "**", so the notes run 31, **, 33; the
  // endnote counts apart, from 1.
  d.Text(", a marked one").MarkedFootnote(2, '*', Doc().Text("Marked with stars."));
  d.Text(", the next").Footnote(Doc().Text("Footnote thirty-three."));
  d.Text(" and an endnote").Endnote(Doc().Text("The endnote.")).Text(".").HardReturn();
  d.Comment(Doc().Text("A comment between paragraphs."));
  d.Text("A comment").Comment(Doc().Text("inside")).Text(" in the middle.").HardReturn();
  d.Ruler({{20, 0}, {35, 1}, {50, 2}, {65, 3}, {70, 6}});
  // The four tabs reach the stops at 20, 35, 50 and 65 in turn.
  d.Tab().Text("left").Tab().Text("centre").Tab().Text("right").Tab().Text("12.50").HardReturn();
  d.Ruler({});
  d.Text("Name:").FlushRight().Text("Date").HardReturn();
  d.Text("Hard").HardSpace().Text("space, soft").Byte(0xAC).Text("hyphen, ");
  d.ExtendedChar(0x82).ExtendedChar(0xE3).Text(".").HardReturn();
  d.HardPage();
  d.NewPageNumber(3, true);
  d.Text("Page three in Roman numerals: ").PageNumber().Text(".").HardReturn();
  d.ColumnDef5(0x02, {{10, 39}, {45, 74}}).ColumnsOn();
  d.Text("Newspaper columns: the first one.").HardPage().Text("The second one.");
  d.ColumnsOff();
  d.ColumnDef24(0x83, {{10, 29}, {32, 51}, {54, 74}}).ColumnsOn();
  // No ColumnsOff() follows, so this byte has to end the columns for the next HardPage() to start
  // a third page.
  d.Text("Parallel").HardPage().Text("columns").HardPage().Text("side by side").Byte(0xAF);
  // With header B on odd pages only, page iv then has just the two headers of no kind above its
  // number, which the test reads on the third line.
  d.Header(10, 74, Doc(), enc::kHeaderA);  // discontinued
  d.HardPage().Text("The last page: header A discontinued.").HardReturn();
  return d;
}

}  // namespace wp4conv::test
