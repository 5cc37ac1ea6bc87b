// Files the tests read: fixtures, golden files and what programs wrote. A file that cannot be
// read fails the test with the file's name and gives no bytes, so a missing fixture is one
// plain failure rather than an exception from deep inside a test.
#ifndef WP4TEST_TEST_FILES_H
#define WP4TEST_TEST_FILES_H

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace wp4test {

std::string ReadTestFile(const std::filesystem::path& path);
std::vector<uint8_t> ReadTestBytes(const std::filesystem::path& path);

// A real document from tests/fixtures/corpus/, by file name.
std::vector<uint8_t> CorpusDocument(const std::string& name);

}  // namespace wp4test

#endif
