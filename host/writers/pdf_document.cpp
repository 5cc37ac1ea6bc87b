#include "pdf_document.h"

#include <algorithm>
#include <cstdio>

#include "package_writer.h"
#include "pdf_resources.h"

namespace wp4conv {
namespace {

// The resource names of the two faces in every page's resources.
constexpr const char* kFaceNames[PdfFonts::kFaces] = {"/R", "/B"};
// The output intent's profile, as PDF/A readers identify it.
constexpr const char* kOutputCondition = "sRGB IEC61966-2.1";
constexpr const char* kProducer = "wp4conv";
// Annotation flag: printed with the page.
constexpr int kPrint = 4;
// The sides of a page PDF readers take, in twips: 3 to 14,400 units of a point.
constexpr int32_t kSmallestSide = 3 * 20, kLargestSide = 14400 * 20;

// A destination's name: its kind's letter and its index, twelve digits, so that names sort
// as their places do ("n" notes before "r" references).
constexpr size_t kNameDigits = 12;
std::string DestinationName(PdfDocument::Place place, uint64_t index) {
  char name[32];
  std::snprintf(name, sizeof name, "%c%0*llu", place == PdfDocument::Place::kNote ? 'n' : 'r',
                static_cast<int>(kNameDigits), static_cast<unsigned long long>(index));
  return name;
}

std::string Ref(uint32_t number) { return std::to_string(number) + " 0 R"; }

// PDF's date of an ISO 8601 date ("1988-01-05" -> "D:19880105").
std::string PdfDate(std::string_view iso) {
  std::string date = "D:";
  for (char c : iso)
    if (c != '-') date += c;
  return date;
}

void AppendXmpAlt(std::string& out, const char* name, std::string_view text) {
  if (text.empty()) return;
  out += "<";
  out += name;
  out += "><rdf:Alt><rdf:li xml:lang=\"x-default\">";
  AppendXmlText(out, text);
  out += "</rdf:li></rdf:Alt></";
  out += name;
  out += ">\n";
}
void AppendXmpList(std::string& out, const char* name, const char* list, std::string_view text) {
  if (text.empty()) return;
  out += "<";
  out += name;
  out += "><rdf:";
  out += list;
  out += "><rdf:li>";
  AppendXmlText(out, text);
  out += "</rdf:li></rdf:";
  out += list;
  out += "></";
  out += name;
  out += ">\n";
}

// A 64-bit FNV-1a hash, for the file's identifier.
uint64_t Hash(uint64_t hash, std::string_view bytes) {
  for (char c : bytes) hash = (hash ^ static_cast<uint8_t>(c)) * uint64_t{1099511628211u};
  return hash;
}

}  // namespace

// The page tree, built as the pages come: a node for each kFanout pages, a node above for
// each kFanout of those, and so on. Each node's number is reserved when its first child
// comes, so that the child can name its parent, and the node is written once it is full
// (or at the end).
struct PdfDocument::Tree {
  static constexpr size_t kFanout = 32;
  struct Node {
    uint32_t number = 0;
    std::vector<uint32_t> kids;
    uint64_t count = 0;  // pages beneath
  };
  std::vector<Node> levels;  // [0]: the node the pages go under

