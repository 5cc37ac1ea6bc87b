// What a file is: one row per kind of file an archive holds beside WordPerfect 4.x documents,
// each a small fixture made here from the kind's signature, and the documents the project has,
// which must all stay WordPerfect 4.x. The filter itself reads the files without a signature.
#include "identify.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "conv_support.h"
#include "identify_report.h"
#include "judge.h"
#include "protect.h"
#include "survey.h"

namespace wp4conv::test {
namespace {

using namespace std::string_literals;
using wp4test::Doc;

// `head`, then `fill` up to `size` bytes.
std::string Padded(std::string head, size_t size, char fill = '\0') {
  // A head already as long as `size` or longer comes back whole, never cut. Callers lean on the
  // exact length to place what follows: Padded("PK\x03\x04"s, 30) + "mimetype..." puts the entry's
  // name at byte 30, where a ZIP local header ends, and the tar row puts "ustar" at byte 257.
  if (head.size() < size) head.append(size - head.size(), fill);
  return head;
}

// The C++ standard fixes the output of mt19937, so one seed gives the same bytes with each library
// and the expected verdicts hold. The low byte is taken directly because the standard
// distributions may differ between libraries. A new seed or size makes a new fixture whose verdict
// has to be checked again.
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
    // A word ends at a letter followed by a space, a full stop or the end of the text, so "fox "
    // ends in 0xF8 instead of 0x78. Other punctuation does not count here. The cast matters
    // because isalpha is undefined for a negative char.
    const bool wordEnd = std::isalpha(static_cast<unsigned char>(text[i])) &&
                         (i + 1 == text.size() || text[i + 1] == ' ' || text[i + 1] == '.');
    out += wordEnd ? static_cast<char>(text[i] | 0x80) : text[i];
    // The position counted is that in the input, so the pairs added to the output do not shift it:
    // a soft line end follows characters 59, 119 and so on, in the middle of a word if it falls
    // there.
    if (i % 60 == 59) out += "\x8D\n";
  }
  return out;
}

std::string Ebcdic(std::string_view text) {
  // a-i, j-r and s-z in EBCDIC; the space is 0x40.
  std::string out;
  // The letters lie in three runs with gaps between them: i is 0x89 but j is 0x91, and r is 0x99
  // but s is 0xA2, so one offset for the whole alphabet would be wrong. Capitals, digits and
  // punctuation turn into spaces, so fixtures should keep to small letters.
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
  // The zeros run to byte 60 (0x3C), where the four-byte little-endian offset of the newer header
  // stands. Those four bytes end at 64, which is 0x40, so `next` begins exactly where the offset
  // points. Changing either length means changing the offset too.
  std::string header = Padded("MZ\x90\0\x03\0\0\0\x04\0"s, 0x3C);
  header += "\x40\0\0\0"s;
  return header + std::string(next) + std::string(64, '\0');
}

// A MacBinary header for a file named `name` of `type` and `creator`.
std::string MacBinary(std::string_view name, std::string_view type, std::string_view creator) {
  // The name's length is at byte 1 and the name starts at byte 2, so it must have at most 63
  // characters to stay clear of the type at byte 65. Type and creator must be four characters
  // each: replace() would otherwise change the header's length of 128 and move the data after it.
  std::string header(128, '\0');
  header[1] = static_cast<char>(name.size());
  header.replace(2, name.size(), name);
  header.replace(65, 4, type);
  header.replace(69, 4, creator);
  return header + "document data";
}

// WordPerfect for Macintosh 1.x text with a function whose length stands on either side.
std::string Macintosh1() {
  // The lengths are four bytes, high byte first: 6 for "ABCDEF" and 2 for "xy", each inside a
  // matching pair of 0xC5 or 0xC7. The escapes are octal on purpose of the syntax: "\6ABCDEF"
  // stops at the 6, while a hexadecimal escape would take the letters A to F as more digits.
  return "Title text\r\305\0\0\0\6ABCDEF\0\0\0\6\305More text\r\307\0\0\0\2xy\0\0\0\2\307"s +
         Repeat("Words of the body. ", 20);
}

