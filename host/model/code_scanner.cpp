#include "code_scanner.h"

#include <algorithm>
#include <cstring>

#include "byte_scan.h"
#include "filter_api.h"
#include "function_codes.h"

namespace wp4conv {
namespace {

namespace format = wp4::format;

constexpr uint8_t kCentreOrTab = 0xC4;
constexpr uint8_t kFlushRight = 0x0A;  // the first byte of 0xC4 that makes it flush right
constexpr uint8_t kHeaderFooter = 0xD1;
constexpr uint8_t kOldNote = 0xD2;
constexpr uint8_t kNote = 0xE2;
constexpr uint8_t kBlock = 0xF2;
constexpr uint8_t kSubdocEnd = 0xFF;
constexpr uint8_t kDiscarded = 0xFF;  // the marker byte of a header the filter discards
constexpr uint8_t kHeaderFiller = 0xFF;  // bytes 3 and 4 of 0xD1
constexpr size_t kHeaderMarkerAt = 5;
constexpr size_t kHeaderContentAt = 7;
constexpr size_t kSubdocEndLength = 4;   // 0xFF, half-lines, definition byte, 0xD1
constexpr size_t kBlockOpeningLength = 5;
constexpr size_t kNoteMargins = 2;       // after the 0xFF that ends a note's header
constexpr size_t kTabFormLength = 4;     // 0xC4 as a tab whose second byte repeats the first
constexpr size_t kOldNoteHeaderEnd = 3;  // 0xD2, its number, its half-lines, then 0xFF
// The most bytes a note's header holds before its 0xFF: its definition, number, line counts
// and one count a page; a longer one is text the code was never meant to open.
constexpr size_t kLongestNoteHeader = 32;
constexpr uint8_t kNoOp = 0x80;  // the format's no-op, which the filter reads over

// The bytes a code spans: `length` bytes from its first, then (when until >= 0) bytes up to and
// including the next byte `until`, then `after` more. `needs` bytes must be at hand to tell.
struct Framing {
  uint32_t length = 1;
  int until = -1;
  uint8_t after = 0;
  uint32_t needs = 1;
};

constexpr std::array<bool, 256> kDelimited = [] {
  std::array<bool, 256> table{};
  for (const uint8_t code : format::kDelimitedCodes) table[code] = true;
  return table;
}();

// The codes the scan stops at for each of the listener's wants (by Breaks).
constexpr std::array<bool, 256> ReachedFor(Breaks wants) {
  std::array<bool, 256> table{};
  for (const uint8_t code : kReachedCodes) table[code] = true;
  if (wants == Breaks::kNone) return table;
  for (const uint8_t code : kPageBreakCodes) table[code] = true;
  if (wants == Breaks::kPageEnds) return table;
  for (const uint8_t code : kLayoutCodes) table[code] = true;
  if (wants == Breaks::kLines)
    for (const uint8_t code : kLineBreakCodes) table[code] = true;
  return table;
}
template <typename T, typename Fn>
constexpr std::array<T, 4> ByWants(Fn fn) {
  return {fn(Breaks::kNone), fn(Breaks::kPageEnds), fn(Breaks::kPages), fn(Breaks::kLines)};
}
constexpr auto kReachedBy = ByWants<std::array<bool, 256>>(ReachedFor);

// Bytes the scan steps over one at a time without a look: text and the one-byte codes.
constexpr auto kStepOverBy = ByWants<std::array<bool, 256>>([](Breaks wants) {
  std::array<bool, 256> table{};
  const std::array<bool, 256> reached = ReachedFor(wants);
  for (size_t code = 0; code < 0xC0; ++code) table[code] = !reached[code];
  return table;
});

// The reached codes that matter only in column mode: its line end, and the indent the filter
// reports itself outside it. For a listener that wants the pages, 0x83 ends centred text too.
constexpr uint8_t kColumnsOn = 0x87;
constexpr auto kInColumnsOnlyBy = ByWants<std::array<bool, 256>>([](Breaks wants) {
  std::array<bool, 256> table{};
  table[0x83] = wants == Breaks::kNone || wants == Breaks::kPageEnds;
  table[0xCC] = true;
  return table;
});

// The length of each code of fixed length that the scan never stops at; 0 for every other
// byte.
constexpr auto kPassedLengthBy = ByWants<std::array<uint8_t, 256>>([](Breaks wants) {
  std::array<uint8_t, 256> table = format::kFixedLength;
  const std::array<bool, 256> reached = ReachedFor(wants);
  for (size_t code = 0; code < 256; ++code)
    if (reached[code]) table[code] = 0;
  return table;
});

// How the code at `code[0]` is framed, as the reader steps over it; `available` bytes of it are
// at hand. The notes and the block depend on whether one is open.
template <typename Inside>
Framing FrameCode(const uint8_t* code, size_t available, Inside inside) {
  const uint8_t byte = code[0];
  if (byte < 0xC0 || (byte > 0xF3 && byte != kSubdocEnd)) return {};
  if (format::kFixedLength[byte] != 0) return {format::kFixedLength[byte], -1, 0, 1};
  if (kDelimited[byte]) return {1, byte, 0, 1};
  switch (byte) {
    case kCentreOrTab: {
      if (available < kTabFormLength) return {kTabFormLength + 1, -1, 0, kTabFormLength};
      const bool tabForm = code[1] != kFlushRight && code[1] == code[2] && code[3] == byte;
      return {static_cast<uint32_t>(tabForm ? kTabFormLength : kTabFormLength + 1), -1, 0,
              kTabFormLength};
    }
    case kHeaderFooter:
      // A marker the data does not reach counts as the discarded one.
      if (available <= kHeaderMarkerAt || code[kHeaderMarkerAt] == kDiscarded)
        return {kHeaderMarkerAt + 1, kHeaderFooter, 0, kHeaderMarkerAt + 1};
      return {kHeaderContentAt, -1, 0, kHeaderMarkerAt + 1};
    case kOldNote:
    case kNote:
      if (inside.note()) return {};
      return {1, kSubdocEnd, kNoteMargins, 1};
    case kBlock: return {static_cast<uint32_t>(inside.block() ? 1 : kBlockOpeningLength)};
    case kSubdocEnd: return {kSubdocEndLength};
    default: return {};
  }
}

// What each code that runs up to its own next byte is, in messages, in the order of the
// format's table.
constexpr std::string_view kDelimitedNames[] = {
    "math column definition",     // 0xD7
    "end-of-page code",           // 0xDC
    "printer command",            // 0xDF
    "marked text definition",     // 0xE9
    "index mark",                 // 0xEA
    "table of authorities mark",  // 0xED
};
static_assert(std::size(kDelimitedNames) == std::size(format::kDelimitedCodes));

std::string_view DelimitedName(uint8_t code) {
  for (size_t i = 0; i < std::size(format::kDelimitedCodes); ++i)
    if (format::kDelimitedCodes[i] == code) return kDelimitedNames[i];
  return {};
}

// The bytes a code that opens a header, footer or block is framed as: 0xD1 and the four bytes
// after it, then FF FF (a discarded header's marker 0xFF ends it a byte early), 0xF2 its
// definition, lines and 00.
bool OpeningAsTheFormatSays(const uint8_t* b, size_t n) {
  if (b[0] == kBlock) return n >= kBlockOpeningLength && b[kBlockOpeningLength - 1] == 0;
  return n > 4 && b[3] == kHeaderFiller && b[4] == kHeaderFiller;
}

// What the header or footer, note or block code that begins `b` (`n` bytes of it at hand)
// opens: the old definition byte of 0xD1 holds its type (footers are types 2 and 3), the
// definition byte of 0xF2 marks the summary.
std::string_view SubdocName(const uint8_t* b, size_t n) {
  switch (b[0]) {
    case kHeaderFooter:
      if (!OpeningAsTheFormatSays(b, n)) return "header or footer";
      return b[1] & 2 ? "footer" : "header";
    case kBlock:
      return n < kBlockOpeningLength || b[kBlockOpeningLength - 1] != 0 ? "comment or summary"
             : b[1] & 1                                                 ? "summary"
                                                                        : "comment";
    default: return "note";
  }
}

// Whether a note's header, from its code to the 0xFF at index `end`, is what the format says:
// 0xD2 holds two bytes, 0xE2 seven-bit bytes only, a few of them.
bool NoteHeaderAsTheFormatSays(const uint8_t* b, size_t end) {
  if (b[0] == kOldNote) return end == kOldNoteHeaderEnd;
  if (end < 4 || end > kLongestNoteHeader) return false;
  return std::all_of(b + 1, b + end, [](uint8_t byte) { return byte < 0x80; });
}

// The bytes the scan looks at: the multi-byte codes (0xC0 and above) and the two reached codes
// below them, which the test of sixteen bytes at a time below names; for a listener that wants
// more, the stored breaks and the one-byte codes that shape a page as well (a test that picks a
// byte the scan passes costs a look at it, nothing more).
constexpr uint8_t kReachedBelowC0[] = {0x02, 0x83};
constexpr bool PageEndTest(uint8_t code) {
  return code >= 0xC0 || code == kReachedBelowC0[0] || code == kReachedBelowC0[1] ||
         code == 0x0B || code == 0x8C || code == 0xAB || code == 0xAE;
}
constexpr bool PagesTest(uint8_t code) {
  return code >= 0xC0 || code == 0x02 || code == 0x0B || (code >= 0x81 && code <= 0x8D) ||
         code == 0xAB || code == 0xAE;
}
constexpr bool LinesTest(uint8_t code) {
  return code >= 0x80 || code == 0x02 || code == 0x0B || code == 0x0D;
}
constexpr bool ReachedCodesAreThoseTested() {
  for (const uint8_t code : kReachedCodes)
    if (code < 0xC0 && code != kReachedBelowC0[0] && code != kReachedBelowC0[1]) return false;
  for (const uint8_t code : kPageBreakCodes)
    if (!PageEndTest(code) || !PagesTest(code) || !LinesTest(code)) return false;
  for (const uint8_t code : kLayoutCodes)
    if (!PagesTest(code) || !LinesTest(code)) return false;
  for (const uint8_t code : kLineBreakCodes)
    if (!LinesTest(code)) return false;
  return true;
}
static_assert(ReachedCodesAreThoseTested());

// The first byte at or after `at` that the scan must look at, or `size`: text and one-byte codes
// pass sixteen at a time.
template <Breaks kWants>
inline size_t NextCodeByte(const uint8_t* data, size_t at, size_t size) {
  constexpr const std::array<bool, 256>& kStepOver = kStepOverBy[static_cast<int>(kWants)];
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto tail = [](uint8_t b) { return !kStepOver[b]; };
  if constexpr (kWants == Breaks::kNone)
    return FindMarked(
        text, at,
        [](Bytes16 b) { return (b >= 0xC0) | (b == kReachedBelowC0[0]) | (b == kReachedBelowC0[1]); },
        tail);
  else if constexpr (kWants == Breaks::kPageEnds)
    return FindMarked(
        text, at,
        [](Bytes16 b) {
          return (b >= 0xC0) | (b == kReachedBelowC0[0]) | (b == kReachedBelowC0[1]) |
                 (b == 0x0B) | (b == 0x8C) | (b == 0xAB) | (b == 0xAE);
        },
        tail);
  else if constexpr (kWants == Breaks::kPages)
    return FindMarked(
        text, at,
        [](Bytes16 b) {
          return (b >= 0xC0) | (b == 0x02) | (b == 0x0B) | ((b >= 0x81) & (b <= 0x8D)) |
                 (b == 0xAB) | (b == 0xAE);
        },
        tail);
  else
    return FindMarked(
        text, at, [](Bytes16 b) { return (b >= 0x80) | (b == 0x02) | (b == 0x0B) | (b == 0x0D); },
        tail);
}

// The first byte at or after `at`, before `end`, of a multi-byte code (0xC0 and above: every
// code that opens or ends a sub-document among them), or `end`.
inline size_t NextMultiByteCode(const uint8_t* data, size_t at, size_t end) {
  return FindMarked(
      {reinterpret_cast<const char*>(data), end}, at, [](Bytes16 b) { return b >= 0xC0; },
      [](uint8_t b) { return b >= 0xC0; });
}

}  // namespace

uint64_t CodeScanner::Scan(const uint8_t* data, size_t size, uint64_t start) {
  switch (listener_.WantsBreaks()) {
    case Breaks::kNone: break;
    case Breaks::kPageEnds: return ScanFor<Breaks::kPageEnds>(data, size, start);
    case Breaks::kPages: return ScanFor<Breaks::kPages>(data, size, start);
    case Breaks::kLines: return ScanFor<Breaks::kLines>(data, size, start);
  }
  return ScanFor<Breaks::kNone>(data, size, start);
}

template <Breaks kWants>
uint64_t CodeScanner::ScanFor(const uint8_t* data, size_t size, uint64_t start) {
  constexpr const std::array<bool, 256>& kReached = kReachedBy[static_cast<int>(kWants)];
  constexpr const std::array<bool, 256>& kInColumnsOnly = kInColumnsOnlyBy[static_cast<int>(kWants)];
  constexpr const std::array<uint8_t, 256>& kPassedLength = kPassedLengthBy[static_cast<int>(kWants)];
  size_t at = static_cast<size_t>(next_ - start);
  // The codes that matter only in column mode stop the scan only where the filter may be in
  // it: everywhere when it is now, else from the next code that turns it on.
  size_t columnsFrom = 0;
  if (!listener_.InColumns() && at < size) {
    const uint64_t on = NextColumnsOn(data, size, start, start + at);
    columnsFrom = on == kNoStop ? size : static_cast<size_t>(on - start);
  }
  // What the last delivery left unfinished: the rest of a code's bytes, or a delimited code's
  // bytes up to its closing byte.
  for (;;) {
    if (skip_ > 0) {
      const size_t step = static_cast<size_t>(std::min<uint64_t>(skip_, size - at));
      at += step;
      skip_ -= step;
      if (skip_ > 0) break;
    }
    if (until_ < 0) break;
    const void* found = std::memchr(data + at, until_, size - at);
    if (found == nullptr) {
      at = size;
      break;
    }
    at = static_cast<size_t>(static_cast<const uint8_t*>(found) - data) + 1;
    until_ = -1;
    skip_ = after_;
  }
  while (at < size) {
    // At a code boundary: text and one-byte codes pass sixteen at a time, and a code of fixed
    // length that is never reached in one step (most codes are: this is the scan's whole work
    // where it has nothing to find).
    at = NextCodeByte<kWants>(data, at, size);
    if (at >= size) break;
    const uint8_t code = data[at];
    if (const uint8_t length = kPassedLength[code]; length != 0) {
      at += length;
      continue;
    }
    if (kReached[code] && (!kInColumnsOnly[code] || at >= columnsFrom)) {
      next_ = start + at;
      return next_;
    }
    if (format::kFixedLength[code] != 0) {  // a column-mode code outside column mode
      at += format::kFixedLength[code];
      continue;
    }
    const Framing framing = FrameCode(data + at, size - at, Where());
    if (framing.needs > size - at) {  // the rest of the code tells its length
      next_ = start + at;
      return next_;
    }
    const size_t codeAt = at;
    at += framing.length;
    if (framing.until < 0) continue;
    const size_t from = std::min(at, size);
    const void* found = std::memchr(data + from, framing.until, size - from);
    if (found == nullptr) {
      // A code that runs to its own next byte, which these bytes do not hold: the look-ahead
      // tells whether the data ends first.
      next_ = start + codeAt;
      return next_;
    }
    at = static_cast<size_t>(static_cast<const uint8_t*>(found) - data) + 1 + framing.after;
  }
  // A code that runs past the delivery is stepped over in the next.
  if (at > size) {
    skip_ = at - size;
    at = size;
  }
  next_ = start + at;
  return kNoStop;
}

uint64_t CodeScanner::NextColumnsOn(const uint8_t* data, size_t size, uint64_t start,
                                   uint64_t from) {
  const bool known = onFrom_ <= from && (onAt_ != kNoStop ? onAt_ >= from : onTo_ >= start + size);
  if (known) return onAt_;
  const size_t at = static_cast<size_t>(from - start);
  const void* on = std::memchr(data + at, kColumnsOn, size - at);
  onFrom_ = from;
  onTo_ = start + size;
  onAt_ = on == nullptr ? kNoStop : start + static_cast<uint64_t>(static_cast<const uint8_t*>(on) - data);
  return onAt_;
}

void CodeScanner::HeldBytes::Resize(size_t size) {
  if (size > capacity_) {
    const size_t capacity = std::max(size, capacity_ * 2);
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[capacity]);
    if (size_ > 0) std::memcpy(bytes.get(), bytes_.get(), size_);
    bytes_ = std::move(bytes);
    capacity_ = capacity;
  }
  size_ = size;
}

