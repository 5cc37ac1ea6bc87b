#include "identify.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "byte_order.h"
#include "byte_scan.h"
#include "password_protection.h"

namespace wp4conv {
namespace {

using namespace std::string_view_literals;

// `count` bytes of `look` from `offset`, fewer or none where the look ends first.
std::string_view Part(std::string_view look, size_t offset, size_t count = std::string_view::npos) {
  return offset <= look.size() ? look.substr(offset, count) : std::string_view();
}
bool Printable(uint8_t byte) { return byte >= 0x20 && byte < 0x7F; }
bool Upper(uint8_t byte) { return byte >= 'A' && byte <= 'Z'; }
bool Letter(uint8_t byte) { return Upper(byte) || (byte >= 'a' && byte <= 'z'); }

// "it begins 89 50 4E 47", or "it begins "%PDF-"" when the bytes are text; the offset when
// the signature is not at the start.
std::string Describe(std::string_view magic, size_t offset) {
  const bool text = std::all_of(magic.begin(), magic.end(),
                                [](char c) { return Printable(static_cast<uint8_t>(c)); });
  // Built by appending: GCC 12 misjudges "a" + std::string(...) at -O3 (-Wrestrict).
  std::string bytes;
  if (text) {
    bytes.append(1, '"').append(magic).append(1, '"');
  } else {
    for (const char c : magic) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%s%02X", bytes.empty() ? "" : " ", static_cast<uint8_t>(c));
      bytes += hex;
    }
  }
  if (offset != 0) return bytes.append(" at byte ").append(std::to_string(offset));
  return std::string("it begins ").append(bytes);
}

// ---------------------------------------------------------------- signatures

// Checks more than a signature's bytes where they alone could be a coincidence, and may name
// the kind more closely. False: the file is not of this kind after all.
using Confirm = bool (*)(std::string_view look, Identity& identity);

// The files WordPerfect 5.x and later begin with its prefix, by the file type at byte 9.
constexpr struct {
  uint8_t type;
  std::string_view kind, what;
} kPrefixedFiles[] = {
    {0x0A, "wp5", "a WordPerfect 5.x or later document"},
    {0x2C, "wp-mac", "a WordPerfect for Macintosh 2.x-3.x document"},
    {0x16, "wpg", "a WordPerfect Graphics (WPG) image"},
};

// The versions PRONOM tells apart, by file type, major and minor version (bytes 9-11).
constexpr uint8_t kAnyMinor = 0xFF;
constexpr struct {
  uint8_t type, major, minor;
  std::string_view what, puid;
} kPrefixedVersions[] = {
    {0x0A, 0, 0, "a WordPerfect 5.0 document", "x-fmt/393"},
    {0x0A, 0, 1, "a WordPerfect 5.1 document", "x-fmt/394"},
    {0x0A, 0, kAnyMinor, "a WordPerfect 5.x document", ""},
    {0x0A, 2, kAnyMinor, "a WordPerfect 6.x or later document", "x-fmt/44"},
    {0x2C, 2, kAnyMinor, "a WordPerfect for Macintosh 2.x document", "fmt/1220"},
    {0x2C, 3, kAnyMinor, "a WordPerfect for Macintosh 3.x document", "fmt/1221"},
    {0x2C, 4, kAnyMinor, "a WordPerfect for Macintosh 3.5-4.x document", "fmt/1222"},
};

bool WordPerfectPrefix(std::string_view look, Identity& id) {
  // Byte 10 is the major version (0 for 5.x, 2 for 6.x on), bytes 12-13 non-zero when the
  // file is encrypted.
  if (look.size() < 12) return true;
  const uint8_t type = ByteAt(look, 9), major = ByteAt(look, 10);
  const auto* known = std::find_if(std::begin(kPrefixedFiles), std::end(kPrefixedFiles),
                                   [type](const auto& file) { return file.type == type; });
  if (known == std::end(kPrefixedFiles)) {
    id.kind = "wp5-other";
    id.what =
        "a WordPerfect 5.x or later file of type " + std::to_string(type) + ", not a document";
  } else {
    id.kind = known->kind;
    id.what = known->what;
    const uint8_t minor = ByteAt(look, 11);
    const auto* version = std::find_if(
        std::begin(kPrefixedVersions), std::end(kPrefixedVersions), [&](const auto& v) {
          return v.type == type && v.major == major && (v.minor == kAnyMinor || v.minor == minor);
        });
    if (version != std::end(kPrefixedVersions)) {
      if (!version->what.empty()) id.what = version->what;
      id.puid = version->puid;
    }
  }
  if (look.size() >= 14 && (ByteAt(look, 12) != 0 || ByteAt(look, 13) != 0))
    id.what += " (password-protected)";
  return true;
}

bool ZipContents(std::string_view look, Identity& id) {
  // The first entry's name is at byte 30; an OpenDocument file stores "mimetype" first.
  if (Part(look, 30).starts_with("mimetypeapplication/vnd.oasis.opendocument.")) {
    id.kind = "odf";
    id.what = Part(look, 38).starts_with("application/vnd.oasis.opendocument.text")
                  ? "an OpenDocument text document (.odt)"
                  : "an OpenDocument file";
  } else if (Part(look, 30).starts_with("mimetypeapplication/epub+zip")) {
    id.kind = "epub";
    id.what = "an EPUB e-book";
  } else if (look.find("word/") != std::string_view::npos) {
    id.kind = "ooxml";
    id.what = "a Word document (.docx)";
  } else if (look.find("xl/") != std::string_view::npos ||
             look.find("ppt/") != std::string_view::npos ||
             look.find("[Content_Types].xml") != std::string_view::npos) {
    id.kind = "ooxml";
    id.what = "an Office Open XML file (such as .xlsx or .pptx)";
  }
  return true;
}

bool Executable(std::string_view look, Identity& id) {
  // A DOS header: the bytes in the last 512-byte page, the number of pages, and the header's
  // size in 16-byte paragraphs (two at least). At 0x3C a newer format's header may be named.
  if (look.size() < 28 || Little16(look, 2) >= 512 || Little16(look, 4) == 0 ||
      Little16(look, 8) < 2)
    return false;
  const uint32_t next = Little32(look, 0x3C);
  if (look.size() >= 0x40 && next >= 0x40 && size_t{next} + 4 <= look.size()) {
    const std::string_view header = Part(look, next, 4);
    if (header == "PE\0\0"sv) {
      id.kind = "pe";
      id.what = "a Windows program (PE executable)";
    } else if (header.starts_with("NE")) {
      id.kind = "ne";
      id.what = "a 16-bit Windows program (NE executable)";
    } else if (header.starts_with("LE") || header.starts_with("LX")) {
      id.kind = "le";
      id.what = "an OS/2 or DOS-extended program (LE/LX executable)";
    }
  }
  return true;
}

bool Bitmap(std::string_view look, Identity&) {
  // Reserved bytes 6-9 are zero; the header that follows at 14 gives its own size.
  static constexpr uint32_t kHeaderSizes[] = {12, 40, 52, 56, 64, 108, 124};
  return look.size() >= 18 && Little32(look, 6) == 0 &&
         std::find(std::begin(kHeaderSizes), std::end(kHeaderSizes), Little32(look, 14)) !=
             std::end(kHeaderSizes);
}

bool Pcx(std::string_view look, Identity&) {
  // Version, run-length encoding 1, bits per pixel, a zero reserved byte, 1-4 planes.
  static constexpr std::string_view kVersions = "\0\2\3\4\5"sv, kDepths = "\1\2\4\10"sv;
  return look.size() >= 128 && kVersions.find(look[1]) != std::string_view::npos &&
         ByteAt(look, 2) == 1 && kDepths.find(look[3]) != std::string_view::npos && ByteAt(look, 64) == 0 &&
         ByteAt(look, 65) >= 1 && ByteAt(look, 65) <= 4;
}

bool Arc(std::string_view look, Identity&) {
  // A method byte, then the first member's name: up to 12 characters ending in a zero byte.
  if (ByteAt(look, 1) < 1 || ByteAt(look, 1) > 0x14 || look.size() < 29) return false;
  const size_t end = Part(look, 2, 13).find('\0');
  if (end == std::string_view::npos || end == 0) return false;
  const std::string_view name = Part(look, 2, end);
  return std::all_of(name.begin(), name.end(),
                     [](char c) { return Printable(static_cast<uint8_t>(c)); });
}

bool Arj(std::string_view look, Identity&) {
  const uint32_t headerSize = Little16(look, 2);
  return headerSize > 0 && headerSize <= 2600;
}

bool Lzh(std::string_view look, Identity&) { return ByteAt(look, 6) == '-'; }

bool Bzip2(std::string_view look, Identity&) {
  // A block size digit, then a block or the end of the stream.
  return ByteAt(look, 3) >= '1' && ByteAt(look, 3) <= '9' &&
         (Part(look, 4).starts_with("\x31\x41\x59\x26\x53\x59") ||
          Part(look, 4).starts_with("\x17\x72\x45\x38\x50\x90"));
}

// UTF-16 text after its byte-order mark: every other byte zero for Latin text.
bool Utf16(std::string_view look, size_t zeroAt) {
  size_t pairs = 0, zeros = 0;
  for (size_t i = 2; i + 1 < std::min<size_t>(look.size(), 130); i += 2, ++pairs)
    if (look[i + zeroAt] == '\0') ++zeros;
  return pairs >= 4 && zeros * 4 >= pairs * 3;
}
bool Utf16BigEndian(std::string_view look, Identity&) { return Utf16(look, 0); }
bool Utf16LittleEndian(std::string_view look, Identity&) { return Utf16(look, 1); }

bool Riff(std::string_view look, Identity& id) {
  const std::string_view form = Part(look, 8, 4);
  if (form.size() < 4 || !std::all_of(form.begin(), form.end(),
                                      [](char c) { return Printable(static_cast<uint8_t>(c)); }))
    return false;
  id.what = "a RIFF file (" + std::string(form) + ": sound, video or pictures)";
  return true;
}

bool Id3(std::string_view look, Identity&) {
  return ByteAt(look, 3) >= 2 && ByteAt(look, 3) <= 4 && ByteAt(look, 4) == 0;
}

// Write and Word for DOS share their first bytes and the 128-byte header's page numbers (in
// 128-byte pages): the text from byte 128 to fcMac (at 14), then the character and paragraph
// properties, and at 28 the font table, which only Write has: a count of fonts, then each
// one's size, family and name. Word for DOS keeps the name of its style sheet at 0x1E (a DOS
// file name, usually ending ".STY"), where Write has the zero bytes of unused fields.
constexpr size_t kWriteFontTablePage = 28, kStyleSheetName = 0x1E, kHeaderPage = 128;

// A Write font table within the look: at least one font, the first a family code (0-5) and a
// printable name ending in a zero byte.
bool WriteFontTable(std::string_view look) {
  const size_t at = size_t{Little16(look, kWriteFontTablePage)} * kHeaderPage;
  if (at < kHeaderPage || at + 8 > look.size()) return false;
  const uint32_t fonts = Little16(look, at), size = Little16(look, at + 2);
  if (fonts == 0 || fonts > 256 || size < 2 || size > 64 || ByteAt(look, at + 4) > 0x5F) return false;
  const std::string_view name = Part(look, at + 5, size - 1);
  const size_t end = name.find('\0');
  return end != std::string_view::npos && end > 0 &&
         std::all_of(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(end),
                     [](char c) { return Printable(static_cast<uint8_t>(c)); });
}

// A DOS file name at 0x1E: letters, digits and the punctuation DOS names and paths take, ending
// in a zero byte.
bool StyleSheetName(std::string_view look) {
  const std::string_view field = Part(look, kStyleSheetName, 0x60 - kStyleSheetName);
  const size_t end = field.find('\0');
  if (end == std::string_view::npos || end == 0) return false;
  return std::all_of(field.begin(), field.begin() + static_cast<std::ptrdiff_t>(end), [](char c) {
    const uint8_t b = static_cast<uint8_t>(c);
    return Letter(b) || (b >= '0' && b <= '9') ||
           std::string_view("_-$~!#%&'()@^{}.:\\").find(c) != std::string_view::npos;
  });
}

bool MicrosoftWrite(std::string_view look, Identity& id) {
  if (look.size() < 0x60 || WriteFontTable(look)) return true;
  if (StyleSheetName(look)) {
    id.kind = "word-dos";
    id.what = "a Microsoft Word for DOS document";
    id.reason += " and names a style sheet at byte 30";
  } else if (ByteAt(look, kStyleSheetName) != 0) {
    id.kind = "write-or-word-dos";
    id.what = "a Microsoft Write or Word for DOS document";
  }
  return true;
}

// ClarisWorks and AppleWorks keep their version in the first bytes, before "BOBO".
bool ClarisWorks(std::string_view look, Identity&) {
  return !std::all_of(look.begin(), look.begin() + 4,
                      [](char c) { return Printable(static_cast<uint8_t>(c)); });
}

// The PDF version in the header names PRONOM's identifier.
bool Pdf(std::string_view look, Identity& id) {
  static constexpr struct {
    std::string_view header, puid;
  } kVersions[] = {{"%PDF-1.0", "fmt/14"}, {"%PDF-1.1", "fmt/15"}, {"%PDF-1.2", "fmt/16"},
                   {"%PDF-1.3", "fmt/17"}, {"%PDF-1.4", "fmt/18"}, {"%PDF-1.5", "fmt/19"},
                   {"%PDF-1.6", "fmt/20"}, {"%PDF-1.7", "fmt/276"}, {"%PDF-2.0", "fmt/1129"}};
  for (const auto& version : kVersions)
    if (look.starts_with(version.header)) id.puid = version.puid;
  return true;
}

bool Gif(std::string_view look, Identity& id) {
  id.puid = look.starts_with("GIF87a") ? "fmt/3" : "fmt/4";
  return true;
}

struct Signature {
  size_t offset;
  std::string_view magic;
  std::string_view kind;
  std::string_view what;
  bool wordPerfect = false;
  Confirm confirm = nullptr;
};

// One entry per signature, in the order they are tried; the first that fits decides.
const Signature kSignatures[] = {
    // WordPerfect's own
    {0, "\xFFWPC"sv, "wp5", "a WordPerfect 5.x or later document", true, WordPerfectPrefix},
    // other word processors
    {0, "\x31\xBE\0\0\0\xAB"sv, "ms-write", "a Microsoft Write document", false, MicrosoftWrite},
    {0, "\x32\xBE\0\0\0\xAB"sv, "ms-write", "a Microsoft Write document (with OLE objects)"},
    {0, "\xDB\xA5\x2D\0"sv, "word-win", "a Microsoft Word for Windows 2.0 document"},
    {0, "\x9B\xA5\x21\0"sv, "word-win", "a Microsoft Word for Windows 1.x document"},
    {0, "\xFE\x37\0"sv, "word-mac", "a Microsoft Word for Macintosh document"},
    {0, "[ver]"sv, "ami-pro", "an Ami Pro document"},
    {0, "\x1D\x7D\0\0"sv, "wordstar", "a WordStar 5.x or later document"},
    {0, "{\\rtf"sv, "rtf", "an RTF document"},
    {0, "{\\pwi"sv, "pocket-word", "a Pocket Word document"},
    {4, "BOBO"sv, "clarisworks", "a ClarisWorks or AppleWorks document", false, ClarisWorks},
    {0, "\0\0\x02\0\x06\x04\x06\0"sv, "lotus", "a Lotus 1-2-3 spreadsheet (.wk1)"},
    {0, "\0\0\x02\0\x04\x04\x06\0"sv, "lotus", "a Lotus 1-2-3 spreadsheet (.wks)"},
    {0, "\0\0\x1A\0\0\x10\x04\0"sv, "lotus", "a Lotus 1-2-3 spreadsheet (.wk3)"},
    // documents and containers of today
    {0, "PK\x03\x04"sv, "zip", "a ZIP archive", false, ZipContents},
    {0, "PK\x05\x06"sv, "zip", "a ZIP archive (empty)"},
    {0, "PK\x07\x08"sv, "zip", "a ZIP archive (split)"},
    {0, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv, "ole2",
     "an OLE2 compound file (such as a Word 97-2003 .doc, Works or Excel file)"},
    {0, "%PDF-"sv, "pdf", "a PDF document", false, Pdf},
    {0, "%!PS"sv, "postscript", "a PostScript file"},
    {0, "\xC5\xD0\xD3\xC6"sv, "postscript", "an EPS file with a preview"},
    {0, "SQLite format 3\0"sv, "sqlite", "an SQLite database"},
    {0, "\xEF\xBB\xBF"sv, "utf8-text", "UTF-8 text"},
    {0, "\xFE\xFF"sv, "utf16-text", "UTF-16 text", false, Utf16BigEndian},
    {0, "\xFF\xFE"sv, "utf16-text", "UTF-16 text", false, Utf16LittleEndian},
    // images
    {0, "\x89PNG\r\n\x1A\n"sv, "png", "a PNG image"},
    {0, "\xFF\xD8\xFF"sv, "jpeg", "a JPEG image"},
    {0, "GIF87a"sv, "gif", "a GIF image", false, Gif},
    {0, "GIF89a"sv, "gif", "a GIF image", false, Gif},
    {0, "II*\0"sv, "tiff", "a TIFF image"},
    {0, "MM\0*"sv, "tiff", "a TIFF image"},
    {0, "BM"sv, "bmp", "a BMP image", false, Bitmap},
    {0, "\x0A"sv, "pcx", "a PCX image", false, Pcx},
    // sound and video
    {0, "RIFF"sv, "riff", "a RIFF file", false, Riff},
    {0, "ID3"sv, "mp3", "an MP3 sound file", false, Id3},
    {0, "OggS\0"sv, "ogg", "an Ogg sound or video file"},
    // programs
    {0, "\177ELF"sv, "elf", "an ELF program or library"},
    {0, "MZ"sv, "mz", "a DOS program (MZ executable)", false, Executable},
    {0, "ZM"sv, "mz", "a DOS program (MZ executable)", false, Executable},
    {0, "\xFE\xED\xFA\xCE"sv, "mach-o", "a Mach-O program"},
    {0, "\xFE\xED\xFA\xCF"sv, "mach-o", "a Mach-O program"},
    {0, "\xCE\xFA\xED\xFE"sv, "mach-o", "a Mach-O program"},
    {0, "\xCF\xFA\xED\xFE"sv, "mach-o", "a Mach-O program"},
    {0, "\xCA\xFE\xBA\xBE"sv, "java-or-mach-o", "a Java class file or a Mach-O universal program"},
    // archives and compressed files
    {0, "\x1F\x8B\x08"sv, "gzip", "a gzip-compressed file"},
    {0, "\x1F\x9D"sv, "compress", "a compressed file (.Z)"},
    {0, "BZh"sv, "bzip2", "a bzip2-compressed file", false, Bzip2},
    {0, "\3757zXZ\0"sv, "xz", "an xz-compressed file"},
    {0, "\x28\xB5\x2F\xFD"sv, "zstd", "a Zstandard-compressed file"},
    {0, "7z\xBC\xAF\x27\x1C"sv, "7z", "a 7-Zip archive"},
    {0, "Rar!\x1A\x07"sv, "rar", "a RAR archive"},
    {0, "MSCF\0\0\0\0"sv, "cab", "a Microsoft cabinet (.cab)"},
    {0, "!<arch>\n"sv, "ar", "an ar archive (a library or a Debian package)"},
    {257, "ustar"sv, "tar", "a tar archive"},
    {0, "\x60\xEA"sv, "arj", "an ARJ archive", false, Arj},
    {2, "-lh"sv, "lzh", "an LHA archive (.lzh)", false, Lzh},
    {2, "-lz"sv, "lzh", "an LHA archive (.lzs)", false, Lzh},
    {0, "ZOO "sv, "zoo", "a ZOO archive"},
    {0, "\x1A"sv, "arc", "an ARC archive", false, Arc},
    {0, "SIT!"sv, "stuffit", "a StuffIt archive"},
    {0, "StuffIt "sv, "stuffit", "a StuffIt archive"},
    {0, "\0\x05\x16\0"sv, "applesingle", "an AppleSingle file (Macintosh file with its forks)"},
    {0, "\0\x05\x16\x07"sv, "appledouble",
     "an AppleDouble file (a Macintosh file's resource fork)"},
    {0, "(This file must be converted with BinHex"sv, "binhex",
     "a BinHex file (a Macintosh file as text)"},
};

// A Macintosh file with its name, type and creator in a 128-byte MacBinary header: byte 0
// zero, the name's length (1-63) and the name, type and creator at 65 and 69, zero bytes at
// 74 and 82. WordPerfect's creator code is 'SSIW'.
bool MacBinary(std::string_view look, Identity& id) {
  const uint8_t nameLength = ByteAt(look, 1);
  if (look.size() < 128 || ByteAt(look, 0) != 0 || nameLength < 1 || nameLength > 63 ||
      ByteAt(look, 74) != 0 || ByteAt(look, 82) != 0)
    return false;
  const std::string_view name = Part(look, 2, nameLength), codes = Part(look, 65, 8);
  const auto printable = [](std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<uint8_t>(c) >= 0x20; });
  };
  if (!printable(name) || !printable(codes)) return false;
  id.verdict = Verdict::kOther;
  if (codes.substr(4) == "SSIW") {
    id.kind = "wp-mac";
    id.what = "a WordPerfect for Macintosh document (in MacBinary form)";
    id.wordPerfect = true;
  } else {
    id.kind = "macbinary";
    id.what = "a Macintosh file in MacBinary form (type " + std::string(codes.substr(0, 4)) +
              ", creator " + std::string(codes.substr(4)) + ")";
  }
  id.reason = "a MacBinary header names the file \"" + std::string(name) + "\"";
  return true;
}

