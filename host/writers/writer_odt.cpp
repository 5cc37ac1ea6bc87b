// OpenDocument text (ODT, ODF 1.2), in the filter's units turned into points: indents
// (fo:margin-left, fo:margin-right, fo:text-indent), tab stops (style:tab-stop with their
// kind, the document's decimal character and dot leader, measured from the paragraph's indent
// as ODF measures them), exact line spacing (fo:line-height) and the page; fo:font-size for
// the font size.
//
// - mimetype comes first, stored. content.xml holds the text: its automatic styles must
//   precede it, so the text is compressed as it is read into a temporary store, and the
//   entry is the styles followed by those compressed bytes as they are.
// - Styles: Standard, Header, Footer, Footnote, Endnote and their symbols and anchors; a
//   paragraph or a run that differs has an automatic style, one for each distinct format.
//   The font is Courier New, a modern fixed-pitch face (readers without it take one of that
//   kind), at 12 points with lines 12 points apart.
// - Characters: fo:font-weight, style:text-line-through-style, style:text-underline-style
//   (skipping white space for WordPerfect's underline, continuous for its continuous one,
//   double), style:text-position for super- and subscripts.
// - Page and column breaks are fo:break-before on the paragraph after them. Newspaper columns
//   are a text:section with its columns, not balanced (WordPerfect fills each column in
//   turn); parallel columns a table without borders, a row for each set of columns.
// - What the pages print is a master page in styles.xml: style:header and style:footer for
//   odd (right) pages, style:header-left and style:footer-left for even ones where they
//   differ, its page layout numbering in Arabic or Roman numerals. The paragraph that begins
//   the first page it prints on takes it (style:master-page-name), with style:page-number
//   where the document sets the number. A page number is text:page-number.
// - Notes are text:note footnotes and endnotes where they are referred to, numbered from the
//   document's first numbers (text:start-value counts from 0); a note with a label of its own
//   has it as text:label. Comments are office:annotation by "WordPerfect".
// - The summary is in meta.xml: its author as meta:initial-creator, its typist as
//   dc:creator, its date as meta:creation-date when it reads as one (otherwise at the head
//   of the description) and its comments as dc:description.
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "format_units.h"
#include "package_writer.h"
#include "writers.h"
#include "zip_package.h"

