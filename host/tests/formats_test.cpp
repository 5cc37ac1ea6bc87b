// The registry of output formats is the one list: the command line's names, help and
// extensions come from it, and what lists the formats elsewhere (the browser page, README's
// option table, the manual page) says the same.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <tuple>

#include "conv_support.h"

namespace wp4conv::test {
namespace {

std::string Source(const std::string& path) {
  return ReadFile(std::string(WP4CONV_TESTS_SOURCE_DIR) + "/../../" + path);
}

// `text` between the marks of code in Markdown, and between spaces.
std::string Code(std::string_view text) {
  std::string code = "`";
  code += text;
  code += '`';
  return code;
}
std::string Spaced(std::string_view text) {
  std::string spaced = " ";
  spaced += text;
  spaced += ' ';
  return spaced;
}

// The line of `text` that begins with `start`.
std::string LineStarting(const std::string& text, const std::string& start) {
  for (size_t at = 0; at < text.size();) {
    const size_t end = std::min(text.find('\n', at), text.size());
    if (text.compare(at, start.size(), start) == 0) return text.substr(at, end - at);
    at = end + 1;
  }
  ADD_FAILURE() << "no line begins with " << start;
  return "";
}

TEST(ConvFormats, EveryNameReachesItsRowAndItsWriter) {
  std::set<std::string_view> names, extensions;
  for (const OutputFormat& f : kOutputFormats) {
    EXPECT_TRUE(names.insert(f.name).second) << f.name;
    EXPECT_TRUE(extensions.insert(f.extension).second) << f.extension;
    EXPECT_EQ(FormatNamed(f.name), &f);
    if (!f.alias.empty()) {
      EXPECT_TRUE(names.insert(f.alias).second) << f.alias;
      EXPECT_EQ(FormatNamed(f.alias), &f);
    }
    EXPECT_EQ(&FormatOf(f.format), &f);
    EXPECT_TRUE(f.extension.starts_with('.')) << f.name;
    // Every format but the trace converts through a writer, of paragraphs or of pages; every
    // one converts.
    EXPECT_EQ(f.make == nullptr && f.makePages == nullptr, f.format == Format::kTrace) << f.name;
    EXPECT_FALSE(f.make != nullptr && f.makePages != nullptr) << f.name;
    std::string messages;
    EXPECT_FALSE(Convert(NamedDocument("example"), f.format, &messages).empty()) << f.name;
  }
  EXPECT_EQ(FormatNamed("doc"), nullptr);
}

// The command line takes each name and alias in any case, lists them in its help and when a
// name is wrong, and names -d's outputs with the extensions.
TEST(ConvFormats, TheCommandLineTakesTheRegistrysNames) {
  const Ran help = RunConv({"--help"});
  const Ran wrong = RunConv({"-t", "doc", "x.wp"});
  EXPECT_EQ(wrong.status, 64);
  ScratchDir dir;
  WriteFile(dir / "a.wp", NamedDocument("example"));
  for (const OutputFormat& f : kOutputFormats) {
    for (const std::string_view name : {f.name, f.alias}) {
      if (name.empty()) continue;
      EXPECT_NE(help.out.find(std::string(name)), std::string::npos) << name;
      EXPECT_NE(wrong.err.find(std::string(name)), std::string::npos) << name << ":" << wrong.err;
      std::string upper(name);
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      const Ran run = RunConv({"-q", "-t", upper, "-d", dir / "out", dir / "a.wp"});
      EXPECT_EQ(run.status, 0) << name << ": " << run.err;
      EXPECT_FALSE(ReadFile(dir / "out/a" + std::string(f.extension)).empty()) << name;
    }
  }
}

// The browser page's list: every format of the registry with its name, label, extension and
// media type, once, and nothing else.
TEST(ConvFormats, TheBrowserPageListsTheRegistry) {
  const std::string js = Source("web/site/formats.js");
  const std::regex entry(
      R"(\{to: '([^']*)', label: '([^']*)', extension: '([^']*)',\s*type: '([^']*)'\})");
  using Row = std::tuple<std::string, std::string, std::string, std::string>;
  std::set<Row> listed, registered;
  for (auto it = std::sregex_iterator(js.begin(), js.end(), entry); it != std::sregex_iterator();
       ++it)
    EXPECT_TRUE(listed.insert({(*it)[1], (*it)[2], (*it)[3], (*it)[4]}).second)
        << (*it)[1] << " is listed twice";
  for (const OutputFormat& f : kOutputFormats)
    registered.insert({std::string(f.name), std::string(f.label), std::string(f.extension),
                       std::string(f.mediaType)});
  EXPECT_EQ(listed, registered) << js;
}

// README's option table and the manual page name every format (and alias) for -t and every
// extension for -d.
TEST(ConvFormats, ReadmeAndManualPageListTheRegistry) {
  const std::string readme = Source("README.md");
  const std::string to = LineStarting(readme, "| `-t`, `--to FORMAT` |");
  const std::string dir = LineStarting(readme, "| `-d`, `--output-dir DIR` |");
  const std::string manual = Source("host/cli/wp4conv.1");
  const size_t options = manual.find(".SH OPTIONS");
  const std::string formats = manual.substr(options, manual.find(".BI \\-o ", options) - options);
  const size_t d = manual.find(".BI \\-d ");
  const std::string extensions = manual.substr(d, manual.find(".TP", d) - d);
  for (const OutputFormat& f : kOutputFormats) {
    for (const std::string_view name : {f.name, f.alias}) {
      if (name.empty()) continue;
      EXPECT_NE(to.find(Code(name)), std::string::npos) << name << ": " << to;
      const std::regex paragraph("\n\\.BR? (.* )?" + std::string(name) + "( .*)?\n");
      EXPECT_TRUE(std::regex_search(formats, paragraph)) << name << " in the manual's -t";
    }
    EXPECT_NE(dir.find(Code(f.extension)), std::string::npos)
        << f.extension << ": " << dir;
    EXPECT_NE(extensions.find(Spaced(f.extension)), std::string::npos)
        << f.extension << " in the manual's -d:\n" << extensions;
  }
}

}  // namespace
}  // namespace wp4conv::test