std::string Bytes(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// A DOS text file as it sits beside documents on a floppy: a frame of box drawing round the
// text, accented letters of code page 437, DOS line ends.
std::string DosText() {
  const std::string rule = Repeat("\xCD", 60);
  std::string text = "\xC9" + rule + "\xBB\r\n";
  for (int i = 0; i < 12; ++i)
    text += "\xBA  Le caf\x82 est ferm\x82 le lundi; voil\x85 tout, dit Fran\x87ois. \xBA\r\n";
  return text + "\xC8" + rule + "\xBC\r\n\x1A";
}

// A Write or Word for DOS file: the shared header (text from 128 to fcMac), `atStyleSheet` at
// 0x1E, and from page `fontPage` on what is there.
std::string WriteHeader(std::string_view atStyleSheet, uint8_t fontPage, std::string_view page) {
  std::string header = Padded("\x31\xBE\0\0\0\xAB"s, 14) + "\x90\0\0\0"s;
  header = Padded(header, 28) + static_cast<char>(fontPage) + '\0';
  header = Padded(header + std::string(atStyleSheet), 128);
  header = Padded(header + "Letter text.", size_t{fontPage} * 128);
  return Padded(header + std::string(page), size_t{fontPage} * 128 + 256);
}

// The shape of a binary document of the era's Macintosh and DOS word processors: a header of
// big-endian numbers, then paragraphs each after its length, with zero bytes between them.
std::string BinaryDocument() {
  std::string doc;
  for (int i = 0; i < 120; ++i) doc += std::string{'\0', static_cast<char>(i % 9), '\0', '\0'};
  for (int i = 0; i < 10; ++i)
    doc += "\0\x2A" + std::string("The committee meets on Tuesday at the town hall.") +
           std::string(static_cast<size_t>(3 + i % 5), '\0');
  return doc;
}

// `bytes` owns its contents, since many fixtures are put together at run time and hold zero bytes.
// `kind` is the short identifier expected from Identify, and `verdict` is checked beside it.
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
      {"DOS text", DosText(), "dos-text", other},
      {"DOS text with a few accents",
       Repeat("The r\x82sum\x82 of the year.\r\nPlain line of text here.\r\n", 4), "dos-text",
       other},
      {"ISO 8859-1 text", Repeat("Les \xE9l\xE8ves de la r\xE9gion lisent tr\xE8s bien.\n", 30),
       "text-8bit", other},
      {"a binary document with zero bytes between its paragraphs", BinaryDocument(), "unknown",
       unlikely},
      {"WriteNow", BinaryDocument() + "\x08WriteNow", "writenow", other},
      {"nothing but zero bytes", std::string(5000, '\0'), "zeros", unlikely},
      {"ClarisWorks", Padded("\x06\x07\xE1\0BOBO\x06\x07\xE1\0"s, 200), "clarisworks", other},
      {"Pocket Word", "{\\pwi6\\ansicpg1252 text}", "pocket-word", other},
      {"Write with its font table",
       WriteHeader("", 2, "\x02\0\x07\0\x10" "Arial\0\x0B\0\x20" "Courier\0"s), "ms-write", other},
      {"Write with bytes at 0x1E", WriteHeader("\x41\x42\x01\x02", 2, "\x02\0\x07\0\x10" "Arial\0"s),
       "ms-write", other},
      {"Word for DOS", WriteHeader("C:\\WORD\\NORMAL.STY", 2, ""), "word-dos", other},
      {"Write or Word for DOS", WriteHeader("\x41\x42\x01\x02", 2, ""), "write-or-word-dos",
       other},
  };
  for (const std::string& name : kDocumentNames)
    cases.push_back({"the project's document", NamedDocument(name), "wp4", wp4});
  return cases;
}

std::string Hex(std::string_view bytes) {
  std::string hex;
  // Shows at most 16 bytes, enough to recognise a signature in a failure message.
  for (size_t i = 0; i < std::min<size_t>(bytes.size(), 16); ++i) {
    char text[4];
    // Two digits, a space and the terminating zero fill the four chars exactly. Without the cast
    // to uint8_t, a byte such as 0x89 could be sign-extended to FFFFFF89 and lose its place in the
    // buffer.
    std::snprintf(text, sizeof text, "%02X ", static_cast<uint8_t>(bytes[i]));
    hex += text;
  }
  return hex;
}