void CodeScanner::HeldBytes::EraseFront(size_t count) {
  std::memmove(bytes_.get(), bytes_.get() + count, size_ - count);
  size_ -= count;
}

bool CodeScanner::Hold(size_t count, DocumentBytes& bytes) {
  if (HeldCount() >= count) return !failed_;
  held_.EraseFront(sent_);
  sent_ = 0;
  while (HeldCount() < count && !failed_) {
    const size_t have = held_.size();
    const size_t wanted = std::max<size_t>(count - HeldCount(), 4096);
    held_.Resize(have + wanted);
    const int64_t got = bytes.Next(held_.data() + have, wanted);
    held_.Resize(have + static_cast<size_t>(std::max<int64_t>(got, 0)));
    if (got < 0) failed_ = true;
    if (got == 0) ended_ = true;
    if (got <= 0) break;
  }
  return !failed_;
}

bool CodeScanner::HoldPast(size_t at, DocumentBytes& bytes) {
  if (at >= kLookAhead) return false;
  if (HeldCount() <= at) Hold(std::min(kLookAhead, at + kHoldStep), bytes);
  return HeldCount() > at;
}

size_t CodeScanner::HeaderFooterEnd(DocumentBytes& bytes) {
  size_t at = kHeaderContentAt;
  for (;;) {
    if (!HoldPast(at, bytes)) return 0;
    const size_t end = std::min(HeldCount(), kLookAhead);
    at = NextMultiByteCode(HeldData(), at, end);
    if (at == end) continue;
    const uint8_t code = HeldData()[at];
    if (code == kSubdocEnd) {
      Hold(at + kSubdocEndLength, bytes);
      return HeldCount() >= at + kSubdocEndLength ? at + kSubdocEndLength : 0;
    }
    if (code == kHeaderFooter || code == kOldNote || code == kNote || code == kBlock) return 0;
    Framing framing = FrameCode(HeldData() + at, HeldCount() - at, Where());
    if (framing.needs > HeldCount() - at) {
      Hold(at + framing.needs, bytes);
      framing = FrameCode(HeldData() + at, HeldCount() - at, Where());
    }
    at += framing.length;
    if (framing.until < 0) continue;
    at = Find(at, static_cast<uint8_t>(framing.until), bytes);
    if (at == kNotFound) return 0;
    at += 1 + framing.after;
  }
}

