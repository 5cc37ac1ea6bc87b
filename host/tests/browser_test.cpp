// The HTML as a browser shows it: each test document's HTML is loaded in headless Chromium,
// and the text the page shows (innerText, laid out with the style sheet) must be the text
// output, word for word. A page that lost text to a stray '<', or that the parser had to
// rearrange, fails here. The Markdown is rendered by cmark-gfm the same way.
#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>

#include "conv_support.h"

namespace wp4conv::test {
namespace {

// What a headless Chromium shows of `html` as text, or "" when it could not be asked.
std::string BrowserText(const std::string& chromium, const std::string& html) {
  ScratchDir dir;
  // The page reports its own innerText into an element that --dump-dom then prints.
  const std::string probe =
      "<script>const t = document.createElement('pre'); t.id = 'wp4-innertext';"
      " t.textContent = document.body.innerText; document.documentElement.appendChild(t);"
      "</script>";
  WriteFile(dir / "page.html", html + probe);
  std::vector<std::string> args = {"--headless",
                                   "--disable-gpu",
                                   "--disable-quic",
                                   "--no-first-run",
                                   "--disable-background-networking",
                                   "--disable-component-update",
                                   "--disable-sync",
                                   "--disable-dev-shm-usage",
                                   "--user-data-dir=" + (dir / "profile"),
                                   "--dump-dom",
                                   "file://" + (dir / "page.html")};
  if (geteuid() == 0) args.insert(args.begin(), "--no-sandbox");
  RunOptions options;
  options.timeoutSeconds = 120;
  const Ran run = RunProgram(chromium, args, options);
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string open = "<pre id=\"wp4-innertext\">";
  const size_t start = run.out.find(open);
  const size_t end = run.out.find("</pre>", start);
  if (start == std::string::npos || end == std::string::npos) {
    ADD_FAILURE() << "no text from the browser:\n" << run.out << run.err;
    return "";
  }
  return Unescape(std::string_view(run.out).substr(start + open.size(), end - start - open.size()));
}

class ConvBrowser : public ::testing::TestWithParam<std::string> {};

TEST_P(ConvBrowser, ChromiumShowsTheTextOutput) {
  const std::string chromium = FindProgram("chromium");
  if (chromium.empty()) GTEST_SKIP() << "chromium is not installed";
  const std::string document = NamedDocument(GetParam());
  const std::string shown = BrowserText(chromium, Convert(document, Format::kHtml));
  EXPECT_EQ(Words(shown), Words(WithoutMarkers(Convert(document, Format::kText))));
}

// cmark-gfm's rendering of the Markdown, against the text output: the body, and then the
// notes. Markdown keeps no empty paragraphs and numbers footnotes itself, so references and
// labels ("[1]") are left out of both sides.
class ConvMarkdownRendered : public ::testing::TestWithParam<std::string> {};

TEST_P(ConvMarkdownRendered, CmarkShowsTheTextOutput) {
  const std::string cmark = FindProgram("cmark-gfm");
  if (cmark.empty()) GTEST_SKIP() << "cmark-gfm is not installed";
  const std::string document = NamedDocument(GetParam());

  const std::string text = WithoutMarkers(Convert(document, Format::kText));
  const size_t notesAt = text.rfind("\n\nNotes\n");
  const std::string textBody = text.substr(0, notesAt);
  const std::string textNotes = notesAt == std::string::npos ? "" : text.substr(notesAt + 8);

  RunOptions options;
  options.input = Convert(document, Format::kMarkdown);
  const Ran run =
      RunProgram(cmark, {"--unsafe", "-e", "strikethrough", "-e", "footnotes"}, options);
  ASSERT_EQ(run.status, 0) << run.err;
  const size_t footnotesAt = run.out.find("<section class=\"footnotes\"");
  const std::string htmlBody = run.out.substr(0, footnotesAt);
  const std::string htmlNotes = footnotesAt == std::string::npos ? "" : run.out.substr(footnotesAt);

  const std::regex reference(R"(\[\d+\])");
  const std::regex label(R"((^|\n)\[\d+\] )");
  const std::regex footnoteRef(R"(<sup class="footnote-ref">.*?</sup>)");
  const std::regex backLink(R"(<a href="#fnref[^"]*" class="footnote-backref"[^>]*>[^<]*</a>)");
  EXPECT_EQ(Words(StripTags(std::regex_replace(htmlBody, footnoteRef, ""))),
            Words(std::regex_replace(textBody, reference, "")));
  EXPECT_EQ(Words(StripTags(std::regex_replace(htmlNotes, backLink, ""))),
            Words(std::regex_replace(textNotes, label, "$1")));
}

INSTANTIATE_TEST_SUITE_P(, ConvBrowser, ::testing::ValuesIn(kDocumentNames),
                         [](const auto& info) { return info.param; });
INSTANTIATE_TEST_SUITE_P(, ConvMarkdownRendered, ::testing::ValuesIn(kDocumentNames),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace wp4conv::test
