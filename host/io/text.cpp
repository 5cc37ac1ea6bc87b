/*
 * Checks UTF-8 and rewrites outside text for plain display, terminals and JSON. Utf8SequenceAt
 * decides what is well formed; ValidUtf8, Escaped and JsonString walk the text with it, copy good
 * sequences whole and step one byte past a bad one. Decode checks nothing itself, so it must come
 * after that test. No state is kept between calls.
 */
#include "text.h"

#include <cstdint>
#include <cstdio>

namespace wp4conv {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The code point of the valid sequence of `length` bytes at text[at].
char32_t Decode(std::string_view text, size_t at, size_t length) {
  const auto lead = static_cast<uint8_t>(text[at]);
  if (length == 1) return lead;
  // The shift leaves the lead byte's payload bits, and each further byte adds six: E2 82 AC has
  // length 3, so 2, then 0x82, then 0x20AC.
  char32_t point = lead & (0x7F >> length);
  for (size_t k = 1; k < length; ++k)
    point = (point << 6) | (static_cast<uint8_t>(text[at + k]) & 0x3F);
  return point;
}

bool IsControl(char32_t point) { return point < 0x20 || (point >= 0x7F && point < 0xA0); }

// Marks that reverse or embed the direction of text: shown raw, they make a name read as
// another.
bool ReordersText(char32_t point) {
  return (point >= 0x202A && point <= 0x202E) || (point >= 0x2066 && point <= 0x2069) ||
         point == 0x200E || point == 0x200F || point == 0x061C || point == 0x2028 ||
         point == 0x2029;
}

}  // namespace

size_t Utf8SequenceAt(std::string_view text, size_t at) {
  // `at` must be below text.size(): the lead byte is read before a bound is checked.
  const auto lead = static_cast<uint8_t>(text[at]);
  if (lead < 0x80) return 1;
  // C0 and C1 could only begin overlong forms, and F5 upwards only points past U+10FFFF, so they
  // count as no lead at all, like a stray continuation byte.
  const size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                        : lead >= 0xE0 && lead <= 0xEF ? 3
                        : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                       : 0;
  if (length == 0 || at + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k)
    if ((static_cast<uint8_t>(text[at + k]) & 0xC0) != 0x80) return 0;
  const auto second = static_cast<uint8_t>(text[at + 1]);
  // Overlong forms, UTF-16 surrogates and code points beyond U+10FFFF.
  if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0) ||
      (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second >= 0x90))
    return 0;
  return length;
}

size_t Utf8At(std::string_view text, size_t at, char32_t& point) {
  const size_t length = Utf8SequenceAt(text, at);
  if (length != 0) point = Decode(text, at, length);
  return length;
}

std::string ValidUtf8(std::string_view text, bool noControls) {
  std::string valid;
  valid.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const size_t length = Utf8SequenceAt(text, i);
    if (length == 0 || (noControls && IsControl(Decode(text, i, length)))) {
      valid += kReplacement;
      // One byte only after a bad sequence, so that a good one right behind it is still found: E2
      // 82 41 gives two U+FFFD and then A.
      i += length == 0 ? 1 : length;
      continue;
    }
    valid.append(text.substr(i, length));
    i += length;
  }
  return valid;
}

std::string Escaped(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  char escape[12];
  for (size_t i = 0; i < text.size();) {
    const size_t length = Utf8SequenceAt(text, i);
    if (length == 0) {
      std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<uint8_t>(text[i]));
      shown += escape;
      ++i;
      continue;
    }
    const char32_t point = Decode(text, i, length);
    if (point == '\n') {
      shown += "\\n";
    } else if (point == '\t') {
      shown += "\\t";
    } else if (point == '\r') {
      shown += "\\r";
    } else if (point < 0x80 && IsControl(point)) {
      std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned>(point));
      shown += escape;
    } else if (IsControl(point) || ReordersText(point)) {
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(point));
      shown += escape;
    } else {
      shown.append(text.substr(i, length));
    }
    i += length;
  }
  return shown;
}

std::string JsonString(std::string_view text) {
  std::string json = "\"";
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<uint8_t>(text[i]);
    const size_t length = Utf8SequenceAt(text, i);
    // Quotes, backslashes and controls are single bytes and share the ++i at the bottom; the other
    // branches advance i themselves and continue.
    if (c == '"' || c == '\\') {
      json += '\\';
      json += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      json += escaped;
    } else if (length == 0) {
      json += "\\ufffd";
      ++i;
      continue;
    } else {
      json.append(text.substr(i, length));
      i += length;
      continue;
    }
    ++i;
  }
  return json + "\"";
}

std::string Hex(std::string_view bytes) {
  constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    // Without the unsigned cast a char such as AF could be negative and index before the table.
    hex += kDigits[static_cast<uint8_t>(c) >> 4];
    hex += kDigits[static_cast<uint8_t>(c) & 15];
  }
  return hex;
}

}  // namespace wp4conv
