// What the event model makes of a document, one behaviour at a time: each case is a document
// and the fragments a format's output must hold, in order.
#include <gtest/gtest.h>

#include "conv_support.h"

namespace wp4conv::test {
namespace {

using wp4test::Doc;

struct Case {
  const char* name;
  Doc doc;
  Format format;
  std::vector<std::string> fragments;  // in the order they must appear
  std::vector<std::string> absent = {};
};

Doc NewspaperColumns() { return Doc().ColumnDef5(0x02, {{10, 40}, {45, 75}}).ColumnsOn(); }

const Case kCases[] = {
    // A page break in column mode (0xB0) ends the columns; what follows is one column wide,
    // and a decimal tab keeps its figure on the line.
    {"page break ends columns", NewspaperColumns().Text("In columns").HardReturn().PageBreak()
                                    .Ruler({{60, 3}}).Text("Price").Tab().Text("3.00").HardReturn(),
     Format::kHtml,
     {"<p>In columns</p>\n</div>\n<div class=\"page-break\"></div>\n",
      "<p>Price<span class=\"t1\">\t3.00</span>", "text-align:right;"}},
    {"page break ends columns in rtf", NewspaperColumns().Text("In columns").HardReturn()
                                           .PageBreak().Text("After").HardReturn(),
     Format::kRtf, {"\\pard In columns\\par\n\\sect\\sectd\\sbknone\\cols1\n\\page\n\\pard After"}},
    // The filter still takes 0x0C for a column break there, and 0x83 for a line end.
    {"hard page after columns ended", NewspaperColumns().Text("a").PageBreak().Text("b")
                                          .HardPage().Text("c").HardReturn(),
     Format::kText, {"a\n\fb\n\fc\n"}},
    {"centred line after columns ended", NewspaperColumns().Text("a").PageBreak().Centre()
                                             .Text("Title").Byte(0x83).HardReturn().Text("Next"),
     Format::kText, {"\fTitle\nNext\n"}, {"Title\n\n"}},

    // A column holds its right position, as the margins do: [15,15] one character, [17,18]
    // two, the one between them the gap.
    {"columns hold their right position", Doc().Margins(10, 74).ColumnDef24(0x83, {{15, 15},
                                              {17, 18}, {20, 74}}).ColumnsOn().Text("a"),
     Format::kHtml,
     {"style=\"width:432pt;margin-left:36pt;grid-template-columns: 7.2pt 7.2pt 14.4pt 7.2pt "
      "396pt\""}},

    // An indent in the middle of a line is a tab to the next stop, in column mode too.
    {"indent mid-line", Doc().Text("Offset").Indent(25).Text("Size").HardReturn(), Format::kText,
     {"Offset\tSize\n"}},
    {"indent mid-line in rtf", Doc().Text("Offset").Indent(25).Text("Size").HardReturn(),
     Format::kRtf, {"Offset\\tab Size"}},
    {"indent mid-line in columns", NewspaperColumns().Text("A").Indent(25).Text("B").HardReturn(),
     Format::kText, {"A\tB\n"}},
    {"indent at a line's start is an indent", Doc().Indent(15).Text("Indented").HardReturn(),
     Format::kHtml, {".p1{margin-left:36pt}", "<p class=\"p1\">Indented</p>"}},

    // Notes: the document's numbers, by kind.
    {"new footnote number", Doc().NewFootnoteNumber(512).Text("a").Footnote(Doc().Text("n"))
                                .Text("b").Footnote(Doc().Text("m")).HardReturn(),
     Format::kText, {"a[512]b[513]\n", "Footnotes\n[512] n\n[513] m\n"}},
    {"old new footnote number", Doc().Bytes({0xD3, 1, 9, 0xD3}).Text("a")
                                    .Footnote(Doc().Text("n")).HardReturn(),
     Format::kText, {"a[9]\n"}},
    {"endnotes count apart", Doc().Footnote(Doc().Text("f")).Endnote(Doc().Text("e"))
                                 .Footnote(Doc().Text("g")).HardReturn(),
     Format::kText, {"[1][1][2]\n", "Footnotes\n[1] f\n[2] g\n", "Endnotes\n[1] e\n"}},

    // The summary at the start is the document's; one after its text is kept as a comment.
    {"summary at the start", Doc().Summary(Doc().Text("1/2/88").HardReturn().Text("Ann"))
                                 .Text("Body").HardReturn(),
     Format::kText, {"[Summary]\nCreated: 1/2/88\nAuthor: Ann\n[End of summary]\nBody\n"}},
    {"summary after the text", Doc().Text("Body").HardReturn().Summary(Doc().Text("1/2/88")),
     Format::kHtml, {"<p>Body</p>\n<aside class=\"comment\" hidden>\n<p>1/2/88</p>\n</aside>"},
     {"<meta name=\"date\""}},
    {"comment never prints", Doc().Text("a").Comment(Doc().Text("secret")).Text("b"),
     Format::kText, {"ab\n"}, {"secret"}},

    // Page numbers: a field in a header or footer and in the text.
    {"page number in a footer", Doc().Footer(10, 75, Doc().Text("Page ").PageNumber()),
     Format::kRtf, {"{\\footerr\\pard\\plain\\f0\\fs24 \\pard Page \\chpgn }"}},
    {"page number settings wait for the paragraph's end",
     Doc().Text("a").PageNumberPosition(2).Text("b").HardReturn().Text("c"), Format::kText,
     {"ab\n[Page number: top centre]\nc\n"}},
};

// The output without the HTML style sheet, for failure messages.
std::string_view Shown(std::string_view output) {
  const size_t body = output.find("<body>");
  return body == std::string_view::npos ? output : output.substr(body);
}

TEST(ConvModel, DocumentsGiveTheirFragments) {
  for (const Case& c : kCases) {
    const std::string output = Convert(Bytes(c.doc), c.format);
    size_t from = 0;
    for (const std::string& fragment : c.fragments) {
      const size_t at = output.find(fragment, from);
      EXPECT_NE(at, std::string::npos) << c.name << ": missing (after byte " << from << ")\n"
                                       << fragment << "\n--- in ---\n"
                                       << Shown(output);
      if (at != std::string::npos) from = at + fragment.size();
    }
    for (const std::string& fragment : c.absent)
      EXPECT_EQ(output.find(fragment), std::string::npos)
          << c.name << ": holds " << fragment << "\n--- in ---\n"
          << Shown(output);
  }
}

}  // namespace
}  // namespace wp4conv::test
