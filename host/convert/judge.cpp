#include "judge.h"

#include <array>
#include <cstring>
#include <span>

#include "byte_scan.h"
#include "function_codes.h"

namespace wp4conv {
namespace {

namespace format = wp4::format;

// The single-byte codes 0x80-0xBF by what they say of a file that holds one outside a code,
// from the format's own list. kInWord: a code WordPerfect writes, never between two letters,
// that is a letter in the IBM PC character set (é is 0x82, "right justification off"). The
// codes WordPerfect does put against letters (the attribute switches, hyphens, the hard space,
// the overstrike, the hard return at a page end, the tab past the margin, the super- and
// subscripts, the cancelled hyphenation of the next word) are plain. kEndOfAligned: the end of
// centred or aligned text, against the text it ends, is one only where no such text is open
// (and outside column mode, where 0x83 also ends a line).
enum class SingleKind : uint8_t { kPlain, kInWord, kEndOfAligned, kNeverWritten };
struct SingleCodes {
  uint8_t first, last;
  SingleKind kind;
};
constexpr SingleCodes kSingleCodes[] = {
    {0x80, 0x80, SingleKind::kNeverWritten},  // no-op, always deleted (Ç)
    {0x81, 0x82, SingleKind::kInWord},        // right justification on and off
    {0x83, 0x84, SingleKind::kEndOfAligned},  // the end of centred, aligned or flush text
    {0x85, 0x88, SingleKind::kInWord},        // math, page centring, column mode
    {0x8A, 0x8B, SingleKind::kInWord},        // widow and orphan protection
    {0x8D, 0x8D, SingleKind::kInWord},        // the footnote number inside a note
    {0x8E, 0x8F, SingleKind::kNeverWritten},  // reserved (Ä, Å)
    {0x96, 0x97, SingleKind::kNeverWritten},  // reverse video, reserved (û, ù)
    {0x98, 0x98, SingleKind::kInWord},        // table of contents placeholder (ÿ)
    {0xA1, 0xA5, SingleKind::kInWord},        // math totals (í ó ú ñ Ñ)
    {0xB2, 0xB7, SingleKind::kNeverWritten},  // italics, shadow, outline: not in the IBM PC
                                              // version
    {0xB8, 0xBB, SingleKind::kNeverWritten},  // no code
};

constexpr std::array<SingleKind, 256> kSingleKind = [] {
  std::array<SingleKind, 256> kinds{};
  for (const SingleCodes& codes : kSingleCodes)
    for (unsigned code = codes.first; code <= codes.last; ++code) kinds[code] = codes.kind;
  // Bytes from 0xF4 to 0xFE open no code; the reader skips each alone.
  for (unsigned code = 0xF4; code <= 0xFE; ++code) kinds[code] = SingleKind::kNeverWritten;
  return kinds;
}();

constexpr bool IsDelimited(uint8_t code) {
  for (const uint8_t delimited : format::kDelimitedCodes)
    if (code == delimited) return true;
  return false;
}
constexpr std::array<bool, 256> kDelimited = [] {
  std::array<bool, 256> set{};
  for (unsigned code = 0; code < 256; ++code) set[code] = IsDelimited(static_cast<uint8_t>(code));
  return set;
}();

// The codes framed by rules of their own (format::kDecodedFixedCodes names them).
constexpr uint8_t kFlushRightOrTab = 0xC4, kHeaderFooter = 0xD1, kOldNote = 0xD2,
                  kNote = 0xE2, kBlock = 0xF2, kSubdocEnd = 0xFF;
// Column mode on and off; the hard return that falls on a soft page end.
constexpr uint8_t kColumnsOn = 0x87, kColumnsOff = 0x88, kColumnsOffAndReturn = 0xAF,
                  kColumnsOffAndPage = 0xB0, kHardReturnAtPageEnd = 0x8C;
// Centred text, and aligned or flush right text, which 0x83 and 0x84 end.
constexpr uint8_t kCentre = 0xC3;
// An IBM PC character, between two 0xE1.
constexpr uint8_t kExtendedChar = 0xE1;
// A header or footer: the code, the old definition, its half-lines and two 0xFF before its
// margins; a left margin of 0xFF discards it up to the next 0xD1.
constexpr size_t kHeaderMargins = 5;
// A note's header runs to its first 0xFF, within this many bytes; the margins follow.
constexpr size_t kLongestNoteHeader = 64;
// A block: the code, its definition, the old one, the lines and a zero byte.
constexpr size_t kBlockHeader = 5;
// A sub-document's end: 0xFF and three bytes, the last 0xD1 after a header or footer.
constexpr size_t kSubdocEndLength = 4;
// Zero bytes that fill whole sectors of a disk are a damaged document's, not a sign of another
// format: a run from a multiple of 512 bytes that is a multiple of 512 bytes long.
constexpr uint64_t kSector = 512;
constexpr bool ZeroedSectors(uint64_t start, uint64_t length) {
  return start % kSector == 0 && length % kSector == 0;
}

// The bytes held before a walk stops, so that any code that begins before it can be told.
constexpr size_t kHeldAhead = Judge::kLongestDelimited + kLongestNoteHeader + 8;

// What the codes that run to their closing byte hold, as the format describes them: an index
// mark its heading, a zero byte and its subheading; a table of authorities entry its section,
// a zero byte and its forms; a definition of marked text a definition byte below 0x40 first.
// Any of them spans a line end only when short: one that runs across lines for hundreds of
// bytes is text between two bytes that happen to be equal.
constexpr uint8_t kIndexMark = 0xEA, kAuthorities = 0xED, kMarkedTextDefinition = 0xE9;
constexpr size_t kLongestAcrossLines = 256;
bool DelimitedHolds(uint8_t code, std::span<const uint8_t> body) {
  const auto has = [&](uint8_t b) { return std::find(body.begin(), body.end(), b) != body.end(); };
  if ((code == kIndexMark || code == kAuthorities) && !has(0)) return false;
  if (code == kMarkedTextDefinition && (body.empty() || body[0] >= 0x40)) return false;
  return body.size() < kLongestAcrossLines || !has('\n');
}

constexpr bool AsciiLetter(uint8_t b) { return (b | 0x20) >= 'a' && (b | 0x20) <= 'z'; }
// A letter in the IBM PC character set: ASCII, Ç to Ü, á to Ñ, and ß.
constexpr bool Letter(uint8_t b) {
  return AsciiLetter(b) || (b >= 0x80 && b <= 0x9A) || (b >= 0xA0 && b <= 0xA5) || b == 0xE1;
}
constexpr bool SpaceOrPunctuation(uint8_t b) {
  return b == ' ' || std::string_view(".,;:!?'\")-").find(static_cast<char>(b)) !=
                         std::string_view::npos;
}

// The length of the UTF-8 sequence a lead byte begins, 0 for any other byte.
constexpr size_t Utf8Length(uint8_t lead) {
  return lead >= 0xC2 && lead <= 0xDF   ? 2
         : lead >= 0xE0 && lead <= 0xEF ? 3
         : lead >= 0xF0 && lead <= 0xF4 ? 4
                                        : 0;
}
constexpr bool Continuation(uint8_t b) { return (b & 0xC0) == 0x80; }

constexpr bool AllowedInUtf8Text(uint8_t b) {
  return b >= 0x20 || b == '\t' || b == '\n' || b == '\f' || b == '\r' || b == 0x1A;
}

}  // namespace

bool TooManySigns(uint64_t signs, uint64_t text, uint64_t bytes) {
  if (signs < kFewestSigns) return false;
  if (signs * kBytesPerSign >= bytes) return true;
  return signs * kBytesPerSignInLittleText >= bytes && text * 100 < bytes * kLittleTextPercent;
}

void Judge::Feed(const void* data, size_t size) {
  if (size == 0 || finished_) return;
  const auto* bytes = static_cast<const uint8_t*>(data);
  Utf8(bytes, size);
  fed_ += size;
  if (!walk_) return;
  held_.insert(held_.end(), bytes, bytes + size);
  if (held_.size() <= kHeldAhead) return;
  const size_t walked = Walk(held_.size() - kHeldAhead, false);
  if (walked == 0) return;
  before_ = held_[walked - 1];
  held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(walked));
  base_ += walked;
}

