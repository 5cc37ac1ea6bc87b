/*
 * Writes a ZIP archive front to back onto an Output, without going back to change what is written.
 * An entry's bytes run through Compressor into ArchiveSink and on to ZipPackage::Append, which
 * counts the offsets that the directory needs. FinishEntry adds each entry's directory record to a
 * spill store, and Finish copies those records out behind the last entry. DeflatedPart compresses
 * a piece on its own, so that pieces can later be joined into one entry without compressing them
 * again. PartStore numbers and keeps parts until they can be copied into a package, storing a
 * repeated small part once where it remembers it.
 */
#include "zip_package.h"

#ifdef WP4CONV_DEFLATE_ISAL
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#endif
#include <zlib.h>

#include <algorithm>

namespace wp4conv {
namespace {

constexpr size_t kBlock = 64 * 1024;

// The archive format's numbers.
constexpr uint32_t kLocalHeader = 0x04034B50;
constexpr uint32_t kDataDescriptor = 0x08074B50;
constexpr uint32_t kCentralHeader = 0x02014B50;
constexpr uint32_t kEndOfDirectory = 0x06054B50;
constexpr uint32_t kZip64EndOfDirectory = 0x06064B50;
constexpr uint32_t kZip64Locator = 0x07064B50;
constexpr uint16_t kZip64Extra = 0x0001;
constexpr uint16_t kVersion = 20;       // 2.0: deflate, data descriptors
constexpr uint16_t kVersionZip64 = 45;  // 4.5: ZIP64
constexpr uint16_t kFlagDescribed = 1 << 3;  // CRC and sizes in a data descriptor
constexpr uint16_t kStored = 0;
constexpr uint16_t kDeflated = 8;
// Years since 1980 start at bit 9, months at bit 5, days at bit 0. The date is fixed, so the
// archive's bytes do not depend on when it is built.
constexpr uint16_t kDate = (0 << 9) | (1 << 5) | 1;  // 1 January 1980, the first it knows
// In a 32-bit field this value means "see the ZIP64 field", so a size of exactly 0xFFFFFFFF
// already counts as too large; hence the >= in the tests below.
constexpr uint32_t kMax32 = 0xFFFFFFFF;
constexpr uint16_t kMax16 = 0xFFFF;

// Little-endian fields, appended.
void Put16(std::string& out, uint32_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}
// Low half first: kLocalHeader, 0x04034B50, goes out as 50 4B 03 04.
void Put32(std::string& out, uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}
void Put64(std::string& out, uint64_t value) {
  Put32(out, static_cast<uint32_t>(value & 0xFFFFFFFF));
  Put32(out, static_cast<uint32_t>(value >> 32));
}
uint32_t Clipped32(uint64_t value) { return value >= kMax32 ? kMax32 : static_cast<uint32_t>(value); }

// The CRC-32 of the archive format (zlib's, and ISA-L's gzip CRC: the same polynomial and
// reflection), continued over `size` more bytes.
uint32_t Crc32(uint32_t crc, const char* data, size_t size) {
#ifdef WP4CONV_DEFLATE_ISAL
  return crc32_gzip_refl(crc, reinterpret_cast<const unsigned char*>(data), size);
#else
  return static_cast<uint32_t>(crc32_z(crc, reinterpret_cast<const Bytef*>(data), size));
#endif
}

enum class Flush { kNone, kSync, kFinish };

}  // namespace

const char* DeflateLibrary() {
#ifdef WP4CONV_DEFLATE_ISAL
  return "ISA-L";
#else
  return "zlib";
#endif
}

// ------------------------------------------------------------------------ Compressor

// Raw deflate (no zlib or gzip header: the archive's own), into a sink.
class Compressor {
 public:
  explicit Compressor(int level);
  ~Compressor();
  Compressor(const Compressor&) = delete;
  Compressor& operator=(const Compressor&) = delete;

