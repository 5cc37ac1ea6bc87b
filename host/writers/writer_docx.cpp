// Word documents (Office Open XML, DOCX), in the filter's own units: twips for indents
// (w:ind), tab stops (w:tab with their kind and dot leader), exact line spacing (w:spacing)
// and the page; half-points for the font size (w:sz).
//
// - word/document.xml is written into the package as the document is read. The page is
//   WordPerfect's starting one; the font Courier New (a modern, fixed-pitch face, which
//   readers without it replace by one of that kind) at 12 points with lines 12 points apart.
// - Styles: Normal, Header, Footer, Footnote Text, Endnote Text, Comment Text and the note
//   and comment references; each distinct paragraph layout (ruler, spacing, indents,
//   alignment) is a style of its own based on its flow's, and a paragraph has direct
//   formatting only where it differs from its style.
// - Characters: w:b, w:strike, w:u ("words" for WordPerfect's underline, "single" for its
//   continuous one, "double"), w:vertAlign, w:sz.
// - Page breaks are w:pageBreakBefore on the paragraph after them, column breaks a w:br at
//   its start. Newspaper columns are a continuous section with its w:cols; parallel columns
//   a table without borders, a row for each set of columns. A section's w:sectPr goes into
//   its last paragraph.
// - What the pages print is a section's: its header and footer parts (word/headerN.xml,
//   word/footerN.xml) for odd pages (the default) and even ones, w:evenAndOddHeaders in the
//   settings once they differ, and w:pgNumType for the number a page takes and its Roman
//   numerals. Once a header or footer is defined every section names its parts, so that
//   none inherits what an earlier one discontinued; identical parts are shared. A page number
//   is a PAGE field.
// - Notes are footnotes (word/footnotes.xml) and endnotes (word/endnotes.xml), numbered from
//   the document's first numbers (w:numStart); a note with a label of its own has a custom
//   mark (w:customMarkFollows), its characters as symbols in the document's font. Comments are Word comments (word/comments.xml) by
//   "WordPerfect". Notes, comments and headers are kept until the end, in memory up to a
//   bound and beyond it in a temporary file.
// - The summary is the core properties: its author as dc:creator, its typist as
//   cp:lastModifiedBy, its date as dcterms:created when it reads as one (otherwise at the
//   head of the description) and its comments as dc:description.
#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "byte_scan.h"
#include "format_units.h"
#include "package_writer.h"
#include "writers.h"
#include "zip_package.h"

