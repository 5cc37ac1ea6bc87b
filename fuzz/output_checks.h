// Strict checks of what wp4conv writes, for the writers' fuzz target and the hostile-input
// tests: valid UTF-8, balanced HTML elements with every '<' and '&' escaped and no length a
// browser cannot lay out, balanced RTF groups in 7-bit text with every numeric parameter in
// signed 16 bits, a trace whose every line is a JSON object (RFC 8259, strictly), and a PDF
// whose cross-reference table and streams are what they say. Each returns "" when the output
// is sound, or what is wrong and where.
#ifndef WP4FUZZ_OUTPUT_CHECKS_H
#define WP4FUZZ_OUTPUT_CHECKS_H

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace wp4fuzz {

inline std::string At(size_t offset, const std::string& what) {
  return what + " at byte " + std::to_string(offset);
}

// The magnitude of the whole number in `text` at `at` (digits only), saturating far above any
// range checked here; `end` gets where the digits end.
inline int64_t Magnitude(std::string_view text, size_t at, size_t& end) {
  int64_t value = 0;
  for (end = at; end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])); ++end)
    value = std::min<int64_t>(value * 10 + (text[end] - '0'), int64_t{1} << 40);
  return value;
}

// Points in a CSS length beyond which browsers no longer lay out faithfully (Gecko stops
// near 1.3e7pt).
constexpr int64_t kMaxCssPoints = 1'000'000;

// Every length in points or characters in an attribute value, such as "width:-36.5pt" or
// "min-width:4.5ch", within kMaxCssPoints.
inline bool CssLengthsWithin(std::string_view value) {
  for (size_t i = 0; i < value.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(value[i]))) continue;
    size_t end;
    const int64_t points = Magnitude(value, i, end);
    size_t unit = end;
    if (unit < value.size() && value[unit] == '.') Magnitude(value, unit + 1, unit);
    const std::string_view name = value.substr(unit, 2);
    if ((name == "pt" || name == "ch") && points > kMaxCssPoints) return false;
    i = unit;
  }
  return true;
}

// UTF-8 as RFC 3629 has it: shortest forms only, no surrogates, nothing beyond U+10FFFF.
inline std::string CheckUtf8(std::string_view text) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  for (size_t i = 0; i < text.size();) {
    const uint8_t lead = bytes[i];
    size_t length;
    uint32_t min;
    uint32_t cp;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2, min = 0x80, cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3, min = 0x800, cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4, min = 0x10000, cp = lead & 0x07;
    } else {
      return At(i, "invalid UTF-8 lead byte");
    }
    if (i + length > text.size()) return At(i, "truncated UTF-8 sequence");
    for (size_t k = 1; k < length; ++k) {
      if ((bytes[i + k] & 0xC0) != 0x80) return At(i, "invalid UTF-8 continuation");
      cp = cp << 6 | (bytes[i + k] & 0x3F);
    }
    if (cp < min) return At(i, "overlong UTF-8 sequence");
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return At(i, "UTF-8 of a non-character");
    i += length;
  }
  return {};
}