size_t CodeScanner::Find(size_t at, uint8_t byte, DocumentBytes& bytes) {
  // Within the look-ahead only, whatever more the reads so far happen to hold.
  while (HoldPast(at, bytes)) {
    const size_t end = std::min(HeldCount(), kLookAhead);
    const void* found = std::memchr(HeldData() + at, byte, end - at);
    if (found != nullptr) return static_cast<size_t>(static_cast<const uint8_t*>(found) - HeldData());
    at = end;
  }
  return kNotFound;
}

CodeScanner::Ending CodeScanner::RunsTo(size_t at, uint8_t byte, DocumentBytes& bytes,
                                        size_t* found) {
  // The held bytes begin at the code, at offset next_.
  Searched& last = searched_[byte];
  const uint64_t from = next_ + at;
  size_t index = kNotFound;
  if (last.from <= from && last.at != kNoStop && last.at >= from) {
    index = static_cast<size_t>(last.at - next_);
    if (index >= kLookAhead) return Ending::kRunsOn;
  } else {
    if (last.from <= from && last.at == kNoStop && last.to > from)
      at = static_cast<size_t>(last.to - next_);
    index = Find(at, byte, bytes);
    last = {from, next_ + (index == kNotFound ? std::min(HeldCount(), kLookAhead) : index),
            index == kNotFound ? kNoStop : next_ + index};
  }
  if (found != nullptr) *found = index;
  if (index != kNotFound) return Ending::kClosed;
  if (DataEnded()) return Ending::kUnclosed;
  return failed_ ? Ending::kUnknown : Ending::kRunsOn;
}