const Evidence& Judge::Finish() {
  if (finished_) return evidence_;
  finished_ = true;
  // Zero bytes and ^Z may pad the end of a document: the run the end meets is no sign.
  if (walk_) {
    Walk(held_.size(), true);
    evidence_.bytes = base_ + held_.size() - padding_;
  } else {
    evidence_.bytes = fed_ - nulRunAtEnd_;
  }
  if (utf8Due_ > 0 && cutIsEnd_) evidence_.validUtf8 = false;
  // The last stretch, judged by its own size.
  const uint64_t start = stretch_ * kStretch;
  if (evidence_.badStretch == kNowhere && evidence_.bytes > start &&
      StretchBad(evidence_.bytes - start)) {
    evidence_.badStretch = start;
    evidence_.badStretchSigns = stretchSigns_;
  }
  held_.clear();
  held_.shrink_to_fit();
  return evidence_;
}

void Judge::Advance(uint64_t to) {
  const uint64_t stretch = to / kStretch;
  if (stretch <= stretch_) return;
  if (evidence_.badStretch == kNowhere && StretchBad(kStretch)) {
    evidence_.badStretch = stretch_ * kStretch;
    evidence_.badStretchSigns = stretchSigns_;
  }
  stretch_ = stretch;
  stretchSigns_ = stretchText_ = 0;
}

