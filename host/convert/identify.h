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

#include "judge.h"

namespace wp4conv {

// How many of a file's first bytes identification looks at.
inline constexpr size_t kLookBytes = 4096;

// A file without a signature is refused when its first bytes, walked as WordPerfect 4.x,
// show too many signs of another kind of file (judge.h: TooManySigns): malformed function
// codes, codes WordPerfect never writes, IBM PC letters inside words, scattered zero bytes; or
// when they are text with DOS line ends and any of these or any byte beyond ASCII.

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
  // The format's PRONOM identifier and its MIME type, where known ("fmt/949",
  // "application/vnd.wordperfect"); empty otherwise.
  std::string_view puid, mime;
  // The verdict is a judgement of the bytes, not a signature.
  bool judged = false;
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

// The verdict on the whole of a file whose first bytes read as WordPerfect 4.x, from the
// judge's evidence over all of it (judge.h) and the filter's count of malformed codes: the
// identity it then has (UTF-8 text, DOS text, not WordPerfect 4.x), or `first` when the whole
// still reads as WordPerfect 4.x.
Identity IdentifyWhole(const Identity& first, const Evidence& evidence, uint64_t malformed);

// What the body of a document that is read shows against it, for a message after the file's
// name: "from byte 5120 it reads as UTF-8 text, not WordPerfect 4.x (...)", "bytes 8192 to
// 12287 do not read as WordPerfect 4.x (...)"; empty when nothing does. `fileOffset` is added to
// the offsets (a protected document's header).
std::string BodyFinding(const Evidence& evidence, uint64_t fileOffset = 0);

// The message that refuses a file: "a PNG image, not WordPerfect 4.x", "does not look like a
// WordPerfect 4.x document (...)". Empty for the verdicts that are read.
std::string RefusalMessage(const Identity& identity);

}  // namespace wp4conv

#endif