namespace wp4conv {
namespace {

using namespace std::string_view_literals;

constexpr const char* kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
constexpr const char* kNamespaces =
    " xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
    " xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\""
    " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\""
    " xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\""
    " xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\""
    " xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\""
    " xmlns:dc=\"http://purl.org/dc/elements/1.1/\""
    " office:version=\"1.2\"";
constexpr const char* kFontFaces =
    "<office:font-face-decls><style:font-face style:name=\"Courier New\""
    " svg:font-family=\"&apos;Courier New&apos;\" style:font-family-generic=\"modern\""
    " style:font-pitch=\"fixed\"/></office:font-face-decls>";
constexpr const char* kMimeType = "application/vnd.oasis.opendocument.text";

constexpr const char* kCommonStyles =
    "<office:styles>"
    "<style:default-style style:family=\"paragraph\">"
    "<style:paragraph-properties style:tab-stop-distance=\"36pt\"/>"
    "<style:text-properties style:font-name=\"Courier New\" fo:font-size=\"12pt\""
    " fo:language=\"en\" fo:country=\"US\"/></style:default-style>"
    "<style:style style:name=\"Standard\" style:family=\"paragraph\" style:class=\"text\">"
    "<style:paragraph-properties fo:line-height=\"12pt\" fo:margin-top=\"0pt\""
    " fo:margin-bottom=\"0pt\"/></style:style>"
    "<style:style style:name=\"Header\" style:family=\"paragraph\""
    " style:parent-style-name=\"Standard\" style:class=\"extra\"/>"
    "<style:style style:name=\"Footer\" style:family=\"paragraph\""
    " style:parent-style-name=\"Standard\" style:class=\"extra\"/>"
    "<style:style style:name=\"Footnote\" style:family=\"paragraph\""
    " style:parent-style-name=\"Standard\" style:class=\"extra\"/>"
    "<style:style style:name=\"Footnote_20_Symbol\" style:display-name=\"Footnote Symbol\""
    " style:family=\"text\"/>"
    "<style:style style:name=\"Footnote_20_anchor\" style:display-name=\"Footnote anchor\""
    " style:family=\"text\"><style:text-properties style:text-position=\"super 58%\"/>"
    "</style:style>"
    "<style:style style:name=\"Endnote\" style:family=\"paragraph\""
    " style:parent-style-name=\"Standard\" style:class=\"extra\"/>"
    "<style:style style:name=\"Endnote_20_Symbol\" style:display-name=\"Endnote Symbol\""
    " style:family=\"text\"/>"
    "<style:style style:name=\"Endnote_20_anchor\" style:display-name=\"Endnote anchor\""
    " style:family=\"text\"><style:text-properties style:text-position=\"super 58%\"/>"
    "</style:style>";

// The page layouts, Arabic (Page) and Roman (PageRoman) page numbers.
constexpr const char* kPageLayoutProperties =
    "<style:page-layout-properties"
    " fo:page-width=\"612pt\" fo:page-height=\"792pt\" style:print-orientation=\"portrait\""
    " fo:margin-top=\"72pt\" fo:margin-bottom=\"72pt\" fo:margin-left=\"72pt\""
    " fo:margin-right=\"72pt\" style:num-format=\"";
constexpr const char* kHeaderFooterStyles =
    "\"/><style:header-style><style:header-footer-properties"
    " fo:min-height=\"0pt\" fo:margin-bottom=\"12pt\"/></style:header-style>"
    "<style:footer-style><style:header-footer-properties"
    " fo:min-height=\"0pt\" fo:margin-top=\"12pt\"/></style:footer-style></style:page-layout>";
std::string PageLayouts() {
  return std::string("<style:page-layout style:name=\"Page\">") + kPageLayoutProperties + "1" +
         kHeaderFooterStyles + "<style:page-layout style:name=\"PageRoman\">" +
         kPageLayoutProperties + "i" + kHeaderFooterStyles;
}

// What the notes of each class are called, in the order of NoteKind's footnote and endnote.
struct NoteClass {
  const char* name;     // text:note-class
  const char* id;       // the prefix of a note's text:id
  const char* style;    // of its paragraphs
  const char* symbol;   // of its citation in the text
  const char* anchor;   // of its citation in the note
  const char* where;    // the rest of its configuration
};
constexpr NoteClass kNoteClasses[] = {
    {"footnote", "ftn", "Footnote", "Footnote_20_Symbol", "Footnote_20_anchor",
     " text:footnotes-position=\"page\" text:start-numbering-at=\"document\""},
    {"endnote", "edn", "Endnote", "Endnote_20_Symbol", "Endnote_20_anchor", ""},
};
const NoteClass& ClassOf(NoteKind kind) { return kNoteClasses[kind == NoteKind::kEndnote ? 1 : 0]; }

// The tab kinds of the event model (TabKind's order), as style:type values (left is the
// default).
constexpr const char* kTabKinds[] = {"", " style:type=\"right\"", " style:type=\"center\"",
                                     " style:type=\"char\""};

// The automatic styles of one part, each defined once: a style's family and properties
// name it. Past kRemembered distinct styles, new ones are defined without being remembered,
// so that memory stays bounded on documents of endless variety.
class AutoStyles {
 public:
  static constexpr size_t kRemembered = 1024;

  explicit AutoStyles(std::string prefix)
      : prefix_(std::move(prefix)), store_(64 * 1024), out_(store_, 16 * 1024) {}

  // The name of the style of `family` with `attributes` on its style:style and `content`
  // inside it.
  // The name stays valid until the next call.
  const std::string& Name(const char* family, const std::string& attributes,
                          const std::string& content) {
    key_.assign(family);
    key_ += attributes;
    key_ += content;
    if (const auto found = names_.find(key_); found != names_.end()) return found->second;
    name_ = prefix_;
    AppendNumber(name_, static_cast<int64_t>(++count_));
    out_.Append("<style:style style:name=\"" + name_ + "\" style:family=\"" + family + "\"" +
                attributes + (content.empty() ? "/>" : ">" + content + "</style:style>"));
    if (names_.size() < kRemembered) names_.emplace(key_, name_);
    return name_;
  }

