// A file's bytes walked as WordPerfect 4.x writes them, code by code by the format's own
// lengths (function_codes.h), counting what a document WordPerfect wrote never holds: codes
// that do not end where their length says, single-byte codes it never writes, the accented
// letters of IBM PC text inside words, zero bytes outside codes. Identification judges a
// file's first bytes by these counts, and the survey and the conversion the whole file as it
// passes, a block at a time (a pipe too: nothing seeks). The judge holds no file: it is fed
// bytes from any source, in order.
#ifndef WP4CONV_JUDGE_H
#define WP4CONV_JUDGE_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host_io.h"

namespace wp4conv {

inline constexpr uint64_t kNowhere = ~uint64_t{0};

// A count, and the offset of the first byte it counted (kNowhere while it is 0).
struct Occurrences {
  uint64_t count = 0;
  uint64_t first = kNowhere;
  void Add(uint64_t offset) {
    if (count++ == 0) first = offset;
  }
};

struct Evidence {
  uint64_t bytes = 0;  // judged, zero bytes and ^Z that pad the end apart
  uint64_t text = 0;   // printable ASCII outside codes
  uint64_t codes = 0;  // multi-byte codes that end where their length says
  Occurrences broken;        // multi-byte codes that do not
  Occurrences utf8;          // of those, the ones whose bytes are a UTF-8 sequence
  Occurrences stray;         // single-byte codes WordPerfect 4.x never writes, and undefined codes
  Occurrences inWords;       // single-byte codes that stand inside a word as an IBM PC letter does
  Occurrences zeros;   // runs of zero bytes outside codes (whole zeroed sectors are not)
  uint64_t high = 0;   // bytes 0x80-0xFF outside the codes that ended well
  uint64_t lineFeeds = 0, crlf = 0, carriageReturns = 0;
  // Good codes that hold a control byte, or an IBM PC character: what text never has (counted
  // up to the same point).
  uint64_t binaryCodes = 0;
  // Control bytes anywhere, codes included, but tab, line and page ends and ^Z; and zero
  // bytes anywhere, the padding at the end apart: counted up to the first zero bytes that
  // something follows, which end all chance of a text file.
  uint64_t controls = 0, nuls = 0;
  // The whole of it is UTF-8 with no control bytes but tab, line and page ends and ^Z.
  bool validUtf8 = true;
  Occurrences wide;  // UTF-8 characters beyond ASCII, while it is valid UTF-8
  // The first 4096-byte stretch (from a multiple of 4096) that does not read as WordPerfect
  // 4.x (TooManySigns), and what it held.
  uint64_t badStretch = kNowhere;
  uint64_t badStretchSigns = 0;

  // What speaks against WordPerfect 4.x, with `malformed` for the filter's own count of
  // malformed codes where it is known (it resumes elsewhere than the judge after one).
  uint64_t Signs(uint64_t malformed = 0) const {
    return std::max(broken.count, malformed) + stray.count + inWords.count + zeros.count;
  }
  // Line ends are DOS's: carriage return and line feed, as WordPerfect never writes them.
  bool DosLines() const { return crlf >= 2 && crlf * 10 >= lineFeeds * 9; }
  // Text of a text editor: no zero bytes, hardly a control byte or a code a word processor
  // writes beside its signs against WordPerfect 4.x, and
  // line ends of one kind (DOS's, Unix's or the Macintosh's), where WordPerfect ends lines
  // that wrap with a carriage return and paragraphs with a line feed.
  bool TextFile() const {
    const uint64_t loneReturns = carriageReturns - crlf;
    const bool oneKind = (crlf == lineFeeds && loneReturns == 0) || carriageReturns == 0 ||
                         lineFeeds == 0;
    const uint64_t signs = Signs();
    return nuls == 0 && controls * 4 <= signs && binaryCodes * 4 <= signs && oneKind &&
           lineFeeds + loneReturns >= 3;
  }
};

// A stretch of `bytes` with `signs` against it and `text` printable characters does not read
// as WordPerfect 4.x when it has kFewestSigns or more, and either one for every
// kBytesPerSign bytes, or one for every kBytesPerSignInLittleText bytes while less than
// kLittleTextPercent of it is text. Documents that WordPerfect wrote have none; random bytes,
// programs and other formats one every 10 to 300 bytes with 1-7% text, and DOS text in the IBM
// PC character set one every 20 to 60; a document with a sector of garbage up to 60 in 4 KB
// with 20% text or more, and one that breaks a code in every paragraph one a paragraph.
inline constexpr uint64_t kFewestSigns = 3;
inline constexpr uint64_t kBytesPerSign = 64;
inline constexpr uint64_t kBytesPerSignInLittleText = 512;
inline constexpr uint64_t kLittleTextPercent = 15;
bool TooManySigns(uint64_t signs, uint64_t text, uint64_t bytes);

class Judge {
 public:
  // How long a code that runs to the next byte equal to itself may be before the judge takes
  // it for a byte that only looks like one.
  static constexpr size_t kLongestDelimited = 2048;
  static constexpr uint64_t kStretch = 4096;

