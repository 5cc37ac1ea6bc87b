// Strict checks of the DOCX and ODT packages wp4conv writes, for the writers' fuzz target and
// tests: a ZIP archive that minizip (a reader apart from our writer) reads back with every
// entry's CRC right, and every XML part well formed (one root, elements closed in order,
// quoted attributes, known entity references, only characters XML 1.0 allows). Each check
// returns "" when the package is sound, or what is wrong and where.
#ifndef WP4FUZZ_PACKAGE_CHECKS_H
#define WP4FUZZ_PACKAGE_CHECKS_H

#include <unzip.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "output_checks.h"

namespace wp4fuzz {

// Judges a finished DOCX or ODT held in memory. CheckPackage drives the rest: ForEachEntry unpacks
// the archive through minizip, whose I/O callbacks read a MemoryZip instead of a disk file, and
// hands each entry's whole data to a visitor, which passes XML parts to CheckXml. An empty string
// means success throughout, so the first non-empty one stops the walk and travels back to the
// caller. PackagePart uses the same walk to fetch one part.
inline bool XmlNameChar(unsigned char c, bool first) {
  return std::isalpha(c) || c == '_' || c == ':' || c >= 0x80 ||
         (!first && (std::isdigit(c) || c == '-' || c == '.'));
}

// One XML document as wp4conv writes it (no DTD, no CDATA, no comments).
inline std::string CheckXml(std::string_view xml) {
  if (std::string error = CheckUtf8(xml); !error.empty()) return error;
  for (size_t i = 0; i < xml.size(); ++i) {
    const auto c = static_cast<unsigned char>(xml[i]);
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return At(i, "control character");
    // In UTF-8 these two are EF BF BE and EF BF BF: well-formed bytes, but characters that XML 1.0
    // forbids.
    if (c == 0xEF && i + 2 < xml.size() && static_cast<unsigned char>(xml[i + 1]) == 0xBF &&
        (static_cast<unsigned char>(xml[i + 2]) == 0xBE ||
         static_cast<unsigned char>(xml[i + 2]) == 0xBF))
      return At(i, "U+FFFE or U+FFFF");
  }
  size_t i = 0;
  // Only a declaration at offset 0 is skipped. A later "<?" or "<!" fails below as a '<' that
  // starts no tag.
  if (xml.starts_with("<?xml")) {
    i = xml.find("?>");
    if (i == std::string_view::npos) return "unclosed XML declaration";
    i += 2;
  }
  // Names of the elements still open, innermost last. They are views into `xml`, so nothing is
  // copied.
  std::vector<std::string_view> open;
  bool rootSeen = false;
  auto reference = [&](size_t at) -> std::string {
    const size_t end = xml.find(';', at);
    // The ';' may stand at most 10 bytes after the '&', so a stray '&' is not matched with a ';'
    // far on. The long form "&#x10FFFF;" has it at 9.
    if (end == std::string_view::npos || end - at > 10) return At(at, "'&' without a reference");
    const std::string_view ref = xml.substr(at + 1, end - at - 1);
    static constexpr std::string_view kNamed[] = {"amp", "lt", "gt", "quot", "apos"};
    if (std::find(std::begin(kNamed), std::end(kNamed), ref) != std::end(kNamed)) return {};
    if (ref.size() > 1 && ref[0] == '#') return {};
    return At(at, "unknown entity reference");
  };
  while (i < xml.size()) {
    const char c = xml[i];
    if (c != '<') {
      // An empty stack means before or after the root, where only white space may stand.
      if (open.empty() && !std::isspace(static_cast<unsigned char>(c)))
        return At(i, "text outside the root element");
      // Stricter than XML, which lets a bare '>' stand in most text.
      if (c == '>') return At(i, "'>' in text");
      if (c == '&')
        if (std::string error = reference(i); !error.empty()) return error;
      ++i;
      continue;
    }
    const bool closing = i + 1 < xml.size() && xml[i + 1] == '/';
    size_t p = i + (closing ? 2 : 1);
    const size_t nameStart = p;
    while (p < xml.size() && XmlNameChar(static_cast<unsigned char>(xml[p]), p == nameStart)) ++p;
    const std::string_view name = xml.substr(nameStart, p - nameStart);
    if (name.empty()) return At(i, "'<' that starts no tag");
    if (closing) {
      // Testing for an empty stack first keeps back() valid when an end tag comes with nothing
      // open, as in "<a/></a>".
      if (open.empty() || open.back() != name) return At(i, "end tag out of order");
      open.pop_back();
      // The '>' must follow the name directly: "</p >", which XML allows, is refused.
      if (p >= xml.size() || xml[p] != '>') return At(p, "malformed end tag");
      i = p + 1;
      continue;
    }
    // End tags have been dealt with above, so this is a start tag: in "<a/><b/>" the stack is
    // empty again at "<b" but the root has been seen.
    if (open.empty() && rootSeen) return At(i, "a second root element");
    rootSeen = true;
    // Attributes: name="value" or name='value', separated by white space.
    for (;;) {
      while (p < xml.size() && std::isspace(static_cast<unsigned char>(xml[p]))) ++p;
      if (p >= xml.size()) return At(i, "unclosed tag");
      if (xml[p] == '>' || xml.substr(p, 2) == "/>") break;
      const size_t attributeStart = p;
      while (p < xml.size() && XmlNameChar(static_cast<unsigned char>(xml[p]), p == attributeStart))
        ++p;
      if (p == attributeStart || p + 1 >= xml.size() || xml[p] != '=' ||
          (xml[p + 1] != '"' && xml[p + 1] != '\''))
        return At(p, "malformed attribute");
      const char quote = xml[p + 1];
      // The value starts at p + 2, after '=' and the quote. For an empty value `end` is p + 2
      // itself, and the loop below does not run.
      const size_t end = xml.find(quote, p + 2);
      if (end == std::string_view::npos) return At(p, "unclosed attribute value");
      for (size_t k = p + 2; k < end; ++k) {
        if (xml[k] == '<') return At(k, "'<' in an attribute value");
        if (xml[k] == '&')
          if (std::string error = reference(k); !error.empty()) return error;
      }
      p = end + 1;
    }
    // The attribute loop breaks only at '>' or "/>". An empty element is never pushed, as no end
    // tag will come to pop it.
    if (xml[p] == '>') {
      open.push_back(name);
      i = p + 1;
    } else {
      i = p + 2;
    }
  }
  if (!open.empty()) return "<" + std::string(open.back()) + "> is never closed";
  if (!rootSeen) return "no root element";
  return {};
}

// The ZIP archive in memory, as minizip's I/O callbacks see it.
struct MemoryZip {
  std::string_view bytes;
  uint64_t at = 0;

