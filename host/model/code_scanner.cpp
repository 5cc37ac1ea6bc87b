#include "code_scanner.h"

#include <algorithm>
#include <cstring>

#include "byte_scan.h"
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
constexpr size_t kHeaderMarkerAt = 5;
constexpr size_t kHeaderContentAt = 7;
constexpr size_t kSubdocEndLength = 4;   // 0xFF, half-lines, definition byte, 0xD1
constexpr size_t kBlockOpeningLength = 5;
constexpr size_t kNoteMargins = 2;       // after the 0xFF that ends a note's header
constexpr size_t kTabFormLength = 4;     // 0xC4 as a tab whose second byte repeats the first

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
Framing FrameCode(const uint8_t* code, size_t available, const CodeListener& listener) {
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
      if (listener.NoteOpen()) return {};
      return {1, kSubdocEnd, kNoteMargins, 1};
    case kBlock: return {static_cast<uint32_t>(listener.BlockOpen() ? 1 : kBlockOpeningLength)};
    case kSubdocEnd: return {kSubdocEndLength};
    default: return {};
  }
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
    const Framing framing = FrameCode(data + at, size - at, listener_);
    if (framing.needs > size - at) {  // the rest of the code tells its length
      next_ = start + at;
      return next_;
    }
    at += framing.length;
    if (framing.until < 0) continue;
    const size_t from = std::min(at, size);
    const void* found = std::memchr(data + from, framing.until, size - from);
    if (found == nullptr) {  // the code goes on in the next delivery
      skip_ = at - from;
      until_ = framing.until;
      after_ = framing.after;
      at = size;
      break;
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
    const uint8_t code = HeldData()[at];
    if (code == kSubdocEnd) {
      Hold(at + kSubdocEndLength, bytes);
      return HeldCount() >= at + kSubdocEndLength ? at + kSubdocEndLength : 0;
    }
    if (code == kHeaderFooter || code == kOldNote || code == kNote || code == kBlock) return 0;
    Framing framing = FrameCode(HeldData() + at, HeldCount() - at, listener_);
    if (framing.needs > HeldCount() - at) {
      Hold(at + framing.needs, bytes);
      framing = FrameCode(HeldData() + at, HeldCount() - at, listener_);
    }
    at += framing.length;
    if (framing.until < 0) continue;
    at = Find(at, static_cast<uint8_t>(framing.until), bytes);
    if (at == kNotFound) return 0;
    at += 1 + framing.after;
  }
}

size_t CodeScanner::Find(size_t at, uint8_t byte, DocumentBytes& bytes) {
  while (HoldPast(at, bytes)) {
    const void* found = std::memchr(HeldData() + at, byte, HeldCount() - at);
    if (found != nullptr) return static_cast<size_t>(static_cast<const uint8_t*>(found) - HeldData());
    at = HeldCount();
  }
  return kNotFound;
}

bool CodeScanner::Resolve(DocumentBytes& bytes) {
  Hold(kHeaderContentAt, bytes);
  Framing framing = FrameCode(HeldData(), HeldCount(), listener_);
  if (framing.needs > HeldCount()) {
    Hold(framing.needs, bytes);
    framing = FrameCode(HeldData(), HeldCount(), listener_);
  }
  if (kReachedBy[static_cast<size_t>(listener_.WantsBreaks())][HeldData()[0]]) {
    // How much of the code the listener is shown.
    size_t shown = framing.length;
    if (HeldData()[0] == kHeaderFooter && framing.until < 0) {
      const size_t end = HeaderFooterEnd(bytes);
      shown = end != 0 ? end : HeldCount();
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
  onFrom_ = onTo_ = 0;
  onAt_ = kNoStop;
}

}  // namespace wp4conv