// HTML as wp4conv writes it: a doctype, comments, elements that close in order (void elements
// have no end tag), raw text inside <style> and <script>, quoted attribute values, and text
// in which every '&' starts a character reference and no '<' stands unescaped.
inline std::string CheckHtml(std::string_view html) {
  if (std::string error = CheckUtf8(html); !error.empty()) return error;
  static constexpr std::string_view kVoid[] = {"area",   "base",  "br",    "col",  "embed",
                                               "hr",     "img",   "input", "link", "meta",
                                               "source", "track", "wbr"};
  auto isVoid = [](std::string_view name) {
    return std::find(std::begin(kVoid), std::end(kVoid), name) != std::end(kVoid);
  };
  auto nameChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-'; };
  std::vector<std::string> open;
  size_t i = 0;
  while (i < html.size()) {
    const char c = html[i];
    if (c == '&') {
      const size_t end = html.find(';', i);
      if (end == std::string_view::npos || end - i < 2 || end - i > 32)
        return At(i, "'&' that starts no character reference");
      const std::string_view ref = html.substr(i + 1, end - i - 1);
      const bool numeric =
          ref[0] == '#' && ref.size() > 1 && std::all_of(ref.begin() + 1, ref.end(), [&](char d) {
            return std::isxdigit(static_cast<unsigned char>(d)) || d == 'x';
          });
      const bool named = std::all_of(ref.begin(), ref.end(), [](char d) {
        return std::isalnum(static_cast<unsigned char>(d));
      });
      if (!numeric && !named) return At(i, "malformed character reference");
      i = end + 1;
      continue;
    }
    if (c != '<') {
      ++i;
      continue;
    }
    if (html.substr(i, 4) == "<!--") {
      const size_t end = html.find("-->", i + 4);
      if (end == std::string_view::npos) return At(i, "unclosed comment");
      i = end + 3;
      continue;
    }
    if (html.substr(i, 2) == "<!") {
      const size_t end = html.find('>', i);
      if (end == std::string_view::npos) return At(i, "unclosed declaration");
      i = end + 1;
      continue;
    }
    const bool closing = html.substr(i, 2) == "</";
    size_t p = i + (closing ? 2 : 1);
    const size_t nameStart = p;
    while (p < html.size() && nameChar(html[p])) ++p;
    std::string name(html.substr(nameStart, p - nameStart));
    std::transform(name.begin(), name.end(), name.begin(), [](char d) {
      return static_cast<char>(std::tolower(static_cast<unsigned char>(d)));
    });
    if (name.empty()) return At(i, "'<' that starts no tag");
    // Attributes: name, or name="value", up to '>'.
    char quote = 0;
    size_t valueStart = 0;
    for (; p < html.size(); ++p) {
      if (quote != 0) {
        if (html[p] != quote) continue;
        quote = 0;
        if (!CssLengthsWithin(html.substr(valueStart, p - valueStart)))
          return At(valueStart, "a CSS length beyond what browsers lay out");
      } else if (html[p] == '"' || html[p] == '\'') {
        quote = html[p];
        valueStart = p + 1;
      } else if (html[p] == '<') {
        return At(p, "'<' inside a tag");
      } else if (html[p] == '>') {
        break;
      }
    }
    if (p >= html.size()) return At(i, "unclosed tag <" + name);
    const bool selfClosing = html[p - 1] == '/';
    i = p + 1;
    if (closing) {
      if (open.empty() || open.back() != name)
        return At(nameStart - 2,
                  "</" + name + "> closes " +
                      (open.empty() ? std::string("nothing") : "<" + open.back() + ">"));
      open.pop_back();
      continue;
    }
    if (isVoid(name) || selfClosing) continue;
    if (name == "style" || name == "script") {
      const size_t end = html.find("</" + name, i);
      if (end == std::string_view::npos) return At(i, "unclosed <" + name + ">");
      i = end;
    }
    open.push_back(name);
  }
  if (!open.empty()) return "<" + open.back() + "> is never closed";
  return {};
}

// RTF: 7-bit text, one outermost group that begins with \rtf1 and ends the output (trailing
// line ends aside), groups that close in order, escaped braces and backslashes aside, and
// control words whose numeric parameters fit the signed 16 bits readers hold them in (the
// words with 32-bit parameters, such as \bin, are not written).
inline std::string CheckRtf(std::string_view rtf) {
  if (!rtf.starts_with("{\\rtf1")) return "RTF that does not begin with {\\rtf1";
  int depth = 0;
  for (size_t i = 0; i < rtf.size(); ++i) {
    const auto c = static_cast<unsigned char>(rtf[i]);
    if (c >= 0x80 || (c < 0x20 && c != '\n' && c != '\r' && c != '\t'))
      return At(i, "RTF byte that is not 7-bit text");
    if (depth == 0 && i > 0) {
      if (c != '\n' && c != '\r') return At(i, "RTF after the outermost group");
      continue;
    }
    if (c == '\\') {
      if (++i >= rtf.size()) return At(i - 1, "RTF ending in a backslash");
      if (rtf[i] == '\'') {
        if (i + 2 >= rtf.size() || !std::isxdigit(static_cast<unsigned char>(rtf[i + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(rtf[i + 2])))
          return At(i - 1, "RTF \\' without two hex digits");
        i += 2;
        continue;
      }
      size_t end = i;
      while (end < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf[end]))) ++end;
      if (end == i) continue;
      const bool negative = end < rtf.size() && rtf[end] == '-';
      const int64_t magnitude = Magnitude(rtf, end + negative, end);
      if (magnitude > (negative ? 32768 : 32767)) return At(i - 1, "RTF parameter beyond 16 bits");
      i = end - 1;
      continue;
    }
    if (c == '{') ++depth;
    if (c == '}' && --depth < 0) return At(i, "RTF group closed twice");
  }
  if (depth != 0) return std::to_string(depth) + " RTF groups never closed";
  return {};
}

