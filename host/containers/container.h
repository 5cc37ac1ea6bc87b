// Files that hold other files, read as folders: archives (ZIP, tar with any compression, 7-Zip,
// ISO 9660, LHA, cabinets, RAR, cpio: what libarchive reads) and disk images (FAT12, FAT16 and
// FAT32 volumes, alone or in the partitions of a disk, through The Sleuth Kit). Each is
// recognised by its structure, never by its name; its members are listed with their names
// made UTF-8, their types, sizes and dates, and each member's bytes are read as a ByteSource
// while it is converted: nothing is extracted to disk.
// archive_libarchive.cpp and image_tsk.cpp implement the readers; archive_none.cpp and
// image_none.cpp stand in for them in a build without the libraries, saying so.
#ifndef WP4CONV_CONTAINER_H
#define WP4CONV_CONTAINER_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "charset.h"
#include "host_io.h"

namespace wp4conv::containers {

// ------------------------------------------------------------------ bytes read at any offset

class RandomAccess {
 public:
  virtual ~RandomAccess() = default;
  virtual uint64_t size() const = 0;
  // Up to `wanted` bytes from `offset`: the count (0 at the end), -1 with the reason.
  virtual int64_t ReadAt(uint64_t offset, void* buffer, size_t wanted, std::string& error) = 0;
};

// A seekable source of `size` bytes, read at any offset by moving it.
class SourceBytes final : public RandomAccess {
 public:
  SourceBytes(ByteSource& source, uint64_t size) : source_(source), size_(size) {}
  uint64_t size() const override { return size_; }
  int64_t ReadAt(uint64_t offset, void* buffer, size_t wanted, std::string& error) override;

 private:
  ByteSource& source_;
  uint64_t size_;
  uint64_t position_ = UINT64_MAX;  // unknown until the first move
};

// Bytes held in memory, shared by every reader of them.
class MemoryBytes final : public RandomAccess {
 public:
  explicit MemoryBytes(std::shared_ptr<const std::string> bytes) : bytes_(std::move(bytes)) {}
  uint64_t size() const override { return bytes_->size(); }
  int64_t ReadAt(uint64_t offset, void* buffer, size_t wanted, std::string& error) override;

 private:
  std::shared_ptr<const std::string> bytes_;
};

// ------------------------------------------------------------------ what a file is

enum class Family : uint8_t { kArchive, kImage };

struct Kind {
  Family family;
  std::string_view name;  // for scripts: "zip", "tar", "7z", "iso9660", "fat", "disk", ...
  std::string_view what;  // for people: "a ZIP archive"
};

// What the first bytes of `source` show it to hold, or null for a file that holds no others.
// `identified` is the kind identification gave it ("zip", "gzip", ...). Reads at most the
// first 36 KB (ISO 9660 keeps its signature at 32 KB), and only that far when the first 4 KB
// may be an image's.
const Kind* Recognise(PeekSource& source, std::string_view identified);

// ------------------------------------------------------------------ members

// Dates as the container keeps them. An archive's are instants; a FAT volume keeps local time
// with no zone, so its dates are given as stored (`local`) and read in the local zone where an
// instant is needed.
struct Dates {
  struct Time {
    int64_t seconds = 0;  // since 1970 (UTC), or, with `local`, the stored local time read
                          // in the local zone
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;  // as stored
    bool timeOfDay = true;  // false: a date alone (FAT's access date)
  };
  bool local = false;
  std::optional<Time> modified, accessed, created;
};

struct Member {
  enum class Type : uint8_t { kFile, kFolder, kOther };
  // The member's path as stored, made valid UTF-8, its folders separated by '/'.
  std::string path;
  // The stored bytes of the member's own name where they are not its UTF-8 form (a name in a
  // code page), for the record.
  std::string storedName;
  Type type = Type::kFile;
  std::string what;  // kOther: "a symbolic link to X", "a device"
  std::optional<uint64_t> size;
  Dates dates;
  bool deleted = false;    // a deleted file or folder of a disk image, or one inside such
  std::string unreadable;  // why its bytes cannot be read ("encrypted"), or ""
  std::string longName;    // a FAT file's long (VFAT) name, when it has one
  // Where a disk image keeps it: the partition (1 on for a partitioned disk, 0 for a lone
  // volume) and the file's address in its file system.
  unsigned partition = 0;
  uint64_t address = 0;
};

// A member's path as messages show it: its folders separated by '/' (a '\\' separates them
// too), without empty and "." parts.
std::string PlainPath(std::string_view path);

// The path a member's output takes beneath its container's folder: `path`'s folders and name,
// each made a name a file system takes ("." and empty parts left out; ".." and control
// characters written %2E%2E and %XX), joined by '/'; "" when nothing is left.
std::string SafePath(std::string_view path);

// Text in a code page (the names that ZIP, LHA and FAT keep without a character set of their
// own) as UTF-8 through `glyphs`; control characters stay themselves.
std::string DecodeName(std::string_view stored, const GlyphTable& glyphs);

// ------------------------------------------------------------------ readers

// How members' names are read where the container does not say: the code page named by
// `charset` (an iconv name), whose glyphs are `glyphs`.
struct NameCoding {
  std::string charset = kDefaultCharset;
  const GlyphTable* glyphs = nullptr;
};

// An archive read one member after another in the order it stores them.
class Archive {
 public:
  virtual ~Archive() = default;
  // Opens the archive in `bytes`, which must outlive it. Null with the reason when it cannot be
  // read (ArchivesMissing() in a build with no reader of archives).
  static std::unique_ptr<Archive> Open(RandomAccess& bytes, const NameCoding& coding,
                                       std::string& error);
  // The next member; false at the end (`error` "") or where the archive cannot be read on
  // (`error` says why and where).
  virtual bool Next(Member& member, std::string& error) = 0;
  // The bytes of the member Next gave last, from its start, until Next is called again.
  virtual ByteSource& Data() = 0;
  // The archive's format as the reader names it ("ZIP 2.0 (deflation)", "GNU tar format")
  // and its compression ("gzip"), or "".
  virtual std::string Format() const = 0;
  virtual std::string Compression() const = 0;
};

// A disk image whose files can be read in any order.
class Image {
 public:
  virtual ~Image() = default;
  // Opens the FAT volume, or the partitioned disk's FAT volumes, in `bytes`. Null with the
  // reason when there is none that can be read (ImagesMissing() in a build with no reader).
  static std::unique_ptr<Image> Open(std::unique_ptr<RandomAccess> bytes, const NameCoding& coding,
                                     std::string& error);
  // Every file and folder, each folder's entries in the order they are stored, with deleted
  // ones when `deleted`; `damage` gets what could not be listed (a folder that cannot be
  // read). False with the reason when nothing can be listed.
  virtual bool List(bool deleted, std::vector<Member>& members, std::vector<std::string>& damage,
                    std::string& error) = 0;
  // What the image holds that was left alone (a partition of another kind).
  virtual const std::vector<std::string>& LeftAlone() const = 0;
  // The bytes of a file List gave.
  virtual std::unique_ptr<ByteSource> Open(const Member& member, std::string& error) = 0;
  // "FAT12", "FAT16", "FAT32", or "a disk with 2 partitions".
  virtual std::string Format() const = 0;
};

// Why this build cannot read archives or disk images ("" when it can).
std::string_view ArchivesMissing();
std::string_view ImagesMissing();

}  // namespace wp4conv::containers

#endif
