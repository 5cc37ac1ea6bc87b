// Archives through libarchive: every format it reads that holds documents, under any of the
// compressions it undoes, and a compressed file that holds no archive as a member of its own.
#include <archive.h>
#include <archive_entry.h>
#include <locale.h>

#include <ctime>
#include <utility>
#include <vector>

#include "container.h"
#include "loaded_library.h"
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

// The routines of libarchive wp4conv calls, found when the first archive is opened.
// clang-format off
#define WP4_LIBARCHIVE_ROUTINES(X) \
  X(archive_entry_atime) X(archive_entry_atime_is_set) X(archive_entry_birthtime) \
  X(archive_entry_birthtime_is_set) X(archive_entry_filetype) X(archive_entry_hardlink) \
  X(archive_entry_is_data_encrypted) X(archive_entry_mtime) X(archive_entry_mtime_is_set) \
  X(archive_entry_pathname) X(archive_entry_size) X(archive_entry_size_is_set) \
  X(archive_entry_symlink) X(archive_error_string) X(archive_filter_count) \
  X(archive_filter_name) X(archive_format_name) X(archive_read_data) X(archive_read_free) \
  X(archive_read_new) X(archive_read_next_header) X(archive_read_open1) \
  X(archive_read_set_callback_data) X(archive_read_set_format_option) \
  X(archive_read_set_read_callback) X(archive_read_set_seek_callback) \
  X(archive_read_set_skip_callback) X(archive_read_support_filter_all) \
  X(archive_read_support_format_7zip) X(archive_read_support_format_cab) \
  X(archive_read_support_format_cpio) X(archive_read_support_format_iso9660) \
  X(archive_read_support_format_lha) X(archive_read_support_format_rar) \
  X(archive_read_support_format_rar5) X(archive_read_support_format_raw) \
  X(archive_read_support_format_tar) X(archive_read_support_format_xar) \
  X(archive_read_support_format_zip)
// clang-format on

struct Routines {
#define WP4_DECLARE(name) decltype(&::name) name = nullptr;
  WP4_LIBARCHIVE_ROUTINES(WP4_DECLARE)
#undef WP4_DECLARE
};

