// The document's codes as the filter will meet them. The scanner stands between the host's I/O
// object and the filter (a DeliveryGate): it steps over the bytes the filter is about to be
// given, code by code by the format's own lengths (function_codes.h), and ends each delivery
// just before a code its listener wants to see. When the filter then asks for more, it has
// reported everything before that code, so the listener learns of the code in its place among
// the filter's calls, with the code's bytes, however the file arrives (a pipe too: nothing
// seeks). Text is stepped over sixteen bytes at a time and a code that is never reached in
// one step, and the bytes go straight into the filter's buffer until a delivery is cut (then,
// while deliveries keep being cut, through a buffer of the scanner's, copied once), so the
// scan costs little beside the filter's own work.
#ifndef WP4CONV_CODE_SCANNER_H
#define WP4CONV_CODE_SCANNER_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "events.h"
#include "host_io.h"

namespace wp4conv {

// A code the filter is about to read: its offset and its bytes from the code byte on, as far
// as the code reaches (a header or footer up to and including the four bytes that end it, or
// to its content when it does not end as the format says). Fewer bytes when the data ends
// first or the code runs past the scanner's look-ahead; never bytes beyond the code, so that
// what a listener learns does not depend on how the bytes were read.
struct ReachedCode {
  uint64_t offset = 0;
  std::span<const uint8_t> bytes;
};

// A code that opens what the document ends inside: a header, footer, note, comment or summary
// that is never closed, or a code that runs up to its own next byte and never meets it.
struct UnclosedCode {
  uint64_t offset = 0;
  std::string_view what;  // for messages: "note", "header", "footer", "comment", ...
  // Not known to end with the document: a code that runs up to a byte of its own (a note's
  // header up to 0xFF, a discarded header up to 0xD1, a delimited code up to itself) and does
  // not meet it within the scanner's look-ahead, far beyond the longest the format has.
  bool runsOn = false;
};

// What the scanner tells and asks.
class CodeListener {
 public:
  virtual ~CodeListener() = default;
  // The filter has reported everything before `code` and reads it next.
  virtual void Reached(const ReachedCode& code) = 0;
  // The document ends inside `code`. Told before the filter reaches it when the scanner finds
  // the end of the data within its look-ahead (or, for `runsOn`, does not find the byte the
  // code runs to): the code's own bytes then reach the filter as the format's no-op, so that
  // the text after it is read as the document's text and not swallowed by the code. Told once
  // the document is read otherwise (ScannedInput::Finish): what followed it, a sub-document
  // longer than the look-ahead, is then read as the format says.
  virtual void Unclosed(const UnclosedCode& code) = 0;
  // Whether a note, or a block, is open where the filter stands: a note code or a block code
  // then ends it and is one byte long.
  virtual bool NoteOpen() const = 0;
  virtual bool BlockOpen() const = 0;
  // The sub-document the filter is in where it stands (a WP4_SUBDOC_* kind).
  virtual int16_t OpenSubdoc() const = 0;
  // Whether the filter is in column mode where it stands.
  virtual bool InColumns() const = 0;
  // What else the listener wants to see (kLayoutCodes, kPageBreakCodes, kLineBreakCodes);
  // asked at each delivery.
  virtual Breaks WantsBreaks() const { return Breaks::kNone; }
};

// The codes the scanner stops at: the page number (0x02), the line end of column mode (0x83),
// the page-number position (0xC6) and new page number (0xC7), the indent (0xCC, unreported in
// column mode; it and 0x83 only where column mode may be on), the sub-document codes (0xD1, 0xD2, 0xE2, 0xF2), the footnote numbers (0xD3,
// 0xE4) and the column definitions (0xDD, 0xF3).
inline constexpr uint8_t kReachedCodes[] = {0x02, 0x83, 0xC6, 0xC7, 0xCC, 0xD1, 0xD2,
                                            0xD3, 0xDD, 0xE2, 0xE4, 0xF2, 0xF3};
// For a listener that wants the page ends (Breaks::kPageEnds): the page ends WordPerfect
// stored. With the pages (Breaks::kPages), the codes that shape a page too, everywhere (0x83
// too, the end of centred text). With the lines (Breaks::kLines), the stored line ends as well.
inline constexpr uint8_t kLayoutCodes[] = {0x81, 0x82, 0x83, 0x84, 0x86, 0x8A, 0x8B, 0x8D,
                                           0xC0, 0xC3, 0xC4, 0xC8, 0xCA, 0xCB, 0xCE, 0xCF,
                                           0xD0, 0xD4, 0xD5, 0xE3, 0xEC};
inline constexpr uint8_t kPageBreakCodes[] = {0x0B, 0x8C, 0xAB, 0xAE};
inline constexpr uint8_t kLineBreakCodes[] = {0x0D, 0xAA, 0xAD};

class CodeScanner final : public DeliveryGate {
 public:
  // How far past a code's first byte the scanner reads ahead to find where it ends.
  static constexpr size_t kLookAhead = 64 * 1024;

