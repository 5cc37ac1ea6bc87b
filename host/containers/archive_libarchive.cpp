// Archives through libarchive: every format it reads that holds documents, under any of the
// compressions it undoes, and a compressed file that holds no archive as a member of its own.
#include <archive.h>
#include <archive_entry.h>
#include <locale.h>

#include <ctime>
#include <utility>
#include <vector>

#include "container.h"
#include "text.h"

namespace wp4conv::containers {
namespace {

// libarchive converts names to the character set of the thread's locale: while it works,
// that is UTF-8, whatever the process's locale.
class Utf8Names {
 public:
  Utf8Names() {
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    if (utf8 != locale_t{}) previous_ = uselocale(utf8);
  }
  ~Utf8Names() {
    if (previous_ != locale_t{}) uselocale(previous_);
  }
  Utf8Names(const Utf8Names&) = delete;
  Utf8Names& operator=(const Utf8Names&) = delete;

 private:
  locale_t previous_{};
};

// The formats that hold files (not libarchive's "raw", "empty" or "mtree", which take any
// file for one).
using FormatSupport = int (*)(struct archive*);
constexpr FormatSupport kFormats[] = {
    archive_read_support_format_zip,  archive_read_support_format_tar,
    archive_read_support_format_7zip, archive_read_support_format_iso9660,
    archive_read_support_format_lha,  archive_read_support_format_cab,
    archive_read_support_format_rar,  archive_read_support_format_rar5,
    archive_read_support_format_cpio, archive_read_support_format_xar,
};

// The formats that keep names in the code page of the computer that made them, unless they
// say otherwise (ZIP's UTF-8 flag, LHA's and RAR's Unicode names, cabinets' UTF-8 attribute).
constexpr const char* kCodePageFormats[] = {"zip", "lha", "cab", "rar"};

constexpr size_t kBlock = 64 * 1024;

Dates::Time TimeOf(time_t seconds) {
  Dates::Time time;
  time.seconds = static_cast<int64_t>(seconds);
  struct tm fields {};
  if (gmtime_r(&seconds, &fields) != nullptr) {
    time.year = fields.tm_year + 1900;
    time.month = fields.tm_mon + 1;
    time.day = fields.tm_mday;
    time.hour = fields.tm_hour;
    time.minute = fields.tm_min;
    time.second = fields.tm_sec;
  }
  return time;
}

class LibArchive final : public Archive, private ByteSource {
 public:
  explicit LibArchive(RandomAccess& bytes) : bytes_(bytes), block_(kBlock) {}
  ~LibArchive() override { Close(); }
  LibArchive(const LibArchive&) = delete;
  LibArchive& operator=(const LibArchive&) = delete;

  // `raw`: a compressed file's contents as one member, for a compressed file that is no
  // archive.
  bool Open(const NameCoding& coding, bool raw, std::string& error) {
    Close();
    const Utf8Names utf8;
    archive_ = archive_read_new();
    if (archive_ == nullptr) {
      error = "out of memory";
      return false;
    }
    archive_read_support_filter_all(archive_);
    if (raw) {
      archive_read_support_format_raw(archive_);
    } else {
      for (const FormatSupport support : kFormats) support(archive_);
      for (const char* format : kCodePageFormats)
        archive_read_set_format_option(archive_, format, "hdrcharset", coding.charset.c_str());
    }
    archive_read_set_callback_data(archive_, this);
    archive_read_set_read_callback(archive_, ReadBlock);
    archive_read_set_seek_callback(archive_, SeekTo);
    archive_read_set_skip_callback(archive_, SkipBy);
    position_ = 0;
    raw_ = raw;
    // The format is chosen as the first member is read.
    if (archive_read_open1(archive_) < ARCHIVE_WARN ||
        (first_ = archive_read_next_header(archive_, &firstEntry_)) < ARCHIVE_WARN) {
      error = Problem();
      Close();
      return false;
    }
    prefetched_ = true;
    return true;
  }

