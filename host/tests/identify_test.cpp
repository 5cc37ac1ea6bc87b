// What a file is: one row per kind of file an archive holds beside WordPerfect 4.x documents,
// each a small fixture made here from the kind's signature, and the documents the project has,
// which must all stay WordPerfect 4.x. The filter itself reads the files without a signature.
#include "identify.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "conv_support.h"
#include "protect.h"
#include "survey.h"

namespace wp4conv::test {
namespace {

using namespace std::string_literals;
using wp4test::Doc;

// `head`, then `fill` up to `size` bytes.
std::string Padded(std::string head, size_t size, char fill = '\0') {
  if (head.size() < size) head.append(size - head.size(), fill);
  return head;
}

std::string RandomBytes(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& b : bytes) b = static_cast<char>(random() & 0xFF);
  return bytes;
}

// `text` with the high bit set on the last letter of every word, and WordStar's soft line
// ends.
std::string WordStarText(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool wordEnd = std::isalpha(static_cast<unsigned char>(text[i])) &&
                         (i + 1 == text.size() || text[i + 1] == ' ' || text[i + 1] == '.');
    out += wordEnd ? static_cast<char>(text[i] | 0x80) : text[i];
    if (i % 60 == 59) out += "\x8D\n";
  }
  return out;
}

std::string Ebcdic(std::string_view text) {
  // a-i, j-r and s-z in EBCDIC; the space is 0x40.
  std::string out;
  for (const char c : text) {
    if (c >= 'a' && c <= 'i')
      out += static_cast<char>(0x81 + (c - 'a'));
    else if (c >= 'j' && c <= 'r')
      out += static_cast<char>(0x91 + (c - 'j'));
    else if (c >= 's' && c <= 'z')
      out += static_cast<char>(0xA2 + (c - 's'));
    else
      out += '\x40';
  }
  return out;
}

