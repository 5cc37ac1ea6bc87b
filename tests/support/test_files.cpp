/*
 * Reads a whole file as raw bytes, with the byte and corpus readers built on the string reader;
 * its failures are non-fatal, so the caller runs on with an empty value.
 */
#include "test_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace wp4test {

std::string ReadTestFile(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) {
    ADD_FAILURE() << "cannot read " << path.string() << ": "
                  << (std::filesystem::exists(path, error) ? "not a file" : "no such file");
    return {};
  }
  std::ifstream in(path, std::ios::binary);
  try {
    // The iterators pull from the stream buffer directly, so an exception it throws while reading
    // reaches the catch below.
    if (in) return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  } catch (const std::exception& e) {
    ADD_FAILURE() << "cannot read " << path.string() << ": " << e.what();
    return {};
  }
  ADD_FAILURE() << "cannot read " << path.string();
  return {};
}

std::vector<uint8_t> ReadTestBytes(const std::filesystem::path& path) {
  const std::string bytes = ReadTestFile(path);
  return {bytes.begin(), bytes.end()};
}

std::vector<uint8_t> CorpusDocument(const std::string& name) {
  return ReadTestBytes(std::filesystem::path(WP4_CORPUS_DIR) / name);
}

}  // namespace wp4test