namespace wp4conv {
namespace {

using namespace std::string_view_literals;

constexpr const char* kXmlDeclaration =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr const char* kNamespaces =
    " xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\""
    " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
constexpr const char* kMainContentType =
    "application/vnd.openxmlformats-officedocument.wordprocessingml.";
constexpr const char* kRelationshipType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

constexpr const char* kStyles =
    "<w:docDefaults><w:rPrDefault><w:rPr>"
    "<w:rFonts w:ascii=\"Courier New\" w:hAnsi=\"Courier New\" w:eastAsia=\"Courier New\""
    " w:cs=\"Courier New\"/><w:sz w:val=\"24\"/><w:szCs w:val=\"24\"/>"
    "<w:lang w:val=\"en-US\"/></w:rPr></w:rPrDefault>"
    "<w:pPrDefault><w:pPr><w:spacing w:after=\"0\" w:line=\"240\" w:lineRule=\"exact\"/>"
    "</w:pPr></w:pPrDefault></w:docDefaults>"
    "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\">"
    "<w:name w:val=\"Normal\"/><w:qFormat/></w:style>"
    "<w:style w:type=\"character\" w:default=\"1\" w:styleId=\"DefaultParagraphFont\">"
    "<w:name w:val=\"Default Paragraph Font\"/><w:uiPriority w:val=\"1\"/><w:semiHidden/>"
    "<w:unhideWhenUsed/></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"Header\"><w:name w:val=\"header\"/>"
    "<w:basedOn w:val=\"Normal\"/><w:uiPriority w:val=\"99\"/><w:unhideWhenUsed/></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"Footer\"><w:name w:val=\"footer\"/>"
    "<w:basedOn w:val=\"Normal\"/><w:uiPriority w:val=\"99\"/><w:unhideWhenUsed/></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"FootnoteText\"><w:name w:val=\"footnote text\"/>"
    "<w:basedOn w:val=\"Normal\"/><w:uiPriority w:val=\"99\"/><w:unhideWhenUsed/></w:style>"
    "<w:style w:type=\"character\" w:styleId=\"FootnoteReference\">"
    "<w:name w:val=\"footnote reference\"/><w:basedOn w:val=\"DefaultParagraphFont\"/>"
    "<w:uiPriority w:val=\"99\"/><w:unhideWhenUsed/>"
    "<w:rPr><w:vertAlign w:val=\"superscript\"/></w:rPr></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"EndnoteText\"><w:name w:val=\"endnote text\"/>"
    "<w:basedOn w:val=\"Normal\"/><w:uiPriority w:val=\"99\"/><w:unhideWhenUsed/></w:style>"
    "<w:style w:type=\"character\" w:styleId=\"EndnoteReference\">"
    "<w:name w:val=\"endnote reference\"/><w:basedOn w:val=\"DefaultParagraphFont\"/>"
    "<w:uiPriority w:val=\"99\"/><w:unhideWhenUsed/>"
    "<w:rPr><w:vertAlign w:val=\"superscript\"/></w:rPr></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"CommentText\"><w:name w:val=\"annotation text\"/>"
    "<w:basedOn w:val=\"Normal\"/><w:uiPriority w:val=\"99\"/><w:unhideWhenUsed/></w:style>"
    "<w:style w:type=\"character\" w:styleId=\"CommentReference\">"
    "<w:name w:val=\"annotation reference\"/><w:basedOn w:val=\"DefaultParagraphFont\"/>"
    "<w:uiPriority w:val=\"99\"/><w:unhideWhenUsed/></w:style>";

// Footnotes and endnotes, each kind in a part of its own: what the XML calls them.
struct NotePart {
  const char* element;    // "footnote"
  const char* part;       // "footnotes"
  const char* style;      // of their paragraphs
  const char* reference;  // the character style of their marks
};
constexpr NotePart kNoteParts[] = {
    {"footnote", "footnotes", "FootnoteText", "FootnoteReference"},
    {"endnote", "endnotes", "EndnoteText", "EndnoteReference"},
};
const NotePart& PartOf(NoteKind kind) { return kNoteParts[kind == NoteKind::kEndnote ? 1 : 0]; }

// The separators a notes part begins with, which the settings name.
std::string NoteSeparators(const NotePart& n) {
  std::string xml;
  for (const auto& [type, id, mark] : {std::tuple{"separator", "-1", "separator"},
                                       std::tuple{"continuationSeparator", "0",
                                                  "continuationSeparator"}})
    xml += std::string("<w:") + n.element + " w:type=\"" + type + "\" w:id=\"" + id +
           "\"><w:p><w:pPr><w:spacing w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"/>"
           "</w:pPr><w:r><w:" + mark + "/></w:r></w:p></w:" + n.element + ">";
  return xml;
}

// A note's own label as the run content of its mark: a symbol (w:sym) for each of its
// characters in the document's font, which Word shows as the mark and LibreOffice takes for
// the note's label without showing it twice (as it does text after the reference). Labels
// are printable ASCII: a mark's characters or a number.
std::string LabelSymbols(std::string_view label) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string xml;
  for (const char ch : label) {
    const auto byte = static_cast<unsigned char>(ch);
    if (byte <= 0x20 || byte >= 0x7F) continue;
    xml += "<w:sym w:font=\"Courier New\" w:char=\"00"sv;
    xml += kHex[byte >> 4];
    xml += kHex[byte & 15];
    xml += "\"/>"sv;
  }
  return xml;
}

// The mark a note's text begins with: the reader's number, or the note's own label.
std::string NoteTextMark(const NotePart& n, const std::string& label) {
  std::string xml = std::string("<w:r><w:rPr><w:rStyle w:val=\"") + n.reference + "\"/></w:rPr>";
  if (label.empty())
    xml += std::string("<w:") + n.element + "Ref/>";
  else
    xml += LabelSymbols(label);
  return xml + "</w:r><w:r><w:t xml:space=\"preserve\"> </w:t></w:r>";
}

// A PAGE field, with the number a reader shows before it updates fields. One of the page's own
// (in a header or footer) takes the style of the section it prints in.
std::string PageField(const PageNumberField& field, const std::string& runProperties) {
  const bool roman = !field.ofPage && field.style == NumberStyle::kRoman;
  const int shown = field.known > 0 ? field.known : 1;
  return std::string("<w:fldSimple w:instr=\"PAGE") + (roman ? " \\* roman" : "") +
         "\"><w:r>" + runProperties + "<w:t>" +
         (roman ? RomanNumeral(shown) : std::to_string(shown)) + "</w:t></w:r></w:fldSimple>";
}

// The tab kinds of the event model (TabKind's order), as w:tab values.
constexpr const char* kTabKinds[] = {"left", "right", "center", "decimal"};

void AppendAttribute(std::string& out, std::string_view name, int64_t value) {
  out += " w:"sv;
  out += name;
  out += "=\""sv;
  AppendNumber(out, value);
  out += '"';
}
std::string Attribute(const char* name, int64_t value) {
  std::string text;
  AppendAttribute(text, name, value);
  return text;
}

// Measures as Word takes them: twips within its largest page (22 inches either way), font
// sizes from 1 to 1638 points. The filter's measures reach 2^31 twips.
constexpr int64_t kMaxTwips = 31680;
constexpr uint16_t kMinHalfPoints = 2;
constexpr uint16_t kMaxHalfPoints = 3276;
void AppendTwips(std::string& out, std::string_view name, int64_t twips) {
  AppendAttribute(out, name, std::clamp(twips, -kMaxTwips, kMaxTwips));
}
std::string Twips(const char* name, int64_t twips) {
  std::string text;
  AppendTwips(text, name, twips);
  return text;
}

// A ruler that gives WordPerfect's own stops (left, every half inch) says nothing that the
// document's default stops do not.
bool IsDefaultRuler(const ParagraphFormat& f) {
  for (int i = 0; i < f.tabCount; ++i)
    if (f.tabs[i].kind != TabKind::kLeft || f.tabs[i].dotLeader ||
        f.tabs[i].position != kDefaultTabInterval * (i + 1))
      return false;
  return true;
}
bool HasOwnRuler(const ParagraphFormat& f) { return f.tabCount > 0 && !IsDefaultRuler(f); }

void AppendTab(std::string& out, const Tab& stop) {
  out += "<w:tab w:val=\""sv;
  out += kTabKinds[static_cast<int>(stop.kind)];
  out += '"';
  if (stop.dotLeader) out += " w:leader=\"dot\""sv;
  AppendTwips(out, "pos", stop.position);
  out += "/>"sv;
}
// Takes a stop of the paragraph's style out of the paragraph.
void AppendClearedTab(std::string& out, int32_t position) {
  out += "<w:tab w:val=\"clear\""sv;
  AppendTwips(out, "pos", position);
  out += "/>"sv;
}

void AppendRunProperties(std::string& out, const CharFormat& f) {
  const uint8_t a = f.attributes;
  if (a == 0 && f.halfPoints == kDefaultHalfPoints) return;
  out += "<w:rPr>"sv;
  if (a & kBold) out += "<w:b/>"sv;
  if (a & kStrikeout) out += "<w:strike/>"sv;
  if (f.halfPoints != kDefaultHalfPoints) {
    const uint16_t size = std::clamp(f.halfPoints, kMinHalfPoints, kMaxHalfPoints);
    out += "<w:sz"sv;
    AppendAttribute(out, "val", size);
    out += "/><w:szCs"sv;
    AppendAttribute(out, "val", size);
    out += "/>"sv;
  }
  if (a & kUnderlineDouble)
    out += "<w:u w:val=\"double\"/>"sv;
  else if (a & kUnderlineContinuous)
    out += "<w:u w:val=\"single\"/>"sv;
  else if (a & kUnderline)
    out += "<w:u w:val=\"words\"/>"sv;
  if (a & kSuperscript) out += "<w:vertAlign w:val=\"superscript\"/>"sv;
  if (a & kSubscript) out += "<w:vertAlign w:val=\"subscript\"/>"sv;
  out += "</w:rPr>"sv;
}
std::string RunProperties(const CharFormat& f) {
  std::string text;
  AppendRunProperties(text, f);
  return text;
}

// The text of a w:t keeps its spaces as they are only with xml:space="preserve": where it
// begins or ends with white space, or holds white space other than single spaces.
constexpr std::string_view kTextOpening = "<w:t xml:space=\"preserve\">";
constexpr std::string_view kPreserve = " xml:space=\"preserve\"";
bool KeepsSpaces(std::string_view text) {
  const auto white = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  if (white(text.front()) || white(text.back())) return true;
  const auto marks = [](Bytes16 b) { return b <= ' '; };
  const auto picked = [](uint8_t c) { return c <= ' '; };
  for (size_t i = FindMarked(text, 0, marks, picked); i < text.size();
       i = FindMarked(text, i + 1, marks, picked))
    if (text[i] != ' ' || white(text[i + 1])) return true;  // never the last: that is not white
  return false;
}

// w:ind for a paragraph's indents, where it has any.
void AppendIndents(std::string& xml, const ParagraphFormat& f) {
  const int64_t indent = int64_t{f.firstLineIndent} - f.leftIndent;
  if (f.leftIndent == 0 && f.rightIndent == 0 && indent == 0) return;
  xml += "<w:ind"sv;
  if (f.leftIndent != 0) AppendTwips(xml, "left", f.leftIndent);
  if (f.rightIndent != 0) AppendTwips(xml, "right", f.rightIndent);
  if (indent > 0) AppendTwips(xml, "firstLine", indent);
  if (indent < 0) AppendTwips(xml, "hanging", -indent);
  xml += "/>"sv;
}

// The paragraph styles each flow's paragraphs are in (the order of LayoutStyles' bases).
enum Base : uint8_t { kNormal, kHeader, kFooter, kFootnoteText, kEndnoteText, kCommentText };
constexpr const char* kBaseStyles[] = {"Normal",      "Header",      "Footer",
                                       "FootnoteText", "EndnoteText", "CommentText"};
constexpr int kBaseCount = static_cast<int>(std::size(kBaseStyles));

// A paragraph's layout, its tab ruler, line spacing, indents and alignment, as a paragraph
// style ("Layout 1", id L1, ...) based on the style of the paragraphs that have it: each
// defined once, for styles.xml, and named by every paragraph in it. Past kRemembered distinct
// layouts, new ones are defined without being remembered, so that memory stays bounded on
// documents of endless variety; the definitions wait in a SpillSink.
class LayoutStyles {
 public:
  static constexpr size_t kRemembered = 1024;