// Without the walk the stretch's text is not counted: only the density of signs tells.
bool Judge::StretchBad(uint64_t bytes) const {
  return TooManySigns(stretchSigns_, walk_ ? stretchText_ : bytes, bytes);
}

void Judge::Malformed(uint64_t offset) {
  Advance(offset);
  ++stretchSigns_;
}

void Judge::Zeros() {
  if (zeroRunStart_ < quietUntil_) return;
  Advance(zeroRunStart_);
  evidence_.zeros.Add(zeroRunStart_);
  ++stretchSigns_;
}

void Judge::Broken(size_t at) {
  if (Offset(at) < quietUntil_) return;  // inside a broken code's body: the reader skips it
  Advance(Offset(at));
  evidence_.broken.Add(Offset(at));
  ++evidence_.high;
  ++stretchSigns_;
}

void Judge::Single(size_t at) {
  const uint8_t b = held_[at];
  ++evidence_.high;
  const SingleKind kind = kSingleKind[b];
  if (Offset(at) < quietUntil_) return;
  if (b == kColumnsOn) columns_ = true;
  if (b == kColumnsOff || b == kColumnsOffAndReturn || b == kColumnsOffAndPage) columns_ = false;
  if (b == kHardReturnAtPageEnd) alignOpen_ = false;
  if (kind == SingleKind::kPlain) return;
  if (kind == SingleKind::kEndOfAligned) {
    const bool open = alignOpen_ || columns_;
    alignOpen_ = false;
    if (open) return;
  }
  Advance(Offset(at));
  if (kind == SingleKind::kNeverWritten) {
    evidence_.stray.Add(Offset(at));
    ++stretchSigns_;
    return;
  }
  const uint8_t before = at > 0 ? held_[at - 1] : before_;
  const uint8_t after = at + 1 < held_.size() ? held_[at + 1] : 0;
  // Inside a word, or ending one; WordPerfect puts a code before a word often enough.
  if ((AsciiLetter(before) && (Letter(after) || SpaceOrPunctuation(after))) ||
      (AsciiLetter(after) && Letter(before))) {
    evidence_.inWords.Add(Offset(at));
    ++stretchSigns_;
  }
}