CodeScanner::Ending CodeScanner::ContentEnding(size_t at, uint8_t open, DocumentBytes& bytes) {
  const Inside inside{open == kNote || listener_.NoteOpen(),
                      open == kBlock || listener_.BlockOpen()};
  const uint64_t from = next_ + at;
  if (walked_.from == from && walked_.open == open && walked_.note == inside.inNote &&
      walked_.block == inside.inBlock)
    return walked_.ending;
  walked_ = {from, open, inside.inNote, inside.inBlock, WalkContent(at, open, inside, bytes)};
  return walked_.ending;
}

CodeScanner::Ending CodeScanner::WalkContent(size_t at, uint8_t open, Inside inside,
                                             DocumentBytes& bytes) {
  for (;;) {
    if (!HoldPast(at, bytes)) return DataEnded() ? Ending::kUnclosed : Ending::kUnknown;
    const size_t end = std::min(HeldCount(), kLookAhead);
    at = NextMultiByteCode(HeldData(), at, end);
    if (at == end) continue;
    const uint8_t code = HeldData()[at];
    // What ends each: a header its end code; a note either note code, or the end code; a
    // block the block code. Any other of these opens another sub-document inside it.
    if (code == kSubdocEnd && open != kBlock) return Ending::kClosed;
    if (open == kNote && (code == kNote || code == kOldNote)) return Ending::kClosed;
    if (open == kBlock && code == kBlock) return Ending::kClosed;
    if (code == kHeaderFooter || code == kOldNote || code == kNote || code == kBlock)
      return Ending::kUnknown;
    Framing framing = FrameCode(HeldData() + at, HeldCount() - at, inside);
    if (framing.needs > HeldCount() - at) {
      Hold(at + framing.needs, bytes);
      framing = FrameCode(HeldData() + at, HeldCount() - at, inside);
    }
    at += framing.length;
    if (framing.until < 0) continue;
    at = Find(at, static_cast<uint8_t>(framing.until), bytes);
    if (at == kNotFound) return DataEnded() ? Ending::kUnclosed : Ending::kUnknown;
    at += 1 + framing.after;
  }
}

