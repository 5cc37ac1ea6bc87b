// A worker converts one document after another through one Workspace, keeping the filter's
// instance and stream: no document may see anything of the one before it.
#include <gtest/gtest.h>

#include <optional>

#include "conv_support.h"

namespace wp4conv::test {
namespace {

using wp4test::Doc;

class Collect final : public Reporter {
 public:
  void Report(const std::string& line) override { lines += line + "\n"; }
  std::string lines;
};

// Documents that leave the instance or the stream in every state a read can end in.
std::vector<std::pair<std::string, std::string>> Documents() {
  std::vector<std::pair<std::string, std::string>> docs;
  for (const std::string& name : kDocumentNames) docs.emplace_back(name, NamedDocument(name));
  Doc inHeader;
  inHeader.Text("Cut short ").Header(10, 75, Doc().Text("in a header")).Truncate(3);
  docs.emplace_back("ends inside a header", Bytes(inHeader));
  Doc centred;
  centred.Bold(true).Centre().Text("centred, bold, no return").UnderlineStyle(2).Underline(true);
  docs.emplace_back("ends centred and bold", Bytes(centred));
  Doc ruler;
  ruler.Ruler({{20, 3}, {40, 2}, {60, 1}}).AlignChar(',').Text("a\tb").Tab().Text("c");
  docs.emplace_back("a ruler of its own", Bytes(ruler));
  docs.emplace_back("empty", "");
  docs.emplace_back("a code cut short", Bytes(Doc().Text("x").Pitch(12).Truncate(2)));
  docs.emplace_back("plain", Bytes(Doc().Text("plain text").HardReturn().Text("two")));
  return docs;
}

struct Result {
  Outcome outcome;
  std::string output, messages;
};

Result ConvertWith(Workspace* workspace, const ScratchDir& dir, const std::string& document,
                   Format format) {
  WriteFile(dir / "in.wp", document);
  Settings settings;
  settings.format = format;
  settings.glyphs = &Glyphs();
  Collect collect;
  Result result;
  std::optional<Workspace> own;
  if (workspace == nullptr) workspace = &own.emplace(Module());
  result.outcome = wp4conv::Convert(*workspace, {.path = dir / "in.wp"}, {.path = dir / "out"},
                                    {.settings = settings, .reporter = collect});
  result.output = ReadFile(dir / "out");
  result.messages = collect.lines;
  return result;
}

// Every document after every other, in both orders, gives what it gives alone.
TEST(ConvWorkspace, EachDocumentConvertsAsIfAlone) {
  const auto docs = Documents();
  for (const Format format : {Format::kText, Format::kHtml, Format::kTrace, Format::kDocx}) {
    ScratchDir dir;
    std::vector<Result> alone;
    for (const auto& doc : docs) alone.push_back(ConvertWith(nullptr, dir, doc.second, format));
    for (const bool reversed : {false, true}) {
      Workspace workspace(Module());
      for (size_t k = 0; k < docs.size(); ++k) {
        const size_t i = reversed ? docs.size() - 1 - k : k;
        const Result after = ConvertWith(&workspace, dir, docs[i].second, format);
        const std::string which = docs[i].first + " as " + std::string(ExtensionOf(format)) +
                                  (reversed ? ", in reverse order" : "");
        EXPECT_EQ(after.outcome, alone[i].outcome) << which;
        EXPECT_EQ(after.messages, alone[i].messages) << which;
        EXPECT_EQ(after.output, alone[i].output) << which;
      }
    }
  }
}

}  // namespace
}  // namespace wp4conv::test
