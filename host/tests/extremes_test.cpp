// Documents whose measures reach the ends of the filter's 32-bit range: the writers compute in
// 64 bits and write lengths and control words within what HTML, RTF and Word readers take
// (CSS and ODF lengths up to 50000pt, RTF parameters in signed 16 bits, DOCX twips within
// 22 inches). The asan preset traps any signed
// overflow on the way.
#include <gtest/gtest.h>

#include "../../fuzz/output_checks.h"
#ifndef WP4CONV_NO_PACKAGES
#include "../../fuzz/package_checks.h"
#endif
#include "conv_support.h"

namespace wp4conv::test {
namespace {

using wp4test::Doc;

Doc Repeated(const Doc& piece, int times) {
  Doc doc;
  for (int i = 0; i < times; ++i) doc.Then(piece);
  return doc;
}

// 58000 releases of 255 columns: the first line 2129760000 twips left of the margin.
Doc FirstLineFarLeft() { return Repeated(Doc().MarginRelease(255), 58000); }

// 60000 relative indents of 255 columns on both sides: every indent wraps to -2091767296.
Doc IndentsWrapped() { return Repeated(Doc().DoubleIndent(0, 255), 60000); }

// Relative indents that leave the right indent at -2^31 + 16 (14913081 columns).
Doc RightIndentNearTheBottom() {
  return Repeated(Doc().DoubleIndent(0, 255), 58482).DoubleIndent(0, 171);
}

struct Case {
  const char* name;
  Doc doc;
  Format format;
  std::string expected;  // a piece of the output
};

TEST(ConvExtremes, MeasuresAreWrittenWithinTheFormatsRanges) {
  const Case cases[] = {
      {"a line wider than 2^31 twips: the tab still reaches the next half inch",
       Doc().Pitch(0xFF).Bytes(1'500'000, 'a').Tab().Text("z").HardReturn(), Format::kHtml,
       ";width:5ch}"},
      {"a tab from far left of the margin", FirstLineFarLeft().Text("y").Tab().Text("z"),
       Format::kHtml, ";width:6944.44ch}"},
      {"a first line far left of the margin", FirstLineFarLeft().Text("y"), Format::kHtml,
       "{text-indent:-50000pt}"},
      {"a first line far left of the margin", FirstLineFarLeft().Text("y"), Format::kRtf,
       "\\pard\\fi-32768 "},
      {"indents that wrapped", IndentsWrapped().Text("y"), Format::kHtml,
       "{margin-left:-50000pt;margin-right:-50000pt}"},
      {"indents that wrapped", IndentsWrapped().Text("y"), Format::kRtf,
       "\\pard\\li-32768\\ri-32768 "},
      {"flush right with the right indent near -2^31",
       RightIndentNearTheBottom().Text("y").FlushRight().Text("z"), Format::kRtf,
       "\\tqr\\tx32767 y\\tab z"},
      {"a stop at column 250 from a margin at 0", Doc().Margins(0, 255).Ruler({{250}}).Text("y"),
       Format::kRtf, "\\tx32767 "},
      {"one line per inch, spaced 255 half lines", Doc().LinesPerInch(1).LineSpacing(255).Text("y"),
       Format::kRtf, "\\sl32767\\slmult0"},
      {"uneven columns far wider than the page are laid out on it",
       Doc().ColumnDef5(2, {{0, 255}, {0, 10}}).ColumnsOn().Text("y"), Format::kRtf,
       "\\cols2\\colsx720\n"},
#ifndef WP4CONV_NO_PACKAGES
      // DOCX: twips within Word's largest page, 22 inches; ODT: lengths as HTML's.
      {"a first line far left of the margin", FirstLineFarLeft().Text("y"), Format::kDocx,
       "<w:ind w:hanging=\"31680\"/>"},
      {"a first line far left of the margin", FirstLineFarLeft().Text("y"), Format::kOdt,
       "fo:text-indent=\"-50000pt\""},
      {"indents that wrapped", IndentsWrapped().Text("y"), Format::kDocx,
       "<w:ind w:left=\"-31680\" w:right=\"-31680\"/>"},
      {"indents that wrapped", IndentsWrapped().Text("y"), Format::kOdt,
       "fo:margin-left=\"-50000pt\" fo:margin-right=\"-50000pt\""},
      {"flush right with the right indent near -2^31",
       RightIndentNearTheBottom().Text("y").FlushRight().Text("z"), Format::kDocx,
       "<w:tab w:val=\"right\" w:pos=\"31680\"/>"},
      {"one line per inch, spaced 255 half lines", Doc().LinesPerInch(1).LineSpacing(255).Text("y"),
       Format::kDocx, "<w:spacing w:line=\"31680\" w:lineRule=\"exact\"/>"},
#endif
  };
  for (const Case& c : cases) {
    const std::string document = Bytes(c.doc);
    std::string messages;
    std::string out = Convert(document, c.format, &messages);
    EXPECT_EQ(messages, "") << c.name;
    std::string problem;
    switch (c.format) {
      case Format::kHtml: problem = wp4fuzz::CheckHtml(out); break;
      case Format::kRtf: problem = wp4fuzz::CheckRtf(out); break;
#ifndef WP4CONV_NO_PACKAGES
      case Format::kDocx:
      case Format::kOdt: {  // the package, then the XML of its main part (and of DOCX's
                            // styles, which hold the paragraphs' layouts)
        const bool odt = c.format == Format::kOdt;
        problem = wp4fuzz::CheckPackage(out, odt);
        out = odt ? wp4fuzz::PackagePart(out, "content.xml")
                  : wp4fuzz::PackagePart(out, "word/document.xml") +
                        wp4fuzz::PackagePart(out, "word/styles.xml");
        break;
      }
#endif
      default: break;
    }
    EXPECT_EQ(problem, "") << c.name;
    EXPECT_NE(out.find(c.expected), std::string::npos) << c.name << ": no " << c.expected;
  }
}

// The smallest extreme: a document given as an empty view, whose data may be null.
TEST(ConvExtremes, AnEmptyViewIsAnEmptyDocument) {
  for (const Format format : {Format::kText, Format::kHtml}) {
    std::string messages;
    const std::string out = Convert(std::string_view(), format, &messages);
    EXPECT_EQ(messages, "document: the file is empty; its output is an empty document\n");
    EXPECT_EQ(out, Convert("", format));
  }
}

// The fuzz target's checks, which find this class of fault, tell the bounds apart.
TEST(ConvExtremes, TheOutputChecksFindLengthsOutOfRange) {
  EXPECT_EQ(wp4fuzz::CheckRtf("{\\rtf1\\li-32768\\ri32767\\'e9 x\\\\li99999}"), "");
  EXPECT_NE(wp4fuzz::CheckRtf("{\\rtf1\\li-32769 x}"), "");
  EXPECT_NE(wp4fuzz::CheckRtf("{\\rtf1\\tx99999999999999999999 x}"), "");
  const auto html = [](std::string_view style) {
    return "<!DOCTYPE html><p style=\"" + std::string(style) + "\">x</p>";
  };
  EXPECT_EQ(wp4fuzz::CheckHtml(html("width:-1000000.95pt;margin-left:36pt")), "");
  EXPECT_NE(wp4fuzz::CheckHtml(html("width:36pt;text-indent:-1000001pt")), "");
  EXPECT_NE(wp4fuzz::CheckHtml(html("min-width:106748364.8pt")), "");
  EXPECT_NE(wp4fuzz::CheckHtml(html("max-width:14913081ch")), "");
}

}  // namespace
}  // namespace wp4conv::test