CodeScanner::Opening CodeScanner::LookForEnd(DocumentBytes& bytes) {
  const uint8_t code = HeldData()[0];
  Opening opening;
  if (kDelimited[code]) {
    opening.what = DelimitedName(code);
    opening.ending = RunsTo(1, code, bytes);
    return opening;
  }
  const bool note = (code == kNote || code == kOldNote) && !listener_.NoteOpen();
  if (code != kHeaderFooter && code != kBlock && !note) return opening;
  if (code == kBlock && listener_.BlockOpen()) return opening;
  Hold(kHeaderContentAt, bytes);
  opening.what = SubdocName(HeldData(), HeldCount());
  size_t content = code == kBlock ? kBlockOpeningLength : kHeaderContentAt;
  size_t length = content;  // of the opening, when it is what the format says
  if (code == kHeaderFooter && HeldCount() > kHeaderMarkerAt &&
      HeldData()[kHeaderMarkerAt] == kDiscarded) {
    opening.ending = RunsTo(kHeaderMarkerAt + 1, kHeaderFooter, bytes);
    content = length = kHeaderMarkerAt + 1;
    if (!OpeningAsTheFormatSays(HeldData(), HeldCount())) length = 1;
  } else if (note) {
    // The header runs to the first 0xFF, then two margin bytes.
    size_t end = 0;
    opening.ending = RunsTo(1, kSubdocEnd, bytes, &end);
    if (opening.ending != Ending::kClosed) return opening;  // what follows is no header of it
    content = end + 1 + kNoteMargins;
    length = NoteHeaderAsTheFormatSays(HeldData(), end) ? content : 1;
    opening.ending = ContentEnding(content, kNote, bytes);
  } else {
    opening.ending = ContentEnding(content, code, bytes);
    if (!OpeningAsTheFormatSays(HeldData(), HeldCount())) length = 1;
  }
  // An opening the data cuts short is all opening.
  opening.noOps = std::min(HeldCount() < content ? content : length, HeldCount());
  return opening;
}