size_t Judge::Code(size_t at, bool atEnd) {
  const uint8_t* data = held_.data();
  const size_t size = held_.size();
  const uint8_t code = data[at];
  const size_t available = size - at;
  // Not enough bytes to tell: more may come, or the end cut the code short.
  const auto cut = [&]() -> size_t {
    if (!atEnd) return 0;
    // The rest is the code's body: a sign when the end of the file cut it, none when the end
    // of a look did.
    if (cutIsEnd_) Broken(at);
    return size;
  };
  const auto broken = [&]() -> size_t {
    Broken(at);
    // What lies in the code's own body is no further sign, but for another code.
    const size_t body = format::kFixedLength[code];
    quietUntil_ = Offset(at) + (body != 0 ? body : kLongestNoteHeader);
    const size_t length = Utf8Length(code);
    if (length == 0 || length > available) return at + 1;
    for (size_t k = 1; k < length; ++k)
      if (!Continuation(data[at + k])) return at + 1;
    evidence_.utf8.Add(Offset(at));
    return at + length;
  };
  const auto good = [&](size_t end) {
    ++evidence_.codes;
    // Counted only while the bytes may still be a text file's (no zero byte yet).
    if (Offset(at) < rawDoneAt_ &&
        (code == kExtendedChar ||
         (!kDelimited[code] &&
          std::any_of(data + at + 1, data + end, [](uint8_t b) { return b < 0x20; }))))
      ++evidence_.binaryCodes;
    return end;
  };
  // A code that runs up to the next byte equal to `closing`, searched from `from`, and holds
  // what the format says it holds.
  const auto delimited = [&](size_t from, uint8_t closing) -> size_t {
    const size_t reach = std::min(size, from + kLongestDelimited);
    const void* found = std::memchr(data + from, closing, reach - from);
    if (found == nullptr) {
      if (reach == size && !atEnd) return 0;
      if (reach == size) return cut();
      return broken();
    }
    const size_t end = static_cast<size_t>(static_cast<const uint8_t*>(found) - data) + 1;
    return DelimitedHolds(code, std::span(data + from, end - 1 - from)) ? good(end) : broken();
  };

  if (const size_t length = format::kFixedLength[code]; length != 0) {
    if (available < length) return cut();
    if (data[at + length - 1] != code) return broken();
    if (code == kCentre) alignOpen_ = true;
    return good(at + length);
  }
  if (kDelimited[code]) return delimited(at + 1, code);
  switch (code) {
    case kFlushRightOrTab:
      // Four bytes when the first two are equal and the fourth closes it; five otherwise.
      if (available < 4) return cut();
      alignOpen_ = true;
      if (data[at + 1] != 0x0A && data[at + 1] == data[at + 2] && data[at + 3] == code)
        return good(at + 4);
      if (available < 5) return cut();
      if (data[at + 4] == code) return good(at + 5);
      alignOpen_ = false;
      return broken();
    case kHeaderFooter:
      // The reader does not check the two 0xFF before the margins; WordPerfect always writes
      // them.
      if (available < kHeaderMargins + 2) return cut();
      if (data[at + 3] != kSubdocEnd || data[at + 4] != kSubdocEnd) return broken();
      if (data[at + kHeaderMargins] == kSubdocEnd) return delimited(at + kHeaderMargins, code);
      inHeader_ = true;
      return good(at + kHeaderMargins + 2);
    case kOldNote:
    case kNote: {
      if (inNote_) {
        inNote_ = false;
        return good(at + 1);
      }
      const size_t reach = std::min(size, at + 1 + kLongestNoteHeader);
      const void* end = std::memchr(data + at + 1, kSubdocEnd, reach - at - 1);
      if (end == nullptr) return reach == size ? cut() : broken();
      const size_t margins = static_cast<size_t>(static_cast<const uint8_t*>(end) - data) + 1;
      if (margins + 2 > size) return cut();
      inNote_ = true;
      return good(margins + 2);
    }
    case kBlock:
      if (inBlock_) {
        inBlock_ = false;
        return good(at + 1);
      }
      if (available < kBlockHeader) return cut();
      inBlock_ = true;
      return good(at + kBlockHeader);
    case kSubdocEnd:
      if (available < kSubdocEndLength) return cut();
      if (inHeader_ && data[at + kSubdocEndLength - 1] == kHeaderFooter) inHeader_ = false;
      return good(at + kSubdocEndLength);
    default:
      Single(at);  // 0xF4-0xFE
      return at + 1;
  }
}