  // The definitions wait in memory up to 64 KB (a few dozen rulers), beyond that in a file.
  LayoutStyles() : store_(64 * 1024), out_(store_, 16 * 1024) {}

  // The style of a paragraph of `base` in `format`, or 0 where its layout is WordPerfect's
  // own (default stops, single spacing, no indents, flush left): its base style says all of
  // it. `begins` tells whether the ruler or spacing the document keeps begins here: it differs
  // from that of the base's last paragraph.
  uint32_t Of(Base base, const ParagraphFormat& format, bool& begins) {
    const bool ruler = HasOwnRuler(format);
    const bool kept = ruler || format.lineSpacing != kDefaultLineSpacing;
    Last& last = last_[base];
    const bool sameKept =
        last.kept == kept && last.ruler == ruler && (!kept || SameKept(last.format, format, ruler));
    begins = kept && !sameKept;
    const bool plain = format.leftIndent == 0 && format.rightIndent == 0 &&
                       format.firstLineIndent == 0 && JustificationOf(format) == nullptr;
    if (!kept && plain) {
      last.kept = false;
      last.id = 0;
      return 0;
    }
    if (last.id != 0 && sameKept && SameShape(last.format, format)) return last.id;
    key_.clear();
    key_ += static_cast<char>(base);
    key_ += static_cast<char>(format.alignment);
    AppendRaw(key_, format.lineSpacing);
    AppendRaw(key_, format.leftIndent);
    AppendRaw(key_, format.rightIndent);
    AppendRaw(key_, format.firstLineIndent);
    if (ruler)
      for (int i = 0; i < format.tabCount; ++i) {
        const Tab& t = format.tabs[i];
        key_ += static_cast<char>(static_cast<int>(t.kind) | (t.dotLeader ? 8 : 0));
        AppendRaw(key_, t.position);
      }
    uint32_t id = 0;
    if (const auto found = ids_.find(key_); found != ids_.end()) {
      id = found->second;
    } else {
      id = ++count_;
      Define(id, base, format, ruler);
      if (ids_.size() < kRemembered) ids_.emplace(key_, id);
    }
    last.id = id;
    last.kept = kept;
    last.ruler = ruler;
    last.format = format;
    if (!ruler) last.format.tabCount = 0;
    return id;
  }

  // Writes the definitions to the package's open entry.
  bool CopyTo(ZipPackage& package, std::string& error) {
    if (!out_.Flush()) {
      error = out_.error();
      return false;
    }
    return store_.Rewind(error) && package.WriteFrom(store_, store_.size());
  }

  // w:jc's value for `format`'s alignment; none for flush left.
  static const char* JustificationOf(const ParagraphFormat& format) {
    if (format.alignment == Alignment::kCentre) return "center";
    if (format.alignment == Alignment::kRight) return "right";
    return nullptr;
  }