  explicit CodeScanner(CodeListener& listener) : listener_(listener) {}

  int64_t Deliver(uint8_t* buffer, size_t wanted, uint64_t offset,
                  DocumentBytes& bytes) override;
  void Moved(uint64_t offset) override;
  // The filter has read the document to its end: tells the listener of the code the document
  // ends inside, if the scanner did not tell it before.
  void Finish();

 private:
  static constexpr uint64_t kNoStop = ~uint64_t{0};
  // What a code's own bytes and those after it say of its end.
  // kRunsOn: a code that runs to a byte of its own does not meet it within the look-ahead.
  enum class Ending : uint8_t { kClosed, kUnclosed, kRunsOn, kUnknown };
  struct Opening {
    Ending ending = Ending::kClosed;
    std::string_view what;  // what the code opens; empty when it opens nothing
    size_t noOps = 1;       // unclosed: the bytes that stand for the opening
  };
  // What the filter reads inside of, for stepping over codes as it does: as it stands now
  // (asked only of a note or block code), or as it will stand inside a sub-document.
  struct Asking {
    const CodeListener& listener;
    bool note() const { return listener.NoteOpen(); }
    bool block() const { return listener.BlockOpen(); }
  };
  struct Inside {
    bool inNote, inBlock;
    bool note() const { return inNote; }
    bool block() const { return inBlock; }
  };

  // Steps over `size` bytes that begin at offset `start`, from next_ on; returns the offset of
  // the first code it must stop at, or kNoStop. The listener's wants choose the codes.
  uint64_t Scan(const uint8_t* data, size_t size, uint64_t start);
  template <Breaks kWants>
  uint64_t ScanFor(const uint8_t* data, size_t size, uint64_t start);
  // The offset of the first code that turns column mode on at or after `from`, or kNoStop,
  // in the same bytes; what was searched is remembered, since a cut delivery scans the rest
  // again.
  uint64_t NextColumnsOn(const uint8_t* data, size_t size, uint64_t start, uint64_t from);
  // The filter is at the code where the scan stopped (held_ begins with it): reads as far
  // ahead as the code needs, tells the listener, and steps into the code.
  bool Resolve(DocumentBytes& bytes);
  // Reads until held_ holds `count` bytes from its first unsent one, the data ends or the
  // source fails (false then).
  bool Hold(size_t count, DocumentBytes& bytes);
  size_t HeldCount() const { return held_.size() - sent_; }
  const uint8_t* HeldData() const { return held_.data() + sent_; }
  // Holds more bytes, a step at a time, until held_ has one at index `at` of its unsent ones;
  // false when the data ends first or `at` lies past the look-ahead.
  bool HoldPast(size_t at, DocumentBytes& bytes);
  // The index of the first `byte` at or after `at` in the unsent bytes, holding more as
  // needed; kNotFound when there is none within the look-ahead.
  static constexpr size_t kNotFound = ~size_t{0};
  static constexpr size_t kHoldStep = 512;
  size_t Find(size_t at, uint8_t byte, DocumentBytes& bytes);
  // Whether a code that runs to `byte` from index `at` meets it, as Find looks (where, in
  // `found`); what a search found is kept, so that codes that do not meet their byte cost one
  // search between them.
  Ending RunsTo(size_t at, uint8_t byte, DocumentBytes& bytes, size_t* found = nullptr);
  // Where the header or footer that begins the held bytes ends (past its four closing bytes),
  // reading ahead as needed; 0 when it does not end as the format says within the look-ahead.
  size_t HeaderFooterEnd(DocumentBytes& bytes);
  // Whether the code that begins the held bytes opens something, and whether the data ends
  // before what closes it (within the look-ahead).
  Opening LookForEnd(DocumentBytes& bytes);
  // How the content of a header or footer (`open` 0xD1), note (0xE2) or block (0xF2) that
  // begins at index `at` of the held bytes ends, stepped over code by code as the filter reads
  // it: closed by its own end, unclosed when the data ends first, unknown at a code that opens
  // another sub-document or at the end of the look-ahead.
  Ending ContentEnding(size_t at, uint8_t open, DocumentBytes& bytes);
  Ending WalkContent(size_t at, uint8_t open, Inside inside, DocumentBytes& bytes);
  // The data ends within the look-ahead of the held bytes' first (a failure tells nothing).
  bool DataEnded() const { return ended_ && !failed_ && HeldCount() < kLookAhead; }
  Asking Where() const { return {listener_}; }

