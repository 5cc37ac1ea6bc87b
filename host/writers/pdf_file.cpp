/*
 * Writes the framing of a PDF onto an Output: numbered objects, compressed streams and, at the
 * end, the cross-reference table and trailer, with helpers that format numbers and strings. Begin
 * hands each object's number to Note, which records the offset before the object's first byte goes
 * out. Entries that come in number order go straight to a spill sink, while a reserved object
 * leaves a placeholder there and its offset is kept aside. Finish comes last: it reads the entries
 * back and resolves the placeholders.
 */
#include "pdf_file.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>

#include "text.h"

namespace wp4conv {
namespace {

// The width of one entry of the cross-reference table, its line end included, and the mark
// an entry of a reserved object carries until its offset is known.
constexpr size_t kEntry = 20;
// A finished entry starts with a digit, so its first byte is enough to tell it from a placeholder.
constexpr char kPlaceholder = '?';
// Streams are compressed at zlib's fastest level: a page's content is short and repetitive,
// and the fastest level is within a few percent of the best on it.
constexpr int kDeflateLevel = 1;

void AppendEntry(Output& out, uint64_t offset) {
  // One byte more than an entry, for the terminator snprintf adds, which is not appended.
  char line[kEntry + 1];
  std::snprintf(line, sizeof line, "%010llu 00000 n\r\n", static_cast<unsigned long long>(offset));
  out.Append(std::string_view(line, kEntry));
}

// `whole` and `fraction` (of `digits` decimals), with no trailing zeros: (1, 50, 2) -> "1.5".
void AppendDecimal(std::string& out, int64_t whole, int64_t fraction, int digits) {
  // Both parts carry the sign, and the whole part loses it at zero: -10 twips arrive as (0, -50)
  // and must give "-0.5".
  if (whole < 0 || fraction < 0) out += '-';
  out += std::to_string(whole < 0 ? -whole : whole);
  if (fraction < 0) fraction = -fraction;
  if (fraction == 0) return;
  char decimals[8];
  // Filled from the right so that leading zeros stay: (0, 5, 2) gives "0.05". The fraction is not
  // zero here, so the trimming below stops at a digit.
  for (int i = digits - 1; i >= 0; --i, fraction /= 10)
    decimals[i] = static_cast<char>('0' + fraction % 10);
  int length = digits;
  while (decimals[length - 1] == '0') --length;
  out += '.';
  out.append(decimals, static_cast<size_t>(length));
}

}  // namespace

// One zlib state, set up at the first compressed stream and reset after each, so that it is not
// allocated anew for every page.
struct PdfFile::Deflater {
  z_stream stream{};
  bool ready = false;
  Deflater() { ready = deflateInit(&stream, kDeflateLevel) == Z_OK; }
  ~Deflater() {
    if (ready) deflateEnd(&stream);
  }
};

PdfFile::PdfFile(Output& out) : out_(out), entries_(entriesSink_, 64 * 1024) {
  Append("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");
}

// Defined here because destroying deflater_ needs the complete Deflater.
PdfFile::~PdfFile() = default;

uint32_t PdfFile::Reserve(uint8_t order) {
  reserved_[next_].order = order < kOrders ? order : 0;
  return next_++;
}

// Brings the kept entries up to the one before `number`. With spilled_ at 4 and `number` 8, it
// adds entries for 5, 6 and 7.
void PdfFile::PlaceholdersBelow(uint32_t number) {
  for (; spilled_ + 1 < number; ++spilled_) {
    const auto found = reserved_.find(spilled_ + 1);
    std::string entry(kEntry, kPlaceholder);
    if (found != reserved_.end()) {
      // The order travels in the entry itself, as the reservation may be gone by the time Finish
      // looks for the offset.
      entry[1] = static_cast<char>('0' + found->second.order);
      found->second.placed = true;
      // A reservation is dropped once it is both placed and written, whichever comes second; Note
      // handles the other case.
      if (found->second.written) reserved_.erase(found);
    }
    entries_.Append(entry);
  }
}

void PdfFile::Note(uint32_t number) {
  const auto found = reserved_.find(number);
  if (found == reserved_.end()) {
    // Reserved objects below this one get their placeholders now, so that the entries stay
    // in number order.
    PlaceholdersBelow(number);
    AppendEntry(entries_, written_);
    spilled_ = number;
    return;
  }
  const uint8_t order = found->second.order;
  // Order 0 promises no sequence, so the number is kept with the offset. The other orders keep the
  // offset alone, which holds only if their objects are begun in the order they were reserved:
  // Finish gives the nth offset to the nth placeholder.
  if (order == 0) {
    late_.emplace_back(number, written_);
  } else {
    if (ordered_[order] == nullptr) ordered_[order] = std::make_unique<Ordered>();
    char digits[16];
    std::snprintf(digits, sizeof digits, "%010llu", static_cast<unsigned long long>(written_));
    ordered_[order]->out.Append(std::string_view(digits, 10));
  }
  found->second.written = true;
  if (found->second.placed) reserved_.erase(found);
}

uint32_t PdfFile::Begin(uint32_t number) {
  // Fresh numbers are consecutive, and PdfDocument::EndPage relies on it to name a page's content
  // and links before they are written.
  if (number == 0) number = next_++;
  // Must precede the appends, while written_ is still the offset of the object's first byte.
  Note(number);
  Append(std::to_string(number));
  Append(" 0 obj\n");
  return number;
}

uint32_t PdfFile::Stream(uint32_t number, std::string_view entries, std::string_view data,
                         bool compress) {
  std::string_view body = data;
  if (compress) {
    if (deflater_ == nullptr) deflater_ = std::make_unique<Deflater>();
    z_stream& z = deflater_->stream;
    // deflateBound leaves room for the whole result, so a single call with Z_FINISH can complete
    // it.
    compressed_.resize(deflateBound(&z, static_cast<uLong>(data.size())) + 16);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(compressed_.data());
    z.avail_out = static_cast<uInt>(compressed_.size());
    if (!deflater_->ready || deflate(&z, Z_FINISH) != Z_STREAM_END) {
      compress = false;  // stored as it is: a reader still reads it
    } else {
      body = std::string_view(compressed_.data(), z.total_out);
    }
    if (deflater_->ready) deflateReset(&z);
  }
  number = Begin(number);
  std::string dictionary = "<<";
  dictionary += entries;
  if (compress) dictionary += "/Filter/FlateDecode";
  dictionary += "/Length ";
  dictionary += std::to_string(body.size());
  dictionary += ">>\nstream\n";
  Append(dictionary);
  Append(body);
  // The line feed before the keyword is not counted in /Length.
  Append("\nendstream");
  End();
  return number;
}

bool PdfFile::Finish(uint32_t catalog, uint32_t info, std::string_view id) {
  PlaceholdersBelow(next_);
  if (!entries_.Flush()) {
    error_ = "cannot keep the cross-reference table: " + entries_.error();
    return false;
  }
  std::string error;
  // Each order's offsets are flushed and rewound here, as emit reads them from the start.
  for (const std::unique_ptr<Ordered>& o : ordered_)
    if (o != nullptr && (!o->out.Flush() || !o->sink.Rewind(error))) {
      error_ = "cannot keep the cross-reference table: " + (error.empty() ? o->out.error() : error);
      return false;
    }
  // Sorted by number, so that emit can walk the list once as its own number rises.
  std::sort(late_.begin(), late_.end());
  // Taken before the table is appended: this is the offset startxref gives.
  const uint64_t table = written_;
  Append("xref\n0 " + std::to_string(next_) + "\n0000000000 65535 f\r\n");
  // The entries read back in blocks; an entry may straddle two.
  uint32_t number = 0;
  size_t late = 0;
  std::string carry;
  bool readable = true;
  auto emit = [&](std::string_view entry) {
    ++number;
    if (entry[0] != kPlaceholder) {
      Append(entry);
      return;
    }
    const int order = entry[1] - '0';
    char digits[16] = "";
    bool known = false;
    if (order > 0 && order < kOrders && ordered_[order] != nullptr) {
      known = ordered_[order]->sink.Read(digits, 10, error) == 10;
      readable = readable && known;
    } else {
      while (late < late_.size() && late_[late].first < number) ++late;
      if (late < late_.size() && late_[late].first == number) {
        std::snprintf(digits, sizeof digits, "%010llu",
                      static_cast<unsigned long long>(late_[late].second));
        known = true;
      }
    }
    if (known) {
      Append(std::string_view(digits, 10));
      Append(" 00000 n\r\n");
    } else {
      Append("0000000000 00001 f\r\n");  // numbered, never written
    }
  };
  const bool read = entriesSink_.ReadBack(error, [&](std::string_view block) {
    // Completes the entry the last block cut: with 12 bytes carried, 8 are taken from this block.
    if (!carry.empty()) {
      const size_t take = std::min(kEntry - carry.size(), block.size());
      carry.append(block.substr(0, take));
      block.remove_prefix(take);
      if (carry.size() < kEntry) return true;
      emit(carry);
      carry.clear();
    }
    while (block.size() >= kEntry) {
      emit(block.substr(0, kEntry));
      block.remove_prefix(kEntry);
    }
    carry.assign(block);
    return true;
  });
  if (!read || !readable) {
    error_ = "cannot read the cross-reference table back: " + error;
    return false;
  }
  std::string hex;
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char c : id) {
    hex += kHex[static_cast<uint8_t>(c) >> 4];
    hex += kHex[static_cast<uint8_t>(c) & 15];
  }
  std::string trailer = "trailer\n<</Size " + std::to_string(next_) + "/Root " +
                        std::to_string(catalog) + " 0 R/Info " + std::to_string(info) +
                        " 0 R/ID[<" + hex + "><" + hex + ">]>>\nstartxref\n" +
                        std::to_string(table) + "\n%%EOF\n";
  Append(trailer);
  return true;
}