// ---------------------------------------------------------------- the text of other programs

// UTF-8 text: valid UTF-8 with characters beyond ASCII, and no control codes but tab, line
// and page ends and the ^Z that ends DOS text. A sequence cut by the end of the look counts.
bool Utf8Text(std::string_view look, bool whole) {
  size_t wide = 0;
  const auto marks = [](Bytes16 b) { return (b < 0x20) | (b >= 0x80); };
  const auto picked = [](uint8_t b) { return b < 0x20 || b >= 0x80; };
  for (size_t i = 0; i < look.size();) {
    i = FindMarked(look, i, marks, picked);  // printable ASCII passes
    if (i == look.size()) break;
    const uint8_t lead = ByteAt(look, i);
    if (lead < 0x80) {
      if (lead < 0x20 && lead != '\t' && lead != '\n' && lead != '\f' && lead != '\r' &&
          lead != 0x1A)
        return false;
      ++i;
      continue;
    }
    const size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                          : lead >= 0xE0 && lead <= 0xEF ? 3
                          : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                         : 0;
    if (length == 0) return false;
    for (size_t k = 1; k < length; ++k) {
      if (i + k >= look.size()) return !whole && wide > 0;
      if ((ByteAt(look, i + k) & 0xC0) != 0x80) return false;
    }
    ++wide;
    i += length;
  }
  return wide > 0;
}