std::string Repeat(std::string_view piece, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// A DOS program's header, naming a newer header at 0x40 with `next`.
std::string Program(std::string_view next) {
  std::string header = Padded("MZ\x90\0\x03\0\0\0\x04\0"s, 0x3C);
  header += "\x40\0\0\0"s;
  return header + std::string(next) + std::string(64, '\0');
}

// A MacBinary header for a file named `name` of `type` and `creator`.
std::string MacBinary(std::string_view name, std::string_view type, std::string_view creator) {
  std::string header(128, '\0');
  header[1] = static_cast<char>(name.size());
  header.replace(2, name.size(), name);
  header.replace(65, 4, type);
  header.replace(69, 4, creator);
  return header + "document data";
}

// WordPerfect for Macintosh 1.x text with a function whose length stands on either side.
std::string Macintosh1() {
  return "Title text\r\305\0\0\0\6ABCDEF\0\0\0\6\305More text\r\307\0\0\0\2xy\0\0\0\2\307"s +
         Repeat("Words of the body. ", 20);
}

std::string Bytes(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

struct Case {
  const char* name;
  std::string bytes;
  const char* kind;
  Verdict verdict;
};

std::vector<Case> Cases() {
  const Verdict wp4 = Verdict::kWordPerfect4, other = Verdict::kOther,
                unlikely = Verdict::kUnlikely;
  std::vector<Case> cases = {
      // WordPerfect 4.x, and what must stay one
      {"empty", "", "wp4", wp4},
      {"plain ASCII text", "A letter.\r\nSecond line.\r\n\x1A", "wp4", wp4},
      {"text that begins MZ", "MZ Corporation annual report\n", "wp4", wp4},
      {"text that begins BM", Padded("BM42 results", 64, 'x'), "wp4", wp4},
      {"a hard return, then text", Padded("\n\x05\x01\x08text", 200, 'y'), "wp4", wp4},
      {"a few malformed codes in text",
       Bytes(Doc()
                 .Text("one ")
                 .Bytes({0xC1, 0, 3, 0x41})
                 .Text("two ")
                 .Bytes({0xCB, 0, 0, 12, 0})
                 .Text("Zthree")
                 .HardReturn()),
       "wp4", wp4},
      {"a document with a sector of garbage",
       NamedDocument("example") + RandomBytes(512, 1) + Repeat("Text after it. ", 150), "wp4", wp4},
      {"protected", Bytes(wp4test::Protect({'a', 'b'}, "pw")), "wp4-protected",
       Verdict::kProtected},
      // WordPerfect of other versions
      {"WordPerfect 5.1", "\xFFWPC\x10\0\0\0\x01\x0A\0\x01\0\0\0\0"s, "wp5", other},
      {"WordPerfect 6", "\xFFWPC\x10\0\0\0\x01\x0A\x02\x01\0\0\0\0"s, "wp5", other},
      {"WordPerfect for Macintosh 3", "\xFFWPC\x10\0\0\0\x01\x2C\x03\x00\0\0\0\0"s, "wp-mac",
       other},
      {"WordPerfect graphics", "\xFFWPC\x10\0\0\0\x01\x16\x01\x00\0\0\0\0"s, "wpg", other},
      {"WordPerfect for Macintosh 1", Macintosh1(), "wp-mac", other},
      {"WordPerfect for Macintosh in MacBinary", MacBinary("Letter", "WPD1", "SSIW"), "wp-mac",
       other},
      // other word processors
      {"Microsoft Write", Padded("\x31\xBE\0\0\0\xAB\0\0\0\0\0\0\0\0\x80\x01"s, 256), "ms-write",
       other},
      {"Word for DOS", Padded(Padded("\x31\xBE\0\0\0\xAB"s, 0x1E) + "NORMAL.STY", 256), "word-dos",
       other},
      {"Word for Windows 2", Padded("\xDB\xA5\x2D\0"s, 128), "word-win", other},
      {"Ami Pro", "[ver]\r\n\t4\r\n[sty]\r\n\t\r\n[tag]\r\n", "ami-pro", other},
      {"WordStar 3", WordStarText(Repeat("The quick brown fox jumps over the lazy dog. ", 20)),
       "wordstar", other},
      {"WordStar 7", Padded("\x1D\x7D\0\0\x50"s, 128), "wordstar", other},
      {"XyWrite", "\xAEMDBO\xAFTitle\xAEMDNM\xAF\r\n\xAELM10\xAF\xAERM70\xAFText.\r\n", "xywrite",
       other},
      {"DCA/RFT (EBCDIC)", Ebcdic(Repeat("this is the text of the document in ebcdic ", 8)),
       "dca-rft", other},
      {"UTF-8 text", "Voil\303\240 un texte en fran\303\247ais.\n", "utf8-text", other},
      {"UTF-8 with a mark", "\xEF\xBB\xBFtext", "utf8-text", other},
      {"UTF-16", "\xFF\xFE" + Repeat("t\0e\0x\0t\0"s, 8), "utf16-text", other},
      {"RTF", "{\\rtf1\\ansi text}", "rtf", other},
      {"Lotus 1-2-3", Padded("\0\0\x02\0\x06\x04\x06\0"s, 64), "lotus", other},
      // containers, documents and pictures of today
      {"docx", "PK\x03\x04\x14\0\0\0\x08\0"s + Padded("", 20) + "word/document.xml", "ooxml",
       other},
      {"odt", Padded("PK\x03\x04"s, 30) + "mimetypeapplication/vnd.oasis.opendocument.text", "odf",
       other},
      {"epub", Padded("PK\x03\x04"s, 30) + "mimetypeapplication/epub+zip", "epub", other},
      {"zip", "PK\x03\x04\x14\0\0\0 data.bin"s, "zip", other},
      {"OLE2", "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\0\0"s, "ole2", other},
      {"PDF", "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n", "pdf", other},
      {"PostScript", "%!PS-Adobe-3.0\n", "postscript", other},
      {"SQLite", "SQLite format 3\0\x10\0"s, "sqlite", other},
      {"PNG", "\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR"s, "png", other},
      {"JPEG", "\xFF\xD8\xFF\xE0\0\x10JFIF"s, "jpeg", other},
      {"GIF", "GIF89a\x01\0\x01\0"s, "gif", other},
      {"TIFF", "II*\0\x08\0\0\0"s, "tiff", other},
      {"BMP", Padded("BM\x46\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0"s, 70), "bmp", other},
      {"PCX", Padded("\x0A\x05\x01\x08"s, 65) + Padded("\x01", 63), "pcx", other},
      {"WAV", "RIFF\x24\0\0\0WAVEfmt "s, "riff", other},
      {"MP3", "ID3\x03\0\0\0\0\0\x21"s, "mp3", other},
      {"Ogg", "OggS\0\x02"s, "ogg", other},
      // programs
      {"ELF", "\177ELF\x02\x01\x01"s + RandomBytes(200, 2), "elf", other},
      {"Windows program", Program("PE\0\0"s), "pe", other},
      {"16-bit Windows program", Program("NE\x05\x0A"s), "ne", other},
      {"DOS program", Program("\0\0\0\0"s), "mz", other},
      {"Mach-O", "\xCF\xFA\xED\xFE\x07\0\0\x01"s, "mach-o", other},
      // archives
      {"gzip", "\x1F\x8B\x08\0\0\0\0\0"s, "gzip", other},
      {"compress", "\x1F\x9D\x90"s, "compress", other},
      {"bzip2", "BZh91AY&SY\x01\x02"s, "bzip2", other},
      {"xz", "\3757zXZ\0\0\x04"s, "xz", other},
      {"zstd", "\x28\xB5\x2F\xFD\x24"s, "zstd", other},
      {"7-Zip", "7z\xBC\xAF\x27\x1C\0\x04"s, "7z", other},
      {"RAR", "Rar!\x1A\x07\x01\0"s, "rar", other},
      {"cabinet", "MSCF\0\0\0\0\x40\0\0\0"s, "cab", other},
      {"ar", "!<arch>\ndebian-binary   ", "ar", other},
      {"tar", Padded(Padded("letter.wp", 257) + "ustar", 512), "tar", other},
      {"ARJ", "\x60\xEA\x2A\0\x1E\x06"s, "arj", other},
      {"LHA", "\x24\x5F-lh5-\x10\0\0\0"s, "lzh", other},
      {"ZOO", "ZOO 2.10 Archive.\x1A\0\0\xDC\xA7\xC4\xFD"s, "zoo", other},
      {"ARC", Padded("\x1A\x08LETTER.WP\0"s, 40), "arc", other},
      {"StuffIt", "SIT!\0\x01\0\0\0\0rLau"s, "stuffit", other},
      {"AppleDouble", "\0\x05\x16\x07\0\x02\0\0"s, "appledouble", other},
      {"MacBinary", MacBinary("Picture", "PICT", "MPNT"), "macbinary", other},
      {"BinHex", "(This file must be converted with BinHex 4.0)\r:", "binhex", other},
      // nothing at all
      {"random bytes", RandomBytes(3000, 3), "unknown", unlikely},
      {"a few random bytes", RandomBytes(300, 4), "unknown", unlikely},
      {"IBM PC text", Repeat("Der B\204r l\204uft \201ber die Stra\341e. ", 100), "text-8bit",
       other},
  };
  for (const std::string& name : kDocumentNames)
    cases.push_back({"the project's document", NamedDocument(name), "wp4", wp4});
  return cases;
}

std::string Hex(std::string_view bytes) {
  std::string hex;
  for (size_t i = 0; i < std::min<size_t>(bytes.size(), 16); ++i) {
    char text[4];
    std::snprintf(text, sizeof text, "%02X ", static_cast<uint8_t>(bytes[i]));
    hex += text;
  }
  return hex;
}

TEST(ConvIdentify, EveryKindOfFileByItsSignatureOrItsLook) {
  const Wp4Reader read = FilterReader(Module());
  for (const Case& c : Cases()) {
    const std::string_view look = std::string_view(c.bytes).substr(0, kLookBytes);
    const Identity id = Identify(look, c.bytes.size() < kLookBytes, read);
    EXPECT_EQ(id.kind, c.kind) << c.name << " (" << Hex(c.bytes) << "): " << id.what << ", "
                               << id.reason;
    EXPECT_EQ(id.verdict, c.verdict) << c.name;
    EXPECT_FALSE(id.what.empty()) << c.name;
    EXPECT_FALSE(id.reason.empty()) << c.name;
  }
}

TEST(ConvIdentify, RefusalsNameTheKindAndWhatWp4convReads) {
  const Wp4Reader read = FilterReader(Module());
  const auto refusal = [&](const std::string& bytes) {
    return RefusalMessage(Identify(bytes, true, read));
  };
  EXPECT_EQ(refusal("\x89PNG\r\n\x1A\n"), "refused: a PNG image, not WordPerfect 4.x");
  EXPECT_EQ(refusal("\xFFWPC\x10\0\0\0\x01\x2C\x03\x00\0\0"s),
            "refused: a WordPerfect for Macintosh 3.x document; wp4conv reads WordPerfect "
            "4.x for DOS only");
  EXPECT_EQ(refusal("\xFFWPC\x10\0\0\0\x01\x0A\x00\x01\x02\x03"s),
            "refused: a WordPerfect 5.1 document (password-protected); wp4conv reads "
            "WordPerfect 4.x for DOS only");
  const std::string random = refusal(RandomBytes(3000, 3));
  EXPECT_TRUE(random.starts_with("does not look like a WordPerfect 4.x document (")) << random;
  EXPECT_NE(random.find(" malformed function codes"), std::string::npos) << random;
  EXPECT_NE(random.find(" codes WordPerfect 4.x never writes"), std::string::npos) << random;
  EXPECT_NE(random.find(" in it)"), std::string::npos) << random;
  EXPECT_TRUE(random.ends_with("; --force converts it anyway")) << random;
  EXPECT_EQ(refusal("Plain text."), "");
}

// The look is cut at kLookBytes: a code the cut breaks is no sign against the file.
TEST(ConvIdentify, ACodeCutByTheEndOfTheLookIsNotCounted) {
  const Wp4Reader read = FilterReader(Module());
  std::string document = Padded("", kLookBytes - 3, 'a') + "\xC0\x0A\x4A\x0A\x4A\xC0"s;
  EXPECT_EQ(read(std::string_view(document).substr(0, kLookBytes), false).malformed, 0u);
  EXPECT_EQ(read(std::string_view(document).substr(0, kLookBytes), true).malformed, 1u);
}

// Deciphered, a protected file is WordPerfect 4.2, WordPerfect for Macintosh 1.x, or neither.
TEST(ConvIdentify, WhatAProtectedFileHolds) {
  const Wp4Reader read = FilterReader(Module());
  EXPECT_EQ(IdentifyDeciphered(NamedDocument("example"), true, read).verdict, Verdict::kProtected);
  const Identity mac = IdentifyDeciphered(Macintosh1(), true, read);
  EXPECT_EQ(mac.kind, "wp-mac-protected");
  EXPECT_EQ(RefusalMessage(mac),
            "refused: a password-protected WordPerfect for Macintosh 1.x document; wp4conv "
            "reads WordPerfect 4.x for DOS only");
  EXPECT_EQ(IdentifyDeciphered(RandomBytes(2000, 5), true, read).verdict, Verdict::kUnlikely);
}

}  // namespace
}  // namespace wp4conv::test