  // Writes the definitions to `to`. False with the reason in `error`.
  bool CopyTo(os::Sink& to, std::string& error) {
    if (!out_.Flush()) {
      error = out_.error();
      return false;
    }
    return store_.ReadBack(
        error, [&](std::string_view block) { return to.Write(block.data(), block.size(), error); });
  }
  SpillSink& store() {
    out_.Flush();
    return store_;
  }

 private:
  std::string prefix_;
  SpillSink store_;
  Output out_;
  std::unordered_map<std::string, std::string> names_;
  std::string key_;
  std::string name_;
  size_t count_ = 0;
};

std::string Length(int64_t twips) { return TwipsAsPoints(twips); }

std::string TextProperties(const CharFormat& f) {
  std::string p;
  const uint8_t a = f.attributes;
  if (a & kBold)
    p += " fo:font-weight=\"bold\" style:font-weight-asian=\"bold\""
         " style:font-weight-complex=\"bold\"";
  if (a & kStrikeout)
    p += " style:text-line-through-style=\"solid\" style:text-line-through-type=\"single\"";
  if (a & kAnyUnderline) {
    p += " style:text-underline-style=\"solid\" style:text-underline-width=\"auto\""
         " style:text-underline-color=\"font-color\"";
    if (a & kUnderlineDouble) p += " style:text-underline-type=\"double\"";
    if ((a & kAnyUnderline) == kUnderline) p += " style:text-underline-mode=\"skip-white-space\"";
  }
  if (a & kSuperscript) p += " style:text-position=\"super 58%\"";
  if (a & kSubscript) p += " style:text-position=\"sub 58%\"";
  if (f.halfPoints != kDefaultHalfPoints)
    p += " fo:font-size=\"" + HalfPointsAsPoints(f.halfPoints) + "\"";
  return "<style:text-properties" + p + "/>";
}

class OdtWriter final : public PackageWriter {
 public:
  explicit OdtWriter(Output& out)
      : PackageWriter(out),
        body_(ZipPackage::kLevel),
        bodyOut_(body_),
        contentStyles_("P"),
        headerStyles_("H") {}

 protected:
  void Start(const DocumentInfo& info) override {
    title_ = info.title;
    summary_ = info.summary;
    package_.Add("mimetype", kMimeType, false);
  }

  Output& MainText() override { return bodyOut_; }

  void Finish() override {
    ReleaseHeld("");
    if (sectionOpen_) bodyOut_.Append("</text:section>");
    bodyOut_.Append("</office:text></office:body></office:document-content>");
    std::string why;
    if (!bodyOut_.Flush() || !body_.Finish(why))
      return Failed("cannot keep the text: " + (why.empty() ? bodyOut_.error() : why));
    DeflatedPart head(ZipPackage::kLevel);
    const std::string opening = std::string(kXmlDeclaration) + "<office:document-content" +
                                kNamespaces + ">" + kFontFaces + "<office:automatic-styles>";
    const std::string closing = "</office:automatic-styles><office:body><office:text>";
    if (!head.Write(opening.data(), opening.size(), why) || !contentStyles_.CopyTo(head, why) ||
        !head.Write(closing.data(), closing.size(), why) || !head.Sync(why))
      return Failed("cannot keep the styles: " + why);
    if (!package_.AddDeflated("content.xml", head, body_) || !WriteStyles() || !WriteMeta() ||
        !package_.Finish())
      return Failed(package_.error());
  }

  void Opening(Context& c, std::string_view, std::string& xml) override {
    xml += "<text:p text:style-name=\""sv;
    xml += ParagraphStyle(c);
    xml += "\">"sv;
  }
  std::string_view Closing() override { return "</text:p>"; }