// XyWrite keeps its commands in the text between the guillemets 0xAE and 0xAF of the IBM PC
// character set: two capital letters and perhaps a value ("«MDBO»", "«LM10»").
size_t XyWriteCommands(std::string_view look) {
  size_t commands = 0;
  for (size_t i = look.find('\xAE'); i != std::string_view::npos; i = look.find('\xAE', i + 1)) {
    if (!Upper(ByteAt(look, i + 1)) || !Upper(ByteAt(look, i + 2))) continue;
    const size_t end = look.find('\xAF', i + 3);
    if (end == std::string_view::npos || end - i > 40) continue;
    const std::string_view inside = Part(look, i + 1, end - i - 1);
    if (std::all_of(inside.begin(), inside.end(),
                    [](char c) { return Printable(static_cast<uint8_t>(c)); }))
      ++commands;
  }
  return commands;
}

// WordStar (3.x, 4.x) sets the high bit of the last letter of a word and of the line end it
// inserted itself (0x8D before 0x0A). True when at least 8 bytes with the high bit set, and
// 60% of them, are such marks.
std::pair<bool, size_t> WordStarMarks(std::string_view look) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(look.data());
  const size_t high = CountHighBytes(look);
  if (high < 8) return {false, 0};
  const size_t mostOthers = high * 2 / 5;
  size_t marks = 0, others = 0;
  const auto highBits = [](Bytes16 b) { return b >= 0x80; };
  const auto highBit = [](uint8_t b) { return b >= 0x80; };
  for (size_t i = FindMarked(look, 0, highBits, highBit); i < look.size() && others <= mostOthers;
       i = FindMarked(look, i + 1, highBits, highBit)) {
    const uint8_t byte = bytes[i];
    const uint8_t next = ByteAt(look, i + 1);
    if ((byte == 0x8D && next == 0x0A) ||
        (i > 0 && Letter(byte & 0x7F) && Letter(bytes[i - 1]) &&
         (next == ' ' || next == '\r' || next == '\n' || next == 0x8D ||
          std::string_view(".,;:!?)'\"").find(static_cast<char>(next)) != std::string_view::npos)))
      ++marks;
    else
      ++others;
  }
  return {marks >= 8 && others <= mostOthers, marks};
}

