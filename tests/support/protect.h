// Password-protected WordPerfect 4.2 documents made from plain ones, as WordPerfect makes
// them: the marker FE FF 61 61, the password's check value, then the document enciphered.
#ifndef WP4TEST_PROTECT_H
#define WP4TEST_PROTECT_H

#include <cstdint>
#include <string_view>
#include <vector>

namespace wp4test {

// Which byte of the 16-bit check value comes first: WordPerfect writes the high byte first;
// some readers expect the low byte first.
enum class CheckOrder { kHighFirst, kLowFirst };

// `plain` protected with `password` (not empty), whose bytes are taken as they are (a-z
// upper-cased).
std::vector<uint8_t> Protect(const std::vector<uint8_t>& plain, std::string_view password,
                             CheckOrder order = CheckOrder::kHighFirst);

}  // namespace wp4test

#endif