void AppendPoints(std::string& out, int64_t twips) {
  // A point is 20 twips: two decimals are exact.
  AppendDecimal(out, twips / 20, (twips % 20) * 5, 2);
}

void AppendThousandths(std::string& out, int64_t thousandths) {
  AppendDecimal(out, thousandths / 1000, thousandths % 1000, 3);
}

void AppendLiteral(std::string& out, std::string_view bytes) {
  out += '(';
  for (char c : bytes) {
    switch (c) {
      case '(': out += "\\("; break;
      case ')': out += "\\)"; break;
      case '\\': out += "\\\\"; break;
      case '\r': out += "\\r"; break;  // a bare carriage return would read as a line feed
      default: out += c;
    }
  }
  out += ')';
}

void AppendTextString(std::string& out, std::string_view text) {
  // Bytes of 0x80 and above fail this test whether char is signed or not. Control characters fail
  // it too and take the hexadecimal form.
  const bool ascii = std::all_of(text.begin(), text.end(),
                                 [](char c) { return c >= 0x20 && c <= 0x7E; });
  if (ascii) {
    AppendLiteral(out, text);
    return;
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  auto unit = [&](uint32_t u) {
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[u >> shift & 15];
  };
  out += "<FEFF";
  for (size_t at = 0; at < text.size();) {
    char32_t point = 0xFFFD;
    const size_t length = Utf8At(text, at, point);
    // A sequence that cannot be decoded moves on by one byte and becomes U+FFFD, so the loop
    // always ends.
    at += length == 0 ? 1 : length;
    if (length == 0) point = 0xFFFD;
    // Points beyond 16 bits become a surrogate pair: U+1F600 gives D83D DE00.
    if (point >= 0x10000) {
      unit(0xD800 + ((point - 0x10000) >> 10));
      unit(0xDC00 + ((point - 0x10000) & 0x3FF));
    } else {
      unit(point);
    }
  }
  out += '>';
}

}  // namespace wp4conv
