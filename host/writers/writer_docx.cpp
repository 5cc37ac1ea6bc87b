// Word documents (Office Open XML, DOCX), in the filter's own units: twips for indents
// (w:ind), tab stops (w:tab with their kind and dot leader), exact line spacing (w:spacing)
// and the page; half-points for the font size (w:sz).
//
// - word/document.xml is written into the package as the document is read. The page is
//   WordPerfect's starting one; the font Courier New (a modern, fixed-pitch face, which
//   readers without it replace by one of that kind) at 12 points with lines 12 points apart.
// - Styles: Normal, Header, Footer, Footnote Text and Footnote Reference; a paragraph has
//   direct formatting only where it differs from its style.
// - Characters: w:b, w:strike, w:u ("words" for WordPerfect's underline, "single" for its
//   continuous one, "double"), w:vertAlign, w:sz.
// - Page breaks are w:pageBreakBefore on the paragraph after them, column breaks a w:br at
//   its start. Column mode is a continuous section with its w:cols; a header after text
//   begins a continuous section too, so that it applies from the next page as in
//   WordPerfect. A section's w:sectPr goes into its last paragraph.
// - Headers and footers are header parts (word/headerN.xml, the default header of their
//   section; identical ones share a part); notes are footnotes (word/footnotes.xml). Both
//   are kept until the end, in memory up to a bound and beyond it in a temporary file.
#include <algorithm>
#include <memory>
#include <string>

#include "package_writer.h"
#include "writers.h"
#include "zip_package.h"