  // `cutIsEnd`: the bytes fed are the whole file, so a code the end cuts short is broken;
  // otherwise they are its first bytes and such a code is not counted.
  // `walk`: walk the bytes code by code. A judge that does not only checks whether the bytes
  // are UTF-8 text and counts in stretches the malformed codes it is told of (Malformed):
  // what a conversion, where the filter itself finds those codes, can afford on every byte.
  explicit Judge(bool cutIsEnd = true, bool walk = true) : cutIsEnd_(cutIsEnd), walk_(walk) {}
  void Feed(const void* data, size_t size);
  // The filter met a malformed function code at `offset` (only for a judge that does not
  // walk; offsets in increasing order).
  void Malformed(uint64_t offset);
  // Judges what is still held; the evidence is then complete.
  const Evidence& Finish();
  const Evidence& evidence() const { return evidence_; }

 private:
  // Walks the held bytes up to `limit` (all of them at the end); returns where it stopped.
  size_t Walk(size_t limit, bool atEnd);
  // Steps over the code at held_[at]; returns the index after it, or at + 1 when it is
  // broken; 0 when the bytes held do not reach far enough to tell (never at the end).
  size_t Code(size_t at, bool atEnd);
  void Broken(size_t at);
  void Single(size_t at);
  void Zeros();
  void Utf8(const uint8_t* data, size_t size);
  void Advance(uint64_t to);  // closes the stretches that end before offset `to`
  uint64_t Offset(size_t at) const { return base_ + at; }

  bool cutIsEnd_, walk_;
  bool StretchBad(uint64_t bytes) const;
  Evidence evidence_;
  std::vector<uint8_t> held_;  // bytes fed but not walked yet, from offset base_
  uint64_t base_ = 0;
  uint8_t before_ = 0;  // the byte before held_[0]
  bool inHeader_ = false, inNote_ = false, inBlock_ = false;
  bool alignOpen_ = false, columns_ = false;  // centred or aligned text open; column mode
  uint64_t zeroRun_ = 0, zeroRunStart_ = 0;  // zero bytes just walked, outside codes
  uint64_t padding_ = 0;                     // of those and ^Z, the ones that may pad the end
  uint64_t quietUntil_ = 0;  // bytes before this offset lie in a broken code's body
  // The stretch being counted: its index, its signs and text so far.
  uint64_t stretch_ = 0, stretchSigns_ = 0, stretchText_ = 0;
  // UTF-8: continuation bytes still due, and the offset fed so far.
  int utf8Due_ = 0;
  uint64_t fed_ = 0;
  uint64_t nulRunAtEnd_ = 0;  // zero bytes fed since the last other byte
  uint64_t rawDoneAt_ = kNowhere;  // where the first zero byte that something follows ended
  bool finished_ = false;
};

// A source that shows the judge every byte read through it once, in order (bytes read again
// after a seek back are not fed again), and ends after `limit` bytes: stopped() then says so.
class JudgedSource final : public ByteSource {
 public:
  JudgedSource(ByteSource& source, Judge& judge, uint64_t limit = ~uint64_t{0})
      : source_(source), judge_(judge), limit_(limit) {}
  int64_t Read(void* buffer, size_t wanted, std::string& error) override;
  bool Seek(uint64_t offset) override;
  bool stopped() const { return stopped_; }
  uint64_t limit() const { return limit_; }

 private:
  ByteSource& source_;
  Judge& judge_;
  uint64_t limit_;
  uint64_t position_ = 0, judged_ = 0;
  bool stopped_ = false;
};

// The judge over `bytes`, all of it.
Evidence JudgeBytes(std::string_view bytes, bool cutIsEnd = true);

}  // namespace wp4conv

#endif