  // Bytes read but not yet given to the filter: what it adds is not cleared first.
  class HeldBytes {
   public:
    uint8_t* data() { return bytes_.get(); }
    const uint8_t* data() const { return bytes_.get(); }
    size_t size() const { return size_; }
    void clear() { size_ = 0; }
    void Resize(size_t size);  // keeping what it holds
    void EraseFront(size_t count);

   private:
    std::unique_ptr<uint8_t[]> bytes_;
    size_t size_ = 0, capacity_ = 0;
  };

  CodeListener& listener_;
  HeldBytes held_;  // from sent_ on
  size_t sent_ = 0;
  // The last read from the source was cut: the next goes into held_, and from there into the
  // filter's buffer a part at a time, in place of holding the rest of each cut delivery.
  bool cutting_ = false;
  // The scan: the offset of the next byte it looks at, and what it is still inside of: a run
  // of `skip_` bytes, then (when until_ >= 0) bytes up to and including the next until_, then
  // after_ more bytes.
  uint64_t next_ = 0;
  uint64_t skip_ = 0;
  int until_ = -1;
  uint8_t after_ = 0;
  uint64_t stop_ = kNoStop;  // the code the filter must reach before the scan goes on
  bool failed_ = false;
  bool ended_ = false;  // a read of the held bytes met the end of the data
  // The code whose end until_ looks for; the last header or footer, note and block that the
  // filter was given to open; what was told of last.
  UnclosedCode untilCode_, opened_[3];
  uint64_t told_ = kNoStop;
  // The last search for each byte by RunsTo: from and to where (the offsets of the document),
  // and where it met the byte (kNoStop: not before `to`).
  struct Searched {
    uint64_t from = kNoStop, to = 0, at = kNoStop;
  };
  std::array<Searched, 256> searched_{};
  // The last walk of a sub-document's content, kept for the codes that share it (several
  // note codes before one 0xFF): where it began, in what, and how it ended.
  struct Walked {
    uint64_t from = kNoStop;
    uint8_t open = 0;
    bool note = false, block = false;
    Ending ending = Ending::kUnknown;
  } walked_;
  // The last search for the code that turns column mode on: from where, to where, and what
  // it found.
  uint64_t onFrom_ = 0, onTo_ = 0, onAt_ = kNoStop;
};

// A scanner between `io` and the filter for as long as it lives.
class ScannedInput {
 public:
  ScannedInput(HostIoAdapter& io, CodeListener& listener) : io_(io), scanner_(listener) {
    io_.SetGate(&scanner_);
  }
  ~ScannedInput() { io_.SetGate(nullptr); }
  ScannedInput(const ScannedInput&) = delete;
  ScannedInput& operator=(const ScannedInput&) = delete;
  // The document is read to its end (CodeScanner::Finish).
  void Finish() { scanner_.Finish(); }

 private:
  HostIoAdapter& io_;
  CodeScanner scanner_;
};

}  // namespace wp4conv

#endif
