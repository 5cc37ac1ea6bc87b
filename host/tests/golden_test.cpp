// Every format's output for each test document, against the files in golden/. A changed
// writer shows here as a diff a reviewer can read; WP4CONV_UPDATE_GOLDEN=1 writes the files
// anew.
#include <gtest/gtest.h>

#include <cstdlib>

#include "conv_support.h"

namespace wp4conv::test {
namespace {

struct GoldenCase {
  std::string document;
  OutputFormat format;
};

std::vector<GoldenCase> Cases() {
  std::vector<GoldenCase> cases;
  for (const std::string& document : kDocumentNames)
    for (const OutputFormat& format : kOutputFormats)
      if (!format.binary)
        cases.push_back({document, format});  // packages: package_test.cpp reads them
  return cases;
}

class ConvGolden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(ConvGolden, OutputIsTheCommittedOne) {
  const GoldenCase& c = GetParam();
  std::string messages;
  const std::string output = Convert(NamedDocument(c.document), c.format.format, &messages);
  // The damaged document ends inside a header: what follows its opening is text.
  EXPECT_EQ(messages, c.document == "damaged" ? "document: the document ends inside a header "
                                                "opened at byte 71; it was never closed\n"
                                              : "");
  const std::string path =
      std::string(WP4CONV_GOLDEN_DIR) + "/" + c.document + std::string(c.format.extension);
  if (std::getenv("WP4CONV_UPDATE_GOLDEN") != nullptr) WriteFile(path, output);
  EXPECT_EQ(output, ReadFile(path)) << "compare with " << path;
}

INSTANTIATE_TEST_SUITE_P(, ConvGolden, ::testing::ValuesIn(Cases()), [](const auto& info) {
  return info.param.document + "_" + std::string(info.param.format.name);
});

}  // namespace
}  // namespace wp4conv::test