 private:
  struct Last {
    uint32_t id = 0;     // the style of the base's last paragraph, 0 for none
    bool kept = false;   // whether it had a ruler or spacing of its own
    bool ruler = false;  // whether it had a ruler of its own
    ParagraphFormat format;  // its layout and, with a ruler, its stops
  };
  // The same ruler (where there is one) and spacing.
  static bool SameKept(const ParagraphFormat& a, const ParagraphFormat& b, bool ruler) {
    if (a.lineSpacing != b.lineSpacing) return false;
    if (!ruler) return true;
    if (a.tabCount != b.tabCount) return false;
    for (int i = 0; i < a.tabCount; ++i)
      if (a.tabs[i].kind != b.tabs[i].kind || a.tabs[i].dotLeader != b.tabs[i].dotLeader ||
          a.tabs[i].position != b.tabs[i].position)
        return false;
    return true;
  }
  // The same indents and alignment.
  static bool SameShape(const ParagraphFormat& a, const ParagraphFormat& b) {
    return a.leftIndent == b.leftIndent && a.rightIndent == b.rightIndent &&
           a.firstLineIndent == b.firstLineIndent &&
           JustificationOf(a) == JustificationOf(b);
  }
  static void AppendRaw(std::string& key, int32_t value) {
    char bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    key.append(bytes, sizeof bytes);
  }

  void Define(uint32_t id, Base base, const ParagraphFormat& format, bool ruler) {
    std::string& xml = definition_;
    xml.clear();
    xml += "<w:style w:type=\"paragraph\" w:customStyle=\"1\" w:styleId=\"L"sv;
    AppendNumber(xml, id);
    xml += "\"><w:name w:val=\"Layout "sv;
    AppendNumber(xml, id);
    xml += "\"/><w:basedOn w:val=\""sv;
    xml += kBaseStyles[base];
    xml += "\"/><w:pPr>"sv;
    if (ruler) {
      xml += "<w:tabs>"sv;
      for (int i = 0; i < format.tabCount; ++i) AppendTab(xml, format.tabs[i]);
      xml += "</w:tabs>"sv;
    }
    if (format.lineSpacing != kDefaultLineSpacing) {
      xml += "<w:spacing"sv;
      AppendTwips(xml, "line", format.lineSpacing);
      xml += " w:lineRule=\"exact\"/>"sv;
    }
    AppendIndents(xml, format);
    if (const char* jc = JustificationOf(format)) {
      xml += "<w:jc w:val=\""sv;
      xml += jc;
      xml += "\"/>"sv;
    }
    xml += "</w:pPr></w:style>"sv;
    out_.Append(xml);
  }

  Last last_[kBaseCount];
  std::unordered_map<std::string, uint32_t> ids_;
  std::string key_;
  std::string definition_;
  uint32_t count_ = 0;
  SpillSink store_;
  Output out_;
};

class DocxWriter final : public PackageWriter {
 public:
  explicit DocxWriter(Output& out) : PackageWriter(out), entry_(package_) {}

 protected:
  void Start(const DocumentInfo& info) override {
    title_ = info.title;
    summary_ = info.summary;
    package_.Begin("word/document.xml", true, true);
    document_ = std::make_unique<Output>(entry_);
    document_->Append(kXmlDeclaration);
    document_->Append(std::string("<w:document") + kNamespaces + "><w:body>");
  }

  Output& MainText() override { return *document_; }

  void Finish() override {
    ReleaseHeld("");
    if (!anyParagraph_) document_->Append("<w:p/>");
    document_->Append(SectionProperties() + "</w:body></w:document>");
    if (!document_->Flush()) return Failed(document_->error());
    if (!package_.End()) return Failed(package_.error());
    if (!WriteParts() || !package_.Finish()) return Failed(package_.error());
  }

  void Opening(Context& c, std::string_view section, std::string& xml) override {
    const Paragraph& p = c.paragraph;
    const ParagraphFormat& f = p.format;
    const Base base = BaseOf(c);
    // The paragraph where a ruler or spacing begins gives it in full as well, so that a
    // reader that looks only at a paragraph's own properties finds it where the document
    // sets it.
    bool first = false;
    const uint32_t layout = layouts_.Of(base, f, first);
    const bool ruler = HasOwnRuler(f);
    const bool styleRuler = layout != 0 && ruler;  // the style holds the format's stops
    const size_t start = xml.size();
    xml += "<w:p><w:pPr>"sv;
    const size_t bare = xml.size();
    if (layout != 0) {
      xml += "<w:pStyle w:val=\"L"sv;
      AppendNumber(xml, layout);
      xml += "\"/>"sv;
    } else if (base != kNormal) {
      xml += "<w:pStyle w:val=\""sv;
      xml += kBaseStyles[base];
      xml += "\"/>"sv;
    }
    if (p.pageBreak) xml += "<w:pageBreakBefore/>"sv;
    // A paragraph in its style's ruler, past the first, has stops of its own only where the
    // rest of a line is aligned.
    if ((ruler && (!styleRuler || first)) || p.extraStops > 0) {
      const size_t tabs = xml.size();
      xml += "<w:tabs>"sv;
      const size_t none = xml.size();
      for (int i = 0; i < f.tabCount; ++i)
        if (!p.Applies(f.tabs[i].position)) {
          if (styleRuler) AppendClearedTab(xml, f.tabs[i].position);
        } else if (!styleRuler || first) {
          AppendTab(xml, f.tabs[i]);
        }
      for (int i = 0; i < p.extraStops; ++i) AppendTab(xml, p.extra[i]);
      if (xml.size() == none)
        xml.resize(tabs);
      else
        xml += "</w:tabs>"sv;
    }
    if (f.lineSpacing != kDefaultLineSpacing && first) {
      xml += "<w:spacing"sv;
      AppendTwips(xml, "line", f.lineSpacing);
      xml += " w:lineRule=\"exact\"/>"sv;
    }
    xml += section;
    if (xml.size() == bare) {
      xml.resize(start);
      xml += "<w:p>"sv;
    } else {
      xml += "</w:pPr>"sv;
    }
    if (p.columnBreak) xml += "<w:r><w:br w:type=\"column\"/></w:r>"sv;
    if (c.flow == Flow::kNote && !c.marked) {
      xml += NoteTextMark(PartOf(c.noteKind), c.label);
      c.marked = true;
    }
    if (c.flow == Flow::kComment) commentHasParagraph_ = true;
    if (c.flow == Flow::kMain) anyParagraph_ = true;
  }
  std::string_view Closing() override { return "</w:p>"; }

