// Text that comes from outside, made safe to show: file names in messages, in JSON and in the
// properties of a document. Names are bytes on POSIX systems and need not be UTF-8.
#ifndef WP4CONV_TEXT_H
#define WP4CONV_TEXT_H

#include <cstddef>
#include <string>
#include <string_view>

namespace wp4conv {

// The length of the well-formed UTF-8 sequence at text[at], or 0 when none begins there.
size_t Utf8SequenceAt(std::string_view text, size_t at);

// As Utf8SequenceAt, and the sequence's code point in `point` when it is well formed.
size_t Utf8At(std::string_view text, size_t at, char32_t& point);

// `text` as valid UTF-8: each byte that does not decode becomes U+FFFD; with `noControls`,
// the control characters (C0, DEL, C1) do too, for a title a reader shows in one line.
std::string ValidUtf8(std::string_view text, bool noControls = false);

// `text` for a line of a terminal or a log: control characters, the characters that reorder
// text and bytes that are not UTF-8 written as escapes (\n, \t, \x1b, \u202e), so that a name
// can neither forge a line nor move the cursor nor change colours.
std::string Escaped(std::string_view text);

// `text` as a JSON string, quotes included: control characters escaped, bytes that are not
// UTF-8 as U+FFFD.
std::string JsonString(std::string_view text);

// Each byte of `bytes` as two lowercase hexadecimal digits.
std::string Hex(std::string_view bytes);

}  // namespace wp4conv

#endif