// Loads libarchive once; null, with the reason, when it cannot be.
const Routines* Load(std::string& error) {
  static std::string problem;
  static const Routines* const loaded = []() -> const Routines* {
    static LoadedLibrary library;
    static Routines routines;
    if (!library.Load(WP4CONV_LIBARCHIVE, problem)) return nullptr;
#define WP4_FIND(name) \
  if (!library.Find(#name, routines.name)) problem = WP4CONV_LIBARCHIVE " has no " #name;
    WP4_LIBARCHIVE_ROUTINES(WP4_FIND)
#undef WP4_FIND
    return problem.empty() ? &routines : nullptr;
  }();
  if (loaded == nullptr) error = problem + "; wp4conv reads no archives without it";
  return loaded;
}

// The formats that hold files (not libarchive's "raw", "empty" or "mtree", which take any
// file for one).
using FormatSupport = int (*)(struct archive*);
constexpr FormatSupport Routines::*kFormats[] = {
    &Routines::archive_read_support_format_zip,  &Routines::archive_read_support_format_tar,
    &Routines::archive_read_support_format_7zip, &Routines::archive_read_support_format_iso9660,
    &Routines::archive_read_support_format_lha,  &Routines::archive_read_support_format_cab,
    &Routines::archive_read_support_format_rar,  &Routines::archive_read_support_format_rar5,
    &Routines::archive_read_support_format_cpio, &Routines::archive_read_support_format_xar,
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
  LibArchive(const Routines& routines, RandomAccess& bytes)
      : la(&routines), bytes_(bytes), block_(kBlock) {}
  ~LibArchive() override { Close(); }
  LibArchive(const LibArchive&) = delete;
  LibArchive& operator=(const LibArchive&) = delete;

  // `raw`: a compressed file's contents as one member, for a compressed file that is no
  // archive.
  bool Open(const NameCoding& coding, bool raw, std::string& error) {
    Close();
    const Utf8Names utf8;
    archive_ = la->archive_read_new();
    if (archive_ == nullptr) {
      error = "out of memory";
      return false;
    }
    la->archive_read_support_filter_all(archive_);
    if (raw) {
      la->archive_read_support_format_raw(archive_);
    } else {
      for (const auto support : kFormats) (la->*support)(archive_);
      for (const char* format : kCodePageFormats)
        la->archive_read_set_format_option(archive_, format, "hdrcharset", coding.charset.c_str());
    }
    la->archive_read_set_callback_data(archive_, this);
    la->archive_read_set_read_callback(archive_, ReadBlock);
    la->archive_read_set_seek_callback(archive_, SeekTo);
    la->archive_read_set_skip_callback(archive_, SkipBy);
    position_ = 0;
    raw_ = raw;
    // The format is chosen as the first member is read.
    if (la->archive_read_open1(archive_) < ARCHIVE_WARN ||
        (first_ = la->archive_read_next_header(archive_, &firstEntry_)) < ARCHIVE_WARN) {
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
    const int status =
        std::exchange(prefetched_, false) ? first_ : la->archive_read_next_header(archive_, &entry);
    firstEntry_ = nullptr;
    ++index_;
    dataEnded_ = false;
    if (status == ARCHIVE_EOF) return false;
    if (status < ARCHIVE_WARN) {
      error = Problem();
      return false;
    }
    if (const char* path = la->archive_entry_pathname(entry); path != nullptr) {
      // The one member of a compressed file is named by the file's header, if at all
      // ("data" otherwise): "" lets its container name it.
      member.path = raw_ && std::string_view(path) == "data" ? "" : ValidUtf8(path);
    } else if (raw_) {
      member.path.clear();
    } else {
      // A name that cannot be read as its archive says (a UTF-8 flag on bytes that are not).
      member.path = "[unnamed " + std::to_string(index_) + "]";
    }
    const char* linked = la->archive_entry_hardlink(entry);
    switch (la->archive_entry_filetype(entry)) {
      case AE_IFREG: break;
      case AE_IFDIR: member.type = Member::Type::kFolder; break;
      case AE_IFLNK:
        member.type = Member::Type::kOther;
        member.what = "a symbolic link";
        if (const char* target = la->archive_entry_symlink(entry); target != nullptr)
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
    if (la->archive_entry_size_is_set(entry) != 0 && la->archive_entry_size(entry) >= 0)
      member.size = static_cast<uint64_t>(la->archive_entry_size(entry));
    // A time of 0 is one the archive did not keep.
    if (la->archive_entry_mtime_is_set(entry) != 0 && la->archive_entry_mtime(entry) != 0)
      member.dates.modified = TimeOf(la->archive_entry_mtime(entry));
    if (la->archive_entry_atime_is_set(entry) != 0 && la->archive_entry_atime(entry) != 0)
      member.dates.accessed = TimeOf(la->archive_entry_atime(entry));
    if (la->archive_entry_birthtime_is_set(entry) != 0 && la->archive_entry_birthtime(entry) != 0)
      member.dates.created = TimeOf(la->archive_entry_birthtime(entry));
    if (la->archive_entry_is_data_encrypted(entry) != 0) member.unreadable = "encrypted";
    return true;
  }

  ByteSource& Data() override { return *this; }

  std::string Format() const override {
    const char* name = la->archive_format_name(archive_);
    return raw_ || name == nullptr ? "" : name;
  }

  std::string Compression() const override {
    if (la->archive_filter_count(archive_) < 2) return "";
    const char* name = la->archive_filter_name(archive_, 0);
    return name != nullptr ? name : "";
  }

 private:
  // The member's bytes.
  int64_t Read(void* buffer, size_t wanted, std::string& error) override {
    if (dataEnded_ || wanted == 0) return 0;
    const la_ssize_t got = la->archive_read_data(archive_, buffer, wanted);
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
                          : la->archive_error_string(archive_) != nullptr
                              ? ValidUtf8(la->archive_error_string(archive_))
                              : "cannot be read";
    return problem + " (near byte " + std::to_string(position_) + ")";
  }

  void Close() {
    if (archive_ != nullptr) la->archive_read_free(archive_);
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
    const uint64_t step =
        std::min<uint64_t>(left, request > 0 ? static_cast<uint64_t>(request) : 0);
    reader.position_ += step;
    return static_cast<la_int64_t>(step);
  }

  const Routines* const la;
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
  const Routines* routines = Load(error);
  if (routines == nullptr) return nullptr;
  auto reader = std::make_unique<LibArchive>(*routines, bytes);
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