  uint32_t Open(PdfFile& file, size_t level) {
    if (levels.size() <= level) levels.resize(level + 1);
    // Each level's nodes are written in the order they are numbered: an order of their own.
    const size_t order = level + 1 < PdfFile::kOrders ? level + 1 : 0;
    if (levels[level].number == 0)
      levels[level].number = file.Reserve(static_cast<uint8_t>(order));
    return levels[level].number;
  }
  void Write(PdfFile& file, const Node& node, uint32_t parent) {
    std::string d = "<</Type/Pages";
    if (parent != 0) d += "/Parent " + Ref(parent);
    d += "/Count " + std::to_string(node.count) + "/Kids[";
    for (size_t i = 0; i < node.kids.size(); ++i) {
      if (i > 0) d += ' ';
      d += Ref(node.kids[i]);
    }
    d += "]>>";
    file.Begin(node.number);
    file.Append(d);
    file.End();
  }
  // Adds `kid` (a page, or a node of `count` pages) under the node of `level`.
  void Add(PdfFile& file, size_t level, uint32_t kid, uint64_t count) {
    Open(file, level);
    levels[level].kids.push_back(kid);
    levels[level].count += count;
    if (levels[level].kids.size() < kFanout) return;
    const uint32_t parent = Open(file, level + 1);
    const Node full = std::move(levels[level]);
    levels[level] = Node{};
    Write(file, full, parent);
    Add(file, level + 1, full.number, full.count);
  }
  // Writes the open nodes; the number of the root.
  uint32_t Finish(PdfFile& file) {
    for (size_t level = 0;; ++level) {
      if (level + 1 >= levels.size()) {
        Write(file, levels[level], 0);
        return levels[level].number;
      }
      if (levels[level].kids.empty()) continue;
      const uint32_t parent = Open(file, level + 1);
      const Node node = std::move(levels[level]);
      levels[level] = Node{};
      Write(file, node, parent);
      levels[level + 1].kids.push_back(node.number);
      levels[level + 1].count += node.count;
    }
  }
};

// The named destinations, one line each ("(NAME)[PAGE 0 R/XYZ X Y null]"), in a SpillSink per
// kind as long as their indexes rise; one that comes below the last (an endnote placed after
// the footnotes that follow it) waits in memory and joins the others at the end.
struct PdfDocument::Destinations {
  struct Kind {
    SpillSink sink;
    Output out{sink, 16 * 1024};
    uint64_t next = 0;  // one past the last index written in order
  };
  Kind kinds[2];  // by Place: notes' and references' apart, notes first as their names sort
  std::vector<std::pair<std::string, std::string>> stragglers;  // name, line
  bool any = false;
};

PdfDocument::PdfDocument(Output& out, const PdfMetadata& metadata)
    : file_(out), metadata_(metadata), tree_(std::make_unique<Tree>()),
      destinations_(std::make_unique<Destinations>()) {
  if (!fonts_.ok()) Fail(fonts_.error());
  resources_ = file_.Reserve();
  WriteMetadata();
}

PdfDocument::~PdfDocument() = default;

void PdfDocument::WriteMetadata() {
  const PdfMetadata& m = metadata_;
  std::string info = "<<";
  auto entry = [&](const char* key, std::string_view value) {
    if (value.empty()) return;
    info += key;
    AppendTextString(info, value);
  };
  entry("/Title", m.title);
  entry("/Author", m.author);
  entry("/Subject", m.subject);
  entry("/Producer", kProducer);
  if (!m.created.empty()) entry("/CreationDate", PdfDate(m.created));
  info += ">>";
  info_ = file_.Begin();
  file_.Append(info);
  file_.End();

  // The same properties as XMP, with the claim of PDF/A-2b. Not compressed, so that a
  // reader that knows nothing of PDF can find it.
  std::string xmp =
      "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
      "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
      "<rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\" "
      "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\" "
      "xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">\n"
      "<pdfaid:part>2</pdfaid:part>\n<pdfaid:conformance>B</pdfaid:conformance>\n"
      "<dc:format>application/pdf</dc:format>\n";
  AppendXmpAlt(xmp, "dc:title", m.title);
  AppendXmpList(xmp, "dc:creator", "Seq", m.author);
  AppendXmpList(xmp, "dc:contributor", "Bag", m.contributor);
  AppendXmpAlt(xmp, "dc:description", m.subject);
  xmp += "<pdf:Producer>";
  xmp += kProducer;
  xmp += "</pdf:Producer>\n";
  if (!m.created.empty()) xmp += "<xmp:CreateDate>" + m.created + "</xmp:CreateDate>\n";
  xmp += "</rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>";
  metadataObject_ = file_.Stream(0, "/Type/Metadata/Subtype/XML", xmp, false);

  const std::span<const uint8_t> profile = resources::SrgbProfile();
  outputIntent_ = file_.Stream(
      0, "/N 3",
      std::string_view(reinterpret_cast<const char*>(profile.data()), profile.size()));
}

void PdfDocument::BeginPage(int32_t width, int32_t height, int number, NumberStyle style) {
  if (pageOpen_) EndPage();
  pageOpen_ = true;
  width_ = std::clamp(width, kSmallestSide, kLargestSide);
  height_ = std::clamp(height, kSmallestSide, kLargestSide);
  text_.clear();
  bars_.clear();
  pending_.open = false;
  lineX_ = lineY_ = 0;  // each page's text begins with BT, at the origin
  annotations_.clear();
  halfPoints_ = 0;
  spacing_ = 0;
  // A new range of labels where the numbering does not go on from the page before.
  if (!lastNumber_ || style != lastStyle_ || number != *lastNumber_ + 1 ||
      *lastNumber_ < 1 || number < 1)
    labels_.push_back({pageCount_, number, style});
  lastNumber_ = number;
  lastStyle_ = style;
}

void PdfDocument::Text(int32_t x, int32_t baseline, int32_t pitch, PdfFonts::Face face,
                       uint16_t halfPoints, std::string_view text, int32_t rise) {
  if (text.empty() || !pageOpen_) return;
  const int64_t y = int64_t{height_} - baseline + rise;
  Pending& p = pending_;
  if (!(p.open && p.next == x && p.y == y && p.pitch == pitch && p.face == face &&
        p.halfPoints == halfPoints)) {
    ShowPending();
    p.open = true;
    p.x = p.next = x;
    p.y = y;
    p.pitch = pitch;
    p.face = face;
    p.halfPoints = halfPoints;
    p.codes.clear();
  }
  const size_t count = fonts_.AppendCodes(p.codes, face, text);
  p.next = static_cast<int32_t>(p.next + static_cast<int64_t>(count) * pitch);
}

void PdfDocument::ShowPending() {
  Pending& p = pending_;
  if (!p.open) return;
  p.open = false;
  if (text_.empty()) text_ = "BT\n";
  if (p.face != face_ || p.halfPoints != halfPoints_) {
    face_ = p.face;
    halfPoints_ = p.halfPoints;
    text_ += kFaceNames[p.face];
    text_ += ' ';
    AppendThousandths(text_, int64_t{p.halfPoints} * 500);
    text_ += " Tf\n";
  }
  // In thousandths of a point: the cell, the glyph's advance, and the spacing that makes the
  // one the other; the glyph sits in the middle of its cell.
  const int64_t cell = int64_t{p.pitch} * 50;
  const int64_t advance = int64_t{fonts_.lines(p.face).advance} * p.halfPoints / 2;
  const int64_t spacing = cell - advance;
  if (spacing != spacing_) {
    spacing_ = spacing;
    AppendThousandths(text_, spacing);
    text_ += " Tc\n";
  }
  const int64_t x = int64_t{p.x} * 50 + spacing / 2, y = p.y * 50;
  AppendThousandths(text_, x - lineX_);
  text_ += ' ';
  AppendThousandths(text_, y - lineY_);
  text_ += " Td(";
  lineX_ = x;
  lineY_ = y;
  text_ += p.codes;
  text_ += ")Tj\n";
}

void PdfDocument::Bar(int32_t x, int32_t top, int32_t width, int32_t thickness) {
  if (!pageOpen_ || width <= 0 || thickness <= 0) return;
  AppendPoints(bars_, x);
  bars_ += ' ';
  AppendPoints(bars_, int64_t{height_} - top - thickness);
  bars_ += ' ';
  AppendPoints(bars_, width);
  bars_ += ' ';
  AppendPoints(bars_, thickness);
  bars_ += " re f\n";
}

void PdfDocument::Anchor(Place place, uint64_t index, int32_t x, int32_t top) {
  if (!pageOpen_) return;
  std::string destination = "/XYZ ";
  AppendPoints(destination, x);
  destination += ' ';
  AppendPoints(destination, int64_t{height_} - top);
  destination += " null]";
  anchors_.push_back({place, index, std::move(destination)});
}

void PdfDocument::Link(int32_t x, int32_t top, int32_t width, int32_t height, Place place,
                       uint64_t index, std::string_view label) {
  if (!pageOpen_) return;
  std::string a = "<</Type/Annot/Subtype/Link/F " + std::to_string(kPrint) + "/Rect[";
  AppendPoints(a, x);
  a += ' ';
  AppendPoints(a, int64_t{height_} - top - height);
  a += ' ';
  AppendPoints(a, int64_t{x} + width);
  a += ' ';
  AppendPoints(a, int64_t{height_} - top);
  a += "]/Border[0 0 0]/Contents";
  AppendTextString(a, label);
  a += "/Dest";
  AppendLiteral(a, DestinationName(place, index));
  a += ">>";
  annotations_.push_back(std::move(a));
}

void PdfDocument::EndPage() {
  if (!pageOpen_) return;
  ShowPending();
  pageOpen_ = false;
  // The page object first, then its content and its links, so that it can name them by
  // the numbers they take next; a destination names the page the same way.
  const uint32_t parent = tree_->Open(file_, 0);
  const uint32_t page = file_.next();
  std::string d = "<</Type/Page/Parent " + Ref(parent) + "/MediaBox[0 0 ";
  AppendPoints(d, width_);
  d += ' ';
  AppendPoints(d, height_);
  d += "]/Resources " + Ref(resources_) + "/Contents " + Ref(page + 1);
  if (!annotations_.empty()) {
    d += "/Annots[";
    for (size_t i = 0; i < annotations_.size(); ++i) {
      if (i > 0) d += ' ';
      d += Ref(page + 2 + static_cast<uint32_t>(i));
    }
    d += ']';
  }
  d += ">>";
  file_.Begin();
  file_.Append(d);
  file_.End();
  std::string content = text_;
  if (!text_.empty()) content += "ET\n";
  content += bars_;
  file_.Stream(0, "", content);
  for (const std::string& a : annotations_) {
    file_.Begin();
    file_.Append(a);
    file_.End();
  }
  tree_->Add(file_, 0, page, 1);

  Destinations& dests = *destinations_;
  for (Anchored& anchor : anchors_) {
    Destinations::Kind& kind = dests.kinds[anchor.place == Place::kNote ? 0 : 1];
    const std::string name = DestinationName(anchor.place, anchor.index);
    std::string line = "(" + name + ")[" + Ref(page) + anchor.destination + "\n";
    dests.any = true;
    // In order while the indexes rise (an index already placed keeps its first place);
    // one below the last placed waits in memory for the end.
    if (anchor.index >= kind.next) {
      kind.out.Append(line);
      kind.next = anchor.index + 1;
    } else {
      dests.stragglers.emplace_back(name, std::move(line));
    }
  }
  anchors_.clear();
  ++pageCount_;
}

uint32_t PdfDocument::WriteDestinations() {
  Destinations& d = *destinations_;
  if (!d.any) return 0;
  std::sort(d.stragglers.begin(), d.stragglers.end());
  // Each kind's lines in order, the stragglers of the kind merged in by name; a name that
  // comes twice keeps its first line.
  const uint32_t names = file_.Begin();
  file_.Append("<</Names[");
  size_t straggler = 0;
  std::string last;
  auto emit = [&](const std::string& name, std::string_view line) {
    if (name == last) return;
    last = name;
    file_.Append(line);
  };
  for (Destinations::Kind& kind : d.kinds) {
    if (!kind.out.Flush()) {
      Fail("cannot keep the links' destinations: " + kind.out.error());
      break;
    }
    std::string error, carry;
    const bool read = kind.sink.ReadBack(error, [&](std::string_view block) {
      while (!block.empty()) {
        const size_t end = block.find('\n');
        if (end == std::string_view::npos) {
          carry.append(block);
          return true;
        }
        carry.append(block.substr(0, end + 1));
        block.remove_prefix(end + 1);
        const std::string name = carry.substr(1, carry.find(')') - 1);
        while (straggler < d.stragglers.size() && d.stragglers[straggler].first < name) {
          emit(d.stragglers[straggler].first, d.stragglers[straggler].second);
          ++straggler;
        }
        emit(name, carry);
        carry.clear();
      }
      return true;
    });
    if (!read) Fail("cannot read the links' destinations back: " + error);
  }
  for (; straggler < d.stragglers.size(); ++straggler)
    emit(d.stragglers[straggler].first, d.stragglers[straggler].second);
  file_.Append("]>>");
  file_.End();
  return names;
}

bool PdfDocument::Finish() {
  if (pageOpen_) EndPage();
  if (pageCount_ == 0) {
    BeginPage(kPageWidth, kPageHeight, 1, NumberStyle::kArabic);
    EndPage();
  }
  uint32_t faces[PdfFonts::kFaces] = {};
  if (!fonts_.Write(file_, faces)) Fail(fonts_.error());
  std::string resources = "<</Font<<";
  for (int face = 0; face < PdfFonts::kFaces; ++face)
    if (faces[face] != 0) resources += std::string(kFaceNames[face]) + " " + Ref(faces[face]);
  resources += ">>>>";
  file_.Begin(resources_);
  file_.Append(resources);
  file_.End();

  const uint32_t root = tree_->Finish(file_);
  const uint32_t names = WriteDestinations();

  std::string catalog = "<</Type/Catalog/Pages " + Ref(root) + "/Metadata " +
                        Ref(metadataObject_) +
                        "/OutputIntents[<</Type/OutputIntent/S/GTS_PDFA1"
                        "/OutputConditionIdentifier";
  AppendLiteral(catalog, kOutputCondition);
  catalog += "/Info";
  AppendLiteral(catalog, kOutputCondition);
  catalog += "/DestOutputProfile " + Ref(outputIntent_) + ">>]";
  catalog += "/ViewerPreferences<</DisplayDocTitle true>>";
  if (names != 0) catalog += "/Names<</Dests " + Ref(names) + ">>";
  // The page labels: a range where the numbering begins again or changes its style; a
  // number below 1, which a label's start cannot be, is the range's prefix.
  catalog += "/PageLabels<</Nums[";
  for (size_t i = 0; i < labels_.size(); ++i) {
    const LabelRange& r = labels_[i];
    if (i > 0) catalog += ' ';
    catalog += std::to_string(r.page);
    if (r.number < 1) {
      catalog += "<</P";
      AppendLiteral(catalog, std::to_string(r.number));
      catalog += ">>";
      continue;
    }
    catalog += r.style == NumberStyle::kRoman ? "<</S/r" : "<</S/D";
    if (r.number != 1) catalog += "/St " + std::to_string(r.number);
    catalog += ">>";
  }
  catalog += "]>>>>";
  const uint32_t catalogObject = file_.Begin();
  file_.Append(catalog);
  file_.End();

  // The identifier: from the properties and the file's size and pages, the same for the
  // same document on every platform.
  uint64_t a = Hash(uint64_t{14695981039346656037u}, metadata_.title);
  a = Hash(a, metadata_.author);
  a = Hash(a, metadata_.subject);
  const std::string counts = std::to_string(pageCount_) + "/" + std::to_string(file_.next());
  const uint64_t b = Hash(a ^ uint64_t{0x9E3779B97F4A7C15u}, counts);
  std::string id;
  for (uint64_t half : {a, b})
    for (int i = 0; i < 8; ++i) id += static_cast<char>(half >> (56 - 8 * i) & 0xFF);
  if (!file_.Finish(catalogObject, info_, id)) Fail(file_.error());
  return failure_.empty();
}

}  // namespace wp4conv
