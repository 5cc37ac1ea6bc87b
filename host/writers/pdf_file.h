// A PDF file written front to back as its objects are made: each object goes out to the
// Output when it is complete, so that a document of any length costs the same memory. The
// cross-reference table's entries wait in a SpillSink, in object-number order, until the
// end. An object numbered before it is written (Reserve, for one that others refer to before
// it can be made) has a placeholder there, and its offset waits apart: in memory, or, for
// the many objects of one order (the nodes of one level of the page tree), in a SpillSink of
// that order. Streams are compressed with zlib.
#ifndef WP4CONV_PDF_FILE_H
#define WP4CONV_PDF_FILE_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "output.h"

namespace wp4conv {

class PdfFile {
 public:
  // Writes the header: PDF 1.7, and the comment of bytes above 127 that marks it binary.
  explicit PdfFile(Output& out);
  ~PdfFile();
  PdfFile(const PdfFile&) = delete;
  PdfFile& operator=(const PdfFile&) = delete;

  // A number for an object written later with Begin or Stream. Objects of order 0 are few and
  // may be written in any order; those of each order 1..kOrders-1 may be many, and are
  // written in the order of their numbers. Every number reserved must be written.
  static constexpr uint8_t kOrders = 8;
  uint32_t Reserve(uint8_t order = 0);
  // The number the next new object takes.
  uint32_t next() const { return next_; }
  // Begins object `number` (one Reserve gave), or a new one when 0; returns its number. Its
  // value follows through Append, then End.
  uint32_t Begin(uint32_t number = 0);
  void Append(std::string_view bytes) {
    out_.Append(bytes);
    written_ += bytes.size();
  }
  void End() { Append("\nendobj\n"); }
  // A stream object: `entries` are its dictionary's entries but Length and Filter, `data` its
  // bytes, compressed (FlateDecode) when `compress`.
  uint32_t Stream(uint32_t number, std::string_view entries, std::string_view data,
                  bool compress = true);

  // Ends the file: the cross-reference table and the trailer naming the catalog, the
  // information dictionary and the file's identifier (16 bytes, written twice). False when
  // the table could not be kept; error() says why. Nothing may be written after it.
  bool Finish(uint32_t catalog, uint32_t info, std::string_view id);
  const std::string& error() const { return error_; }

 private:
  void Note(uint32_t number);
  // Entries for the objects up to `number` (not included), all reserved: placeholders.
  void PlaceholdersBelow(uint32_t number);

  Output& out_;
  uint64_t written_ = 0;
  uint32_t next_ = 1;
  // The table's entries of objects 1..spilled_ in order, 20 bytes each; an object numbered
  // by Reserve has a placeholder there naming its order, and its offset in late_ (order 0)
  // or in its order's SpillSink, as ten digits.
  SpillSink entriesSink_;
  Output entries_;
  uint32_t spilled_ = 0;
  std::vector<std::pair<uint32_t, uint64_t>> late_;
  struct Ordered {
    SpillSink sink;
    Output out{sink, 4096};
  };
  std::unique_ptr<Ordered> ordered_[kOrders];
  // Numbers reserved and not yet both written and given their placeholder.
  struct Reserved {
    uint8_t order = 0;
    bool written = false, placed = false;
  };
  std::map<uint32_t, Reserved> reserved_;
  struct Deflater;
  std::unique_ptr<Deflater> deflater_;
  std::string compressed_;
  std::string error_;
};

// PDF syntax, appended to `out`.
// Twips as points, exactly: 1440 -> "72", 30 -> "1.5", -1 -> "-0.05".
void AppendPoints(std::string& out, int64_t twips);
// A number of thousandths: 1500 -> "1.5", 600 -> "0.6", -125 -> "-0.125".
void AppendThousandths(std::string& out, int64_t thousandths);
// A text string (the information dictionary, annotations): UTF-8 `text` as a literal string
// when it is printable ASCII, otherwise as UTF-16BE with its byte-order mark; what is not
// UTF-8 becomes U+FFFD.
void AppendTextString(std::string& out, std::string_view text);
// Bytes as a literal string, escaped where PDF needs it.
void AppendLiteral(std::string& out, std::string_view bytes);

}  // namespace wp4conv

#endif