  void RunText(Context& c, std::string_view utf8) override {
    if (utf8.empty()) return;
    OpenText(c);
    AppendXmlText(Runs(c), utf8);
    Ran(c);
  }

  void RunSpecial(Context& c, SpecialChar special) override {
    switch (special) {
      case SpecialChar::kTab: RunElement(c, "<w:tab/>"); break;
      case SpecialChar::kHardSpace: RunText(c, "\u00A0"); break;
      case SpecialChar::kSoftHyphen: RunElement(c, "<w:softHyphen/>"); break;
    }
  }

  void CloseRun(Context& c) override {
    CloseText(c);
    if (c.runOpen) Put(c, "</w:r>");
    c.runOpen = false;
  }

  void LineBreak(Context& c) override { RunElement(c, "<w:br/>"); }

  void RunPageNumber(Context& c, const PageNumberField& field) override {
    CloseRun(c);
    Put(c, PageField(field, RunProperties(c.chars)));
  }
  std::string PageNumberParagraph(bool footer, Alignment alignment) override {
    std::string xml = std::string("<w:p><w:pPr><w:pStyle w:val=\"") +
                      (footer ? "Footer" : "Header") + "\"/>";
    if (alignment == Alignment::kCentre) xml += "<w:jc w:val=\"center\"/>"sv;
    if (alignment == Alignment::kRight) xml += "<w:jc w:val=\"right\"/>"sv;
    return xml + "</w:pPr>" + PageField(PageNumberField{0, NumberStyle::kArabic, true}, "") +
           "</w:p>";
  }
  std::string_view EmptyParagraph() override { return "<w:p/>"; }

  void ReferenceMark(Context& text, const Context& note) override {
    const NotePart& n = PartOf(note.noteKind);
    std::string xml = std::string("<w:r><w:rPr><w:rStyle w:val=\"") + n.reference +
                      "\"/></w:rPr><w:" + n.element + "Reference" +
                      (note.label.empty() ? "" : " w:customMarkFollows=\"1\"") +
                      Attribute("id", note.note) + "/>";
    Put(text, xml + LabelSymbols(note.label) + "</w:r>");
  }
  Output* OpenNote(Context&, Context& note) override {
    const NotePart& n = PartOf(note.noteKind);
    Output& notes = Notes(note.noteKind);
    notes.Append(std::string("<w:") + n.element + Attribute("id", note.note) + ">");
    return &notes;
  }
  void CloseNote(Context&, Context& note) override {
    const NotePart& n = PartOf(note.noteKind);
    if (!note.marked)
      note.out->Append(std::string("<w:p><w:pPr><w:pStyle w:val=\"") + n.style +
                       "\"/></w:pPr>" + NoteTextMark(n, note.label) + "</w:p>");
    note.out->Append(std::string("</w:") + n.element + ">");
  }
  void InlineNoteMark(Context& c, const std::string& label) override {
    std::string xml =
        "<w:r><w:rPr><w:vertAlign w:val=\"superscript\"/></w:rPr><w:t xml:space=\"preserve\">";
    AppendXmlText(xml, label);
    Put(c, xml + "</w:t></w:r><w:r><w:t>[</w:t></w:r>");
  }
  void InlineNoteEnd(Context& c) override { Put(c, "<w:r><w:t>]</w:t></w:r>"); }

  Output& OpenComment() override {
    commentHasParagraph_ = false;
    Output& comments =
        Keep(comments_, std::string(kXmlDeclaration) + "<w:comments" + kNamespaces + ">");
    comments.Append("<w:comment" + Attribute("id", commentCount_) +
                    " w:author=\"WordPerfect\" w:initials=\"WP\">");
    return comments;
  }
  std::string CloseComment() override {
    if (!commentHasParagraph_)
      comments_->out.Append("<w:p><w:pPr><w:pStyle w:val=\"CommentText\"/></w:pPr></w:p>");
    comments_->out.Append("</w:comment>");
    const std::string id = Attribute("id", commentCount_++);
    return "<w:commentRangeStart" + id + "/><w:commentRangeEnd" + id +
           "/><w:r><w:rPr><w:rStyle w:val=\"CommentReference\"/></w:rPr><w:commentReference" +
           id + "/></w:r>";
  }

  void PagesChanged(const Pages& pages) override {
    if (mainHasText_) EndSection();  // the section so far keeps what its pages printed
    section_.pages = Section::Parts{};
    Section::Parts& parts = section_.pages;
    if (pages.headers) {
      parts.header[0] = KeepPart(headers_, pages.header[0]);
      parts.header[1] = pages.header[1] == pages.header[0] ? parts.header[0]
                                                          : KeepPart(headers_, pages.header[1]);
    }
    if (pages.footers) {
      parts.footer[0] = KeepPart(footers_, pages.footer[0]);
      parts.footer[1] = pages.footer[1] == pages.footer[0] ? parts.footer[0]
                                                          : KeepPart(footers_, pages.footer[1]);
    }
    section_.restart = pages.restart;
    section_.style = pages.style;
    oddEven_ = oddEven_ || pages.OddEvenDiffer();
  }

  void ColumnsChanged(const Columns& columns) override {
    if (columns == section_.columns) return;
    if (mainHasText_) EndSection();
    section_.columns = columns;
  }