// EBCDIC text, as IBM's Document Content Architecture (DCA/RFT, which DisplayWrite writes)
// holds it: spaces 0x40 and the letters 0x81-0xA9 and 0xC1-0xE9.
bool Ebcdic(std::string_view look) {
  if (look.size() < 64) return false;
  const size_t spaces = CountByte(look, 0x40);
  if (spaces * 100 < look.size() * 5) return false;
  size_t letters = 0;
  for (const char c : look) {
    const uint8_t b = static_cast<uint8_t>(c);
    const uint8_t low = b & 0x0F, high = b & 0xF0;
    if ((high == 0x80 || high == 0x90 || high == 0xC0 || high == 0xD0) && low >= 1 && low <= 9)
      ++letters;
    if ((high == 0xA0 || high == 0xE0) && low >= 2 && low <= 9) ++letters;
  }
  return letters * 100 >= look.size() * 30 && (spaces + letters) * 100 >= look.size() * 50;
}

// WordPerfect for Macintosh 1.x stores a variable-length function as its code, its length in
// 4 bytes (high byte first), the data, the length again and the code again; WordPerfect 4.x
// never does.
bool MacintoshFunctions(std::string_view look) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(look.data());
  if (look.size() < 10) return false;
  // A length within the look has zero high bytes: the search goes from one zero byte to the
  // next, the code being the byte before it, up to the last place a length can begin.
  const uint8_t* const last = bytes + look.size() - 9;
  for (const uint8_t* zero = bytes + 1; zero <= last; ++zero) {
    zero = static_cast<const uint8_t*>(std::memchr(zero, 0, static_cast<size_t>(last - zero) + 1));
    if (zero == nullptr) return false;
    const size_t i = static_cast<size_t>(zero - bytes) - 1;
    const uint8_t code = bytes[i];
    if (code < 0xC0 || code == 0xFF || bytes[i + 2] != 0) continue;
    const uint32_t length = Big32(look, i + 1);
    if (length == 0 || length > look.size()) continue;
    const size_t end = i + 5 + length;
    if (end + 5 <= look.size() && Big32(look, end) == length && ByteAt(look, end + 4) == code)
      return true;
  }
  return false;
}