  // Compresses `size` bytes into `to` and then flushes as `flush` says: nothing more, to a
  // byte boundary with the stream left open, or to the stream's end, after which Reset starts
  // a new stream.
  bool Deflate(const char* data, size_t size, Flush flush, os::Sink& to, std::string& error);
  // Needed after each kFinish before the same compressor takes other data.
  void Reset();

 private:
  // One call of the library over what z_ holds; false on its failure.
  bool Step(Flush flush);
  // Whether the last Step did all it was asked; if not, Deflate empties block_ and calls Step
  // again.
  bool Done(Flush flush) const;

#ifdef WP4CONV_DEFLATE_ISAL
  isal_zstream z_{};
  std::unique_ptr<uint8_t[]> levelBuffer_;
  using Byte = uint8_t;
#else
  z_stream z_{};
  int result_ = Z_OK;  // of the last call
  using Byte = Bytef;
#endif
  // Stays false when the library could not be set up; Deflate then refuses to run and the
  // destructor has nothing to release.
  bool open_ = false;
  std::unique_ptr<char[]> block_;
};

#ifdef WP4CONV_DEFLATE_ISAL
// ISA-L's level 1 needs a buffer of its own: its small size, which compresses documents' XML
// as fast and as small as its default does, in a third of the memory.
constexpr uint32_t kLevelBufferSize = ISAL_DEF_LVL1_SMALL;

Compressor::Compressor(int level)
    : levelBuffer_(new uint8_t[kLevelBufferSize]), block_(new char[kBlock]) {
  isal_deflate_init(&z_);
  z_.level = static_cast<uint32_t>(level);
  z_.level_buf = levelBuffer_.get();
  z_.level_buf_size = kLevelBufferSize;
  // Raw deflate: no gzip header or trailer in the output.
  z_.gzip_flag = IGZIP_DEFLATE;
  open_ = true;
}
Compressor::~Compressor() = default;
void Compressor::Reset() { isal_deflate_reset(&z_); }

bool Compressor::Step(Flush flush) {
  z_.flush = flush == Flush::kSync ? SYNC_FLUSH : NO_FLUSH;
  z_.end_of_stream = flush == Flush::kFinish ? 1 : 0;
  return isal_deflate(&z_) == COMP_OK;
}
bool Compressor::Done(Flush flush) const {
  if (flush == Flush::kFinish) return z_.internal_state.state == ZSTATE_END;
  // A full output block may mean that more is waiting, so spare room is required as well as
  // used-up input.
  return z_.avail_in == 0 && z_.avail_out != 0;
}
#else
Compressor::Compressor(int level) : block_(new char[kBlock]) {
  // Negative window bits ask zlib for raw deflate, without its own header and checksum.
  open_ = deflateInit2(&z_, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
}
Compressor::~Compressor() {
  if (open_) deflateEnd(&z_);
}
void Compressor::Reset() { deflateReset(&z_); }

bool Compressor::Step(Flush flush) {
  const int mode = flush == Flush::kFinish ? Z_FINISH
                   : flush == Flush::kSync ? Z_SYNC_FLUSH
                                           : Z_NO_FLUSH;
  result_ = deflate(&z_, mode);
  // Z_BUF_ERROR is not a failure: it says that a call had nothing to do, as when the previous one
  // ended just as the block became full.
  return result_ != Z_STREAM_ERROR;
}
bool Compressor::Done(Flush flush) const {
  // zlib stops early only for want of output room, so room left over also means that the input is
  // used up.
  return flush == Flush::kFinish ? result_ == Z_STREAM_END : z_.avail_out != 0;
}
#endif

bool Compressor::Deflate(const char* data, size_t size, Flush flush, os::Sink& to,
                         std::string& error) {
  if (!open_) {
    error = "cannot compress: no memory for the compressor";
    return false;
  }
  // The body runs once even for size 0, which is how Sync, Finish and End flush with no data.
  do {
    // The library counts input in 32 bits, so it gets at most 1 GiB at a time: 2.5 GiB goes in as
    // 1, 1 and 0.5, and the caller's flush applies to the last piece alone.
    const auto part = static_cast<uint32_t>(std::min<size_t>(size, 1u << 30));
    z_.next_in = reinterpret_cast<Byte*>(const_cast<char*>(data));
    z_.avail_in = part;
    data += part;
    size -= part;
    const Flush now = size == 0 ? flush : Flush::kNone;
    for (;;) {
      z_.next_out = reinterpret_cast<Byte*>(block_.get());
      z_.avail_out = kBlock;
      if (!Step(now)) {
        error = "cannot compress";
        return false;
      }
      const size_t produced = kBlock - z_.avail_out;
      // Written before Done is asked, because the step that completes the work usually leaves
      // output too.
      if (produced > 0 && !to.Write(block_.get(), produced, error)) return false;
      if (Done(now)) break;
    }
  } while (size > 0);
  return true;
}

// ------------------------------------------------------------------------ DeflatedPart

struct DeflatedPart::Stream : Compressor {
  using Compressor::Compressor;
};

DeflatedPart::DeflatedPart(int level)
    : stream_(std::make_unique<Stream>(level)), compressed_(kBlock) {}

DeflatedPart::~DeflatedPart() = default;

// Takes the checksum over the plain bytes in segments of at most kSegment, each CRC starting from
// 0. An empty part given kSegment + 10 bytes ends up with two segments, of kSegment and 10 bytes.
bool DeflatedPart::Write(const char* data, size_t size, std::string& error) {
  size_ += size;
  for (size_t done = 0; done < size;) {
    if (segments_.empty() || segments_.back().length == kSegment) segments_.push_back({0, 0});
    Segment& segment = segments_.back();
    const size_t part = std::min<size_t>(size - done, kSegment - segment.length);
    segment.crc = Crc32(segment.crc, data + done, part);
    segment.length += static_cast<uint32_t>(part);
    done += part;
  }
  return stream_->Deflate(data, size, Flush::kNone, compressed_, error);
}

// The CRC of some earlier data, whose CRC is `before`, followed by this part. crc32_combine needs
// just the two CRCs and the second length, so a part can be compressed before what precedes it is
// known. With no segments, `before` comes back unchanged.
uint32_t DeflatedPart::CrcAfter(uint32_t before) const {
  uLong crc = before;
  for (const Segment& segment : segments_)
    crc = crc32_combine(crc, segment.crc, static_cast<z_off_t>(segment.length));
  return static_cast<uint32_t>(crc);
}

// For a part that another will follow: the output ends on a byte boundary and the stream has no
// final block, so the next part's bytes can simply be appended.
bool DeflatedPart::Sync(std::string& error) {
  return stream_->Deflate(nullptr, 0, Flush::kSync, compressed_, error);
}

// For the last part of an entry: a decoder stops at the final block written here, so nothing may
// be joined on after it.
bool DeflatedPart::Finish(std::string& error) {
  return stream_->Deflate(nullptr, 0, Flush::kFinish, compressed_, error);
}

// ------------------------------------------------------------------------ ZipPackage

// The entry being written.
struct ZipPackage::Entry {
  // Kept across entries and reset after each finished stream, so its buffers are allocated once
  // per package.
  Compressor compressor{kLevel};
  std::string name;
  uint64_t offset = 0;  // of its local header
  // While set, Append adds what it writes to `compressed`.
  bool open = false;
  bool deflate = false;
  // Write then leaves crc and size alone, so they must be given to StartEntry.
  bool raw = false;        // written already deflated
  bool large = false;      // may pass 4 GB: ZIP64 fields from the start
  bool described = false;  // CRC and sizes in a data descriptor after the data
  uint32_t crc = 0;
  uint64_t size = 0;        // uncompressed
  uint64_t compressed = 0;  // as stored
};

// The compressor's output, into the archive.
class ZipPackage::ArchiveSink final : public os::Sink {
 public:
  explicit ArchiveSink(ZipPackage& package) : package_(package) {}
  bool Write(const char* data, size_t size, std::string& error) override {
    if (package_.Append(std::string_view(data, size))) return true;
    error = package_.error();
    return false;
  }

 private:
  ZipPackage& package_;
};

ZipPackage::ZipPackage(Output& out)
    : out_(out), directory_(kBlock), entry_(std::make_unique<Entry>()),
      archiveSink_(std::make_unique<ArchiveSink>(*this)) {}

ZipPackage::~ZipPackage() = default;

// Keeps the first failure, since later ones usually follow from it, and returns false so that
// callers can return its result directly.
bool ZipPackage::Fail(const std::string& what, const std::string& why) {
  if (error_.empty()) error_ = "cannot build the package: " + what + (why.empty() ? "" : ": " + why);
  return false;
}

// Archive bytes all pass through here, which keeps end_ equal to the offset of the next byte.
// Headers are written before `open` is set and descriptors after it is cleared, so neither counts
// towards an entry's compressed size.
bool ZipPackage::Append(std::string_view bytes) {
  out_.Append(bytes);
  if (!out_.ok()) return Fail("cannot write", out_.error());
  end_ += bytes.size();
  if (entry_->open) entry_->compressed += bytes.size();
  return true;
}

bool ZipPackage::StartEntry(const std::string& name, bool deflate, bool raw, bool large,
                            bool described, uint32_t crc, uint64_t size, uint64_t compressed) {
  if (!ok()) return false;
  Entry& e = *entry_;
  if (e.open) return Fail("an entry is still open");
  // The name's length has a 16-bit field.
  if (name.size() > kMax16) return Fail("an entry name is too long");
  e.name = name;
  // Taken before the header is appended; the directory points at the header, not at the data.
  e.offset = end_;
  e.deflate = deflate;
  e.raw = raw;
  e.large = large;
  e.described = described;
  e.crc = crc;
  e.size = size;
  e.compressed = 0;
  // An entry described after its data has zeros here; one that may pass 4 GB has its sizes in
  // a ZIP64 field (zeros too until they are known, then in the descriptor's 8-byte form).
  std::string header;
  Put32(header, kLocalHeader);
  Put16(header, large ? kVersionZip64 : kVersion);
  Put16(header, described ? kFlagDescribed : 0);
  Put16(header, deflate ? kDeflated : kStored);
  Put16(header, 0);
  Put16(header, kDate);
  Put32(header, described ? 0 : crc);
  Put32(header, large ? kMax32 : described ? 0 : static_cast<uint32_t>(compressed));
  Put32(header, large ? kMax32 : described ? 0 : static_cast<uint32_t>(size));
  Put16(header, static_cast<uint32_t>(name.size()));
  // 2 + 2 + 8 + 8 = 20 bytes.
  Put16(header, large ? 20 : 0);  // the ZIP64 field: its tag, its length, two sizes
  header += name;
  if (large) {
    Put16(header, kZip64Extra);
    Put16(header, 16);
    Put64(header, described ? 0 : size);
    Put64(header, described ? 0 : compressed);
  }
  if (!Append(header)) return false;
  e.open = true;
  return true;
}

bool ZipPackage::FinishEntry() {
  Entry& e = *entry_;
  e.open = false;
  // Without ZIP64 fields in its header an entry has just 4 bytes for each size, and by now that
  // header is already written.
  if (!e.large && (e.size >= kMax32 || e.compressed >= kMax32))
    return Fail(e.name + " is too large");
  if (e.described) {
    std::string descriptor;
    Put32(descriptor, kDataDescriptor);
    Put32(descriptor, e.crc);
    // The width follows `large`, not the real sizes, because the header has already told the
    // reader which form to expect.
    if (e.large) {
      Put64(descriptor, e.compressed);
      Put64(descriptor, e.size);
    } else {
      Put32(descriptor, static_cast<uint32_t>(e.compressed));
      Put32(descriptor, static_cast<uint32_t>(e.size));
    }
    if (!Append(descriptor)) return false;
  }

  // Its record in the central directory, with a ZIP64 field when a size or its place passes
  // what 32 bits hold.
  const bool zip64 = e.size >= kMax32 || e.compressed >= kMax32 || e.offset >= kMax32;
  std::string record;
  Put32(record, kCentralHeader);
  // The version that made the entry, then the version needed to read it.
  Put16(record, zip64 || e.large ? kVersionZip64 : kVersion);
  Put16(record, zip64 || e.large ? kVersionZip64 : kVersion);
  Put16(record, e.described ? kFlagDescribed : 0);
  Put16(record, e.deflate ? kDeflated : kStored);
  Put16(record, 0);
  Put16(record, kDate);
  Put32(record, e.crc);
  // Both sizes and the offset are marked together: the ZIP64 field holds values just for marked
  // fields, in a fixed order, so marking all three keeps its layout constant at 4 + 3 * 8 = 28
  // bytes.
  Put32(record, zip64 ? kMax32 : static_cast<uint32_t>(e.compressed));
  Put32(record, zip64 ? kMax32 : static_cast<uint32_t>(e.size));
  Put16(record, static_cast<uint32_t>(e.name.size()));
  Put16(record, zip64 ? 28 : 0);
  Put16(record, 0);  // comment
  Put16(record, 0);  // disk
  Put16(record, 0);  // internal attributes
  Put32(record, 0);  // external attributes
  Put32(record, zip64 ? kMax32 : static_cast<uint32_t>(e.offset));
  record += e.name;
  if (zip64) {
    Put16(record, kZip64Extra);
    Put16(record, 24);
    Put64(record, e.size);
    Put64(record, e.compressed);
    Put64(record, e.offset);
  }
  std::string why;
  if (!directory_.Write(record.data(), record.size(), why)) return Fail("cannot keep the directory", why);
  ++entries_;
  return true;
}

// Sizes and CRC are not known yet, so they go into a descriptor. The caller must pass `large` if
// the entry may reach 4 GB, otherwise FinishEntry fails.
bool ZipPackage::Begin(const std::string& name, bool deflate, bool large) {
  return StartEntry(name, deflate, false, large, true);
}

bool ZipPackage::Write(std::string_view bytes) {
  if (!ok()) return false;
  Entry& e = *entry_;
  if (!e.open) return Fail("no entry is open");
  if (e.raw) return Append(bytes);
  // CRC and size describe the plain bytes, so they are taken before compression; the compressed
  // size is counted in Append.
  e.crc = Crc32(e.crc, bytes.data(), bytes.size());
  e.size += bytes.size();
  if (!e.deflate) return Append(bytes);
  std::string why;
  // If the archive itself could not be written, Append has recorded that already and Fail keeps
  // it.
  return e.compressor.Deflate(bytes.data(), bytes.size(), Flush::kNone, *archiveSink_, why) ||
         Fail("cannot compress " + e.name, why);
}

bool ZipPackage::End() {
  if (!ok()) return false;
  Entry& e = *entry_;
  if (!e.open) return Fail("no entry is open");
  if (e.deflate && !e.raw) {
    std::string why;
    // Needed even when nothing was written: an empty deflated entry still holds a final block.
    if (!e.compressor.Deflate(nullptr, 0, Flush::kFinish, *archiveSink_, why))
      return Fail("cannot compress " + e.name, why);
    e.compressor.Reset();
  }
  return FinishEntry();
}

// A whole entry: compressed first (the parts added so are small), so that its header has its
// sizes.
bool ZipPackage::Add(const std::string& name, std::string_view bytes, bool deflate) {
  if (!ok()) return false;
  const uint32_t crc = Crc32(0, bytes.data(), bytes.size());
  std::string deflated;
  if (deflate) {
    StringSink sink(deflated);
    Compressor& compressor = entry_->compressor;
    std::string why;
    if (!compressor.Deflate(bytes.data(), bytes.size(), Flush::kFinish, sink, why))
      return Fail("cannot compress " + name, why);
    compressor.Reset();
  }
  const std::string_view stored = deflate ? std::string_view(deflated) : bytes;
  if (!StartEntry(name, deflate, true, false, false, crc, bytes.size(), stored.size()) ||
      !Append(stored))
    return false;
  entry_->size = bytes.size();
  return FinishEntry();
}

// Reads on from where `store` stands, so the caller rewinds it first. 150,000 bytes go over as
// 65,536, 65,536 and 18,928. They pass through Write, which compresses them or copies them as the
// open entry requires.
bool ZipPackage::WriteFrom(SpillSink& store, uint64_t count) {
  char block[kBlock];
  std::string why;
  while (count > 0) {
    const int64_t got =
        store.Read(block, static_cast<size_t>(std::min<uint64_t>(count, sizeof block)), why);
    // A count of 0 means that the store ended before `count` bytes came, which would leave the
    // entry short.
    if (got <= 0) return Fail("cannot read a kept part", got < 0 ? why : "it ended early");
    if (!Write(std::string_view(block, static_cast<size_t>(got)))) return false;
    count -= static_cast<uint64_t>(got);
  }
  return true;
}

// `head` must have been synced and `rest` finished before this call.
bool ZipPackage::AddDeflated(const std::string& name, DeflatedPart& head, DeflatedPart& rest) {
  return AddDeflated(name, {&head, &rest});
}

bool ZipPackage::AddDeflated(const std::string& name, DeflatedPart& part) {
  return AddDeflated(name, {&part});
}

// The parts' deflated streams one after another: each but the last synced, the last finished.
bool ZipPackage::AddDeflated(const std::string& name, std::initializer_list<DeflatedPart*> parts) {
  // The totals are added up before anything is written, so the header can hold the true sizes and
  // CRC, no descriptor is needed, and ZIP64 is used just when the sizes call for it.
  uint64_t size = 0, compressed = 0;
  uint32_t crc = 0;
  for (DeflatedPart* part : parts) {
    size += part->size();
    compressed += part->compressed().size();
    // Chained in the order in which the parts are written; another order would give a wrong CRC.
    crc = part->CrcAfter(crc);
  }
  if (!StartEntry(name, true, true, size >= kMax32 || compressed >= kMax32, false, crc, size,
                  compressed))
    return false;
  for (DeflatedPart* part : parts) {
    std::string why;
    if (!part->compressed().Rewind(why)) return Fail("cannot copy " + name, why);
    if (!WriteFrom(part->compressed(), part->compressed().size())) return false;
  }
  entry_->size = size;
  return FinishEntry();
}

// The result is only gathered in the Output; its owner still has to flush it to the sink.
bool ZipPackage::Finish() {
  if (!ok()) return false;
  if (entry_->open) return Fail("an entry is still open");
  // The central directory, then its end: in ZIP64 form too when the count or a place passes
  // the classic fields.
  const uint64_t start = end_;
  const uint64_t length = directory_.size();
  std::string why;
  if (!directory_.ReadBack(why, [&](std::string_view block) { return Append(block); }))
    return ok() ? Fail("cannot read the directory back", why) : false;
  std::string tail;
  const bool zip64 = entries_ >= kMax16 || start >= kMax32 || length >= kMax32;
  if (zip64) {
    const uint64_t record = end_;
    Put32(tail, kZip64EndOfDirectory);
    // The length of the record after this field: 2 + 2 + 4 * 2 + 8 * 4 = 44.
    Put64(tail, 44);
    Put16(tail, kVersionZip64);
    Put16(tail, kVersionZip64);
    Put32(tail, 0);
    Put32(tail, 0);
    Put64(tail, entries_);
    Put64(tail, entries_);
    Put64(tail, length);
    Put64(tail, start);
    Put32(tail, kZip64Locator);
    Put32(tail, 0);
    // The locator gives the place of the ZIP64 record, which begins right after the directory.
    Put64(tail, record);
    Put32(tail, 1);
  }
  Put32(tail, kEndOfDirectory);
  Put16(tail, 0);
  Put16(tail, 0);
  // With 70,000 entries these hold 65,535, and the ZIP64 record has the real count.
  Put16(tail, static_cast<uint32_t>(std::min<uint64_t>(entries_, kMax16)));
  Put16(tail, static_cast<uint32_t>(std::min<uint64_t>(entries_, kMax16)));
  Put32(tail, Clipped32(length));
  Put32(tail, Clipped32(start));
  Put16(tail, 0);
  return Append(tail);
}

// ------------------------------------------------------------------------ PartStore

PartStore::PartStore()
    : store_(kMemory), lengths_(kMemory), pendingSink_(*this), out_(pendingSink_, kMemory) {}

// Holds a part back while it is at most kCompared bytes, so that EndPart can compare it with
// earlier ones. A longer part goes straight to the store from then on.
bool PartStore::PendingSink::Write(const char* data, size_t size, std::string& error) {
  PartStore& p = parts_;
  if (!p.passing_ && p.pending_.size() + size <= kCompared) {
    p.pending_.append(data, size);
    return true;
  }
  if (!p.passing_) {
    p.passing_ = true;
    // The bytes held back go first, or the part would be stored out of order.
    if (!p.store_.Write(p.pending_.data(), p.pending_.size(), error)) return false;
    p.pending_.clear();
  }
  return p.store_.Write(data, size, error);
}

void PartStore::BeginPart() {
  // Anything still gathered has to arrive under the old state, before that state is cleared. A
  // failed write is remembered by out_ and reported in Rewind.
  out_.Flush();
  pending_.clear();
  passing_ = false;
  start_ = store_.size();
}

// Returns the part's number, counted from 1. A small part equal to a remembered one gets that
// one's number and is not stored: parts A, B, A give 1, 2, 1 and two stored parts.
size_t PartStore::EndPart() {
  // Must come before passing_ is tested, as these last bytes may take the part past the limit.
  out_.Flush();
  if (!passing_) {
    if (const auto known = known_.find(pending_); known != known_.end()) return known->second;
    if (!store_.Write(pending_.data(), pending_.size(), error_)) return ++count_;
  }
  ++count_;
  // Once kRemembered parts are known, no more are added; a later repeat of an unremembered part is
  // stored again under its own number.
  if (!passing_ && known_.size() < kRemembered) known_.emplace(pending_, count_);
  const uint64_t length = store_.size() - start_;
  std::string why;
  if (!lengths_.Write(reinterpret_cast<const char*>(&length), sizeof length, why) &&
      error_.empty())
    error_ = why;
  return count_;
}

// Call once all parts are ended and before the first CopyNext. Failures that BeginPart and EndPart
// could not return come out here.
bool PartStore::Rewind(std::string& error) {
  if (!out_.Flush()) {
    error = out_.error();
    return false;
  }
  if (!error_.empty()) {
    error = error_;
    return false;
  }
  return store_.Rewind(error) && lengths_.Rewind(error);
}

// Copies the next stored part, in number order, into the entry open in `package`. The length is
// read first because it says where this part ends in store_; false when no length is left.
bool PartStore::CopyNext(ZipPackage& package) {
  uint64_t length = 0;
  std::string error;
  return lengths_.Read(reinterpret_cast<char*>(&length), sizeof length, error) ==
             static_cast<int64_t>(sizeof length) &&
         package.WriteFrom(store_, length);
}

}  // namespace wp4conv