  // White space collapses in ODF text: a space after text stays one, the others (and one at
  // the start of a paragraph or after a line break) are text:s.
  void RunText(Context& c, std::string_view utf8) override {
    OpenSpan(c);
    std::string& xml = Runs(c);
    size_t i = 0;
    while (i < utf8.size()) {
      if (utf8[i] != ' ') {
        // Up to the next two spaces in a row, every space follows a visible character and is
        // written as itself.
        const size_t end = std::min(utf8.find("  ", i), utf8.size());
        AppendXmlText(xml, utf8.substr(i, end - i));
        c.lastSpace = utf8[end - 1] == ' ';
        i = end;
        continue;
      }
      const size_t end = std::min(utf8.find_first_not_of(' ', i), utf8.size());
      size_t spaces = end - i;
      if (!c.lastSpace) {
        xml += ' ';
        --spaces;
      }
      if (spaces == 1) xml += "<text:s/>"sv;
      if (spaces > 1) {
        xml += "<text:s text:c=\""sv;
        AppendNumber(xml, static_cast<int64_t>(spaces));
        xml += "\"/>"sv;
      }
      c.lastSpace = true;
      i = end;
    }
    Ran(c);
  }

  void RunSpecial(Context& c, SpecialChar special) override {
    switch (special) {
      case SpecialChar::kTab:
        OpenSpan(c);
        Put(c, "<text:tab/>");
        c.lastSpace = false;
        break;
      case SpecialChar::kHardSpace: RunText(c, "\u00A0"); break;
      case SpecialChar::kSoftHyphen: RunText(c, "\u00AD"); break;
    }
  }

  void CloseRun(Context& c) override {
    if (c.runOpen && c.runFormat != CharFormat{}) Put(c, "</text:span>");
    c.runOpen = false;
  }

  void LineBreak(Context& c) override {
    Put(c, "<text:line-break/>");
    c.lastSpace = true;
  }

  void RunPageNumber(Context& c, const PageNumberField& field) override {
    OpenSpan(c);
    Put(c, PageField(field));
    c.lastSpace = false;
  }
  std::string PageNumberParagraph(bool footer, Alignment alignment) override {
    const char* parent = footer ? "Footer" : "Header";
    constexpr const char* kAligns[] = {"", " fo:text-align=\"end\"", " fo:text-align=\"center\""};
    const std::string name =
        alignment == Alignment::kLeft
            ? parent
            : headerStyles_.Name(
                  "paragraph", std::string(" style:parent-style-name=\"") + parent + "\"",
                  std::string("<style:paragraph-properties") +
                      kAligns[static_cast<int>(alignment)] + "/>");
    return "<text:p text:style-name=\"" + name + "\">" +
           PageField(PageNumberField{0, NumberStyle::kArabic, true}) + "</text:p>";
  }
  std::string_view EmptyParagraph() override { return "<text:p text:style-name=\"Standard\"/>"; }

  void ReferenceMark(Context&, const Context&) override {}
  Output* OpenNote(Context& text, Context& note) override {
    const NoteClass& n = ClassOf(note.noteKind);
    std::string xml = std::string("<text:note text:id=\"") + n.id + std::to_string(note.note) +
                      "\" text:note-class=\"" + n.name + "\"><text:note-citation";
    if (note.label.empty()) {
      xml += ">" + std::to_string(note.number);
    } else {
      xml += " text:label=\""sv;
      AppendXmlText(xml, note.label);
      xml += "\">"sv;
      AppendXmlText(xml, note.label);
    }
    Put(text, xml + "</text:note-citation><text:note-body>");
    return nullptr;
  }
  void CloseNote(Context& text, Context& note) override {
    if (!note.marked)
      Put(text, std::string("<text:p text:style-name=\"") + ClassOf(note.noteKind).style + "\"/>");
    Put(text, "</text:note-body></text:note>");
    text.lastSpace = false;
  }
  void InlineNoteMark(Context& c, const std::string& label) override {
    std::string xml = "<text:span text:style-name=\"Footnote_20_anchor\">";
    AppendXmlText(xml, label);
    Put(c, xml + "</text:span>[");
    c.lastSpace = false;
  }
  void InlineNoteEnd(Context& c) override { Put(c, "]"); }

  Output& OpenComment() override {
    commentOut_.Flush();
    comment_.clear();
    return commentOut_;
  }
  std::string CloseComment() override {
    commentOut_.Flush();
    std::string xml = "<office:annotation><dc:creator>WordPerfect</dc:creator>";
    xml += comment_.empty() ? "<text:p/>" : comment_;
    comment_.clear();
    return xml + "</office:annotation>";
  }