// One JSON text (RFC 8259) in UTF-8 already checked: objects, arrays, strings with their
// escapes (surrogates in pairs), numbers in the grammar's form, true, false, null.
class JsonValidator {
 public:
  explicit JsonValidator(std::string_view text) : text_(text) {}
  // "" when the whole text is one JSON object.
  std::string Object() {
    Space();
    if (Peek() != '{') return At(at_, "not an object");
    if (!Value(0)) return error_;
    Space();
    if (at_ != text_.size()) return At(at_, "text after the value");
    return {};
  }

 private:
  static constexpr int kMaxDepth = 64;
  char Peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
  void Space() {
    while (at_ < text_.size() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\r')) ++at_;
  }
  bool Fail(const char* what) {
    error_ = At(at_, what);
    return false;
  }
  bool Literal(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return Fail("unknown literal");
    at_ += word.size();
    return true;
  }
  bool Digits() {
    const size_t start = at_;
    while (std::isdigit(static_cast<unsigned char>(Peek()))) ++at_;
    return at_ > start;
  }
  bool Number() {
    if (Peek() == '-') ++at_;
    if (Peek() == '0') {
      ++at_;
    } else if (!Digits()) {
      return Fail("malformed number");
    }
    if (Peek() == '.') {
      ++at_;
      if (!Digits()) return Fail("malformed fraction");
    }
    if (Peek() == 'e' || Peek() == 'E') {
      ++at_;
      if (Peek() == '+' || Peek() == '-') ++at_;
      if (!Digits()) return Fail("malformed exponent");
    }
    return true;
  }
  bool Hex4(uint32_t& value) {
    value = 0;
    for (int i = 0; i < 4; ++i, ++at_) {
      const auto c = static_cast<unsigned char>(Peek());
      if (!std::isxdigit(c)) return Fail("malformed \\u escape");
      value = value * 16 + static_cast<uint32_t>(std::isdigit(c) ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    return true;
  }
  bool String() {
    ++at_;  // the opening quote
    for (;;) {
      if (at_ >= text_.size()) return Fail("unterminated string");
      const auto c = static_cast<unsigned char>(text_[at_++]);
      if (c == '"') return true;
      if (c < 0x20) return Fail("control character in a string");
      if (c != '\\') continue;
      const char escape = Peek();
      ++at_;
      if (std::string_view("\"\\/bfnrt").find(escape) != std::string_view::npos) continue;
      if (escape != 'u') return Fail("unknown escape");
      uint32_t unit;
      if (!Hex4(unit)) return false;
      if (unit >= 0xDC00 && unit <= 0xDFFF) return Fail("lone low surrogate");
      if (unit >= 0xD800 && unit <= 0xDBFF) {
        if (text_.substr(at_, 2) != "\\u") return Fail("high surrogate without its pair");
        at_ += 2;
        if (!Hex4(unit)) return false;
        if (unit < 0xDC00 || unit > 0xDFFF) return Fail("high surrogate without its pair");
      }
    }
  }
  bool Value(int depth) {
    if (depth > kMaxDepth) return Fail("nested too deeply");
    Space();
    switch (Peek()) {
      case '{': return Members(depth, '}', true);
      case '[': return Members(depth, ']', false);
      case '"': return String();
      case 't': return Literal("true");
      case 'f': return Literal("false");
      case 'n': return Literal("null");
      default: return Number();
    }
  }
  // An object's members or an array's elements.
  bool Members(int depth, char close, bool named) {
    ++at_;
    Space();
    if (Peek() == close) {
      ++at_;
      return true;
    }
    for (;;) {
      Space();
      if (named) {
        if (Peek() != '"') return Fail("member without a name");
        if (!String()) return false;
        Space();
        if (Peek() != ':') return Fail("member without ':'");
        ++at_;
      }
      if (!Value(depth + 1)) return false;
      Space();
      if (Peek() == close) {
        ++at_;
        return true;
      }
      if (Peek() != ',') return Fail("missing ',' between members");
      ++at_;
    }
  }

  std::string_view text_;
  size_t at_ = 0;
  std::string error_;
};

// The trace: lines, each ending in a line feed, each a JSON object.
inline std::string CheckTrace(std::string_view trace) {
  if (std::string error = CheckUtf8(trace); !error.empty()) return error;
  if (!trace.empty() && trace.back() != '\n') return "the trace's last line has no line end";
  size_t line = 1;
  for (size_t start = 0; start < trace.size(); ++line) {
    const size_t end = trace.find('\n', start);
    const std::string_view text = trace.substr(start, end - start);
    if (std::string error = JsonValidator(text).Object(); !error.empty())
      return "trace line " + std::to_string(line) + ": " + error + ": " +
             std::string(text.substr(0, 200));
    start = end + 1;
  }
  return {};
}

// A PDF as wp4conv writes it: its header and end, a cross-reference table whose every entry
// points at the object it numbers, a trailer of the table's size, and every stream as long as
// its dictionary's Length says.
inline std::string CheckPdf(std::string_view pdf) {
  constexpr std::string_view kHeader = "%PDF-1.7\n", kEnd = "%%EOF\n";
  if (!pdf.starts_with(kHeader)) return "no PDF header";
  if (!pdf.ends_with(kEnd)) return "no %%EOF at the end";
  const size_t start = pdf.rfind("startxref\n");
  if (start == std::string_view::npos) return "no startxref";
  size_t end;
  const auto table = static_cast<size_t>(Magnitude(pdf, start + 10, end));
  if (pdf.substr(table, 7) != "xref\n0 ") return At(table, "startxref does not point at the table");
  const auto size = static_cast<size_t>(Magnitude(pdf, table + 7, end));
  size_t entry = end + 1;
  if (pdf.substr(entry, 20) != "0000000000 65535 f\r\n") return At(entry, "no free entry 0");
  for (size_t number = 1; number < size; ++number) {
    entry += 20;
    if (entry + 20 > pdf.size()) return At(entry, "the table is cut short");
    if (pdf[entry + 17] != 'n') continue;
    const auto offset = static_cast<size_t>(Magnitude(pdf, entry, end));
    const std::string header = std::to_string(number) + " 0 obj\n";
    if (offset >= table || pdf.substr(offset, header.size()) != header)
      return At(offset, "object " + std::to_string(number) + " is not where the table says");
    const size_t close = pdf.find("\nendobj\n", offset);
    const size_t stream = pdf.find(">>\nstream\n", offset);
    if (close == std::string_view::npos) return At(offset, "an object without endobj");
    if (stream == std::string_view::npos || stream > close) continue;
    const size_t length = pdf.rfind("/Length ", stream);
    if (length == std::string_view::npos || length < offset)
      return At(offset, "a stream without its Length");
    const auto bytes = static_cast<size_t>(Magnitude(pdf, length + 8, end));
    if (pdf.substr(stream + 10 + bytes, 10) != "\nendstream")
      return At(stream, "a stream whose Length is not its length");
  }
  if (pdf.find("trailer\n<</Size " + std::to_string(size) + "/", entry) == std::string_view::npos)
    return At(entry, "the trailer's Size is not the table's");
  return "";
}

}  // namespace wp4fuzz

#endif