bool Ascii(std::string_view look) {
  return std::all_of(look.begin(), look.end(), [](char c) {
    const uint8_t b = static_cast<uint8_t>(c);
    return Printable(b) || b == '\t' || b == '\n' || b == '\r' || b == '\f' || b == 0x1A;
  });
}

std::string Codes(size_t count) {
  return std::to_string(count) +
         (count == 1 ? " malformed function code" : " malformed function codes");
}

Identity Other(std::string_view kind, std::string what, std::string reason,
               bool wordPerfect = false) {
  Identity id;
  id.verdict = Verdict::kOther;
  id.kind = kind;
  id.what = std::move(what);
  id.reason = std::move(reason);
  id.wordPerfect = wordPerfect;
  return id;
}

Identity MacintoshDocument(bool deciphered) {
  return Other(deciphered ? "wp-mac-protected" : "wp-mac",
               deciphered ? "a password-protected WordPerfect for Macintosh 1.x document"
                          : "a WordPerfect for Macintosh 1.x document",
               "it holds a function with its length before and after its data, as WordPerfect "
               "for Macintosh 1.x stores them",
               true);
}

std::string Plural(uint64_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

// What the evidence holds against WordPerfect 4.x: "12 codes WordPerfect 4.x never writes,
// 30 IBM PC letters inside words", with the filter's count of malformed codes.
std::string SignsText(const Evidence& e, uint64_t malformed) {
  std::vector<std::string> parts;
  if (const uint64_t broken = std::max(malformed, e.broken.count); broken > 0)
    parts.push_back(Plural(broken, "malformed function code", "malformed function codes"));
  if (e.stray.count > 0)
    parts.push_back(Plural(e.stray.count, "code WordPerfect 4.x never writes",
                           "codes WordPerfect 4.x never writes"));
  if (e.inWords.count > 0)
    parts.push_back(Plural(e.inWords.count, "IBM PC letter inside a word",
                           "IBM PC letters inside words"));
  if (e.zeros.count > 0)
    parts.push_back(Plural(e.zeros.count, "run of zero bytes outside codes",
                           "runs of zero bytes outside codes"));
  std::string text;
  for (size_t i = 0; i < parts.size(); ++i)
    text += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
  return text;
}

// Whether the evidence shows another kind of file: too many signs for its size, or a text
// file's shape (its lines ended as a text editor ends them, no code a word processor writes)
// with bytes beyond ASCII that are signs, or any such byte with DOS line ends.
bool Against(const Evidence& e, uint64_t malformed) {
  const uint64_t signs = e.Signs(malformed);
  return TooManySigns(signs, e.text, e.bytes) || (e.TextFile() && signs > 0) ||
         (e.DosLines() && (signs > 0 || e.high > 0));
}

// The reason for Against: what it found in `where` ("it", "its first 4096 bytes").
std::string Reason(const Evidence& e, uint64_t malformed, const std::string& where) {
  std::string reason = e.Signs(malformed) > 0
                           ? SignsText(e, malformed) + " in " + where
                           : "bytes beyond ASCII in " + where;
  if (e.DosLines())
    reason += ", with DOS line ends";
  else if (e.TextFile())
    reason += ", with a text file's line ends and no code WordPerfect writes";
  return reason;
}

// The first byte the evidence counts against WordPerfect 4.x.
uint64_t FirstSign(const Evidence& e) {
  return std::min({e.broken.first, e.stray.first, e.inWords.first, e.zeros.first});
}

Identity NamedNotWordPerfect4(std::string_view look, const Evidence& e, std::string reason);

// What a file that does not read as WordPerfect 4.x is, from the way its bytes look: text with
// DOS, Macintosh or other line ends and the character set its bytes beyond ASCII suggest, a
// WriteNow document, or nothing known.
Identity NotWordPerfect4(std::string_view look, const Evidence& e, std::string reason) {
  Identity id = NamedNotWordPerfect4(look, e, std::move(reason));
  id.judged = true;
  return id;
}

Identity NamedNotWordPerfect4(std::string_view look, const Evidence& e, std::string reason) {
  const bool text =
      e.TextFile() || (e.text * 100 >= e.bytes * 60 && e.zeros.count * 256 < e.bytes);
  if (text && e.DosLines())
    return Other("dos-text", "a DOS text file (code page 437)", std::move(reason));
  if (text && e.lineFeeds == 0 && e.carriageReturns >= 2)
    return Other("mac-text", "a Macintosh text file", std::move(reason));
  if (text)
    return Other("text-8bit", "text in an 8-bit character set", std::move(reason));
  if (e.zeros.count > 0 && look.find("WriteNow") != std::string_view::npos)
    return Other("writenow", "a WriteNow document", std::move(reason));
  Identity id;
  id.verdict = Verdict::kUnlikely;
  id.kind = "unknown";
  id.what = "not a WordPerfect 4.x document";
  id.reason = std::move(reason);
  return id;
}

// The verdict on a file with no signature, from the way it reads as WordPerfect 4.x: through
// the filter, and walked by the judge.
Identity ByReading(std::string_view look, bool whole, const Wp4Reader& read, bool deciphered) {
  const Wp4Reading reading = read(look, whole);
  const Evidence evidence = JudgeBytes(look, whole);
  const size_t malformed = reading.malformed;
  const std::string first = whole ? "it" : "its first " + std::to_string(look.size()) + " bytes";
  if (Against(evidence, malformed)) {
    std::string reason = Reason(evidence, malformed, first);
    if (deciphered) reason += " once deciphered";
    Identity id = NotWordPerfect4(look, evidence, std::move(reason));
    if (deciphered) {  // a wrong key that fits the check value
      id.verdict = Verdict::kUnlikely;
      id.kind = "unknown";
      id.what = "not a WordPerfect 4.x document";
    }
    return id;
  }
  Identity id;
  id.reason = (deciphered ? "deciphered, " : "") + first + " read as WordPerfect 4.x " +
              (malformed == 0 ? "without a malformed function code" : "with " + Codes(malformed));
  id.verdict = deciphered ? Verdict::kProtected : Verdict::kWordPerfect4;
  id.kind = deciphered ? "wp4-protected" : "wp4";
  id.what = deciphered             ? "a password-protected WordPerfect 4.2 document"
            : look.empty()         ? "an empty WordPerfect 4.x document"
            : whole && Ascii(look) ? "plain text, a valid WordPerfect 4.x document"
                                   : "a WordPerfect 4.x document";
  id.wordPerfect = true;
  return id;
}

// PRONOM's identifiers and the MIME types of the kinds, where the identifier does not depend
// on a version the kind's own check reads (WordPerfect 5.x and later, PDF, GIF).
constexpr struct {
  std::string_view kind, puid, mime;
} kPronom[] = {
    {"wp4", "fmt/949", "application/vnd.wordperfect"},
    {"wp4-protected", "fmt/1424", "application/vnd.wordperfect"},
    {"wp5", "", "application/vnd.wordperfect"},
    {"wp-mac", "", "application/vnd.wordperfect"},
    {"wp-mac-protected", "", "application/vnd.wordperfect"},
    {"ms-write", "", "application/x-mswrite"},
    {"word-dos", "", "application/msword"},
    {"write-or-word-dos", "", ""},
    {"word-win", "", "application/msword"},
    {"word-mac", "", "application/msword"},
    {"ami-pro", "", "application/x-amipro"},
    {"rtf", "", "application/rtf"},
    {"lotus", "", "application/vnd.lotus-1-2-3"},
    {"zip", "x-fmt/263", "application/zip"},
    {"epub", "", "application/epub+zip"},
    {"ole2", "fmt/111", "application/x-ole-storage"},
    {"pdf", "", "application/pdf"},
    {"postscript", "", "application/postscript"},
    {"sqlite", "fmt/729", "application/vnd.sqlite3"},
    {"utf8-text", "x-fmt/111", "text/plain"},
    {"utf16-text", "x-fmt/111", "text/plain"},
    {"dos-text", "x-fmt/111", "text/plain"},
    {"mac-text", "x-fmt/111", "text/plain"},
    {"text-8bit", "x-fmt/111", "text/plain"},
    {"png", "", "image/png"},
    {"jpeg", "", "image/jpeg"},
    {"gif", "", "image/gif"},
    {"tiff", "fmt/353", "image/tiff"},
    {"bmp", "", "image/bmp"},
    {"pcx", "", "image/vnd.zbrush.pcx"},
    {"mp3", "", "audio/mpeg"},
    {"ogg", "", "application/ogg"},
    {"elf", "", "application/x-executable"},
    {"pe", "", "application/vnd.microsoft.portable-executable"},
    {"mz", "", "application/x-dosexec"},
    {"gzip", "x-fmt/266", "application/gzip"},
    {"bzip2", "x-fmt/268", "application/x-bzip2"},
    {"xz", "", "application/x-xz"},
    {"zstd", "", "application/zstd"},
    {"7z", "fmt/484", "application/x-7z-compressed"},
    {"rar", "", "application/vnd.rar"},
    {"cab", "", "application/vnd.ms-cab-compressed"},
    {"tar", "x-fmt/265", "application/x-tar"},
    {"ar", "", "application/x-archive"},
    {"arj", "", "application/x-arj"},
    {"lzh", "", "application/x-lzh-compressed"},
    {"compress", "", "application/x-compress"},
    {"stuffit", "", "application/x-stuffit"},
    {"binhex", "", "application/mac-binhex40"},
    {"macbinary", "", "application/x-macbinary"},
};

Identity WithPronom(Identity id) {
  if (id.kind == "wp4" && id.what.starts_with("plain text")) {
    id.puid = "x-fmt/111";
    id.mime = "text/plain";
    return id;
  }
  if (id.kind == "wp4" && id.what.starts_with("an empty")) return id;
  for (const auto& entry : kPronom) {
    if (entry.kind != id.kind) continue;
    if (id.puid.empty()) id.puid = entry.puid;
    if (id.mime.empty()) id.mime = entry.mime;
  }
  if (id.kind == "odf" && id.what.find("(.odt)") != std::string::npos)
    id.mime = "application/vnd.oasis.opendocument.text";
  if (id.kind == "ooxml" && id.what.find("(.docx)") != std::string::npos) {
    id.puid = "fmt/412";
    id.mime = "application/vnd.openxmlformats-officedocument.wordprocessingml.document";
  }
  return id;
}

Identity IdentifyLook(std::string_view look, bool whole, const Wp4Reader& read);

}  // namespace