  void PagesChanged(const Pages& pages) override {
    ReleaseHeld("");  // the paragraph before keeps the pages it is on
    std::string master = std::string("style:page-layout-name=\"") +
                         (pages.style == NumberStyle::kRoman ? "PageRoman" : "Page") + "\">";
    for (const bool footer : {false, true}) {
      const std::string* sides = footer ? pages.footer : pages.header;
      if (sides[0].empty() && sides[1].empty()) continue;
      const std::string element = footer ? "style:footer" : "style:header";
      const std::string empty = std::string("<text:p text:style-name=\"") +
                                (footer ? "Footer" : "Header") + "\"/>";
      master += "<" + element + ">" + (sides[0].empty() ? empty : sides[0]) + "</" + element + ">";
      if (sides[1] != sides[0])
        master += "<" + element + "-left>" + (sides[1].empty() ? empty : sides[1]) + "</" +
                  element + "-left>";
    }
    headers_.BeginPart();
    headers_.out().Append(master);
    masterForNext_ = headers_.EndPart();
    restartForNext_ = pages.restart;
  }

  void ColumnsChanged(const Columns& columns) override {
    if (columns == columns_) return;
    ReleaseHeld("");
    if (sectionOpen_) bodyOut_.Append("</text:section>");
    sectionOpen_ = false;
    columns_ = columns;
    if (columns.count == 1) return;
    bodyOut_.Append("<text:section text:style-name=\"" + SectionStyle(columns) +
                    "\" text:name=\"Columns" + std::to_string(++sections_) + "\">");
    sectionOpen_ = true;
  }

  std::string TableXml(TablePart part, const Columns& columns, int cell) override {
    const auto width = [&columns](int i) { return int64_t{columns.widths[i]} + columns.gaps[i]; };
    switch (part) {
      case TablePart::kTable: {
        int64_t total = 0;
        for (int i = 0; i < columns.count; ++i) total += width(i);
        std::string xml =
            "<table:table table:name=\"Columns" + std::to_string(++sections_) +
            "\" table:style-name=\"" +
            contentStyles_.Name("table", "",
                                "<style:table-properties style:width=\"" + Length(total) +
                                    "\" table:align=\"left\" fo:margin-left=\"" +
                                    Length(columns.indent) + "\"/>") +
            "\">";
        for (int i = 0; i < columns.count; ++i)
          xml += "<table:table-column table:style-name=\"" +
                 contentStyles_.Name("table-column", "",
                                     "<style:table-column-properties style:column-width=\"" +
                                         Length(width(i)) + "\"/>") +
                 "\"/>";
        return xml;
      }
      case TablePart::kRow: return "<table:table-row>";
      case TablePart::kCell:
        return "<table:table-cell table:style-name=\"" +
               contentStyles_.Name("table-cell", "",
                                   "<style:table-cell-properties fo:padding-left=\"0pt\""
                                   " fo:padding-right=\"" + Length(columns.gaps[cell]) +
                                   "\" fo:padding-top=\"0pt\" fo:padding-bottom=\"0pt\""
                                   " fo:border=\"none\"/>") +
               "\" office:value-type=\"string\">";
      case TablePart::kCellEnd: return "</table:table-cell>";
      case TablePart::kRowEnd: return "</table:table-row>";
      case TablePart::kTableEnd: return "</table:table>";
    }
    return "";
  }

 private:
  void Failed(const std::string& why) { Fail(why.empty() ? "cannot build the package" : why); }

  // A page number field: the number where it is known, else 1 until the reader updates it.
  // One of the page's own (in a header or footer) takes the numbering of its page's layout.
  static std::string PageField(const PageNumberField& field) {
    const int shown = field.known > 0 ? field.known : 1;
    const bool roman = !field.ofPage && field.style == NumberStyle::kRoman;
    std::string xml = "<text:page-number text:select-page=\"current\"";
    if (!field.ofPage) xml += std::string(" style:num-format=\"") + (roman ? "i" : "1") + "\"";
    return xml + ">" + (roman ? RomanNumeral(shown) : std::to_string(shown)) +
           "</text:page-number>";
  }

