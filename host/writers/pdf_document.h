// A PDF of pages of fixed-pitch text, written a page at a time: each page's content, links
// and page object go out as the page ends, and what refers to every page (the page tree,
// the page labels, the fonts, the named destinations) is written at the end from what was
// kept on the way: a number per page group, a range per change of numbering, and the
// destinations in a SpillSink, so that memory stays flat whatever the document's length.
//
// The file is meant to be PDF/A-2b: every font embedded (as a subset, PdfFonts), the
// document's properties both in the information dictionary and as XMP metadata, an sRGB
// output intent with its ICC profile, nothing encrypted, every link printable and unframed.
//
// Why a writer of our own rather than a PDF library: what the pages need is small (text in
// one fixed-pitch family, bars, links, labels), and none of Debian's libraries does all of
// it in every build. libharu keeps the whole document in memory until it is saved (140 MB
// for 10,000 pages of 54 lines, and growing with each page) and writes no ToUnicode map;
// cairo streams pages but writes neither XMP metadata nor an output intent, so its files
// cannot be PDF/A, and it needs FreeType and pixman; PoDoFo needs FreeType and fontconfig.
// None of them has a Windows (mingw) build in Debian or a source here to build for
// WebAssembly, and the three builds must write the same bytes. This writer needs only zlib,
// which every build already has.
#ifndef WP4CONV_PDF_DOCUMENT_H
#define WP4CONV_PDF_DOCUMENT_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "events.h"
#include "output.h"
#include "pdf_file.h"
#include "pdf_fonts.h"

namespace wp4conv {

// The document's properties, as UTF-8.
struct PdfMetadata {
  std::string title;
  std::string author;
  std::string contributor;  // the typist
  std::string subject;      // the summary's comments
  std::string created;      // ISO 8601 ("1988-01-05"), or ""
};

class PdfDocument {
 public:
  // Places a link goes to: a note's reference in the text, and the note.
  enum class Place : uint8_t { kReference, kNote };

  PdfDocument(Output& out, const PdfMetadata& metadata);
  ~PdfDocument();
  PdfDocument(const PdfDocument&) = delete;
  PdfDocument& operator=(const PdfDocument&) = delete;

  // Every position is in twips from the page's top left corner.

  // A new page of `width` by `height` twips (held to the sizes readers take), which a viewer
  // labels `number` in `style`.
  void BeginPage(int32_t width, int32_t height, int number, NumberStyle style);
  // The characters of UTF-8 `text`, each `pitch` twips after the one before, the first at
  // `x`, on the baseline `baseline` (raised by `rise`), in `face` at `halfPoints`. A font of
  // another size than the pitch's keeps its own shapes, each centred on its cell's pitch.
  void Text(int32_t x, int32_t baseline, int32_t pitch, PdfFonts::Face face, uint16_t halfPoints,
            std::string_view text, int32_t rise = 0);
  // A filled bar (an underline, a strikeout) from `x`, `width` wide, its top at `top`.
  void Bar(int32_t x, int32_t top, int32_t width, int32_t thickness);
  // A place links go to (`index` counts the places of each kind from 0, in the order the
  // document gives them), at `x`, `top`.
  void Anchor(Place place, uint64_t index, int32_t x, int32_t top);
  // A link over the box at `x`, `top`, to the place `index` of `place`; `label` describes it.
  void Link(int32_t x, int32_t top, int32_t width, int32_t height, Place place, uint64_t index,
            std::string_view label);
  void EndPage();

  // Ends the file (a blank page first if there was none). False when it could not be
  // written; Failure() says why.
  bool Finish();
  const std::string& Failure() const { return failure_; }
  const PdfFonts& fonts() const { return fonts_; }
  uint64_t pages() const { return pageCount_; }

 private:
  struct Tree;
  struct Destinations;
  void Fail(std::string why) {
    if (failure_.empty()) failure_ = std::move(why);
  }
  void WriteMetadata();
  uint32_t WriteDestinations();
  uint32_t WriteLabels();

  PdfFile file_;
  PdfFonts fonts_;
  PdfMetadata metadata_;
  uint32_t resources_ = 0, metadataObject_ = 0, outputIntent_ = 0, info_ = 0;

  // The page being written.
  bool pageOpen_ = false;
  int32_t width_ = 0, height_ = 0;
  std::string text_, bars_;
  std::vector<std::string> annotations_;  // each link's dictionary
  struct Anchored {
    Place place;
    uint64_t index;
    std::string destination;  // after the page's reference: "/XYZ X Y null"
  };
  std::vector<Anchored> anchors_;
  PdfFonts::Face face_ = PdfFonts::kPlainFace;
  uint16_t halfPoints_ = 0;
  int64_t spacing_ = 0;  // the character spacing in force, thousandths of a point
  int64_t lineX_ = 0, lineY_ = 0;  // where the next Td moves from, thousandths of a point
  // The text not yet shown: one string while the runs go on where the last one ended, in the
  // same face, size, cell and height (a change of underline is only a bar's).
  struct Pending {
    bool open = false;
    int32_t x = 0, next = 0;  // twips: its first character's cell, and the next one's
    int64_t y = 0;            // twips from the page's foot to the baseline
    int32_t pitch = 0;
    PdfFonts::Face face = PdfFonts::kPlainFace;
    uint16_t halfPoints = 0;
    std::string codes;
  };
  Pending pending_;
  void ShowPending();

  uint64_t pageCount_ = 0;
  std::unique_ptr<Tree> tree_;
  std::unique_ptr<Destinations> destinations_;
  // The page labels: where each range of numbering begins.
  struct LabelRange {
    uint64_t page;
    int number;
    NumberStyle style;
  };
  std::vector<LabelRange> labels_;
  std::optional<int> lastNumber_;
  NumberStyle lastStyle_ = NumberStyle::kArabic;
  std::string failure_;
};

}  // namespace wp4conv

#endif
