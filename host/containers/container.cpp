#include "container.h"

#include <algorithm>
#include <cstring>

#include "byte_order.h"

namespace wp4conv::containers {
namespace {

using namespace std::string_view_literals;

bool PowerOfTwo(uint32_t value) { return value != 0 && (value & (value - 1)) == 0; }

// ---------------------------------------------------------------- archives

// The kinds identification names whose files libarchive reads.
constexpr Kind kIdentifiedArchives[] = {
    {Family::kArchive, "zip", "a ZIP archive"},
    {Family::kArchive, "tar", "a tar archive"},
    {Family::kArchive, "7z", "a 7-Zip archive"},
    {Family::kArchive, "lzh", "an LHA archive"},
    {Family::kArchive, "cab", "a Microsoft cabinet"},
    {Family::kArchive, "rar", "a RAR archive"},
    {Family::kArchive, "gzip", "a gzip-compressed file"},
    {Family::kArchive, "bzip2", "a bzip2-compressed file"},
    {Family::kArchive, "xz", "an xz-compressed file"},
    {Family::kArchive, "zstd", "a Zstandard-compressed file"},
    {Family::kArchive, "compress", "a compressed file (.Z)"},
};

// Archives identification does not name, by their signatures.
constexpr struct {
  std::string_view magic;
  Kind kind;
} kSignedArchives[] = {
    {"070707"sv, {Family::kArchive, "cpio", "a cpio archive"}},
    {"070701"sv, {Family::kArchive, "cpio", "a cpio archive"}},
    {"070702"sv, {Family::kArchive, "cpio", "a cpio archive"}},
    {"\xC7\x71"sv, {Family::kArchive, "cpio", "a cpio archive"}},
    {"\x71\xC7"sv, {Family::kArchive, "cpio", "a cpio archive"}},
    {"xar!"sv, {Family::kArchive, "xar", "a xar archive"}},
    {"LZIP"sv, {Family::kArchive, "lzip", "an lzip-compressed file"}},
    {"\x04\x22\x4D\x18"sv, {Family::kArchive, "lz4", "an LZ4-compressed file"}},
};

// A tar header before "ustar" (Unix V7 and the DOS tars after it): a name, and the sum of the
// header's bytes, counting its own eight as spaces, in octal at byte 148.
constexpr Kind kOldTar = {Family::kArchive, "tar", "a tar archive"};
constexpr size_t kTarHeader = 512, kTarSumAt = 148, kTarSumLength = 8;

bool OldTar(std::string_view look) {
  if (look.size() < kTarHeader || ByteAt(look, 0) == 0) return false;
  uint32_t stored = 0;
  size_t digits = 0;
  size_t i = kTarSumAt;
  while (i < kTarSumAt + kTarSumLength && ByteAt(look, i) == ' ') ++i;
  for (; i < kTarSumAt + kTarSumLength && ByteAt(look, i) >= '0' && ByteAt(look, i) <= '7'; ++i, ++digits)
    stored = stored * 8 + (ByteAt(look, i) - uint32_t{'0'});
  if (digits == 0) return false;  // most files: no need to add up the header
  uint32_t sum = 0;
  for (i = 0; i < kTarHeader; ++i)
    sum += i >= kTarSumAt && i < kTarSumAt + kTarSumLength ? uint32_t{' '} : ByteAt(look, i);
  return stored == sum;
}

// ---------------------------------------------------------------- disk images

constexpr Kind kFatVolume = {Family::kImage, "fat", "a FAT disk image"};
constexpr Kind kPartitionedDisk = {Family::kImage, "disk", "a partitioned disk image"};
constexpr Kind kIso9660 = {Family::kArchive, "iso9660", "an ISO 9660 disc image"};

constexpr size_t kSector = 512;
constexpr size_t kBootSignatureAt = 510;

// A FAT volume's boot sector: a jump, then the BIOS parameter block.
bool FatBootSector(std::string_view look) {
  if (look.size() < kSector) return false;
  const bool jump = (ByteAt(look, 0) == 0xEB && ByteAt(look, 2) == 0x90) || ByteAt(look, 0) == 0xE9;
  const uint32_t bytesPerSector = Little16(look, 11);
  const uint32_t sectorsPerCluster = ByteAt(look, 13);
  const uint32_t reserved = Little16(look, 14);
  const uint32_t fats = ByteAt(look, 16);
  const uint32_t rootEntries = Little16(look, 17);
  const uint32_t sectors = Little16(look, 19) != 0 ? Little16(look, 19) : Little32(look, 32);
  const uint32_t media = ByteAt(look, 21);
  // FAT32 has no fixed root folder and keeps its FAT's size at 36.
  const uint32_t fatSectors =
      Little16(look, 22) != 0 || rootEntries != 0 ? Little16(look, 22) : Little32(look, 36);
  return jump && bytesPerSector >= 512 && bytesPerSector <= 4096 && PowerOfTwo(bytesPerSector) &&
         PowerOfTwo(sectorsPerCluster) && sectorsPerCluster <= 128 && reserved >= 1 &&
         (fats == 1 || fats == 2) && (media == 0xF0 || media >= 0xF8) && sectors > 0 &&
         fatSectors > 0;
}

bool BootSignature(std::string_view look) {
  return ByteAt(look, kBootSignatureAt) == 0x55 && ByteAt(look, kBootSignatureAt + 1) == 0xAA;
}

// A master boot record: the boot signature, and a table of four partitions, each marked active
// (0x80) or not (0), at least one of them in use and lying after the record.
constexpr size_t kPartitionTableAt = 446, kPartitionEntry = 16, kPartitions = 4;

bool MasterBootRecord(std::string_view look) {
  if (look.size() < kSector || !BootSignature(look)) return false;
  bool used = false;
  for (size_t i = 0; i < kPartitions; ++i) {
    const size_t entry = kPartitionTableAt + i * kPartitionEntry;
    const uint8_t status = ByteAt(look, entry), type = ByteAt(look, entry + 4);
    if (status != 0 && status != 0x80) return false;
    if (type == 0) continue;
    if (Little32(look, entry + 8) == 0 || Little32(look, entry + 12) == 0) return false;
    used = true;
  }
  return used;
}

// An ISO 9660 volume descriptor at 32 KB: its type, "CD001" and version 1. The 32 KB before it
// are the system area: zeros, or a boot record that lets the disc start a computer.
constexpr size_t kIsoDescriptorAt = 0x8000, kIsoDescriptorLook = kIsoDescriptorAt + 7;
constexpr size_t kFirstLook = 4096;

bool IsoDescriptor(std::string_view look) {
  return look.size() >= kIsoDescriptorLook && look.substr(kIsoDescriptorAt + 1, 5) == "CD001" &&
         ByteAt(look, kIsoDescriptorAt + 6) == 1;
}

// Calls `each` with every part of `path` between separators ('/', and '\\' as DOS and
// cabinets have it), leaving out empty parts and ".".
template <typename Each>
void ForEachPart(std::string_view path, Each each) {
  for (size_t start = 0; start <= path.size();) {
    const size_t end = std::min(path.find_first_of("/\\", start), path.size());
    const std::string_view part = path.substr(start, end - start);
    start = end + 1;
    if (!part.empty() && part != ".") each(part);
  }
}

}  // namespace

int64_t SourceBytes::ReadAt(uint64_t offset, void* buffer, size_t wanted, std::string& error) {
  if (offset >= size_) return 0;
  if (offset != position_) {
    if (!source_.Seek(offset)) {
      error = "the input cannot be repositioned";
      position_ = UINT64_MAX;
      return -1;
    }
    position_ = offset;
  }
  const int64_t got =
      source_.Read(buffer, static_cast<size_t>(std::min<uint64_t>(wanted, size_ - offset)), error);
  position_ = got >= 0 ? position_ + static_cast<uint64_t>(got) : UINT64_MAX;
  return got;
}

int64_t MemoryBytes::ReadAt(uint64_t offset, void* buffer, size_t wanted, std::string&) {
  if (offset >= bytes_->size()) return 0;
  const size_t count = std::min<size_t>(wanted, bytes_->size() - static_cast<size_t>(offset));
  std::memcpy(buffer, bytes_->data() + offset, count);
  return static_cast<int64_t>(count);
}

const Kind* Recognise(PeekSource& source, std::string_view identified) {
  for (const Kind& kind : kIdentifiedArchives)
    if (kind.name == identified) return &kind;
  std::string error;
  std::string_view look = source.Peek(kFirstLook, error);
  if (FatBootSector(look)) return &kFatVolume;
  // A disc made to start a computer may begin with a boot record, zeros otherwise.
  if (BootSignature(look) || std::all_of(look.begin(), look.end(), [](char c) { return c == 0; })) {
    if (look.size() == kFirstLook && IsoDescriptor(source.Peek(kIsoDescriptorLook, error)))
      return &kIso9660;
    // The longer look may have moved the bytes kept.
    look = source.Peek(kFirstLook, error);
  }
  if (MasterBootRecord(look)) return &kPartitionedDisk;
  for (const auto& [magic, kind] : kSignedArchives)
    if (look.starts_with(magic)) return &kind;
  if (OldTar(look)) return &kOldTar;
  return nullptr;
}

std::string PlainPath(std::string_view path) {
  std::string plain;
  ForEachPart(path, [&plain](std::string_view part) {
    if (!plain.empty()) plain += '/';
    plain += part;
  });
  return plain;
}

std::string SafePath(std::string_view path) {
  std::string safe;
  ForEachPart(path, [&safe](std::string_view part) {
    if (!safe.empty()) safe += '/';
    if (part == "..") {
      safe += "%2E%2E";
      return;
    }
    for (size_t i = 0; i < part.size(); ++i) {
      const auto byte = static_cast<uint8_t>(part[i]);
      // C0 controls and DEL; C1 controls are U+0080..U+009F, C2 80..C2 9F in UTF-8.
      const bool c1 = byte == 0xC2 && i + 1 < part.size() &&
                      static_cast<uint8_t>(part[i + 1]) >= 0x80 &&
                      static_cast<uint8_t>(part[i + 1]) <= 0x9F;
      if (byte >= 0x20 && byte != 0x7F && !c1) {
        safe += part[i];
        continue;
      }
      const size_t count = c1 ? 2 : 1;
      for (size_t k = 0; k < count; ++k) {
        static constexpr char kHex[] = "0123456789ABCDEF";
        const auto b = static_cast<uint8_t>(part[i + k]);
        safe += '%';
        safe += kHex[b >> 4];
        safe += kHex[b & 0x0F];
      }
      i += count - 1;
    }
  });
  return safe;
}

std::string DecodeName(std::string_view stored, const GlyphTable& glyphs) {
  std::string name;
  name.reserve(stored.size());
  for (const char c : stored) {
    const auto byte = static_cast<uint8_t>(c);
    if (byte < 0x80) {
      name += c;
    } else {
      const Glyph& glyph = glyphs[byte];
      name.append(glyph.bytes, glyph.length);
    }
  }
  return name;
}

}  // namespace wp4conv::containers