  // The paragraph styles each flow's paragraphs are based on.
  enum Parent : uint8_t { kStandard, kHeader, kFooter, kFootnote, kEndnote, kParentCount };
  static constexpr const char* kParents[] = {"Standard", "Header", "Footer", "Footnote",
                                             "Endnote"};
  static Parent ParentOf(const Context& c) {
    switch (c.flow) {
      case Flow::kMain:
      case Flow::kComment: break;
      case Flow::kHeaderFooter: return c.footer ? kFooter : kHeader;
      case Flow::kNote: return c.noteKind == NoteKind::kEndnote ? kEndnote : kFootnote;
    }
    return kStandard;
  }

  // A document has few paragraph formats, taken in turn: the last few of each parent are
  // kept, and a paragraph of the same format, breaks and styles takes its name without its
  // properties being made.
  struct LastStyle {
    bool known = false;
    AutoStyles* styles = nullptr;
    bool pageBreak = false;
    bool columnBreak = false;
    ParagraphFormat format;
    std::string name;
  };

  const std::string& ParagraphStyle(Context& c) {
    const Paragraph& p = c.paragraph;
    const ParagraphFormat& f = p.format;
    const Parent parentOf = ParentOf(c);
    const char* parent = kParents[parentOf];
    if (c.flow == Flow::kNote) c.marked = true;
    size_t master = 0;
    std::optional<int> restart;
    if (c.flow == Flow::kMain) {
      std::swap(master, masterForNext_);
      std::swap(restart, restartForNext_);
    }
    AutoStyles& styles = StylesOf(c);
    LastStyle* kept = lastStyle_[parentOf];
    const bool plain = master == 0 && !restart && p.extraStops == 0;
    if (plain)
      for (size_t i = 0; i < kKeptStyles; ++i) {
        LastStyle& known = kept[(lastKept_[parentOf] + i) % kKeptStyles];
        if (known.known && known.styles == &styles && known.pageBreak == p.pageBreak &&
            known.columnBreak == p.columnBreak && SameLayout(known.format, f, true)) {
          lastKept_[parentOf] = (lastKept_[parentOf] + i) % kKeptStyles;
          return known.name;
        }
      }
    // A new one takes the place of the oldest.
    const size_t slot = nextKept_[parentOf];
    nextKept_[parentOf] = (slot + 1) % kKeptStyles;
    lastKept_[parentOf] = slot;
    LastStyle& last = kept[slot];
    std::string props;
    if (f.leftIndent != 0) props += " fo:margin-left=\"" + Length(f.leftIndent) + "\"";
    if (f.rightIndent != 0) props += " fo:margin-right=\"" + Length(f.rightIndent) + "\"";
    if (f.firstLineIndent != f.leftIndent)
      props += " fo:text-indent=\"" + Length(int64_t{f.firstLineIndent} - f.leftIndent) + "\"";
    if (f.lineSpacing != kDefaultLineSpacing)
      props += " fo:line-height=\"" + Length(f.lineSpacing) + "\"";
    if (f.alignment == Alignment::kCentre) props += " fo:text-align=\"center\""sv;
    if (f.alignment == Alignment::kRight) props += " fo:text-align=\"end\""sv;
    if (restart) props += " style:page-number=\"" + std::to_string(*restart) + "\"";
    if (p.pageBreak && master == 0) props += " fo:break-before=\"page\""sv;
    if (p.columnBreak) props += " fo:break-before=\"column\""sv;
    std::string stops;
    auto addStop = [&](const Tab& stop) {
      const int64_t position = int64_t{stop.position} - f.leftIndent;
      if (position < 0) return;
      stops += "<style:tab-stop style:position=\"" + Length(position) + "\"" +
               kTabKinds[static_cast<int>(stop.kind)];
      if (stop.kind == TabKind::kDecimal) {
        stops += " style:char=\"";
        AppendXmlText(stops, std::string(1, stop.alignChar));
        stops += "\"";
      }
      if (stop.dotLeader) stops += " style:leader-style=\"dotted\" style:leader-text=\".\"";
      stops += "/>";
    };
    for (int i = 0; i < f.tabCount; ++i)
      if (p.Applies(f.tabs[i].position)) addStop(f.tabs[i]);
    for (int i = 0; i < p.extraStops; ++i) addStop(p.extra[i]);
    std::string name;
    if (props.empty() && stops.empty() && master == 0) {
      name = parent;
    } else {
      std::string content;
      if (!props.empty() || !stops.empty()) {
        content = "<style:paragraph-properties" + props;
        content += stops.empty() ? "/>" : "><style:tab-stops>" + stops +
                                              "</style:tab-stops></style:paragraph-properties>";
      }
      std::string attributes = std::string(" style:parent-style-name=\"") + parent + "\"";
      if (master > 0)
        attributes += " style:master-page-name=\"Page" + std::to_string(master) + "\"";
      name = styles.Name("paragraph", attributes, content);
    }
    last.known = plain;
    last.name = std::move(name);
    if (plain) {
      last.styles = &styles;
      last.pageBreak = p.pageBreak;
      last.columnBreak = p.columnBreak;
      last.format = f;
    }
    return last.name;
  }