  std::string TableXml(TablePart part, const Columns& columns, int cell) override {
    const auto width = [&columns](int i) { return int64_t{columns.widths[i]} + columns.gaps[i]; };
    switch (part) {
      case TablePart::kTable: {
        int64_t total = 0;
        std::string grid;
        for (int i = 0; i < columns.count; ++i) {
          total += width(i);
          grid += "<w:gridCol" + Twips("w", width(i)) + "/>";
        }
        std::string xml = "<w:tbl><w:tblPr><w:tblW" + Twips("w", total) + " w:type=\"dxa\"/>";
        if (columns.indent != 0)
          xml += "<w:tblInd" + Twips("w", columns.indent) + " w:type=\"dxa\"/>";
        return xml +
               "<w:tblLayout w:type=\"fixed\"/><w:tblCellMar><w:left w:w=\"0\" w:type=\"dxa\"/>"
               "<w:right w:w=\"0\" w:type=\"dxa\"/></w:tblCellMar></w:tblPr><w:tblGrid>" +
               grid + "</w:tblGrid>";
      }
      case TablePart::kRow: return "<w:tr>";
      case TablePart::kCell: {
        std::string xml = "<w:tc><w:tcPr><w:tcW" + Twips("w", width(cell)) + " w:type=\"dxa\"/>";
        if (columns.gaps[cell] > 0)
          xml += "<w:tcMar><w:right" + Twips("w", columns.gaps[cell]) +
                 " w:type=\"dxa\"/></w:tcMar>";
        return xml + "</w:tcPr>";
      }
      case TablePart::kCellEnd: return "</w:tc>";
      case TablePart::kRowEnd: return "</w:tr>";
      case TablePart::kTableEnd: return "</w:tbl>";
    }
    return "";
  }

 private:
  struct Section {
    // The numbers of its header and footer parts, odd pages and even ones; 0 for none.
    struct Parts {
      size_t header[2] = {0, 0};
      size_t footer[2] = {0, 0};
    };
    Columns columns;
    Parts pages;
    std::optional<int> restart;
    NumberStyle style = NumberStyle::kArabic;
    bool continuous = false;
  };

  void Failed(const std::string& why) { Fail(why.empty() ? "cannot build the package" : why); }

  static Base BaseOf(const Context& c) {
    switch (c.flow) {
      case Flow::kMain: break;
      case Flow::kHeaderFooter: return c.footer ? kFooter : kHeader;
      case Flow::kNote: return c.noteKind == NoteKind::kEndnote ? kEndnoteText : kFootnoteText;
      case Flow::kComment: return kCommentText;
    }
    return kNormal;
  }

  // Ends the section in force with the paragraph held, or with an empty paragraph of its own;
  // the next begins on a new page when a page break waits, otherwise where this one ends.
  void EndSection() {
    const std::string properties = SectionProperties();
    if (!ReleaseHeld(properties)) document_->Append("<w:p><w:pPr>" + properties + "</w:pPr></w:p>");
    mainHasText_ = false;
    section_.continuous = !pageBreakPending_;
    pageBreakTaken_ = pageBreakPending_;
    section_.restart.reset();
    pageBreakPending_ = false;
  }

  // The number of the part of `store` that holds `paragraphs` (an empty paragraph when there
  // are none).
  static size_t KeepPart(PartStore& store, const std::string& paragraphs) {
    store.BeginPart();
    store.out().Append(paragraphs.empty() ? "<w:p/>" : paragraphs);
    return store.EndPart();
  }

  std::string SectionProperties() const {
    std::string p = "<w:sectPr>";
    constexpr const char* kParities[] = {"default", "even"};
    for (int parity = 0; parity < 2; ++parity) {
      if (section_.pages.header[parity] > 0)
        p += std::string("<w:headerReference w:type=\"") + kParities[parity] +
             "\" r:id=\"rIdHeader" + std::to_string(section_.pages.header[parity]) + "\"/>";
      if (section_.pages.footer[parity] > 0)
        p += std::string("<w:footerReference w:type=\"") + kParities[parity] +
             "\" r:id=\"rIdFooter" + std::to_string(section_.pages.footer[parity]) + "\"/>";
    }
    p += NoteProperties(false);
    if (section_.continuous) p += "<w:type w:val=\"continuous\"/>";
    p += "<w:pgSz" + Attribute("w", kPageWidth) + Attribute("h", kPageHeight) + "/>";
    p += "<w:pgMar" + Attribute("top", 1440) + Attribute("right", kRightMargin) +
         Attribute("bottom", 1440) + Attribute("left", kLeftMargin) + Attribute("header", 1440) +
         Attribute("footer", 1440) + Attribute("gutter", 0) + "/>";
    if (section_.restart || section_.style == NumberStyle::kRoman) {
      p += "<w:pgNumType";
      if (section_.style == NumberStyle::kRoman) p += " w:fmt=\"lowerRoman\"";
      if (section_.restart) p += Attribute("start", *section_.restart);
      p += "/>";
    }
    const Columns& c = section_.columns;
    if (c.count == 1) {
      p += "<w:cols w:space=\"720\"/>";
    } else if (c.equal) {
      p += "<w:cols" + Attribute("num", c.count) + Attribute("space", c.gaps[0]) + "/>";
    } else {
      p += "<w:cols" + Attribute("num", c.count) + Attribute("space", c.gaps[0]) +
           " w:equalWidth=\"0\">";
      for (int i = 0; i < c.count; ++i)
        p += "<w:col" + Attribute("w", c.widths[i]) + Attribute("space", c.gaps[i]) + "/>";
      p += "</w:cols>";
    }
    return p + "</w:sectPr>";
  }

  void OpenRun(Context& c) {
    if (c.runOpen && c.runFormat != c.chars) CloseRun(c);
    if (c.runOpen) return;
    std::string& xml = Runs(c);
    xml += "<w:r>"sv;
    AppendRunProperties(xml, c.chars);
    c.runOpen = true;
    c.runFormat = c.chars;
  }

  void OpenText(Context& c) {
    OpenRun(c);
    if (c.textOpen) return;
    std::string& xml = Runs(c);
    xml += kTextOpening;
    c.textOpen = true;
    c.textAt = xml.size();
    c.textSpills = Receiver(c).paragraph.spills;
  }

