// Inputs the fuzzers found, replayed through the fuzz harness's own checks, and the cases
// fuzzing taught us about resuming.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../../fuzz/module_harness.h"
#include "doc_builder.h"
#include "recording_host.h"
#include "session.h"
#include "test_files.h"

// The interface's fuzz target (fuzz/fuzz_interface.c): aborts on a broken contract.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace wp4test {
namespace {

std::vector<std::filesystem::path> FixturesIn(const char* folder) {
  std::vector<std::filesystem::path> files;
  const std::filesystem::path dir = std::filesystem::path(WP4_TESTS_DIR) / "fixtures/fuzz" / folder;
  if (!std::filesystem::is_directory(dir)) return files;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    if (entry.is_regular_file()) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

// Each in its target's layout, run-length form included.
TEST(FuzzRegression, ModuleInputsKeepEveryGuarantee) {
  const auto files = FixturesIn("module");
  ASSERT_FALSE(files.empty());
  for (const auto& file : files) {
    const std::vector<uint8_t> input = ReadTestBytes(file);
    EXPECT_EQ(wp4fuzz::CheckModuleTargetInput(input.data(), input.size()), "")
        << file.filename().string();
  }
  for (const auto& file : FixturesIn("state")) {
    const std::vector<uint8_t> input = ReadTestBytes(file);
    EXPECT_EQ(wp4fuzz::CheckStateTargetInput(input.data(), input.size()), "")
        << file.filename().string();
  }
}

TEST(FuzzRegression, InterfaceScriptsKeepEveryContract) {
  const auto files = FixturesIn("interface");
  ASSERT_FALSE(files.empty());
  for (const auto& file : files) {
    const std::vector<uint8_t> input = ReadTestBytes(file);
    EXPECT_EQ(LLVMFuzzerTestOneInput(input.data(), input.size()), 0) << file.filename().string();
  }
}

// A block opened inside a note, with a header inside the block: when the block ends it
// restores the copy the header saved, so the text after it is in the note (inNote set) with
// a marker of 0, where a read can stop. The note's end restores the saved copy again, so a
// host resuming there must put that copy back as well.
TEST(FuzzRegression, ResumeInsideANoteAfterANestedBlockNeedsTheSavedCopy) {
  const Doc doc = Doc()
                      .Bytes({0xD2, 0xFF, 12, 70})  // a note begins
                      .Bytes({0xF2, 0, 0, 0, 0})    // a block inside it
                      .Header(10, 75, Doc().Text("h"))
                      .Byte(0xF2)  // the block ends
                      .Text("x")
                      .HardReturn()
                      .Text("y")
                      .Byte(0xD2)  // the note ends
                      .Text("z");
  Session reading(doc);
  reading.host().AnswerBreaks(1);
  ASSERT_EQ(reading.Read(), 0);
  ASSERT_EQ(reading.state().inNote, 1);
  ASSERT_EQ(reading.state().subdocMarker, 0);
  const ResumePoint point = reading.Mark();
  const DocState savedCopy = reading.inst()->savedState;
  reading.host().AnswerBreaks(0);
  reading.calls().clear();
  ASSERT_EQ(reading.Read(), -1);

  for (const bool withCopy : {true, false}) {
    Session resumed(doc);
    ASSERT_EQ(resumed.Resume(point), 0);
    if (withCopy) resumed.inst()->savedState = savedCopy;
    ASSERT_EQ(resumed.Read(), -1);
    EXPECT_TRUE(SameCalls(resumed.calls(), reading.calls()));
    const bool sameState = std::memcmp(&resumed.state(), &reading.state(), sizeof(DocState)) == 0;
    EXPECT_EQ(sameState, withCopy) << (withCopy ? "with" : "without") << " the saved copy";
  }
}

}  // namespace
}  // namespace wp4test