  // Headers and footers live in styles.xml, and so do the styles of their paragraphs and
  // runs.
  AutoStyles& StylesOf(Context& c) { return OfPages(c) ? headerStyles_ : contentStyles_; }

  void OpenSpan(Context& c) {
    if (c.runOpen && c.runFormat != c.chars) CloseRun(c);
    if (c.runOpen) return;
    if (c.chars != CharFormat{}) {
      std::string& xml = Runs(c);
      xml += "<text:span text:style-name=\""sv;
      xml += TextStyle(StylesOf(c), c.chars);
      xml += "\">"sv;
      Ran(c);
    }
    c.runOpen = true;
    c.runFormat = c.chars;
  }

  // The style of text in `format`; the last few met in each part's styles are kept.
  const std::string& TextStyle(AutoStyles& styles, const CharFormat& format) {
    LastText* kept = lastText_[&styles == &headerStyles_ ? 1 : 0];
    for (size_t i = 0; i < kKeptStyles; ++i)
      if (kept[i].known && kept[i].format == format) return kept[i].name;
    LastText& last = kept[nextText_];
    nextText_ = (nextText_ + 1) % kKeptStyles;
    last.name = styles.Name("text", "", TextProperties(format));
    last.format = format;
    last.known = true;
    return last.name;
  }

  std::string SectionStyle(const Columns& columns) {
    std::string p = "<style:section-properties text:dont-balance-text-columns=\"true\">";
    p += "<style:columns fo:column-count=\"" + std::to_string(columns.count) + "\"";
    if (columns.equal) {
      p += " fo:column-gap=\"" + Length(columns.gaps[0]) + "\"/>";
    } else {
      p += ">";
      int32_t before = 0;
      for (int i = 0; i < columns.count; ++i) {
        const int32_t after = columns.gaps[i] / 2;
        p += "<style:column style:rel-width=\"" +
             std::to_string(before + columns.widths[i] + after) + "*\" fo:start-indent=\"" +
             Length(before) + "\" fo:end-indent=\"" + Length(after) + "\"/>";
        before = columns.gaps[i] - after;
      }
      p += "</style:columns>";
    }
    return contentStyles_.Name("section", "", p + "</style:section-properties>");
  }

  bool WriteStyles() {
    std::string why;
    if (!package_.Begin("styles.xml") ||
        !package_.Write(std::string(kXmlDeclaration) + "<office:document-styles" + kNamespaces +
                        ">" + kFontFaces + kCommonStyles + NotesConfiguration() +
                        "</office:styles><office:automatic-styles>" + PageLayouts()))
      return false;
    SpillSink& styles = headerStyles_.store();
    if (!styles.Rewind(why) || !package_.WriteFrom(styles, styles.size()) ||
        !package_.Write("</office:automatic-styles><office:master-styles>"
                        "<style:master-page style:name=\"Standard\""
                        " style:page-layout-name=\"Page\"/>") ||
        !headers_.Rewind(why))
      return package_.ok() && KeepFailed(why);
    // Each part is the rest of a master page's opening tag, its layout, and its content.
    for (size_t i = 1; i <= headers_.count(); ++i) {
      const std::string n = std::to_string(i);
      if (!package_.Write("<style:master-page style:name=\"Page" + n +
                          "\" style:display-name=\"Page " + n + "\" ") ||
          !headers_.CopyNext(package_) || !package_.Write("</style:master-page>"))
        return false;
    }
    return package_.Write("</office:master-styles></office:document-styles>") && package_.End();
  }