  // Ends the open text; while the paragraph still holds all of it, an empty one is left out
  // and one that needs no xml:space loses it.
  void CloseText(Context& c) {
    if (!c.textOpen) return;
    c.textOpen = false;
    std::string& xml = Runs(c);
    if (Receiver(c).paragraph.spills == c.textSpills) {
      const std::string_view text = std::string_view(xml).substr(c.textAt);
      if (text.empty()) {
        xml.resize(c.textAt - kTextOpening.size());
        return;
      }
      if (!KeepsSpaces(text)) xml.erase(c.textAt - 1 - kPreserve.size(), kPreserve.size());
    }
    Put(c, "</w:t>");
  }

  void RunElement(Context& c, std::string_view element) {
    OpenRun(c);
    CloseText(c);
    Put(c, element);
  }

  // The numbering of notes: their first numbers once known and Arabic numerals for endnotes
  // (Word's own are Roman); in the settings, the separators and the endnotes' place too.
  // Word takes the numbering from the settings and the first section, LibreOffice from the
  // sections.
  std::string NoteProperties(bool settings) const {
    std::string p;
    if (firstNumber_[0] != 1) p += "<w:numStart" + Attribute("val", firstNumber_[0]) + "/>";
    if (settings) p += "<w:footnote w:id=\"-1\"/><w:footnote w:id=\"0\"/>";
    if (!p.empty()) p = "<w:footnotePr>" + p + "</w:footnotePr>";
    p += "<w:endnotePr>";
    if (settings) p += "<w:pos w:val=\"docEnd\"/>";
    p += "<w:numFmt w:val=\"decimal\"/>";
    if (firstNumber_[1] != 1) p += "<w:numStart" + Attribute("val", firstNumber_[1]) + "/>";
    if (settings) p += "<w:endnote w:id=\"-1\"/><w:endnote w:id=\"0\"/>";
    return p + "</w:endnotePr>";
  }

  // A part that follows the text's in the package, deflated as it comes: its opening written
  // when it is made, its closing when it is added.
  struct KeptPart {
    DeflatedPart part{ZipPackage::kLevel};
    Output out{part, 64 * 1024};
  };
  static Output& Keep(std::unique_ptr<KeptPart>& kept, const std::string& opening) {
    if (kept == nullptr) {
      kept = std::make_unique<KeptPart>();
      kept->out.Append(opening);
    }
    return kept->out;
  }
  bool AddKept(KeptPart& kept, const std::string& name, const std::string& closing) {
    kept.out.Append(closing);
    std::string why;
    if (!kept.out.Flush() || !kept.part.Finish(why))
      return KeepFailed(why.empty() ? kept.out.error() : why);
    return package_.AddDeflated(name, kept.part);
  }

  std::unique_ptr<KeptPart>& NotesOf(NoteKind kind) {
    return keptNotes_[kind == NoteKind::kEndnote ? 1 : 0];
  }
  // Where a note of `kind` goes: its part, begun with the part's opening.
  Output& Notes(NoteKind kind) {
    const NotePart& n = PartOf(kind);
    return Keep(NotesOf(kind), std::string(kXmlDeclaration) + "<w:" + n.part + kNamespaces +
                                   ">" + NoteSeparators(n));
  }

  // A package part of the notes of `kind` (NoteKind::kFootnote or kEndnote), if it has any.
  bool WriteNotes(NoteKind kind) {
    if (NotesOf(kind) == nullptr) return true;
    const NotePart& n = PartOf(kind);
    return AddKept(*NotesOf(kind), std::string("word/") + n.part + ".xml",
                   std::string("</w:") + n.part + ">");
  }

  // The parts of `store` as word/NAMEn.xml, each in the element `root`.
  bool WriteHeaderParts(PartStore& store, const char* name, const char* root) {
    std::string why;
    if (!store.Rewind(why)) return KeepFailed(why);
    const std::string head = std::string(kXmlDeclaration) + "<w:" + root + kNamespaces + ">";
    const std::string tail = std::string("</w:") + root + ">";
    for (size_t i = 1; i <= store.count(); ++i)
      if (!package_.Begin("word/" + std::string(name) + std::to_string(i) + ".xml") ||
          !package_.Write(head) || !store.CopyNext(package_) || !package_.Write(tail) ||
          !package_.End())
        return false;
    return true;
  }

  // The styles: the common ones, then the document's layouts.
  bool WriteStyles() {
    std::string why;
    if (!package_.Begin("word/styles.xml") ||
        !package_.Write(std::string(kXmlDeclaration) + "<w:styles" + kNamespaces + ">" + kStyles))
      return false;
    if (!layouts_.CopyTo(package_, why)) {
      if (package_.ok()) Failed("cannot keep the styles: " + why);
      return false;
    }
    return package_.Write("</w:styles>") && package_.End();
  }

  bool WriteComments() {
    if (comments_ == nullptr) return true;
    return AddKept(*comments_, "word/comments.xml", "</w:comments>");
  }

  // The core properties: the file's name as the title, and what the summary tells.
  std::string CoreProperties() const {
    std::string p;
    AppendXmlElement(p, "dc:title", title_);
    if (summary_) {
      const DocumentSummary& s = *summary_;
      AppendXmlElement(p, "dc:creator", s.author);
      AppendXmlElement(p, "cp:lastModifiedBy", s.typist);
      if (const std::optional<std::string> created = IsoDate(s.created))
        AppendXmlElement(p, "dcterms:created", *created + "T00:00:00Z",
                         " xsi:type=\"dcterms:W3CDTF\"");
      AppendXmlElement(p, "dc:description", SummaryDescription(s));
    }
    return p;
  }