  // The stream is the `opaque` pointer itself, so the later callbacks can cast it back to the
  // MemoryZip.
  static voidpf ZCALLBACK Open(voidpf opaque, const void*, int) { return opaque; }
  static uLong ZCALLBACK Read(voidpf, voidpf stream, void* buffer, uLong size) {
    auto& m = *static_cast<MemoryZip*>(stream);
    // The inner min keeps the unsigned subtraction from wrapping. With 12 bytes and `at` 10, a
    // request for 8 gives 2; at the end it gives 0.
    const uint64_t count = std::min<uint64_t>(size, m.bytes.size() - std::min<uint64_t>(m.at, m.bytes.size()));
    if (count > 0) std::memcpy(buffer, m.bytes.data() + m.at, count);
    m.at += count;
    return static_cast<uLong>(count);
  }
  static uLong ZCALLBACK Write(voidpf, voidpf, const void*, uLong) { return 0; }
  static ZPOS64_T ZCALLBACK Tell(voidpf, voidpf stream) { return static_cast<MemoryZip*>(stream)->at; }
  static long ZCALLBACK Seek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    auto& m = *static_cast<MemoryZip*>(stream);
    const uint64_t base = origin == ZLIB_FILEFUNC_SEEK_CUR   ? m.at
                          : origin == ZLIB_FILEFUNC_SEEK_END ? m.bytes.size()
                                                             : 0;
    // A seek to exactly the end is allowed; one beyond it fails and leaves `at` unchanged.
    if (base + offset > m.bytes.size()) return -1;
    m.at = base + offset;
    return 0;
  }
  static int ZCALLBACK Close(voidpf, voidpf) { return 0; }
  static int ZCALLBACK Error(voidpf, voidpf) { return 0; }
};