  // Each class of notes numbered from the document's first number (ODF counts from 0), in
  // Arabic numerals.
  std::string NotesConfiguration() const {
    std::string xml;
    for (int i = 0; i < 2; ++i) {
      const NoteClass& n = kNoteClasses[i];
      xml += std::string("<text:notes-configuration text:note-class=\"") + n.name +
             "\" text:citation-style-name=\"" + n.symbol + "\" text:citation-body-style-name=\"" +
             n.anchor + "\" text:default-style-name=\"" + n.style +
             "\" style:num-format=\"1\" text:start-value=\"" + std::to_string(firstNumber_[i] - 1) +
             "\"" + n.where + "/>";
    }
    return xml;
  }

  // The file's name as the title, and what the summary tells.
  std::string MetaProperties() const {
    std::string p;
    AppendXmlElement(p, "dc:title", title_);
    if (summary_) {
      const DocumentSummary& s = *summary_;
      AppendXmlElement(p, "meta:initial-creator", s.author);
      AppendXmlElement(p, "dc:creator", s.typist);
      if (const std::optional<std::string> created = IsoDate(s.created))
        AppendXmlElement(p, "meta:creation-date", *created + "T00:00:00");
      AppendXmlElement(p, "dc:description", SummaryDescription(s));
    }
    return p;
  }

  bool WriteMeta() {
    const std::string declaration = kXmlDeclaration;
    auto entry = [](const char* path, const char* type) {
      return std::string("<manifest:file-entry manifest:full-path=\"") + path +
             "\" manifest:media-type=\"" + type + "\"/>";
    };
    return package_.Add("meta.xml",
                        declaration +
                            "<office:document-meta"
                            " xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
                            " xmlns:meta=\"urn:oasis:names:tc:opendocument:xmlns:meta:1.0\""
                            " xmlns:dc=\"http://purl.org/dc/elements/1.1/\" office:version=\"1.2\">"
                            "<office:meta><meta:generator>wp4conv</meta:generator>" +
                            MetaProperties() + "</office:meta></office:document-meta>") &&
           package_.Add("META-INF/manifest.xml",
                        declaration +
                            "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:"
                            "xmlns:manifest:1.0\" manifest:version=\"1.2\">"
                            "<manifest:file-entry manifest:full-path=\"/\" manifest:version=\"1.2\""
                            " manifest:media-type=\"" +
                            kMimeType + "\"/>" + entry("content.xml", "text/xml") +
                            entry("styles.xml", "text/xml") + entry("meta.xml", "text/xml") +
                            "</manifest:manifest>");
  }

  bool KeepFailed(const std::string& why) {
    Failed("cannot keep the headers: " + why);
    return false;
  }

  ZipPackage package_{main_};
  DeflatedPart body_;
  Output bodyOut_;
  AutoStyles contentStyles_;
  AutoStyles headerStyles_;
  PartStore headers_;
  Columns columns_;
  bool sectionOpen_ = false;
  int sections_ = 0;
  size_t masterForNext_ = 0;  // the master page the next paragraph's page takes, or 0
  std::optional<int> restartForNext_;  // and the number that page takes
  std::string comment_;  // the paragraphs of the comment being read
  StringSink commentSink_{comment_};
  Output commentOut_{commentSink_, 4096};
  std::string title_;
  std::optional<DocumentSummary> summary_;
  static constexpr size_t kKeptStyles = 8;
  LastStyle lastStyle_[kParentCount][kKeptStyles];
  size_t lastKept_[kParentCount] = {};  // the one met last
  size_t nextKept_[kParentCount] = {};  // the one to replace next
  struct LastText {
    bool known = false;
    CharFormat format;
    std::string name;
  } lastText_[2][kKeptStyles];  // content.xml's, styles.xml's
  size_t nextText_ = 0;
};

}  // namespace

std::unique_ptr<Writer> MakeOdtWriter(Output& out) { return std::make_unique<OdtWriter>(out); }

}  // namespace wp4conv
