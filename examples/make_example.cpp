// Writes the example document, example.wp: a short WordPerfect 4.x file that uses what the
// filter reads (a centred bold title, paragraphs, a tab ruler and tabs, indents, the
// character attributes, a header and a footer with the page number, a footnote and an
// endnote, a comment, extended characters, a page break and newspaper columns). The same
// bytes on every run and every platform.
#include <cstdio>
#include <fstream>

#include "doc_builder.h"

using wp4test::Doc;

namespace {

Doc Example() {
  Doc doc;
  doc.Header(10, 75, Doc().Text("wp4filter example document"))
      .Footer(10, 75, Doc().Text("Converted by wp4conv, page ").PageNumber());

  doc.Centre().Bold(true).Text("A WordPerfect 4.2 Sampler").Bold(false).HardReturn();
  doc.HardReturn();
  doc.Text("This document was made by examples/make_example.cpp with the")
      .SoftReturn()
      .Text("project's own document builder. It shows what wp4conv carries")
      .SoftReturn()
      .Text("over from a WordPerfect 4.x file to text, HTML, RTF and Markdown.")
      .HardReturn();
  doc.HardReturn();

  doc.Text("Text can be ")
      .Bold(true)
      .Text("bold")
      .Bold(false)
      .Text(", ")
      .Underline(true)
      .Text("underlined")
      .Underline(false)
      .Text(", ")
      .UnderlineStyle(1)
      .Underline(true)
      .Text("double underlined")
      .Underline(false)
      .UnderlineStyle(0)
      .Text(" or ")
      .Strike(true)
      .Text("struck out")
      .Strike(false)
      .Text(". Water is H")
      .Subscript()
      .Text("2O and a square is x")
      .Superscript()
      .Text("2.")
      .HardReturn();
  doc.HardReturn();

  doc.Text("Notes stay with the text they belong to")
      .Note(0xD2, {0x01, 0x00}, 10, 75,
            Doc()
                .Text("WordPerfect 4.2 keeps a note's text in line; wp4conv lists it at")
                .SoftReturn()
                .Text("the end."))
      .Text(", and WordPerfect")
      .HardSpace()
      .Text("4.2 is a well")
      .Hyphen()
      .Text("known word proc")
      .Byte(0xAC)  // a soft hyphen
      .Text("essor.")
      .HardReturn();
  doc.HardReturn();
  doc.Text("Endnotes are listed apart")
      .Endnote(Doc().Text("An endnote: WordPerfect numbers endnotes apart from footnotes."))
      .Text(", and a comment stays in the file but never prints.")
      .Comment(Doc().Text("This comment is for the author only."))
      .HardReturn();
  doc.HardReturn();

  doc.Text("Extended characters: caf")
      .ExtendedChar(0x82)
      .Text(", na")
      .ExtendedChar(0x8B)
      .Text("ve, Stra")
      .ExtendedChar(0xE1)
      .Text("e, ")
      .ExtendedChar(0x9C)
      .Text("5, ")
      .ExtendedChar(0xAB)
      .Text(" litre, 20")
      .ExtendedChar(0xF8)
      .Text("C, and the card suits ")
      .ExtendedChar(0x03)
      .ExtendedChar(0x04)
      .ExtendedChar(0x05)
      .ExtendedChar(0x06)
      .Text(".")
      .HardReturn();
  doc.HardReturn();

  // A ruler with a left, a right and a decimal stop, and a small table on it.
  doc.Ruler({{15, 0}, {45, 2}, {60, 3}});
  doc.Tab().Text("Fruit").Tab().Text("Count").Tab().Text("Price").HardReturn();
  doc.Tab().Text("Apples").Tab().Text("12").Tab().Text("3.50").HardReturn();
  doc.Tab().Text("Pears").Tab().Text("7").Tab().Text("12.25").HardReturn();
  doc.Ruler({});
  doc.HardReturn();

  doc.Indent(15)
      .Text("An indented paragraph keeps its left edge half an inch in")
      .SoftReturn()
      .Text("from the margin for all of its lines.")
      .HardReturn();
  doc.DoubleIndent(0, 5)
      .Text("A paragraph indented on both sides stands out from the")
      .SoftReturn()
      .Text("text around it, as quotations do.")
      .HardReturn();
  doc.FlushRight().Text("Flush right").HardReturn();
  doc.HardPage();

  doc.Text("Page two holds two newspaper columns.").HardReturn();
  doc.HardReturn();
  doc.ColumnDef5(0x02, {{10, 39}, {45, 74}});
  doc.ColumnsOn()
      .Text("The first column runs down the left half of the page, and the text")
      .SoftReturn()
      .Text("goes on at the top of the second column after a column break.")
      .HardReturn()
      .HardPage()
      .Text("The second column ends the sampler.")
      .ColumnsOff();
  return doc;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_example OUTPUT.wp\n");
    return 64;
  }
  const Doc doc = Example();
  std::ofstream out(argv[1], std::ios::binary);
  out.write(reinterpret_cast<const char*>(doc.bytes().data()),
            static_cast<std::streamsize>(doc.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "make_example: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