bool CodeScanner::Resolve(DocumentBytes& bytes) {
  Hold(kHeaderContentAt, bytes);
  const Opening opening = LookForEnd(bytes);
  if (opening.ending == Ending::kUnclosed || opening.ending == Ending::kRunsOn) {
    std::fill_n(held_.data() + sent_, opening.noOps, kNoOp);
    told_ = next_;
    listener_.Unclosed({next_, opening.what, opening.ending == Ending::kRunsOn});
    stop_ = kNoStop;
    skip_ = opening.noOps;
    until_ = -1;
    after_ = 0;
    return !failed_;
  }
  Framing framing = FrameCode(HeldData(), HeldCount(), Where());
  if (framing.needs > HeldCount()) {
    Hold(framing.needs, bytes);
    framing = FrameCode(HeldData(), HeldCount(), Where());
  }
  if (!opening.what.empty()) {
    if (framing.until >= 0) untilCode_ = {next_, opening.what};
    const uint8_t code = HeldData()[0];
    if (!kDelimited[code])
      opened_[code == kHeaderFooter ? 0 : code == kBlock ? 2 : 1] = {next_, opening.what};
  }
  if (kReachedBy[static_cast<size_t>(listener_.WantsBreaks())][HeldData()[0]]) {
    // How much of the code the listener is shown.
    size_t shown = framing.length;
    if (HeldData()[0] == kHeaderFooter && framing.until < 0) {
      // A header that does not end as the format says is shown as far as its content: what
      // follows is whatever the reads so far happened to hold, which tells nothing.
      const size_t end = HeaderFooterEnd(bytes);
      shown = end != 0 ? end : kHeaderContentAt;
    } else if (framing.until >= 0) {
      const size_t end = Find(framing.length, static_cast<uint8_t>(framing.until), bytes);
      shown = (end == kNotFound ? kLookAhead : end) + 1 + framing.after;
    }
    Hold(shown, bytes);
    listener_.Reached({next_, std::span(HeldData(), std::min(shown, HeldCount()))});
  }
  stop_ = kNoStop;
  skip_ = framing.length;
  until_ = framing.until;
  after_ = framing.after;
  return !failed_;
}

