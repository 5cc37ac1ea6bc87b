// What a file is, decided from its first bytes before it is converted. WordPerfect 4.x has no
// signature: a file is taken for one unless it carries the signature of another kind, looks
// like the text of another word processor, or reads as WordPerfect 4.x only with many
// malformed function codes early on. Plain ASCII text is a valid WordPerfect 4.x document.
#ifndef WP4CONV_IDENTIFY_H
#define WP4CONV_IDENTIFY_H

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace wp4conv {

// How many of a file's first bytes identification looks at.
inline constexpr size_t kLookBytes = 4096;

// A file without a signature is refused when reading its first bytes as WordPerfect 4.x meets
// kFewestMalformedCodes malformed function codes or more, and either one for every
// kBytesPerMalformedCode bytes, or one for every kBytesPerMalformedCodeInLittleText bytes while
// less than kLittleTextPercent of the bytes read as text. Documents that WordPerfect wrote read
// without one; random bytes, programs and other formats meet one every 10 to 300 bytes with
// 1-7% text, and DOS text in the IBM PC character set one every 30 bytes; a document with a
// sector of garbage meets up to 17 in 4 KB with 20% text or more, and one that breaks a code in
// every paragraph one a paragraph.
inline constexpr size_t kFewestMalformedCodes = 3;
inline constexpr size_t kBytesPerMalformedCode = 64;
inline constexpr size_t kBytesPerMalformedCodeInLittleText = 512;
inline constexpr size_t kLittleTextPercent = 15;

enum class Verdict : uint8_t {
  kWordPerfect4,  // a WordPerfect 4.x document: read it
  kProtected,     // a password-protected WordPerfect 4.2 document: decipher, then read it
  kOther,         // a file of another kind: refused
  kUnlikely,      // no signature, yet it does not read as WordPerfect 4.x: refused unless forced
};

struct Identity {
  Verdict verdict = Verdict::kWordPerfect4;
  std::string_view kind;  // a short name for scripts: "wp4", "wp5", "zip", ...
  std::string what;       // for people: "a WordPerfect 5.x or later document"
  std::string reason;     // what gave it away: "it begins FF 57 50 43"
  // A WordPerfect product: the refusal says which WordPerfect files wp4conv reads.
  bool wordPerfect = false;
};

// What reading the first bytes as a WordPerfect 4.x document met.
struct Wp4Reading {
  size_t malformed = 0;   // malformed function codes, not counting one the end of the look cut
  size_t characters = 0;  // text characters reported
};
// Reads `look` through the filter; `whole` when it is the whole file.
using Wp4Reader = std::function<Wp4Reading(std::string_view look, bool whole)>;

// Identifies a file from `look`, its first kLookBytes bytes (all of it when `whole`).
// `read` is called only when no signature decides.
Identity Identify(std::string_view look, bool whole, const Wp4Reader& read);

// Identifies the plain document inside a protected one: a WordPerfect 4.2 document, a
// protected WordPerfect for Macintosh 1.x document (refused), or neither (kUnlikely).
Identity IdentifyDeciphered(std::string_view look, bool whole, const Wp4Reader& read);

// The message that refuses a file: "a PNG image, not WordPerfect 4.x", "does not look like a
// WordPerfect 4.x document (...)". Empty for the verdicts that are read.
std::string RefusalMessage(const Identity& identity);

}  // namespace wp4conv

#endif
