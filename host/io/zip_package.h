// The ZIP archives of the package formats (DOCX, ODT): entries written straight into the
// output as they are produced, with a data descriptor after each entry whose sizes are known
// only at its end, so that nothing is written twice and the output need not seek (a pipe
// works); parts compressed ahead of the archive; and a store for the parts that can only be
// written once the document has been read. The archive's directory waits in a SpillSink like
// the parts, so that a package of any number of parts costs the same memory.
//
// Deflated with ISA-L's igzip where the build has it (Linux: several times zlib's speed at a
// slightly smaller size), otherwise with zlib (Windows, WebAssembly): the compressed bytes
// differ between the two, the parts' bytes do not.
#ifndef WP4CONV_ZIP_PACKAGE_H
#define WP4CONV_ZIP_PACKAGE_H

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "os.h"
#include "output.h"

namespace wp4conv {

// The deflate library the packages are compressed with: "ISA-L" or "zlib".
const char* DeflateLibrary();

class DeflatedPart final : public os::Sink {
 public:
  explicit DeflatedPart(int level);
  ~DeflatedPart() override;
  DeflatedPart(const DeflatedPart&) = delete;
  DeflatedPart& operator=(const DeflatedPart&) = delete;

  bool Write(const char* data, size_t size, std::string& error) override;
  // Ends what is compressed so far on a byte boundary, the stream still open.
  bool Sync(std::string& error);
  // Ends the compressed stream; nothing may be written after it.
  bool Finish(std::string& error);

  uint64_t size() const { return size_; }  // uncompressed
  // The CRC-32 of `before`'s bytes followed by these (`before` the CRC-32 of the bytes that
  // precede them; 0 for none).
  uint32_t CrcAfter(uint32_t before) const;
  SpillSink& compressed() { return compressed_; }

 private:
  // The CRC-32 of each kSegment of the bytes, the last one shorter: zlib joins CRCs across
  // lengths of its z_off_t, which has 32 bits on Windows.
  static constexpr uint32_t kSegment = 1u << 30;
  struct Segment {
    uint32_t crc;
    uint32_t length;
  };

  struct Stream;
  std::unique_ptr<Stream> stream_;
  SpillSink compressed_;
  uint64_t size_ = 0;
  std::vector<Segment> segments_;
};

// A ZIP archive written into an Output as it is made. One entry is open at a time; an entry
// begun with Begin has its CRC and sizes in a data descriptor after its data (the central
// directory has them too), one added whole (Add, AddDeflated) in its header. Entries and the
// archive take ZIP64 records where they pass the classic format's limits (4 GB, 65535
// entries). Every entry has the same date, so that the same document gives the same bytes
// from the same build. After the first failure every call returns false and error() says what
// failed. The archive starts where `out` stands when it is made, which must be the start of
// the output.
class ZipPackage {
 public:
  // Deflate level of the entries: 1, the fastest level of either library, within a few
  // percent of the best on the XML of documents.
  static constexpr int kLevel = 1;

  explicit ZipPackage(Output& out);
  ~ZipPackage();
  ZipPackage(const ZipPackage&) = delete;
  ZipPackage& operator=(const ZipPackage&) = delete;

  // Starts entry `name`: deflated, or stored as it is. `large` allows more than 4 GB
  // (ZIP64), for entries whose size is not known beforehand.
  bool Begin(const std::string& name, bool deflate = true, bool large = false);
  bool Write(std::string_view bytes);
  bool End();
  bool Add(const std::string& name, std::string_view bytes, bool deflate = true);
  // Entry `name` of what `head` holds followed by what `rest` holds, both already deflated:
  // `head` synced (its blocks end on a byte boundary, its stream open), `rest` finished.
  bool AddDeflated(const std::string& name, DeflatedPart& head, DeflatedPart& rest);
  // Entry `name` of what `part` holds, already deflated and finished.
  bool AddDeflated(const std::string& name, DeflatedPart& part);
  // Copies the next `count` bytes that `store` reads into the open entry.
  bool WriteFrom(SpillSink& store, uint64_t count);

  // Ends the archive: its central directory, into the output.
  bool Finish();

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

 private:
  struct Entry;
  class ArchiveSink;
  bool Fail(const std::string& what, const std::string& why = "");
  bool StartEntry(const std::string& name, bool deflate, bool raw, bool large, bool described,
                  uint32_t crc = 0, uint64_t size = 0, uint64_t compressed = 0);
  bool FinishEntry();
  bool Append(std::string_view bytes);
  bool AddDeflated(const std::string& name, std::initializer_list<DeflatedPart*> parts);

  Output& out_;
  uint64_t end_ = 0;       // the archive's length so far
  SpillSink directory_;    // the central directory's records
  uint64_t entries_ = 0;
  std::unique_ptr<Entry> entry_;  // the open one
  std::unique_ptr<ArchiveSink> archiveSink_;
  std::string error_;
};

// An os::Sink into the package's open entry, for an Output that gathers the XML.
class EntrySink final : public os::Sink {
 public:
  explicit EntrySink(ZipPackage& package) : package_(package) {}
  bool Write(const char* data, size_t size, std::string& error) override {
    if (package_.Write(std::string_view(data, size))) return true;
    error = package_.error();
    return false;
  }

 private:
  ZipPackage& package_;
};

// Parts kept for the end of the document (headers and footers), one after another in a
// SpillSink: each part's bytes are written to out() between BeginPart and EndPart, which
// numbers the part from 1. A part identical to an earlier one of at most kCompared bytes
// takes that part's number and is not kept again, so that a document that repeats its
// headers has a part for each distinct one. The lengths are kept the same way as the parts,
// so that a document of many parts costs no more memory than one of few. Read back in the
// same order.
class PartStore {
 public:
  static constexpr size_t kCompared = 2 * 1024;
  static constexpr size_t kRemembered = 256;

  PartStore();
  Output& out() { return out_; }
  void BeginPart();
  // The number of the part just written: a new one, or the earlier part it repeats.
  size_t EndPart();
  // The parts kept.
  size_t count() const { return count_; }

  // Back to the first part; then each CopyNext writes the next part into the package's open
  // entry. False on failure, with the reason in `error` or the package's.
  bool Rewind(std::string& error);
  bool CopyNext(ZipPackage& package);

 private:
  // Holds a part while it may still repeat an earlier one; past kCompared bytes it goes
  // straight on into the store.
  class PendingSink final : public os::Sink {
   public:
    explicit PendingSink(PartStore& parts) : parts_(parts) {}
    bool Write(const char* data, size_t size, std::string& error) override;

   private:
    PartStore& parts_;
  };
  static constexpr size_t kMemory = 64 * 1024;

  SpillSink store_;
  SpillSink lengths_;
  PendingSink pendingSink_;
  Output out_;
  std::string pending_;
  bool passing_ = false;  // the part is past kCompared and goes straight to the store
  uint64_t start_ = 0;
  size_t count_ = 0;
  std::unordered_map<std::string, size_t> known_;  // a short part's bytes, its number
  std::string error_;
};

}  // namespace wp4conv

#endif