TEST(ConvIdentify, EveryKindOfFileByItsSignatureOrItsLook) {
  const Wp4Reader read = FilterReader(Module());
  // The vector returned by Cases() lives until the loop ends, so the views taken of c.bytes below
  // stay valid.
  for (const Case& c : Cases()) {
    const std::string_view look = std::string_view(c.bytes).substr(0, kLookBytes);
    // The second argument says whether the look holds the whole file. A file of exactly kLookBytes
    // counts as possibly cut, because the look alone cannot show that nothing follows.
    const Identity id = Identify(look, c.bytes.size() < kLookBytes, read);
    EXPECT_EQ(id.kind, c.kind) << c.name << " (" << Hex(c.bytes) << "): " << id.what << ", "
                               << id.reason;
    EXPECT_EQ(id.verdict, c.verdict) << c.name;
    // Accepted documents must also carry a description and a reason, not just refused ones.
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
  // The six bytes from 0xC0 to 0xC0 are one complete function, but only C0 0A 4A fit within the
  // look. The same cut bytes count as no malformed code when more of the file may follow, and as
  // one when the file is said to end there.
  std::string document = Padded("", kLookBytes - 3, 'a') + "\xC0\x0A\x4A\x0A\x4A\xC0"s;
  EXPECT_EQ(read(std::string_view(document).substr(0, kLookBytes), false).malformed, 0u);
  EXPECT_EQ(read(std::string_view(document).substr(0, kLookBytes), true).malformed, 1u);
}

// The format as PRONOM names it, where its signature or its version tells.
TEST(ConvIdentify, PronomIdentifiersAndMimeTypes) {
  const Wp4Reader read = FilterReader(Module());
  const struct {
    const char* name;
    std::string bytes;
    std::string_view puid, mime;
  } cases[] = {
      {"WordPerfect 4.x", NamedDocument("example"), "fmt/949", "application/vnd.wordperfect"},
      {"plain text", "A letter.\n", "x-fmt/111", "text/plain"},
      {"protected 4.2", Bytes(wp4test::Protect({'a', 'b'}, "pw")), "fmt/1424",
       "application/vnd.wordperfect"},
      {"5.0", "\xFFWPC\x10\0\0\0\x01\x0A\0\0\0\0\0\0"s, "x-fmt/393", "application/vnd.wordperfect"},
      {"5.1", "\xFFWPC\x10\0\0\0\x01\x0A\0\x01\0\0\0\0"s, "x-fmt/394",
       "application/vnd.wordperfect"},
      {"6.x", "\xFFWPC\x10\0\0\0\x01\x0A\x02\x01\0\0\0\0"s, "x-fmt/44",
       "application/vnd.wordperfect"},
      {"Macintosh 2.x", "\xFFWPC\x10\0\0\0\x01\x2C\x02\0\0\0\0\0"s, "fmt/1220",
       "application/vnd.wordperfect"},
      {"Macintosh 3.x", "\xFFWPC\x10\0\0\0\x01\x2C\x03\0\0\0\0\0"s, "fmt/1221",
       "application/vnd.wordperfect"},
      {"Macintosh 3.5-4.x", "\xFFWPC\x10\0\0\0\x01\x2C\x04\0\0\0\0\0"s, "fmt/1222",
       "application/vnd.wordperfect"},
      {"Macintosh 1.x", Macintosh1(), "", "application/vnd.wordperfect"},
      {"PDF 1.4", "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n", "fmt/18", "application/pdf"},
      {"GIF 87a", "GIF87a\x01\0\x01\0"s, "fmt/3", "image/gif"},
      {"DOS text", DosText(), "x-fmt/111", "text/plain"},
      {"ZIP", "PK\x03\x04\x14\0\0\0 data.bin"s, "x-fmt/263", "application/zip"},
      {"PNG: no identifier without its version", "\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR"s, "",
       "image/png"},
      {"empty", "", "", ""},
  };
  for (const auto& c : cases) {
    const Identity id =
        Identify(std::string_view(c.bytes).substr(0, kLookBytes), c.bytes.size() < kLookBytes, read);
    EXPECT_EQ(id.puid, c.puid) << c.name;
    EXPECT_EQ(id.mime, c.mime) << c.name;
  }
}

// What the whole of a file shows, when its first bytes read as WordPerfect 4.x: nothing against
// the documents WordPerfect writes, whatever they hold; another kind of file where the whole
// of it is one; a stretch that is not WordPerfect's where only that stretch is.
TEST(ConvIdentify, TheWholeFileJudged) {
  const Wp4Reader read = FilterReader(Module());
  const auto whole = [&](const std::string& bytes) {
    const std::string_view look = std::string_view(bytes).substr(0, kLookBytes);
    const Identity first = Identify(look, bytes.size() < kLookBytes, read);
    return std::pair{IdentifyWhole(first, JudgeBytes(bytes), read(bytes, true).malformed),
                     BodyFinding(JudgeBytes(bytes))};
  };
  std::vector<std::pair<std::string, std::string>> documents;
  for (const std::string& name : kDocumentNames) documents.emplace_back(name, NamedDocument(name));
  // Tables of tabs, every IBM PC character (in any code page the bytes are the same), and the
  // codes that sit against words: attributes, hyphens, hard spaces, scripts.
  Doc tables, characters, words;
  tables.Ruler({{10, 0}, {30, 2}, {50, 3}});
  for (int row = 0; row < 60; ++row)
    tables.Text("Item").TabCode(30).Text(std::to_string(row)).TabCode(50, 51, 52).Text("12.50")
        .HardReturn();
  for (unsigned c = 0x80; c <= 0xFF; ++c)
    characters.Text("a").ExtendedChar(static_cast<uint8_t>(c)).Text("b ");
  for (int i = 0; i < 40; ++i)
    words.Text("un").Bold(true).Text("bold").Bold(false).Text("ed self").Hyphen().Text("made ")
        .Text("Mr.").HardSpace().Text("Smith H").Subscript().Text("2O x").Superscript().Text("2 ")
        .Underline(true).Text("under").Underline(false).Text("lined").SoftReturn();
  documents.emplace_back("tables of tabs", Bytes(tables.bytes()));
  documents.emplace_back("IBM PC characters", Bytes(characters.bytes()));
  documents.emplace_back("codes against words", Bytes(words.bytes()));
  for (const auto& [name, bytes] : documents) {
    const auto [id, finding] = whole(bytes);
    EXPECT_EQ(id.kind, "wp4") << name << ": " << id.what << " (" << id.reason << ")";
    EXPECT_EQ(finding, "") << name;
  }

  // UTF-8 whose first character beyond ASCII lies past the look.
  const std::string ascii = Repeat("A line of plain text, as a README has.\n", 150);
  const auto [utf8, utf8Finding] = whole(ascii + "Caf\xC3\xA9 \xE2\x80\x94 the end.\n");
  EXPECT_EQ(utf8.kind, "utf8-text");
  EXPECT_EQ(utf8.reason, "it is valid UTF-8 with characters beyond ASCII, the first at byte " +
                             std::to_string(ascii.size() + 3));
  EXPECT_EQ(utf8Finding, "from byte " + std::to_string(ascii.size() + 3) +
                             " it reads as UTF-8 text, not WordPerfect 4.x (2 characters beyond "
                             "ASCII, each where a function code should be)");

  // A document, then a sector of another program's bytes, then the document again.
  std::string spliced = Padded(NamedDocument("example") + Repeat("Text. ", 500), 8192, ' ');
  spliced += RandomBytes(4096, 9) + Repeat("More of the document. ", 300);
  const auto [splicedId, splicedFinding] = whole(spliced);
  EXPECT_EQ(splicedId.kind, "wp4") << splicedId.reason;
  EXPECT_TRUE(splicedFinding.starts_with("bytes 8192 to 12287 do not read as WordPerfect 4.x ("))
      << splicedFinding;

  // DOS text after a first look of ASCII.
  const auto [dos, dosFinding] = whole(Repeat("Plain text line.\r\n", 300) + Repeat(DosText(), 4));
  EXPECT_EQ(dos.kind, "dos-text") << dos.reason;
  EXPECT_NE(dos.reason.find("; the first at byte 5400"), std::string::npos) << dos.reason;
}

// The judge is fed a block at a time, however the file arrives: where the blocks end changes
// nothing it finds.
TEST(ConvIdentify, TheJudgeFindsTheSameWhateverTheBlocks) {
  const auto fields = [](const Evidence& e) {
    return std::vector<uint64_t>{e.bytes, e.text, e.codes, e.broken.count, e.broken.first,
                                 e.utf8.count, e.stray.count, e.inWords.count, e.inWords.first,
                                 e.zeros.count, e.high, e.lineFeeds, e.crlf, e.carriageReturns,
                                 e.binaryCodes, e.controls, e.nuls, e.validUtf8, e.wide.count,
                                 e.wide.first, e.badStretch, e.badStretchSigns};
  };
  const std::string documents[] = {
      NamedDocument("example") + RandomBytes(6000, 12) + Repeat("Text. ", 900),
      Repeat(DosText(), 20),
      Repeat("A line.\n", 700) + "Caf\xC3\xA9\n" + BinaryDocument(),
      Padded(NamedDocument("subdocuments"), 9000, '\0') + Repeat("\xD7 long \n", 400),
  };
  for (const std::string& document : documents) {
    const std::vector<uint64_t> whole = fields(JudgeBytes(document));
    for (const size_t block : {size_t{1}, size_t{7}, size_t{100}, size_t{4096}}) {
      Judge judge;
      for (size_t at = 0; at < document.size(); at += block)
        judge.Feed(document.data() + at, std::min(block, document.size() - at));
      EXPECT_EQ(fields(judge.Finish()), whole) << "blocks of " << block;
    }
  }
}

// An input that does not end (a device, an endless pipe) is surveyed only so far.
TEST(ConvIdentify, TheSurveyStopsAtItsLimitAndSaysWhere) {
  class Endless final : public ByteSource {
   public:
    int64_t Read(void* buffer, size_t wanted, std::string&) override {
      for (size_t i = 0; i < wanted; ++i) static_cast<char*>(buffer)[i] = i % 2 == 0 ? 'y' : '\n';
      return static_cast<int64_t>(wanted & ~size_t{1});
    }
    bool Seek(uint64_t) override { return false; }
  } endless;
  Settings settings;
  settings.glyphs = &Glyphs();
  settings.surveyLimit = 1 << 20;
  Workspace workspace(Module());
  const Finding finding = Examine(workspace, endless, "-", settings, -1);
  EXPECT_TRUE(finding.surveyStopped);
  EXPECT_EQ(finding.size, -1);
  EXPECT_TRUE(Describe(finding).ends_with("; surveyed as far as byte 1048576, where the survey stops"))
      << Describe(finding);
  EXPECT_NE(DescribeJson(finding).find("\"surveyStoppedAt\":1048576"), std::string::npos);
}

// Deciphered, a protected file is WordPerfect 4.2, WordPerfect for Macintosh 1.x, or neither.
TEST(ConvIdentify, WhatAProtectedFileHolds) {
  const Wp4Reader read = FilterReader(Module());
  // The fixtures in this test are passed in plain form, standing for text already deciphered. A
  // readable 4.x document therefore gives kProtected here, not the kWordPerfect4 that Identify
  // gives for it.
  EXPECT_EQ(IdentifyDeciphered(NamedDocument("example"), true, read).verdict, Verdict::kProtected);
  // Identify calls these same bytes "wp-mac" in the table above; coming from a protected file they
  // get a kind of their own.
  const Identity mac = IdentifyDeciphered(Macintosh1(), true, read);
  EXPECT_EQ(mac.kind, "wp-mac-protected");
  EXPECT_EQ(RefusalMessage(mac),
            "refused: a password-protected WordPerfect for Macintosh 1.x document; wp4conv "
            "reads WordPerfect 4.x for DOS only");
  // Bytes that resemble neither kind are kUnlikely, although they came from a file taken to be
  // protected.
  EXPECT_EQ(IdentifyDeciphered(RandomBytes(2000, 5), true, read).verdict, Verdict::kUnlikely);
}

}  // namespace
}  // namespace wp4conv::test
