// The HTML as a browser shows it: each test document's HTML is loaded in headless Chromium,
// and the text the page shows (innerText, laid out with the style sheet) must be the text
// output, word for word. A page that lost text to a stray '<', or that the parser had to
// rearrange, fails here. The Markdown is rendered by cmark-gfm the same way.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <regex>

#include "conv_support.h"
#include "page_documents.h"

namespace wp4conv::test {
namespace {

// What a headless Chromium shows of `html`: by default its text, or what `expression` (a
// script expression over the laid-out page) gives, in a window `width` pixels wide (by default
// Chromium's own); "" when it could not be asked.
std::string BrowserText(const std::string& chromium, const std::string& html,
                        const std::string& expression = "document.body.innerText",
                        int width = 0) {
  ScratchDir dir;
  // The page reports it into an element that --dump-dom then prints.
  const std::string probe =
      "<script>const t = document.createElement('pre'); t.id = 'wp4-innertext';"
      " t.textContent = " + expression + "; document.documentElement.appendChild(t);"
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
  if (width > 0) args.insert(args.begin(), "--window-size=" + std::to_string(width) + ",800");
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

// Right and centred stops at the right margin: each paragraph stays one line, its text ending
// at the margin, and a text too long for the room runs on past it rather than onto a line of
// its own.
TEST(ConvBrowserLayout, TabsNearTheRightMarginKeepTheirLine) {
  const std::string chromium = FindProgram("chromium");
  if (chromium.empty()) GTEST_SKIP() << "chromium is not installed";
  wp4test::Doc d;
  d.Ruler({{40, 1}, {75, 2}});
  d.Text("Name: John Smith").Tab().Text("Centred title").Tab().Text("Page 1").HardReturn();
  d.Text("A longer label here to push").Tab().Text("Middle").Tab().Text("Right end").HardReturn();
  d.Ruler({{74, 1}}).Text("Left").Tab().Text("Centred near the margin").HardReturn();
  const std::string lines = BrowserText(
      chromium, Convert(Bytes(d), Format::kHtml),
      "[...document.querySelectorAll('p')].map(p => Math.round(p.getBoundingClientRect().height"
      " / parseFloat(getComputedStyle(p).lineHeight))).join(' ')");
  EXPECT_EQ(lines, "1 1 1");
}

// Each tab's block takes the text after it to its stop, in characters of the page's font from
// the margin: classes defined after the paragraph that first holds them apply to it and to
// those after it, tabs in a row reach the stop of the last, and an indented paragraph's
// class applies as well.
TEST(ConvBrowserLayout, TabsTakeTheTextToItsStops) {
  const std::string chromium = FindProgram("chromium");
  if (chromium.empty()) GTEST_SKIP() << "chromium is not installed";
  wp4test::Doc d;
  d.Ruler({{15, 0}, {30, 0}, {45, 0}});
  for (int i = 0; i < 2; ++i) d.Text("ab").Tab().Text("c").Tab().Tab().Text("d").HardReturn();
  d.Indent(15).Text("e").Tab().Text("f").HardReturn();
  const std::string columns = BrowserText(
      chromium, Convert(Bytes(d), Format::kHtml),
      "(() => { const body = document.body, probe = document.createElement('span');"
      " probe.textContent = '0000000000'; body.appendChild(probe);"
      " const ch = probe.getBoundingClientRect().width / 10; probe.remove();"
      " const left = body.getBoundingClientRect().left + parseFloat(getComputedStyle(body)"
      ".paddingLeft);"
      " return [...document.querySelectorAll('p')].map(p => [...p.childNodes].filter(n =>"
      " n.nodeType === 3 && n.data.trim()).map(n => { const r = document.createRange();"
      " r.selectNodeContents(n); return Math.round((r.getBoundingClientRect().left - left) / ch);"
      " }).join(' ')).join('|'); })()");
  EXPECT_EQ(columns, "0 5 35|0 5 35|5 20");
}

// A comment in the middle of a paragraph stays there, hidden, and the paragraph whole: the
// manual's sentence that holds one is one paragraph, in the page's font throughout.
TEST(ConvBrowserLayout, ACommentInTheMiddleOfAParagraphKeepsItWhole) {
  const std::string chromium = FindProgram("chromium");
  if (chromium.empty()) GTEST_SKIP() << "chromium is not installed";
  const std::string shown = BrowserText(
      chromium, Convert(Bytes(ManualLikeDocument()), Format::kHtml),
      "[...document.body.querySelectorAll('p, span, div')].filter(e => e.innerText &&"
      " e.innerText.includes('one call at a time') && !e.querySelector('p')).map(e => e.tagName"
      " + ' ' + e.innerText.includes('describes the filter') + ' ' + (getComputedStyle(e)"
      ".fontFamily === getComputedStyle(document.body).fontFamily)).join('|')");
  EXPECT_EQ(shown, "P true true");
}

// Columns wider than the starting page's line widen the page to the document's margins: the
// manual's four columns across its whole line stand inside the page, and inside a window 1000
// pixels wide.
TEST(ConvBrowserLayout, ColumnsWiderThanTheLineWidenThePage) {
  const std::string chromium = FindProgram("chromium");
  if (chromium.empty()) GTEST_SKIP() << "chromium is not installed";
  const std::string shown = BrowserText(
      chromium, Convert(Bytes(ManualLikeDocument()), Format::kHtml),
      "(() => { const cells = document.querySelectorAll('.parallel .column');"
      " const right = Math.round(cells[cells.length - 1].getBoundingClientRect().right);"
      " const body = document.body.getBoundingClientRect();"
      " const inner = Math.round(body.right - parseFloat(getComputedStyle(document.body)"
      ".paddingRight));"
      " return cells.length + ' ' + (right <= inner) + ' ' + (right <= innerWidth); })()",
      1000);
  EXPECT_EQ(shown, "8 true true");
}

// Each column holds its right position: the manual's bit diagram, in columns of one and two
// characters, keeps every bit number on one line.
TEST(ConvBrowserLayout, ColumnsHoldTheirCharacters) {
  const std::string chromium = FindProgram("chromium");
  if (chromium.empty()) GTEST_SKIP() << "chromium is not installed";
  const std::string lines = BrowserText(
      chromium, Convert(Bytes(ManualLikeDocument()), Format::kHtml),
      "[...document.querySelectorAll('.newspaper p')].map(p => Math.round(p.getBoundingClientRect()"
      ".height / parseFloat(getComputedStyle(p).lineHeight))).join(' ')");
  EXPECT_EQ(lines, "1 1 1 1 1 1 1 1 1 1 1 1");
}

// cmark-gfm's rendering of the Markdown, against the text output: the body, and then the
// notes. Markdown keeps no empty paragraphs and numbers footnotes itself, in the order they are
// referred to, so references and labels ("[1]") are left out of both sides and the notes are
// compared as a set. cmark-gfm reads no metadata: the summary block is taken off first.
class ConvMarkdownRendered : public ::testing::TestWithParam<std::string> {};

TEST_P(ConvMarkdownRendered, CmarkShowsTheTextOutput) {
  const std::string cmark = FindProgram("cmark-gfm");
  if (cmark.empty()) GTEST_SKIP() << "cmark-gfm is not installed";
  const std::string document = NamedDocument(GetParam());

  const auto [textBody, textNotes] = SplitNotes(WithoutMarkers(Convert(document, Format::kText)));

  std::string markdown = Convert(document, Format::kMarkdown);
  if (markdown.starts_with("---\n")) markdown.erase(0, markdown.find("\n---\n", 3) + 5);
  RunOptions options;
  options.input = markdown;
  const Ran run =
      RunProgram(cmark, {"--unsafe", "-e", "strikethrough", "-e", "footnotes"}, options);
  ASSERT_EQ(run.status, 0) << run.err;
  const size_t footnotesAt = run.out.find("<section class=\"footnotes\"");
  const std::string htmlBody = run.out.substr(0, footnotesAt);

  const std::regex reference(R"(\[(\d+|[^\]\s\w]+)\])");
  const std::regex label(R"(^\[[^\]]+\] )");
  const std::regex footnoteRef(R"(<sup class="footnote-ref">.*?</sup>)");
  const std::regex backLink(R"(<a href="#fnref[^"]*" class="footnote-backref"[^>]*>[^<]*</a>)");
  EXPECT_EQ(Words(StripTags(std::regex_replace(htmlBody, footnoteRef, ""))),
            Words(std::regex_replace(textBody, reference, "")));
  std::vector<std::string> rendered, expected;
  if (footnotesAt != std::string::npos) {
    const std::string notes = std::regex_replace(run.out.substr(footnotesAt), backLink, "");
    for (size_t at = notes.find("<li"); at != std::string::npos;) {
      const size_t next = notes.find("<li", at + 3);
      rendered.push_back(Words(StripTags(notes.substr(at, next - at))));
      at = next;
    }
  }
  for (const std::string& note : textNotes)
    expected.push_back(Words(std::regex_replace(note, label, "")));
  std::sort(rendered.begin(), rendered.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(rendered, expected);
}

INSTANTIATE_TEST_SUITE_P(, ConvBrowser, ::testing::ValuesIn(kDocumentNames),
                         [](const auto& info) { return info.param; });
INSTANTIATE_TEST_SUITE_P(, ConvMarkdownRendered, ::testing::ValuesIn(kDocumentNames),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace wp4conv::test