Identity Identify(std::string_view look, bool whole, const Wp4Reader& read) {
  return WithPronom(IdentifyLook(look, whole, read));
}

namespace {

Identity IdentifyLook(std::string_view look, bool whole, const Wp4Reader& read) {
  if (IsProtected(look)) {
    Identity id;
    id.verdict = Verdict::kProtected;
    id.kind = "wp4-protected";
    id.what = "a password-protected WordPerfect 4.2 document (or WordPerfect for Macintosh 1.x)";
    id.reason = Describe(kProtectedMarker, 0);
    id.wordPerfect = true;
    return id;
  }
  for (const Signature& signature : kSignatures) {
    if (Part(look, signature.offset).starts_with(signature.magic)) {
      Identity id = Other(signature.kind, std::string(signature.what),
                          Describe(signature.magic, signature.offset), signature.wordPerfect);
      if (signature.confirm == nullptr || signature.confirm(look, id)) return id;
    }
  }
  Identity id;
  if (MacBinary(look, id)) return id;
  if (Utf8Text(look, whole))
    return Other("utf8-text", "UTF-8 text", "it is valid UTF-8 with characters beyond ASCII");
  if (const size_t commands = XyWriteCommands(look); commands >= 3)
    return Other("xywrite", "a XyWrite document",
                 std::to_string(commands) + " XyWrite commands between guillemets");
  if (const auto [wordStar, marks] = WordStarMarks(look); wordStar)
    return Other("wordstar", "a WordStar document",
                 std::to_string(marks) +
                     " word ends and line ends with the high bit set, as WordStar marks them");
  if (Ebcdic(look))
    return Other("dca-rft", "an IBM DCA/RFT or DisplayWrite document (EBCDIC text)",
                 "its text is in EBCDIC");
  if (MacintoshFunctions(look)) return MacintoshDocument(false);
  if (!look.empty() && look.find_first_not_of('\0') == std::string_view::npos) {
    Identity zeros = Other("zeros", "nothing but zero bytes",
                           whole ? "every byte of it is zero"
                                 : "its first " + std::to_string(look.size()) + " bytes are zero");
    zeros.verdict = Verdict::kUnlikely;
    zeros.judged = true;
    return zeros;
  }
  return ByReading(look, whole, read, false);
}

}  // namespace