size_t Judge::Walk(size_t limit, bool atEnd) {
  const std::string_view view(reinterpret_cast<const char*>(held_.data()), limit);
  const uint8_t* data = held_.data();
  const auto marks = [](Bytes16 b) { return (b < 0x20) | (b >= 0x80); };
  const auto picked = [](uint8_t b) { return b < 0x20 || b >= 0x80; };
  size_t i = 0;
  while (i < limit) {
    const uint8_t b = data[i];
    if (b >= 0x20 && b < 0x80) {
      const size_t end = FindMarked(view, i, marks, picked);
      // Text: counted in the stretch each part of it lies in.
      for (uint64_t from = Offset(i), to = Offset(end); from < to;) {
        Advance(from);
        const uint64_t stop = std::min(to, (from / kStretch + 1) * kStretch);
        stretchText_ += stop - from;
        from = stop;
      }
      evidence_.text += end - i;
      zeroRun_ = padding_ = 0;
      i = end;
      continue;
    }
    if (b == 0) {
      if (zeroRun_ == 0) zeroRunStart_ = Offset(i);
      ++zeroRun_;
      ++padding_;
      ++i;
      continue;
    }
    if (zeroRun_ > 0 && !ZeroedSectors(zeroRunStart_, zeroRun_)) Zeros();
    zeroRun_ = 0;
    padding_ = b == 0x1A ? padding_ + 1 : 0;
    if (b < 0x20) {
      if (b == '\n' || b == '\r') alignOpen_ = false;
      if (b == '\n') {
        ++evidence_.lineFeeds;
        if ((i > 0 ? data[i - 1] : before_) == '\r') ++evidence_.crlf;
      } else if (b == '\r') {
        ++evidence_.carriageReturns;
      }
      ++i;
      continue;
    }
    if (b < 0xC0) {
      Single(i);
      ++i;
      continue;
    }
    const size_t next = Code(i, atEnd);
    if (next == 0) break;
    i = next;
  }
  return i;
}

void Judge::Utf8(const uint8_t* data, size_t size) {
  // A zero byte that something follows makes the bytes neither UTF-8 nor a text file's: from
  // there on nothing here can change, and the scan stops.
  if (rawDoneAt_ != kNowhere) return;
  const std::string_view view(reinterpret_cast<const char*>(data), size);
  const auto marks = [](Bytes16 b) { return (b < 0x20) | (b >= 0x80); };
  const auto picked = [](uint8_t b) { return b < 0x20 || b >= 0x80; };
  Evidence& e = evidence_;
  size_t i = 0;
  while (utf8Due_ > 0 && i < size) {
    if (!Continuation(data[i])) {
      e.validUtf8 = false;
      utf8Due_ = 0;
      break;
    }
    --utf8Due_;
    ++i;
  }
  while (i < size) {
    const size_t from = i;
    i = FindMarked(view, i, marks, picked);
    if (i > from && nulRunAtEnd_ > 0) {  // zero bytes that text follows
      e.nuls += nulRunAtEnd_;
      rawDoneAt_ = fed_ + from;
      return;
    }
    if (i == size) break;
    const uint8_t b = data[i];
    if (b == 0) {
      ++nulRunAtEnd_;
      e.validUtf8 = false;
      ++i;
      continue;
    }
    if (nulRunAtEnd_ > 0) {  // zero bytes that something else follows
      e.nuls += nulRunAtEnd_;
      rawDoneAt_ = fed_ + i;
      return;
    }
    if (b < 0x80) {
      if (!AllowedInUtf8Text(b)) {
        ++e.controls;
        e.validUtf8 = false;
      }
      ++i;
      continue;
    }
    if (!e.validUtf8) {
      ++i;
      continue;
    }
    const size_t length = Utf8Length(b);
    if (length == 0) {
      e.validUtf8 = false;
      ++i;
      continue;
    }
    e.wide.Add(fed_ + i);
    ++i;
    // The byte that breaks a sequence is looked at again as itself.
    for (size_t k = 1; k < length; ++k, ++i) {
      if (i == size) {
        utf8Due_ = static_cast<int>(length - k);
        return;
      }
      if (!Continuation(data[i])) {
        e.validUtf8 = false;
        break;
      }
    }
  }
}

int64_t JudgedSource::Read(void* buffer, size_t wanted, std::string& error) {
  if (position_ >= limit_) {
    stopped_ = true;
    return 0;
  }
  wanted = static_cast<size_t>(std::min<uint64_t>(wanted, limit_ - position_));
  const int64_t got = source_.Read(buffer, wanted, error);
  if (got <= 0) return got;
  const uint64_t end = position_ + static_cast<uint64_t>(got);
  if (end > judged_ && position_ <= judged_) {
    judge_.Feed(static_cast<const uint8_t*>(buffer) + (judged_ - position_),
                static_cast<size_t>(end - judged_));
    judged_ = end;
  }
  position_ = end;
  return got;
}

bool JudgedSource::Seek(uint64_t offset) {
  if (!source_.Seek(offset)) return false;
  position_ = offset;
  return true;
}

Evidence JudgeBytes(std::string_view bytes, bool cutIsEnd) {
  Judge judge(cutIsEnd);
  judge.Feed(bytes.data(), bytes.size());
  return judge.Finish();
}

}  // namespace wp4conv