// Calls `visit(name, info, data)` for each entry of the ZIP archive `package` in order, while
// it returns ""; what it returns otherwise, or what is wrong with the archive, or "".
template <typename Visit>
std::string ForEachEntry(std::string_view package, Visit visit) {
  MemoryZip memory{package};
  zlib_filefunc64_def functions{};
  functions.zopen64_file = MemoryZip::Open;
  functions.zread_file = MemoryZip::Read;
  functions.zwrite_file = MemoryZip::Write;
  functions.ztell64_file = MemoryZip::Tell;
  functions.zseek64_file = MemoryZip::Seek;
  functions.zclose_file = MemoryZip::Close;
  functions.zerror_file = MemoryZip::Error;
  // minizip hands this pointer to each callback; `memory` must therefore live until unzClose.
  functions.opaque = &memory;
  unzFile zip = unzOpen2_64("package", &functions);
  if (zip == nullptr) return "not a ZIP archive";
  std::string problem;
  for (int status = unzGoToFirstFile(zip); problem.empty() && status == UNZ_OK;
       status = unzGoToNextFile(zip)) {
    char name[256];
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) {
      problem = "unreadable entry";
      break;
    }
    std::string data;
    if (unzOpenCurrentFile(zip) != UNZ_OK) {
      problem = std::string(name) + ": cannot be opened";
      break;
    }
    char block[16 * 1024];
    int got;
    while ((got = unzReadCurrentFile(zip, block, sizeof block)) > 0) data.append(block, got);
    // minizip reports a CRC mismatch only on closing an entry that was read to its end, hence the
    // full read above. The close comes first in the test so that it also happens after a failed
    // read.
    if (unzCloseCurrentFile(zip) != UNZ_OK || got < 0) {
      problem = std::string(name) + ": bad data or CRC";
      break;
    }
    problem = visit(std::string_view(name), info, data);
  }
  // Errors leave the loop by `break` rather than `return`, so that the archive is closed on those
  // paths too.
  unzClose(zip);
  return problem;
}

// The bytes of entry `name` of `package`, or "" when it has none.
inline std::string PackagePart(std::string_view package, std::string_view name) {
  std::string part;
  // The walk's own result is dropped, so an unreadable archive can also give "". The visitor never
  // stops it: of two entries with one name, the later wins.
  ForEachEntry(package, [&](std::string_view entry, const unz_file_info64&,
                            const std::string& data) -> std::string {
    if (entry == name) part = data;
    return {};
  });
  return part;
}

// A DOCX (`odt` false) or ODT package.
inline std::string CheckPackage(std::string_view package, bool odt) {
  std::vector<std::string> names;
  const std::string problem = ForEachEntry(
      package,
      [&](std::string_view name, const unz_file_info64& info, const std::string& data) {
        names.emplace_back(name);
        // The name was added just above, so a size of 1 marks the first entry. Method 0 is
        // "stored".
        if (odt && names.size() == 1 &&
            (name != "mimetype" || info.compression_method != 0 || info.size_file_extra != 0))
          return std::string("mimetype is not the first entry, stored, without extra fields");
        if (name.ends_with(".xml") || name.ends_with(".rels"))
          if (std::string error = CheckXml(data); !error.empty())
            return std::string(name) + ": " + error;
        return std::string();
      });
  if (!problem.empty()) return problem;
  const char* needed = odt ? "content.xml" : "[Content_Types].xml";
  // Also catches an archive without entries, for which the visitor, and with it the mimetype
  // check, never runs.
  if (std::find(names.begin(), names.end(), needed) == names.end())
    return std::string("no ") + needed;
  return {};
}

}  // namespace wp4fuzz

#endif
