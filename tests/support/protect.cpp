/*
 * Folds the password into a 16-bit check value, writes it after the marker, then XORs each
 * document byte with a repeating key byte and a running counter.
 */
#include "protect.h"

#include <cctype>
#include <string>

namespace wp4test {

std::vector<uint8_t> Protect(const std::vector<uint8_t>& plain, std::string_view password,
                             CheckOrder order) {
  std::string key(password);
  for (char& c : key)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  unsigned check = 0;
  for (const char c : key) {
    // Rotates right by one bit before mixing in the next character: "A" gives 0x4100, "AB" gives
    // 0x2080 ^ 0x4200 = 0x6280.
    const unsigned rotated = ((check & 1) << 15) | (check >> 1);
    check = (rotated ^ (static_cast<unsigned>(static_cast<unsigned char>(c)) << 8)) & 0xFFFF;
  }
  std::vector<uint8_t> file = {0xFE, 0xFF, 0x61, 0x61};
  const uint8_t high = static_cast<uint8_t>(check >> 8), low = static_cast<uint8_t>(check);
  file.push_back(order == CheckOrder::kHighFirst ? high : low);
  file.push_back(order == CheckOrder::kHighFirst ? low : high);
  const size_t length = key.size();
  // With a three-letter key the counter starts at 4 and wraps from 255 to 0. An empty key would
  // divide by zero.
  for (size_t i = 0; i < plain.size(); ++i)
    file.push_back(static_cast<uint8_t>(plain[i] ^ static_cast<unsigned char>(key[i % length]) ^
                                        ((length + 1 + i) % 256)));
  return file;
}

}  // namespace wp4test
