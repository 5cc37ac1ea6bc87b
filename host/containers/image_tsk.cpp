// Disk images through The Sleuth Kit: a FAT12, FAT16 or FAT32 volume, or a disk whose
// partition table (MBR or GPT) holds such volumes. The Sleuth Kit follows the folders and the
// clusters; the names and dates come from the directory entries themselves, as stored (the
// Sleuth Kit's own names give '^' for every byte beyond ASCII).

// The Sleuth Kit's headers, in the order they build on one another.
// clang-format off
#include <tsk/base/tsk_base.h>
#include <tsk/img/tsk_img.h>
#include <tsk/vs/tsk_vs.h>
#include <tsk/fs/tsk_fs.h>
// clang-format on

#include <cstdlib>
#include <ctime>
#include <set>

#include "container.h"
#include "loaded_library.h"
#include "text.h"

namespace wp4conv::containers {
namespace {

// ---------------------------------------------------------------- the library

// The routines of The Sleuth Kit wp4conv calls, found when the first image is opened.
// clang-format off
#define WP4_TSK_ROUTINES(X) \
  X(tsk_error_get) X(tsk_error_reset) X(tsk_error_set_errno) X(tsk_error_set_errstr) \
  X(tsk_fs_block_walk) X(tsk_fs_close) X(tsk_fs_dir_close) X(tsk_fs_dir_get_name) \
  X(tsk_fs_dir_getsize) X(tsk_fs_dir_open_meta) X(tsk_fs_file_close) X(tsk_fs_file_open_meta) \
  X(tsk_fs_file_read) X(tsk_fs_open_img) X(tsk_fs_read) X(tsk_img_close) \
  X(tsk_img_open_external) X(tsk_vs_close) X(tsk_vs_open) X(tsk_vs_part_get)
// clang-format on

struct Routines {
#define WP4_DECLARE(name) decltype(&::name) name = nullptr;
  WP4_TSK_ROUTINES(WP4_DECLARE)
#undef WP4_DECLARE
};

// Set once, by the first Load: read only after it.
const Routines* tsk = nullptr;

// Loads The Sleuth Kit once; false, with the reason, when it cannot be.
bool Load(std::string& error) {
  static std::string problem;
  static const bool loaded = [] {
    static LoadedLibrary library;
    static Routines routines;
    if (!library.Load(WP4CONV_LIBTSK, problem)) return false;
#define WP4_FIND(name) \
  if (!library.Find(#name, routines.name)) problem = WP4CONV_LIBTSK " has no " #name;
    WP4_TSK_ROUTINES(WP4_FIND)
#undef WP4_FIND
    if (problem.empty()) tsk = &routines;
    return problem.empty();
  }();
  if (!loaded) error = problem + "; wp4conv reads no disk images without it";
  return loaded;
}

// ---------------------------------------------------------------- the image's bytes

// The Sleuth Kit reads an image it did not open through a record that begins with its own,
// zeroed, and freed by the close routine it is given.
struct ExternalImage {
  TSK_IMG_INFO info;
  RandomAccess* bytes;
};

ssize_t ReadImage(TSK_IMG_INFO* image, TSK_OFF_T offset, char* buffer, size_t wanted) {
  RandomAccess& bytes = *reinterpret_cast<ExternalImage*>(image)->bytes;
  size_t got = 0;
  std::string error;
  while (got < wanted && offset >= 0) {
    const int64_t more =
        bytes.ReadAt(static_cast<uint64_t>(offset) + got, buffer + got, wanted - got, error);
    if (more < 0) {
      tsk->tsk_error_reset();
      tsk->tsk_error_set_errno(TSK_ERR_IMG_READ);
      tsk->tsk_error_set_errstr("%s", error.c_str());
      return -1;
    }
    if (more == 0) break;
    got += static_cast<size_t>(more);
  }
  return static_cast<ssize_t>(got);
}

void CloseImage(TSK_IMG_INFO* image) { free(image); }
void DescribeImage(TSK_IMG_INFO*, FILE*) {}

std::string TskProblem() {
  const char* problem = tsk->tsk_error_get();
  std::string text = problem != nullptr && *problem != '\0' ? ValidUtf8(problem) : "cannot be read";
  tsk->tsk_error_reset();
  // The Sleuth Kit's messages end their lines themselves.
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// ---------------------------------------------------------------- directory entries

// A FAT directory entry, as stored: the name in 8 + 3 bytes padded with spaces, attributes,
// the dates and times, the first cluster and the size.
constexpr size_t kEntrySize = 32;
constexpr size_t kBootSector = 512;
constexpr size_t kNameLength = 8, kExtensionLength = 3;
constexpr uint8_t kAttributeVolume = 0x08, kAttributeFolder = 0x10;
constexpr uint8_t kDeletedMark = 0xE5;  // first byte of a deleted entry's name
constexpr uint8_t kStoredE5 = 0x05;     // first byte 0xE5 of a live name, as stored
constexpr char kLostFirstByte = '_';    // a deleted name's first byte, which is lost
constexpr size_t kCreatedTenthsAt = 13, kCreatedTimeAt = 14, kCreatedDateAt = 16,
                 kAccessedDateAt = 18, kHighClusterAt = 20, kWrittenTimeAt = 22,
                 kWrittenDateAt = 24, kLowClusterAt = 26, kSizeAt = 28;

uint32_t Little16(const uint8_t* bytes) { return uint32_t{bytes[0]} | (uint32_t{bytes[1]} << 8); }
uint32_t Little32(const uint8_t* bytes) { return Little16(bytes) | (Little16(bytes + 2) << 16); }

// A FAT date (years from 1980, month, day) and time (hours, minutes, two-second steps), read
// in the local zone for an instant; none for a zero or impossible date.
std::optional<Dates::Time> FatTime(uint32_t date, uint32_t time, bool timeOfDay,
                                   uint32_t hundredths = 0) {
  Dates::Time when;
  when.year = 1980 + static_cast<int>(date >> 9);
  when.month = static_cast<int>((date >> 5) & 0x0F);
  when.day = static_cast<int>(date & 0x1F);
  when.timeOfDay = timeOfDay;
  if (timeOfDay) {
    when.hour = static_cast<int>(time >> 11);
    when.minute = static_cast<int>((time >> 5) & 0x3F);
    when.second = static_cast<int>((time & 0x1F) * 2 + hundredths / 100);
  }
  if (date == 0 || when.month < 1 || when.month > 12 || when.day < 1 || when.hour > 23 ||
      when.minute > 59 || when.second > 59)
    return std::nullopt;
  struct tm fields {};
  fields.tm_year = when.year - 1900;
  fields.tm_mon = when.month - 1;
  fields.tm_mday = when.day;
  fields.tm_hour = when.hour;
  fields.tm_min = when.minute;
  fields.tm_sec = when.second;
  fields.tm_isdst = -1;
  when.seconds = static_cast<int64_t>(mktime(&fields));
  return when;
}

struct Entry {
  std::string storedName;  // "NAME    EXT" without its padding, as "NAME.EXT"
  uint8_t attributes = 0;
  bool deleted = false;
  uint32_t firstCluster = 0;
  uint32_t size = 0;
  Dates dates;
};

Entry ParseEntry(const uint8_t* bytes) {
  Entry entry;
  entry.attributes = bytes[11];
  entry.deleted = bytes[0] == kDeletedMark;
  const auto trimmed = [](const uint8_t* part, size_t length) {
    std::string text(reinterpret_cast<const char*>(part), length);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  };
  entry.storedName = trimmed(bytes, kNameLength);
  if (!entry.storedName.empty() && static_cast<uint8_t>(entry.storedName[0]) == kStoredE5)
    entry.storedName[0] = static_cast<char>(kDeletedMark);
  const std::string extension = trimmed(bytes + kNameLength, kExtensionLength);
  if (!extension.empty()) entry.storedName += "." + extension;
  entry.firstCluster = Little16(bytes + kLowClusterAt) | (Little16(bytes + kHighClusterAt) << 16);
  entry.size = Little32(bytes + kSizeAt);
  entry.dates.local = true;
  entry.dates.modified =
      FatTime(Little16(bytes + kWrittenDateAt), Little16(bytes + kWrittenTimeAt), true);
  entry.dates.created = FatTime(Little16(bytes + kCreatedDateAt), Little16(bytes + kCreatedTimeAt),
                                true, bytes[kCreatedTenthsAt]);
  entry.dates.accessed = FatTime(Little16(bytes + kAccessedDateAt), 0, false);
  return entry;
}

// Where a FAT volume keeps its folders' entries and its clusters, from its boot sector, in
// the Sleuth Kit's terms: a file's address counts the 32-byte entries from the first sector
// after the FATs (the fixed root folder of FAT12 and FAT16, the first cluster of FAT32), the
// first of them being address 3; a block is a sector.
constexpr TSK_INUM_T kFirstFileAddress = 3;

struct FatGeometry {
  uint32_t sectorSize = 0;
  uint32_t clusterSectors = 0;
  uint64_t entriesStart = 0;   // the first sector after the FATs
  uint64_t clustersStart = 0;  // the sector of cluster 2, the first
  uint64_t lastCluster = 0;

  bool Read(const uint8_t* boot) {
    sectorSize = Little16(boot + 11);
    clusterSectors = boot[13];
    const uint32_t reserved = Little16(boot + 14), fats = boot[16],
                   rootEntries = Little16(boot + 17);
    const uint32_t fatSectors =
        Little16(boot + 22) != 0 ? Little16(boot + 22) : Little32(boot + 36);
    const uint64_t sectors = Little16(boot + 19) != 0 ? Little16(boot + 19) : Little32(boot + 32);
    if (sectorSize < kEntrySize || clusterSectors == 0) return false;
    entriesStart = reserved + uint64_t{fats} * fatSectors;
    clustersStart =
        entriesStart + (uint64_t{rootEntries} * kEntrySize + sectorSize - 1) / sectorSize;
    if (sectors <= clustersStart) return false;
    lastCluster = 1 + (sectors - clustersStart) / clusterSectors;
    return true;
  }
  // The byte offset, within the volume, of file `address`'s directory entry.
  uint64_t EntryOffset(TSK_INUM_T address) const {
    const uint64_t perSector = sectorSize / kEntrySize;
    const uint64_t index = address - kFirstFileAddress;
    return (entriesStart + index / perSector) * sectorSize + (index % perSector) * kEntrySize;
  }
  uint64_t ClusterSector(uint64_t cluster) const {
    return clustersStart + (cluster - 2) * clusterSectors;
  }
};

// ---------------------------------------------------------------- a file's bytes

class FileSource final : public ByteSource {
 public:
  explicit FileSource(TSK_FS_FILE* file)
      : file_(file), size_(file->meta != nullptr ? static_cast<uint64_t>(file->meta->size) : 0) {}
  ~FileSource() override { tsk->tsk_fs_file_close(file_); }
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  int64_t Read(void* buffer, size_t wanted, std::string& error) override {
    if (offset_ >= size_ || wanted == 0) return 0;
    const size_t count = static_cast<size_t>(std::min<uint64_t>(wanted, size_ - offset_));
    const ssize_t got =
        tsk->tsk_fs_file_read(file_, static_cast<TSK_OFF_T>(offset_), static_cast<char*>(buffer),
                              count, TSK_FS_FILE_READ_FLAG_NONE);
    if (got < 0) {
      error = TskProblem() + " (at byte " + std::to_string(offset_) + " of the file)";
      return -1;
    }
    offset_ += static_cast<uint64_t>(got);
    return static_cast<int64_t>(got);
  }

  bool Seek(uint64_t offset) override {
    if (offset > size_) return false;
    offset_ = offset;
    return true;
  }

 private:
  TSK_FS_FILE* file_;
  uint64_t size_;
  uint64_t offset_ = 0;
};

// ---------------------------------------------------------------- the image

// The sector size of an image that does not say (a disk image says in its volumes).
constexpr unsigned kSectorSize = 512;

// Deeper than any FAT volume's folders: a cycle in a damaged one ends here.
constexpr int kDeepestFolder = 64;

class TskImage final : public Image {
 public:
  TskImage(std::unique_ptr<RandomAccess> bytes, const NameCoding& coding)
      : bytes_(std::move(bytes)), coding_(coding) {}
  ~TskImage() override {
    for (const Volume& volume : volumes_) tsk->tsk_fs_close(volume.fs);
    if (volumes_table_ != nullptr) tsk->tsk_vs_close(volumes_table_);
    if (image_ != nullptr) tsk->tsk_img_close(image_);
  }
  TskImage(const TskImage&) = delete;
  TskImage& operator=(const TskImage&) = delete;

  bool Open(std::string& error) {
    auto* external = static_cast<ExternalImage*>(calloc(1, sizeof(ExternalImage)));
    if (external == nullptr) {
      error = "out of memory";
      return false;
    }
    external->bytes = bytes_.get();
    image_ = tsk->tsk_img_open_external(external, static_cast<TSK_OFF_T>(bytes_->size()),
                                        kSectorSize, ReadImage, CloseImage, DescribeImage);
    if (image_ == nullptr) {
      free(external);
      error = TskProblem();
      return false;
    }
    if (TSK_FS_INFO* fs = OpenFat(0); fs != nullptr) {
      volumes_.push_back({fs, 0, {}});
      return Measure(volumes_.back(), error);
    }
    const std::string volumeProblem = TskProblem();
    volumes_table_ = tsk->tsk_vs_open(image_, 0, TSK_VS_TYPE_DETECT);
    if (volumes_table_ == nullptr) {
      error = "no FAT volume and no partition table: " + volumeProblem;
      return false;
    }
    unsigned number = 0;
    for (TSK_PNUM_T i = 0; i < volumes_table_->part_count; ++i) {
      const TSK_VS_PART_INFO* part = tsk->tsk_vs_part_get(volumes_table_, i);
      if (part == nullptr || (part->flags & TSK_VS_PART_FLAG_ALLOC) == 0) continue;
      ++number;
      TSK_FS_INFO* fs = OpenFat(static_cast<TSK_OFF_T>(part->start) * volumes_table_->block_size);
      if (fs != nullptr) {
        volumes_.push_back({fs, number, {}});
        if (!Measure(volumes_.back(), error)) return false;
      } else {
        tsk->tsk_error_reset();
        notes_.push_back("partition " + std::to_string(number) + " (" +
                         ValidUtf8(part->desc != nullptr ? part->desc : "") +
                         "): not a FAT volume; left alone");
      }
    }
    if (volumes_.empty()) {
      error = "a partitioned disk with no FAT volume";
      return false;
    }
    return true;
  }

  bool List(bool deleted, std::vector<Member>& members, std::vector<std::string>& damage,
            std::string& error) override {
    for (const Volume& volume : volumes_) {
      std::set<TSK_INUM_T> visited;
      if (!ListFolder(volume, volume.fs->root_inum, "", false, deleted, 0, visited, members,
                      damage) &&
          volumes_.size() == 1) {
        error = damage.back();
        damage.pop_back();
        return false;
      }
    }
    return true;
  }

  const std::vector<std::string>& LeftAlone() const override { return notes_; }

  std::unique_ptr<ByteSource> Open(const Member& member, std::string& error) override {
    for (const Volume& volume : volumes_) {
      if (volume.partition != member.partition) continue;
      TSK_FS_FILE* file =
          tsk->tsk_fs_file_open_meta(volume.fs, nullptr, static_cast<TSK_INUM_T>(member.address));
      if (file == nullptr) {
        error = TskProblem();
        return nullptr;
      }
      return std::make_unique<FileSource>(file);
    }
    error = "no such partition";
    return nullptr;
  }

  std::string Format() const override {
    std::string format;
    for (const Volume& volume : volumes_) {
      if (!format.empty()) format += ", ";
      format += FatName(volume.fs->ftype);
      if (volume.partition != 0) format += " (partition " + std::to_string(volume.partition) + ")";
    }
    return format;
  }

 private:
  struct Volume {
    TSK_FS_INFO* fs;
    unsigned partition;
    FatGeometry geometry;
  };

  static const char* FatName(TSK_FS_TYPE_ENUM type) {
    switch (type) {
      case TSK_FS_TYPE_FAT12: return "FAT12";
      case TSK_FS_TYPE_FAT16: return "FAT16";
      case TSK_FS_TYPE_FAT32: return "FAT32";
      default: return "FAT";
    }
  }

  // A FAT12, FAT16 or FAT32 volume at `offset`, or null.
  TSK_FS_INFO* OpenFat(TSK_OFF_T offset) {
    TSK_FS_INFO* fs = tsk->tsk_fs_open_img(image_, offset, TSK_FS_TYPE_FAT_DETECT);
    if (fs == nullptr) return nullptr;
    if (fs->ftype != TSK_FS_TYPE_FAT12 && fs->ftype != TSK_FS_TYPE_FAT16 &&
        fs->ftype != TSK_FS_TYPE_FAT32) {
      tsk->tsk_fs_close(fs);
      tsk->tsk_error_reset();
      tsk->tsk_error_set_errstr("an exFAT volume, which wp4conv does not read");
      return nullptr;
    }
    return fs;
  }

  // Reads the volume's boot sector for where its entries and clusters are.
  static bool Measure(Volume& volume, std::string& error) {
    uint8_t boot[kBootSector];
    if (tsk->tsk_fs_read(volume.fs, 0, reinterpret_cast<char*>(boot), sizeof boot) !=
            static_cast<ssize_t>(sizeof boot) ||
        !volume.geometry.Read(boot)) {
      error = "the FAT volume's boot sector cannot be read";
      return false;
    }
    return true;
  }

  // The directory entry of file `address`, as stored.
  static bool ReadEntry(const Volume& volume, TSK_INUM_T address, Entry& entry) {
    if (address < kFirstFileAddress || address > volume.fs->last_inum) return false;
    uint8_t bytes[kEntrySize];
    if (tsk->tsk_fs_read(volume.fs, static_cast<TSK_OFF_T>(volume.geometry.EntryOffset(address)),
                         reinterpret_cast<char*>(bytes),
                         kEntrySize) != static_cast<ssize_t>(kEntrySize))
      return false;
    entry = ParseEntry(bytes);
    return true;
  }

  static TSK_WALK_RET_ENUM NoteAllocated(const TSK_FS_BLOCK* block, void* allocated) {
    if ((block->flags & TSK_FS_BLOCK_FLAG_ALLOC) == 0) return TSK_WALK_CONT;
    *static_cast<bool*>(allocated) = true;
    return TSK_WALK_STOP;
  }

  // Whether the clusters a deleted file held, one after another from its first as FAT
  // allocates them on a disk that is not fragmented, are all still free: then its bytes are
  // as it left them, unless a file written since has come and gone there too.
  static std::string WhyNotWhole(const Volume& volume, const Entry& entry) {
    if (entry.size == 0) return "";
    const FatGeometry& geometry = volume.geometry;
    if (entry.firstCluster < 2) return "its first cluster is not known";
    const uint64_t clusterBytes = uint64_t{geometry.clusterSectors} * geometry.sectorSize;
    const uint64_t clusters = (entry.size + clusterBytes - 1) / clusterBytes;
    if (entry.firstCluster + clusters - 1 > geometry.lastCluster)
      return "its clusters would run past the end of the volume";
    bool allocated = false;
    const uint64_t first = geometry.ClusterSector(entry.firstCluster);
    const uint64_t last = geometry.ClusterSector(entry.firstCluster + clusters) - 1;
    const auto flags = static_cast<TSK_FS_BLOCK_WALK_FLAG_ENUM>(TSK_FS_BLOCK_WALK_FLAG_ALLOC |
                                                                TSK_FS_BLOCK_WALK_FLAG_UNALLOC |
                                                                TSK_FS_BLOCK_WALK_FLAG_AONLY);
    if (tsk->tsk_fs_block_walk(volume.fs, first, last, flags, NoteAllocated, &allocated) != 0) {
      tsk->tsk_error_reset();
      return "its clusters cannot be read";
    }
    return allocated ? "its clusters have been given to another file since" : "";
  }

  // Adds the entries of the folder at `address`, whose path is `path` ("" for the root), and
  // of the folders in it; false, with a note, when it cannot be read.
  bool ListFolder(const Volume& volume, TSK_INUM_T address, const std::string& path, bool inDeleted,
                  bool deleted, int depth, std::set<TSK_INUM_T>& visited,
                  std::vector<Member>& members, std::vector<std::string>& notes) {
    TSK_FS_DIR* folder = tsk->tsk_fs_dir_open_meta(volume.fs, address);
    if (folder == nullptr) {
      notes.push_back((path.empty() ? std::string("the root folder") : path) +
                      ": cannot read the folder: " + TskProblem());
      return false;
    }
    const size_t count = tsk->tsk_fs_dir_getsize(folder);
    for (size_t i = 0; i < count; ++i) {
      const TSK_FS_NAME* name = tsk->tsk_fs_dir_get_name(folder, i);
      if (name == nullptr || name->name == nullptr || TSK_FS_ISDOT(name->name)) continue;
      if (name->type == TSK_FS_NAME_TYPE_VIRT || name->type == TSK_FS_NAME_TYPE_VIRT_DIR) continue;
      const bool unallocated = (name->flags & TSK_FS_NAME_FLAG_UNALLOC) != 0;
      if (unallocated && !deleted) continue;
      Entry entry;
      if (!ReadEntry(volume, name->meta_addr, entry)) continue;
      if ((entry.attributes & kAttributeVolume) != 0 && (entry.attributes & kAttributeFolder) == 0)
        continue;  // the volume's label
      Member member;
      member.deleted = inDeleted || unallocated || entry.deleted;
      std::string stored = entry.storedName;
      if (entry.deleted && !stored.empty()) stored[0] = kLostFirstByte;
      const std::string decoded = DecodeName(stored, *coding_.glyphs);
      if (decoded != stored || entry.deleted) member.storedName = entry.storedName;
      member.path = path.empty() ? decoded : path + "/" + decoded;
      member.dates = entry.dates;
      member.partition = volume.partition;
      member.address = name->meta_addr;
      if (name->shrt_name != nullptr && name->shrt_name[0] != '\0' &&
          std::string_view(name->name) != name->shrt_name)
        member.longName = ValidUtf8(name->name);
      if ((entry.attributes & kAttributeFolder) != 0) {
        member.type = Member::Type::kFolder;
        members.push_back(member);
        if (depth + 1 < kDeepestFolder && visited.insert(name->meta_addr).second)
          ListFolder(volume, name->meta_addr, member.path, member.deleted, deleted, depth + 1,
                     visited, members, notes);
        continue;
      }
      member.size = entry.size;
      if (unallocated || entry.deleted) member.unreadable = WhyNotWhole(volume, entry);
      members.push_back(std::move(member));
    }
    tsk->tsk_fs_dir_close(folder);
    return true;
  }

  std::unique_ptr<RandomAccess> bytes_;
  NameCoding coding_;
  TSK_IMG_INFO* image_ = nullptr;
  TSK_VS_INFO* volumes_table_ = nullptr;
  std::vector<Volume> volumes_;
  std::vector<std::string> notes_;
};

}  // namespace

std::unique_ptr<Image> Image::Open(std::unique_ptr<RandomAccess> bytes, const NameCoding& coding,
                                   std::string& error) {
  if (!Load(error)) return nullptr;
  auto image = std::make_unique<TskImage>(std::move(bytes), coding);
  if (!image->Open(error)) return nullptr;
  return image;
}

std::string_view ImagesMissing() { return ""; }

}  // namespace wp4conv::containers