Identity IdentifyDeciphered(std::string_view look, bool whole, const Wp4Reader& read) {
  if (MacintoshFunctions(look)) return WithPronom(MacintoshDocument(true));
  return WithPronom(ByReading(look, whole, read, true));
}

Identity IdentifyWhole(const Identity& first, const Evidence& e, uint64_t malformed) {
  if (first.verdict != Verdict::kWordPerfect4 && first.verdict != Verdict::kProtected)
    return first;
  const bool deciphered = first.verdict == Verdict::kProtected;
  if (!deciphered && e.validUtf8 && e.wide.count > 0)
    return WithPronom(Other("utf8-text", "UTF-8 text",
                            "it is valid UTF-8 with characters beyond ASCII, the first at byte " +
                                std::to_string(e.wide.first)));
  if (!Against(e, malformed)) {
    if (deciphered || e.high > 0 || e.codes > 0 || e.controls > 0 || e.nuls > 0 ||
        first.what.starts_with("an empty"))
      return first;
    Identity plain = first;
    plain.what = "plain text, a valid WordPerfect 4.x document";
    return WithPronom(plain);
  }
  std::string reason = Reason(e, malformed, "it");
  if (const uint64_t at = FirstSign(e); at != kNowhere)
    reason += "; the first at byte " + std::to_string(at + (deciphered ? kProtectedHeaderBytes : 0));
  if (deciphered) {
    Identity id;
    id.verdict = Verdict::kUnlikely;
    id.kind = "unknown";
    id.what = "not a WordPerfect 4.x document";
    id.reason = reason + " once deciphered";
    id.judged = true;
    return id;
  }
  return WithPronom(NotWordPerfect4({}, e, std::move(reason)));
}