int64_t CodeScanner::Deliver(uint8_t* buffer, size_t wanted, uint64_t offset,
                             DocumentBytes& bytes) {
  if (HeldCount() == 0) {
    held_.clear();
    sent_ = 0;
    if (failed_) return -1;
    if (!cutting_) {
      // The common case: straight into the filter's buffer, kept whole unless a code stops it.
      const int64_t got = bytes.Next(buffer, wanted);
      if (got <= 0) return got;
      const size_t size = static_cast<size_t>(got);
      stop_ = Scan(buffer, size, offset);
      if (stop_ == kNoStop) return got;
      cutting_ = true;
      const size_t kept = static_cast<size_t>(stop_ - offset);
      held_.Resize(size - kept);
      std::memcpy(held_.data(), buffer + kept, size - kept);
      if (kept > 0) return static_cast<int64_t>(kept);
    } else {
      held_.Resize(wanted);
      const int64_t got = bytes.Next(held_.data(), wanted);
      held_.Resize(static_cast<size_t>(std::max<int64_t>(got, 0)));
      if (got <= 0) return got;
      stop_ = Scan(held_.data(), held_.size(), offset);
      cutting_ = stop_ != kNoStop;
    }
  }
  // The held bytes begin at `offset`.
  if (stop_ == offset && !Resolve(bytes) && HeldCount() == 0) return -1;
  if (stop_ == kNoStop) stop_ = Scan(HeldData(), HeldCount(), offset);
  const uint64_t until = stop_ == kNoStop ? offset + HeldCount() : stop_;
  const size_t count = static_cast<size_t>(std::min<uint64_t>(wanted, until - offset));
  std::memcpy(buffer, HeldData(), count);
  sent_ += count;
  return static_cast<int64_t>(count);
}

void CodeScanner::Finish() {
  UnclosedCode code;
  // A code the data ended inside before the byte it runs to; else the sub-document the
  // filter is in, as the last code that opened one of its kind.
  if (until_ >= 0) {
    code = untilCode_;
  } else {
    switch (listener_.OpenSubdoc()) {
      case WP4_SUBDOC_HEADER_FOOTER: code = opened_[0]; break;
      case WP4_SUBDOC_NOTE: code = opened_[1]; break;
      case WP4_SUBDOC_BLOCK: code = opened_[2]; break;
      default: break;
    }
  }
  if (code.what.empty() || code.offset == told_) return;
  told_ = code.offset;
  listener_.Unclosed(code);
}

void CodeScanner::Moved(uint64_t offset) {
  held_.clear();
  sent_ = 0;
  cutting_ = false;
  next_ = offset;
  skip_ = 0;
  until_ = -1;
  after_ = 0;
  stop_ = kNoStop;
  failed_ = false;
  ended_ = false;
  searched_.fill({});
  walked_ = {};
  onFrom_ = onTo_ = 0;
  onAt_ = kNoStop;
}

}  // namespace wp4conv