  bool Next(Member& member, std::string& error) override {
    const Utf8Names utf8;
    member = Member();
    struct archive_entry* entry = firstEntry_;
    const int status = std::exchange(prefetched_, false) ? first_
                                                          : archive_read_next_header(archive_, &entry);
    firstEntry_ = nullptr;
    ++index_;
    dataEnded_ = false;
    if (status == ARCHIVE_EOF) return false;
    if (status < ARCHIVE_WARN) {
      error = Problem();
      return false;
    }
    if (const char* path = archive_entry_pathname(entry); path != nullptr) {
      // The one member of a compressed file is named by the file's header, if at all
      // ("data" otherwise): "" lets its container name it.
      member.path = raw_ && std::string_view(path) == "data" ? "" : ValidUtf8(path);
    } else if (raw_) {
      member.path.clear();
    } else {
      // A name that cannot be read as its archive says (a UTF-8 flag on bytes that are not).
      member.path = "[unnamed " + std::to_string(index_) + "]";
    }
    const char* linked = archive_entry_hardlink(entry);
    switch (archive_entry_filetype(entry)) {
      case AE_IFREG: break;
      case AE_IFDIR: member.type = Member::Type::kFolder; break;
      case AE_IFLNK:
        member.type = Member::Type::kOther;
        member.what = "a symbolic link";
        if (const char* target = archive_entry_symlink(entry); target != nullptr)
          member.what += " to " + ValidUtf8(target);
        break;
      default:
        if (linked == nullptr) {
          member.type = Member::Type::kOther;
          member.what = "a device or a special file";
        }
    }
    if (linked != nullptr && member.type == Member::Type::kFile) {
      member.type = Member::Type::kOther;
      member.what = "a hard link to " + ValidUtf8(linked) + ", converted there";
    }
    if (archive_entry_size_is_set(entry) != 0 && archive_entry_size(entry) >= 0)
      member.size = static_cast<uint64_t>(archive_entry_size(entry));
    // A time of 0 is one the archive did not keep.
    if (archive_entry_mtime_is_set(entry) != 0 && archive_entry_mtime(entry) != 0)
      member.dates.modified = TimeOf(archive_entry_mtime(entry));
    if (archive_entry_atime_is_set(entry) != 0 && archive_entry_atime(entry) != 0)
      member.dates.accessed = TimeOf(archive_entry_atime(entry));
    if (archive_entry_birthtime_is_set(entry) != 0 && archive_entry_birthtime(entry) != 0)
      member.dates.created = TimeOf(archive_entry_birthtime(entry));
    if (archive_entry_is_data_encrypted(entry) != 0) member.unreadable = "encrypted";
    return true;
  }

  ByteSource& Data() override { return *this; }

  std::string Format() const override {
    const char* name = archive_format_name(archive_);
    return raw_ || name == nullptr ? "" : name;
  }

  std::string Compression() const override {
    if (archive_filter_count(archive_) < 2) return "";
    const char* name = archive_filter_name(archive_, 0);
    return name != nullptr ? name : "";
  }

 private:
  // The member's bytes.
  int64_t Read(void* buffer, size_t wanted, std::string& error) override {
    if (dataEnded_ || wanted == 0) return 0;
    const la_ssize_t got = archive_read_data(archive_, buffer, wanted);
    if (got < 0) {
      error = Problem();
      return -1;
    }
    dataEnded_ = got == 0;
    return static_cast<int64_t>(got);
  }
  bool Seek(uint64_t) override { return false; }

  // What went wrong, and where in the archive's own bytes.
  std::string Problem() {
    std::string problem = !readError_.empty() ? readError_
                          : archive_error_string(archive_) != nullptr
                              ? ValidUtf8(archive_error_string(archive_))
                              : "cannot be read";
    return problem + " (near byte " + std::to_string(position_) + ")";
  }

  void Close() {
    if (archive_ != nullptr) archive_read_free(archive_);
    archive_ = nullptr;
  }

  static la_ssize_t ReadBlock(struct archive*, void* self, const void** block) {
    auto& reader = *static_cast<LibArchive*>(self);
    std::string error;
    const int64_t got =
        reader.bytes_.ReadAt(reader.position_, reader.block_.data(), reader.block_.size(), error);
    if (got < 0) {
      reader.readError_ = error;
      return -1;
    }
    *block = reader.block_.data();
    reader.position_ += static_cast<uint64_t>(got);
    return static_cast<la_ssize_t>(got);
  }

  static la_int64_t SeekTo(struct archive*, void* self, la_int64_t offset, int whence) {
    auto& reader = *static_cast<LibArchive*>(self);
    const auto size = static_cast<la_int64_t>(reader.bytes_.size());
    const la_int64_t base = whence == SEEK_SET   ? 0
                            : whence == SEEK_CUR ? static_cast<la_int64_t>(reader.position_)
                                                 : size;
    const la_int64_t target = base + offset;
    if (target < 0 || target > size) return ARCHIVE_FATAL;
    reader.position_ = static_cast<uint64_t>(target);
    return target;
  }

  static la_int64_t SkipBy(struct archive*, void* self, la_int64_t request) {
    auto& reader = *static_cast<LibArchive*>(self);
    const uint64_t left = reader.bytes_.size() - std::min(reader.bytes_.size(), reader.position_);
    const uint64_t step = std::min<uint64_t>(left, request > 0 ? static_cast<uint64_t>(request) : 0);
    reader.position_ += step;
    return static_cast<la_int64_t>(step);
  }

  RandomAccess& bytes_;
  std::vector<char> block_;
  struct archive* archive_ = nullptr;
  uint64_t position_ = 0;  // in the archive's own bytes, where the next block is read
  std::string readError_;
  size_t index_ = 0;
  // The first member's header, read by Open, and what reading it returned.
  struct archive_entry* firstEntry_ = nullptr;
  int first_ = ARCHIVE_OK;
  bool prefetched_ = false;
  bool raw_ = false;
  bool dataEnded_ = false;
};

}  // namespace

std::unique_ptr<Archive> Archive::Open(RandomAccess& bytes, const NameCoding& coding,
                                       std::string& error) {
  auto reader = std::make_unique<LibArchive>(bytes);
  if (reader->Open(coding, false, error)) return reader;
  // A compressed file with no archive inside is one member, its contents.
  std::string rawError;
  if (reader->Open(coding, true, rawError) && !reader->Compression().empty()) {
    error.clear();
    return reader;
  }
  return nullptr;
}

std::string_view ArchivesMissing() { return ""; }

}  // namespace wp4conv::containers