std::string BodyFinding(const Evidence& e, uint64_t fileOffset) {
  if (e.validUtf8 && e.wide.count > 0)
    return "from byte " + std::to_string(fileOffset + e.wide.first) +
           " it reads as UTF-8 text, not WordPerfect 4.x (" +
           Plural(e.wide.count, "character", "characters") +
           " beyond ASCII, each where a function code should be)";
  if (e.badStretch == kNowhere) return {};
  const uint64_t from = fileOffset + e.badStretch;
  const uint64_t to = fileOffset + std::min(e.badStretch + Judge::kStretch, e.bytes) - 1;
  return "bytes " + std::to_string(from) + " to " + std::to_string(to) +
         " do not read as WordPerfect 4.x (" +
         Plural(e.badStretchSigns, "code there is", "codes there are") +
         " malformed or not WordPerfect's)";
}

std::string RefusalMessage(const Identity& identity) {
  switch (identity.verdict) {
    case Verdict::kOther:
      if (identity.judged)
        return "refused: " + identity.what + ", not WordPerfect 4.x (" + identity.reason +
               "); --force converts it anyway";
      return "refused: " + identity.what +
             (identity.wordPerfect ? "; wp4conv reads WordPerfect 4.x for DOS only"
                                   : ", not WordPerfect 4.x");
    case Verdict::kUnlikely:
      return "does not look like a WordPerfect 4.x document (" + identity.reason +
             "); --force converts it anyway";
    case Verdict::kWordPerfect4:
    case Verdict::kProtected: break;
  }
  return {};
}

}  // namespace wp4conv