namespace wp4conv {
namespace {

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
    "<w:rPr><w:vertAlign w:val=\"superscript\"/></w:rPr></w:style>";

constexpr const char* kFootnoteSeparators =
    "<w:footnote w:type=\"separator\" w:id=\"-1\"><w:p><w:pPr>"
    "<w:spacing w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"/></w:pPr>"
    "<w:r><w:separator/></w:r></w:p></w:footnote>"
    "<w:footnote w:type=\"continuationSeparator\" w:id=\"0\"><w:p><w:pPr>"
    "<w:spacing w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"/></w:pPr>"
    "<w:r><w:continuationSeparator/></w:r></w:p></w:footnote>";

constexpr const char* kFootnoteRef =
    "<w:r><w:rPr><w:rStyle w:val=\"FootnoteReference\"/></w:rPr><w:footnoteRef/></w:r>"
    "<w:r><w:t xml:space=\"preserve\"> </w:t></w:r>";

// The tab kinds of the event model (TabKind's order), as w:tab values.
constexpr const char* kTabKinds[] = {"left", "right", "center", "decimal"};

std::string Attribute(const char* name, int64_t value) {
  return std::string(" w:") + name + "=\"" + std::to_string(value) + "\"";
}

// Measures as Word takes them: twips within its largest page (22 inches either way), font
// sizes from 1 to 1638 points. The filter's measures reach 2^31 twips.
constexpr int64_t kMaxTwips = 31680;
constexpr uint16_t kMinHalfPoints = 2;
constexpr uint16_t kMaxHalfPoints = 3276;
std::string Twips(const char* name, int64_t twips) {
  return Attribute(name, std::clamp(twips, -kMaxTwips, kMaxTwips));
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

void AppendTab(std::string& out, const Tab& stop) {
  out += std::string("<w:tab w:val=\"") + kTabKinds[static_cast<int>(stop.kind)] + "\"";
  if (stop.dotLeader) out += " w:leader=\"dot\"";
  out += Twips("pos", stop.position) + "/>";
}

std::string RunProperties(const CharFormat& f) {
  std::string p;
  const uint8_t a = f.attributes;
  if (a & kBold) p += "<w:b/>";
  if (a & kStrikeout) p += "<w:strike/>";
  if (f.halfPoints != kDefaultHalfPoints) {
    const uint16_t size = std::clamp(f.halfPoints, kMinHalfPoints, kMaxHalfPoints);
    p += "<w:sz" + Attribute("val", size) + "/><w:szCs" + Attribute("val", size) + "/>";
  }
  if (a & kUnderlineDouble)
    p += "<w:u w:val=\"double\"/>";
  else if (a & kUnderlineContinuous)
    p += "<w:u w:val=\"single\"/>";
  else if (a & kUnderline)
    p += "<w:u w:val=\"words\"/>";
  if (a & kSuperscript) p += "<w:vertAlign w:val=\"superscript\"/>";
  if (a & kSubscript) p += "<w:vertAlign w:val=\"subscript\"/>";
  return p.empty() ? p : "<w:rPr>" + p + "</w:rPr>";
}

class DocxWriter final : public PackageWriter {
 public:
  explicit DocxWriter(Output& out) : PackageWriter(out), entry_(package_) {}

 protected:
  void Start(const DocumentInfo& info) override {
    title_ = info.title;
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
    if (!WriteParts() || !package_.CopyTo(main_)) return Failed(package_.error());
  }

  std::string Opening(Context& c, std::string_view section) override {
    const Paragraph& p = c.paragraph;
    const ParagraphFormat& f = p.format;
    std::string props;
    if (c.flow == Flow::kHeaderFooter) props += "<w:pStyle w:val=\"Header\"/>";
    if (c.flow == Flow::kNote) props += "<w:pStyle w:val=\"FootnoteText\"/>";
    if (p.pageBreak) props += "<w:pageBreakBefore/>";
    if ((f.tabCount > 0 && !IsDefaultRuler(f)) || p.extraStops > 0) {
      props += "<w:tabs>";
      for (int i = 0; i < f.tabCount; ++i) AppendTab(props, f.tabs[i]);
      for (int i = 0; i < p.extraStops; ++i) AppendTab(props, p.extra[i]);
      props += "</w:tabs>";
    }
    if (f.lineSpacing != kDefaultLineSpacing)
      props += "<w:spacing" + Twips("line", f.lineSpacing) + " w:lineRule=\"exact\"/>";
    const int64_t first = int64_t{f.firstLineIndent} - f.leftIndent;
    if (f.leftIndent != 0 || f.rightIndent != 0 || first != 0) {
      props += "<w:ind";
      if (f.leftIndent != 0) props += Twips("left", f.leftIndent);
      if (f.rightIndent != 0) props += Twips("right", f.rightIndent);
      if (first > 0) props += Twips("firstLine", first);
      if (first < 0) props += Twips("hanging", -first);
      props += "/>";
    }
    if (f.alignment == Alignment::kCentre) props += "<w:jc w:val=\"center\"/>";
    if (f.alignment == Alignment::kRight) props += "<w:jc w:val=\"right\"/>";
    props += section;
    std::string xml = props.empty() ? "<w:p>" : "<w:p><w:pPr>" + props + "</w:pPr>";
    if (p.columnBreak) xml += "<w:r><w:br w:type=\"column\"/></w:r>";
    if (c.flow == Flow::kNote && !c.marked) {
      xml += kFootnoteRef;
      c.marked = true;
    }
    if (c.flow == Flow::kHeaderFooter && !c.inlined) headerHasParagraph_ = true;
    if (c.flow == Flow::kMain) anyParagraph_ = true;
    return xml;
  }
  std::string_view Closing() override { return "</w:p>"; }

  void RunText(Context& c, std::string_view utf8) override {
    OpenText(c);
    text_.clear();
    AppendXmlText(text_, utf8);
    Put(c, text_);
  }

  void RunSpecial(Context& c, SpecialChar special) override {
    switch (special) {
      case SpecialChar::kTab: RunElement(c, "<w:tab/>"); break;
      case SpecialChar::kHardSpace: RunText(c, "\u00A0"); break;
      case SpecialChar::kSoftHyphen: RunElement(c, "<w:softHyphen/>"); break;
    }
  }

  void CloseRun(Context& c) override {
    if (c.textOpen) Put(c, "</w:t>");
    if (c.runOpen) Put(c, "</w:r>");
    c.textOpen = c.runOpen = false;
  }

  void LineBreak(Context& c) override { RunElement(c, "<w:br/>"); }

  void NoteMark(Context& text, int number) override {
    Put(text,
        "<w:r><w:rPr><w:rStyle w:val=\"FootnoteReference\"/></w:rPr><w:footnoteReference" +
            Attribute("id", number) + "/></w:r>");
  }
  Output* OpenNote(Context&, Context& note) override {
    Output& notes = NoteOutput(NoteKind::kFootnote);
    notes.Append("<w:footnote" + Attribute("id", note.note) + ">");
    return &notes;
  }
  void CloseNote(Context&, Context& note) override {
    if (!note.marked)
      note.out->Append(std::string("<w:p><w:pPr><w:pStyle w:val=\"FootnoteText\"/></w:pPr>") +
                       kFootnoteRef + "</w:p>");
    note.out->Append("</w:footnote>");
  }
  void InlineNoteMark(Context& c, int number) override {
    Put(c, "<w:r><w:rPr><w:vertAlign w:val=\"superscript\"/></w:rPr><w:t>" +
               std::to_string(number) + "</w:t></w:r><w:r><w:t>[</w:t></w:r>");
  }
  void InlineNoteEnd(Context& c) override { Put(c, "<w:r><w:t>]</w:t></w:r>"); }

  Output& OpenHeader() override {
    headers_.BeginPart();
    headerHasParagraph_ = false;
    return headers_.out();
  }
  void HeaderDone() override {
    if (!headerHasParagraph_) headers_.out().Append("<w:p/>");
    const size_t part = headers_.EndPart();
    if (mainHasText_) EndSection();
    section_.header = part;
  }

  void ColumnsChanged(const Columns& columns) override {
    if (columns == section_.columns) return;
    if (mainHasText_) EndSection();
    section_.columns = columns;
  }

 private:
  struct Section {
    Columns columns;
    size_t header = 0;  // the number of its header part, 0 for none
    bool continuous = false;
  };

  void Failed(const std::string& why) { Fail(why.empty() ? "cannot build the package" : why); }

  // Ends the section in force with the paragraph held, or with an empty paragraph of its own;
  // the next begins on a new page when a page break waits, otherwise where this one ends.
  void EndSection() {
    const std::string properties = SectionProperties();
    if (!ReleaseHeld(properties)) document_->Append("<w:p><w:pPr>" + properties + "</w:pPr></w:p>");
    mainHasText_ = false;
    section_.continuous = !pageBreakPending_;
    pageBreakPending_ = false;
  }

  std::string SectionProperties() const {
    std::string p = "<w:sectPr>";
    if (section_.header > 0)
      p += "<w:headerReference w:type=\"default\" r:id=\"rIdHeader" +
           std::to_string(section_.header) + "\"/>";
    if (section_.continuous) p += "<w:type w:val=\"continuous\"/>";
    p += "<w:pgSz" + Attribute("w", kPageWidth) + Attribute("h", kPageHeight) + "/>";
    p += "<w:pgMar" + Attribute("top", 1440) + Attribute("right", kRightMargin) +
         Attribute("bottom", 1440) + Attribute("left", kLeftMargin) + Attribute("header", 1440) +
         Attribute("footer", 1440) + Attribute("gutter", 0) + "/>";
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

  void OpenText(Context& c) {
    if (c.runOpen && c.runFormat != c.chars) CloseRun(c);
    if (!c.runOpen) {
      Put(c, "<w:r>" + RunProperties(c.chars));
      c.runOpen = true;
      c.runFormat = c.chars;
    }
    if (!c.textOpen) {
      Put(c, "<w:t xml:space=\"preserve\">");
      c.textOpen = true;
    }
  }

  void RunElement(Context& c, std::string_view element) {
    OpenText(c);
    Put(c, "</w:t>");
    c.textOpen = false;
    Put(c, element);
  }

  bool WriteParts() {
    const bool notes = HasNotes(NoteKind::kFootnote);
    if (notes) {
      if (!package_.Begin("word/footnotes.xml")) return false;
      Output footnotes(entry_);
      footnotes.Append(std::string(kXmlDeclaration) + "<w:footnotes" + kNamespaces + ">" +
                       kFootnoteSeparators);
      if (!MoveNotesTo(NoteKind::kFootnote, footnotes)) return false;
      footnotes.Append("</w:footnotes>");
      if (!footnotes.Flush() || !package_.End()) return false;
    }
    std::string why;
    if (!headers_.Rewind(why)) return KeepFailed(why);
    const std::string headerHead = std::string(kXmlDeclaration) + "<w:hdr" + kNamespaces + ">";
    for (size_t i = 1; i <= headers_.count(); ++i)
      if (!package_.Begin("word/header" + std::to_string(i) + ".xml") ||
          !package_.Write(headerHead) || !headers_.CopyNext(package_) ||
          !package_.Write("</w:hdr>") || !package_.End())
        return false;

    const std::string declaration = kXmlDeclaration;
    std::string settings = declaration + "<w:settings" + kNamespaces +
                           "><w:defaultTabStop w:val=\"720\"/>"
                           "<w:characterSpacingControl w:val=\"doNotCompress\"/>";
    if (notes) settings += "<w:footnotePr><w:footnote w:id=\"-1\"/><w:footnote w:id=\"0\"/></w:footnotePr>";
    settings +=
        "<w:compat><w:compatSetting w:name=\"compatibilityMode\""
        " w:uri=\"http://schemas.microsoft.com/office/word\" w:val=\"15\"/></w:compat>"
        "</w:settings>";
    std::string title;
    AppendXmlText(title, title_);
    return package_.Add("word/styles.xml",
                        declaration + "<w:styles" + kNamespaces + ">" + kStyles + "</w:styles>") &&
           package_.Add("word/settings.xml", settings) &&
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
                            " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
                            "<dc:title>" +
                            title + "</dc:title></cp:coreProperties>") &&
           package_.Add("docProps/app.xml",
                        declaration +
                            "<Properties xmlns=\"http://schemas.openxmlformats.org/"
                            "officeDocument/2006/extended-properties\">"
                            "<Application>wp4conv</Application></Properties>") &&
           WriteRelationships(notes) && WriteContentTypes(notes) &&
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

  // Written a header at a time: a document may have many.
  bool WriteRelationships(bool notes) {
    if (!package_.Begin("word/_rels/document.xml.rels") ||
        !package_.Write(std::string(kXmlDeclaration) +
                        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                        "relationships\">" +
                        Relationship("rIdStyles", "styles", "styles.xml") +
                        Relationship("rIdSettings", "settings", "settings.xml") +
                        Relationship("rIdFonts", "fontTable", "fontTable.xml") +
                        (notes ? Relationship("rIdFootnotes", "footnotes", "footnotes.xml") : "")))
      return false;
    for (size_t i = 1; i <= headers_.count(); ++i) {
      const std::string n = std::to_string(i);
      if (!package_.Write(Relationship("rIdHeader" + n, "header", "header" + n + ".xml")))
        return false;
    }
    return package_.Write("</Relationships>") && package_.End();
  }

  bool WriteContentTypes(bool notes) {
    auto override = [](const std::string& part, const std::string& type) {
      return "<Override PartName=\"" + part + "\" ContentType=\"" + type + "\"/>";
    };
    const std::string main = kMainContentType;
    if (!package_.Begin("[Content_Types].xml") ||
        !package_.Write(
            std::string(kXmlDeclaration) +
            "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
            "<Default Extension=\"rels\""
            " ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
            "<Default Extension=\"xml\" ContentType=\"application/xml\"/>" +
            override("/word/document.xml", main + "document.main+xml") +
            override("/word/styles.xml", main + "styles+xml") +
            override("/word/settings.xml", main + "settings+xml") +
            override("/word/fontTable.xml", main + "fontTable+xml") +
            (notes ? override("/word/footnotes.xml", main + "footnotes+xml") : "") +
            override("/docProps/core.xml",
                     "application/vnd.openxmlformats-package.core-properties+xml") +
            override("/docProps/app.xml",
                     "application/vnd.openxmlformats-officedocument.extended-properties+xml")))
      return false;
    for (size_t i = 1; i <= headers_.count(); ++i)
      if (!package_.Write(override("/word/header" + std::to_string(i) + ".xml", main + "header+xml")))
        return false;
    return package_.Write("</Types>") && package_.End();
  }

  bool KeepFailed(const std::string& why) {
    Failed("cannot keep the headers: " + why);
    return false;
  }

  ZipPackage package_;
  EntrySink entry_;
  std::unique_ptr<Output> document_;
  PartStore headers_;
  bool headerHasParagraph_ = false;
  bool anyParagraph_ = false;
  Section section_;
  std::string title_;
  std::string text_;
};

}  // namespace

std::unique_ptr<Writer> MakeDocxWriter(Output& out) { return std::make_unique<DocxWriter>(out); }

}  // namespace wp4conv