  bool WriteParts() {
    if (!WriteNotes(NoteKind::kFootnote) || !WriteNotes(NoteKind::kEndnote) ||
        !WriteComments() || !WriteHeaderParts(headers_, "header", "hdr") ||
        !WriteHeaderParts(footers_, "footer", "ftr"))
      return false;
    const std::string declaration = kXmlDeclaration;
    const std::string settings =
        declaration + "<w:settings" + kNamespaces + "><w:defaultTabStop w:val=\"720\"/>" +
        (oddEven_ ? "<w:evenAndOddHeaders/>" : "") +
        "<w:characterSpacingControl w:val=\"doNotCompress\"/>" + NoteProperties(true) +
        "<w:compat><w:compatSetting w:name=\"compatibilityMode\""
        " w:uri=\"http://schemas.microsoft.com/office/word\" w:val=\"15\"/></w:compat>"
        "</w:settings>";
    return WriteStyles() && package_.Add("word/settings.xml", settings) &&
           package_.Add("word/fontTable.xml",
                        declaration + "<w:fonts" + kNamespaces +
                            "><w:font w:name=\"Courier New\">"
                            "<w:panose1 w:val=\"02070309020205020404\"/><w:charset w:val=\"00\"/>"
                            "<w:family w:val=\"modern\"/><w:pitch w:val=\"fixed\"/></w:font>"
                            "</w:fonts>") &&
           package_.Add("docProps/core.xml",
                        declaration +
                            "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/"
                            "package/2006/metadata/core-properties\""
                            " xmlns:dc=\"http://purl.org/dc/elements/1.1/\""
                            " xmlns:dcterms=\"http://purl.org/dc/terms/\""
                            " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">" +
                            CoreProperties() + "</cp:coreProperties>") &&
           package_.Add("docProps/app.xml",
                        declaration +
                            "<Properties xmlns=\"http://schemas.openxmlformats.org/"
                            "officeDocument/2006/extended-properties\">"
                            "<Application>wp4conv</Application></Properties>") &&
           WriteRelationships() && WriteContentTypes() &&
           package_.Add("_rels/.rels",
                        declaration +
                            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/"
                            "2006/relationships\">" +
                            Relationship("rId1", "officeDocument", "word/document.xml") +
                            "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/"
                            "package/2006/relationships/metadata/core-properties\""
                            " Target=\"docProps/core.xml\"/>" +
                            Relationship("rId3", "extended-properties", "docProps/app.xml") +
                            "</Relationships>");
  }

  static std::string Relationship(const std::string& id, const char* type,
                                  const std::string& target) {
    return "<Relationship Id=\"" + id + "\" Type=\"" + kRelationshipType + type +
           "\" Target=\"" + target + "\"/>";
  }

  // The parts beside the document that it has: notes of each kind and comments.
  struct Extra {
    const char* part;  // "footnotes"
    bool present;
  };
  std::vector<Extra> Extras() {
    return {{"footnotes", NotesOf(NoteKind::kFootnote) != nullptr},
            {"endnotes", NotesOf(NoteKind::kEndnote) != nullptr},
            {"comments", commentCount_ > 0}};
  }

  // Written a header at a time: a document may have many.
  bool WriteRelationships() {
    std::string head = std::string(kXmlDeclaration) +
                       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                       "relationships\">" +
                       Relationship("rIdStyles", "styles", "styles.xml") +
                       Relationship("rIdSettings", "settings", "settings.xml") +
                       Relationship("rIdFonts", "fontTable", "fontTable.xml");
    for (const Extra& extra : Extras())
      if (extra.present)
        head += Relationship(std::string("rId") + extra.part, extra.part,
                             std::string(extra.part) + ".xml");
    if (!package_.Begin("word/_rels/document.xml.rels") || !package_.Write(head)) return false;
    for (const auto& [store, name, id] : {std::tuple{&headers_, "header", "rIdHeader"},
                                          std::tuple{&footers_, "footer", "rIdFooter"}})
      for (size_t i = 1; i <= store->count(); ++i) {
        const std::string n = std::to_string(i);
        if (!package_.Write(Relationship(id + n, name, name + n + ".xml"))) return false;
      }
    return package_.Write("</Relationships>") && package_.End();
  }

  bool WriteContentTypes() {
    auto override = [](const std::string& part, const std::string& type) {
      return "<Override PartName=\"" + part + "\" ContentType=\"" + type + "\"/>";
    };
    const std::string main = kMainContentType;
    std::string head =
        std::string(kXmlDeclaration) +
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\""
        " ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>" +
        override("/word/document.xml", main + "document.main+xml") +
        override("/word/styles.xml", main + "styles+xml") +
        override("/word/settings.xml", main + "settings+xml") +
        override("/word/fontTable.xml", main + "fontTable+xml") +
        override("/docProps/core.xml",
                 "application/vnd.openxmlformats-package.core-properties+xml") +
        override("/docProps/app.xml",
                 "application/vnd.openxmlformats-officedocument.extended-properties+xml");
    for (const Extra& extra : Extras())
      if (extra.present)
        head += override(std::string("/word/") + extra.part + ".xml",
                         main + extra.part + "+xml");
    if (!package_.Begin("[Content_Types].xml") || !package_.Write(head)) return false;
    for (const auto& [store, name] :
         {std::pair{&headers_, "header"}, std::pair{&footers_, "footer"}})
      for (size_t i = 1; i <= store->count(); ++i)
        if (!package_.Write(override("/word/" + std::string(name) + std::to_string(i) + ".xml",
                                     main + name + "+xml")))
          return false;
    return package_.Write("</Types>") && package_.End();
  }

  bool KeepFailed(const std::string& why) {
    Failed("cannot keep the headers: " + why);
    return false;
  }

  ZipPackage package_{main_};
  EntrySink entry_;
  std::unique_ptr<Output> document_;
  std::unique_ptr<KeptPart> keptNotes_[2];  // footnotes, endnotes
  PartStore headers_;
  PartStore footers_;
  std::unique_ptr<KeptPart> comments_;
  int commentCount_ = 0;
  bool commentHasParagraph_ = false;
  bool anyParagraph_ = false;
  bool oddEven_ = false;  // odd and even pages print differently somewhere
  Section section_;
  std::string title_;
  std::optional<DocumentSummary> summary_;
  LayoutStyles layouts_;
};

}  // namespace

std::unique_ptr<Writer> MakeDocxWriter(Output& out) { return std::make_unique<DocxWriter>(out); }

}  // namespace wp4conv
