// A test that reads a file which is not there fails once, naming the file, and reads on with
// no bytes.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "test_files.h"

namespace wp4test {
namespace {

TEST(TestFiles, AMissingFileFailsNamingIt) {
  EXPECT_NONFATAL_FAILURE(EXPECT_EQ(ReadTestFile("/no/such/folder/missing.wp"), ""),
                          "cannot read /no/such/folder/missing.wp");
  EXPECT_NONFATAL_FAILURE(EXPECT_TRUE(CorpusDocument("missing.wp").empty()),
                          "missing.wp");
  EXPECT_NONFATAL_FAILURE(EXPECT_EQ(ReadTestFile(WP4_TESTS_DIR), ""), WP4_TESTS_DIR);
}

}  // namespace
}  // namespace wp4test
