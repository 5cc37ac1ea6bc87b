#!/usr/bin/python3
"""Reads the DOCX and ODT files wp4conv made of the test documents (DIR/NAME.docx and
DIR/NAME.odt) the way other programs read them: as ZIP archives of well-formed XML, with
python-docx and with odfpy, and checks that each holds what its WordPerfect document holds.
Prints one line per fault and exits 1 if there is any.

    check_packages.py DIR NAME...
"""
import re
import sys
import xml.dom.minidom
import zipfile

import docx
from docx.enum.text import WD_ALIGN_PARAGRAPH, WD_TAB_ALIGNMENT, WD_TAB_LEADER, WD_UNDERLINE
from odf import opendocument, teletype
from odf.namespaces import FONS, STYLENS, TEXTNS
from odf.namespaces import DCNS, METANS
from odf.office import Annotation
from odf.style import Columns, Footer, FooterLeft, Header, HeaderLeft, MasterPage
from odf.table import Table, TableColumn
from odf.text import Note, NoteCitation, P, PageNumber, Section, Span

W = "{http://schemas.openxmlformats.org/wordprocessingml/2006/main}"
SUBDOCUMENT_HEADERS = {  # what each page of the sub-document test prints, odd and even
    "header A": "Header text\nsecond header line",
    "odd": "Header text\nsecond header line\nOdd header B",
    "page 2 even": "Header text\nsecond header line\nMid-paragraph header",
}
faults = []


def expect(condition, what):
    if not condition:
        faults.append(what)


def check_zip(path, odt):
    with zipfile.ZipFile(path) as archive:
        expect(archive.testzip() is None, f"{path}: an entry fails its CRC")
        names = archive.namelist()
        for name in names:
            if name.endswith((".xml", ".rels")):
                try:
                    xml.dom.minidom.parseString(archive.read(name))
                except Exception as error:  # noqa: BLE001 - any parse failure is the fault
                    faults.append(f"{path}: {name} is not well-formed XML: {error}")
        if odt:
            first = archive.infolist()[0]
            expect(first.filename == "mimetype" and first.compress_type == zipfile.ZIP_STORED
                   and first.extra == b"", f"{path}: mimetype is not first, stored, plain")
            expect(archive.read("mimetype") == b"application/vnd.oasis.opendocument.text",
                   f"{path}: wrong mimetype")
            for part in ("content.xml", "styles.xml", "meta.xml", "META-INF/manifest.xml"):
                expect(part in names, f"{path}: no {part}")
        else:
            for part in ("[Content_Types].xml", "_rels/.rels", "docProps/core.xml",
                         "word/document.xml", "word/styles.xml",
                         "word/_rels/document.xml.rels"):
                expect(part in names, f"{path}: no {part}")
        return {name: archive.read(name) for name in names}


# ------------------------------------------------------------------ DOCX

def docx_paragraph(document, text):
    for paragraph in document.paragraphs:
        if text in paragraph.text:
            return paragraph
    faults.append(f"docx: no paragraph with {text!r}")
    return None


def docx_run(document, text):
    for paragraph in document.paragraphs:
        for run in paragraph.runs:
            if run.text == text:
                return run
    faults.append(f"docx: no run {text!r}")
    return None


def docx_layout(paragraph, name):
    """A paragraph property as a reader resolves it: the paragraph's own, else its style's,
    else that style's base's."""
    value = getattr(paragraph.paragraph_format, name)
    style = paragraph.style
    while value is None and style is not None:
        value = getattr(style.paragraph_format, name)
        style = style.base_style
    return value


def twips(length):
    return None if length is None else round(length.pt * 20)


def check_docx(name, path, parts):
    document = docx.Document(path)
    text = "\n".join(p.text for p in document.paragraphs)
    expect(document.styles["Normal"] is not None, "docx: no Normal style")
    for style in ("Header", "Footer", "FootnoteText", "FootnoteReference"):
        expect(f'w:styleId="{style}"'.encode() in parts["word/styles.xml"],
               f"docx: no style {style}")
    footnotes = parts.get("word/footnotes.xml", b"").decode()
    headers = " ".join(parts[n].decode() for n in parts if re.match(r"word/header\d+\.xml", n))
    if name == "attributes":
        run = docx_run(document, "bold")
        expect(run is not None and run.bold, "docx: 'bold' is not bold")
        run = docx_run(document, "single")
        expect(run is not None and run.underline == WD_UNDERLINE.WORDS,
               "docx: WordPerfect's underline is not words-only")
        run = docx_run(document, "continuous")
        expect(run is not None and run.underline is True, "docx: continuous underline")
        run = docx_run(document, "double")
        expect(run is not None and run.underline == WD_UNDERLINE.DOUBLE, "docx: double underline")
        run = docx_run(document, "struck")
        expect(run is not None and run.font.strike, "docx: 'struck' is not struck out")
        subscripts = [r.text for p in document.paragraphs for r in p.runs if r.font.subscript]
        superscripts = [r.text for p in document.paragraphs for r in p.runs if r.font.superscript]
        expect(subscripts == ["2"] and superscripts == ["2"],
               f"docx: sub- and superscripts {subscripts} {superscripts}")
        run = docx_run(document, "Twelve pitch")
        expect(run is not None and run.font.size is not None and run.font.size.pt == 10,
               "docx: twelve pitch is not 10 points")
        expect("caf\u00e9" in text or "\u00e9" in text, "docx: extended characters lost")
    if name == "layout":
        expect(docx_layout(docx_paragraph(document, "Centred"), "alignment") == WD_ALIGN_PARAGRAPH.CENTER,
               "docx: 'Centred' is not centred")
        expect(docx_layout(docx_paragraph(document, "Flush right"), "alignment") == WD_ALIGN_PARAGRAPH.RIGHT,
               "docx: 'Flush right' is not flush right")
        indented = docx_paragraph(document, "Indented")
        indent = twips(docx_layout(indented, "left_indent"))
        expect(indent == 15 * 144 - 1440, f"docx: indent {indent}")
        spaced = docx_paragraph(document, "Double spaced").paragraph_format
        expect(twips(spaced.line_spacing) == 480, "docx: double spacing is not 24 points")
        stops = [(twips(t.position), t.alignment, t.leader)
                 for t in docx_paragraph(document, "left").paragraph_format.tab_stops]
        expect(stops == [(720, WD_TAB_ALIGNMENT.LEFT, WD_TAB_LEADER.SPACES),
                         (2880, WD_TAB_ALIGNMENT.CENTER, WD_TAB_LEADER.SPACES),
                         (5040, WD_TAB_ALIGNMENT.RIGHT, WD_TAB_LEADER.SPACES),
                         (7200, WD_TAB_ALIGNMENT.DECIMAL, WD_TAB_LEADER.SPACES),
                         (8640, WD_TAB_ALIGNMENT.RIGHT, WD_TAB_LEADER.DOTS)],
               f"docx: tab stops {stops}")
        expect(docx_paragraph(document, "page two").paragraph_format.page_break_before,
               "docx: no page break before 'page two'")
        expect(docx_paragraph(document, "page three").paragraph_format.page_break_before,
               "docx: no page break before 'page three'")
    if name == "subdocuments":
        # The summary as the core properties.
        core = document.core_properties
        expect(core.author == "Ann Author", f"docx: author {core.author!r}")
        expect(core.last_modified_by == "Tom Typist", f"docx: typist {core.last_modified_by!r}")
        expect(core.created is not None and core.created.date().isoformat() == "1988-01-05",
               f"docx: created {core.created!r}")
        expect(core.comments == "About the test.\nTwo lines.", f"docx: comments {core.comments!r}")
        expect("Ann Author" not in text and "About the test." not in text,
               "docx: the summary is in the body")
        # Headers and footers by the pages they print on, a section for each change.
        expect(document.settings.odd_and_even_pages_header_footer,
               "docx: odd and even pages are not told apart")

        def shown(part):
            return "\n".join(p.text.strip() for p in part.paragraphs if p.text.strip())

        sections = document.sections
        expect(len(sections) == 3, f"docx: {len(sections)} sections")
        if len(sections) == 3:
            got = [(shown(s.header), shown(s.even_page_header)) for s in sections]
            expect(got == [(SUBDOCUMENT_HEADERS["odd"], SUBDOCUMENT_HEADERS["header A"]),
                           (SUBDOCUMENT_HEADERS["header A"], SUBDOCUMENT_HEADERS["page 2 even"]),
                           ("", "Mid-paragraph header")], f"docx: headers {got}")
            got = [(shown(s.footer), shown(s.even_page_footer)) for s in sections]
            expect(got == [("Footer text, page", "Footer text, page\nEven footer B")] * 3,
                   f"docx: footers {got}")
            numbering = [s._sectPr.find(W + "pgNumType") for s in sections]
            starts = [n.get(W + "start") if n is not None else None for n in numbering]
            expect(starts == [None, "5", None], f"docx: page numbers restart {starts}")
        footers = [parts[n].decode() for n in parts if re.match(r"word/footer\d+\.xml", n)]
        expect(all('w:instr="PAGE"' in f for f in footers), "docx: a footer has no page field")
        expect(any('<w:jc w:val="right"/></w:pPr><w:fldSimple w:instr="PAGE">' in f
                   for f in footers), "docx: no page number at the bottom right")
        body = parts["word/document.xml"].decode()
        expect(re.search(r'says page </w:t></w:r><w:fldSimple w:instr="PAGE">', body),
               "docx: the page number in the body is not a field")
        # Footnotes and endnotes apart, numbered from 512; the marked note and the one
        # after it (which the reader would number 513) carry their labels.
        # A label is a symbol for each of its characters, the run content after the reference.
        expect([(custom, number, "".join(chr(int(c, 16)) for c in re.findall(r'w:char="([0-9A-F]+)"', syms)))
                for custom, number, syms in re.findall(
                    r'footnoteReference( w:customMarkFollows="1")? w:id="(\d+)"/>'
                    r'((?:<w:sym w:font="Courier New" w:char="[0-9A-F]+"/>)*)', body)]
               == [("", "1", ""), (' w:customMarkFollows="1"', "2", "**"),
                   (' w:customMarkFollows="1"', "3", "514")], "docx: footnote references")
        expect(re.findall(r'endnoteReference w:id="(\d+)"', body) == ["1"],
               "docx: endnote references")
        expect('<w:footnotePr><w:numStart w:val="512"/>' in parts["word/settings.xml"].decode(),
               "docx: footnotes do not start at 512")
        for words in ("First note.", "Marked note.", "Next note."):
            expect(words in footnotes, f"docx: footnote text {words!r} lost")
        endnotes = parts.get("word/endnotes.xml", b"").decode()
        for words in ("An endnote,", "two paragraphs."):
            expect(words in endnotes and words not in footnotes, f"docx: endnote {words!r}")
        # The comment is a Word comment, not body text.
        comments = parts.get("word/comments.xml", b"").decode()
        expect("A comment that never prints." in comments, "docx: the comment is lost")
        expect("A comment that never prints." not in text, "docx: the comment is printed")
        expect(re.search(r'<w:commentReference w:id="0"/></w:r><w:r><w:t xml:space="preserve">'
                         r'The body says', body), "docx: the comment is not where it stands")
    if name == "columns":
        # Newspaper columns as sections, parallel columns as a table.
        cols = [s._sectPr.find(W + "cols") for s in document.sections]
        counts = [c.get(W + "num", "1") for c in cols]
        expect(counts == ["2", "1", "2", "1"], f"docx: section columns {counts}")
        two = cols[0]
        expect(two.get(W + "space") == "720", "docx: the gap of the two columns")
        tables = document.tables
        expect(len(tables) == 1 and len(tables[0].columns) == 3,
               f"docx: {len(tables)} tables for the parallel columns")
        if tables:
            cells = [c.text for c in tables[0].rows[0].cells]
            expect(cells == ["Parallel", "columns", ""], f"docx: parallel cells {cells}")
            widths = [twips(c.width) for c in tables[0].columns]
            expect(widths == [2880 + 288, 2880 + 288, 3024], f"docx: parallel widths {widths}")
        expect("Left column" in text and "right column" in text, "docx: column text lost")
        expect(b'w:type="column"' in parts["word/document.xml"], "docx: no column break")
    if name == "corpus":
        expect(any(docx_layout(p, "alignment") == WD_ALIGN_PARAGRAPH.CENTER and p.text.strip()
                   for p in document.paragraphs), "docx: the centred title is not centred")


# ------------------------------------------------------------------ ODT

def odt_styles(document):
    """Style name -> (paragraph properties, text properties, tab stops, parent, master)."""
    table = {}
    for holder in (document.styles, document.automaticstyles):
        for style in holder.childNodes:
            if style.qname[1] != "style":
                continue
            paragraph, text, stops = {}, {}, []
            for child in style.childNodes:
                if child.qname[1] == "paragraph-properties":
                    paragraph = {k[1]: v for k, v in child.attributes.items()}
                    for tabs in child.childNodes:
                        for stop in tabs.childNodes:
                            stops.append({k[1]: v for k, v in stop.attributes.items()})
                if child.qname[1] == "text-properties":
                    text = {k[1]: v for k, v in child.attributes.items()}
            table[style.getAttrNS(STYLENS, "name")] = (
                paragraph, text, stops, style.getAttrNS(STYLENS, "parent-style-name"),
                style.getAttrNS(STYLENS, "master-page-name"))
    return table


def odt_paragraph(document, text):
    for paragraph in document.text.getElementsByType(P):
        if text in teletype.extractText(paragraph):
            return paragraph
    faults.append(f"odt: no paragraph with {text!r}")
    return None


def odt_span_props(document, styles, text):
    for span in document.text.getElementsByType(Span):
        if teletype.extractText(span) == text:
            return styles[span.getAttrNS(TEXTNS, "style-name")][1]
    faults.append(f"odt: no span {text!r}")
    return {}


def check_odt(name, path, parts):
    document = opendocument.load(path)
    styles = odt_styles(document)
    for style in ("Standard", "Header", "Footer", "Footnote"):
        expect(style in styles, f"odt: no style {style}")
    text = "\n".join(teletype.extractText(p) for p in document.text.getElementsByType(P))

    def props(paragraph):
        return styles[paragraph.getAttrNS(TEXTNS, "style-name")]

    if name == "attributes":
        expect(odt_span_props(document, styles, "bold").get("font-weight") == "bold",
               "odt: 'bold' is not bold")
        single = odt_span_props(document, styles, "single")
        expect(single.get("text-underline-style") == "solid"
               and single.get("text-underline-mode") == "skip-white-space",
               "odt: WordPerfect's underline is not words-only")
        expect(odt_span_props(document, styles, "double").get("text-underline-type") == "double",
               "odt: double underline")
        expect(odt_span_props(document, styles, "struck").get("text-line-through-style")
               == "solid", "odt: 'struck' is not struck out")
        expect(odt_span_props(document, styles, "Twelve pitch").get("font-size") == "10pt",
               "odt: twelve pitch is not 10 points")
        positions = [styles[s.getAttrNS(TEXTNS, "style-name")][1].get("text-position", "")
                     for s in document.text.getElementsByType(Span)
                     if teletype.extractText(s) == "2"]
        expect(sorted(p.split()[0] for p in positions) == ["sub", "super"],
               f"odt: sub- and superscripts {positions}")
    if name == "layout":
        expect(props(odt_paragraph(document, "Centred"))[0].get("text-align") == "center",
               "odt: 'Centred' is not centred")
        expect(props(odt_paragraph(document, "Flush right"))[0].get("text-align") == "end",
               "odt: 'Flush right' is not flush right")
        expect(props(odt_paragraph(document, "Indented"))[0].get("margin-left") == "36pt",
               "odt: indent")
        expect(props(odt_paragraph(document, "Double spaced"))[0].get("line-height") == "24pt",
               "odt: double spacing")
        stops = [(s.get("position"), s.get("type", "left"), s.get("leader-style", "none"))
                 for s in props(odt_paragraph(document, "left"))[2]]
        expect(stops == [("36pt", "left", "none"), ("144pt", "center", "none"),
                         ("252pt", "right", "none"), ("360pt", "char", "none"),
                         ("432pt", "right", "dotted")], f"odt: tab stops {stops}")
        for words in ("page two", "page three"):
            expect(props(odt_paragraph(document, words))[0].get("break-before") == "page",
                   f"odt: no page break before {words!r}")
    if name == "subdocuments":
        # The summary as the document's properties.
        meta = {e.qname[1]: teletype.extractText(e) for e in document.meta.childNodes}
        expect(meta.get("initial-creator") == "Ann Author", f"odt: author {meta}")
        expect(meta.get("creator") == "Tom Typist", f"odt: typist {meta}")
        expect(meta.get("creation-date", "").startswith("1988-01-05"), f"odt: created {meta}")
        expect(meta.get("description") == "About the test.\nTwo lines.", f"odt: comments {meta}")
        # Headers and footers by the pages they print on: a master page for each change,
        # taken by the paragraph that begins its first page.
        masters = {m.getAttrNS(STYLENS, "name"): m
                   for m in document.masterstyles.getElementsByType(MasterPage)}

        def shown(master, kind):
            found = master.getElementsByType(kind)
            return "\n".join(teletype.extractText(p) for p in found[0].getElementsByType(P)
                             if teletype.extractText(p)) if found else None

        def master_of(words):
            return masters.get(props(odt_paragraph(document, words))[4])

        pages = [master_of(w) for w in ("Body", "Second page", "Third page.")]
        expect(all(pages), "odt: a page does not take a master page")
        if all(pages):
            got = [(shown(m, Header), shown(m, HeaderLeft)) for m in pages]
            expect(got == [(SUBDOCUMENT_HEADERS["odd"], SUBDOCUMENT_HEADERS["header A"]),
                           (SUBDOCUMENT_HEADERS["header A"], SUBDOCUMENT_HEADERS["page 2 even"]),
                           ("", "Mid-paragraph header")], f"odt: headers {got}")
            got = [(shown(m, Footer), shown(m, FooterLeft)) for m in pages]
            expect(got[0] == ("Footer text, page 1", "Footer text, page 1\nEven footer B"),
                   f"odt: footers {got}")
            expect(all(m.getElementsByType(Footer)[0].getElementsByType(PageNumber)
                       for m in pages), "odt: a footer has no page number field")
        second = props(odt_paragraph(document, "Second page"))[0]
        expect(second.get("page-number") == "5", f"odt: page numbers restart {second}")
        expect(len(document.text.getElementsByType(PageNumber)) == 1,
               "odt: the page number in the body is not a field")
        # Footnotes and endnotes apart, numbered from 512; the marked note and the one after
        # it carry their labels.
        notes = document.text.getElementsByType(Note)
        got = [(n.getAttrNS(TEXTNS, "note-class"),
                n.getElementsByType(NoteCitation)[0].getAttrNS(TEXTNS, "label") or "",
                teletype.extractText(n.getElementsByType(NoteCitation)[0])) for n in notes]
        expect(got == [("footnote", "", "512"), ("endnote", "", "1"), ("footnote", "**", "**"),
                       ("footnote", "514", "514")], f"odt: notes {got}")
        expect(b'text:note-class="footnote" ' in parts["styles.xml"]
               and b'text:start-value="511"' in parts["styles.xml"],
               "odt: footnotes do not start at 512")
        bodies = " ".join(teletype.extractText(n) for n in notes)
        for words in ("First note.", "An endnote,", "two paragraphs.", "Marked note.",
                      "Next note."):
            expect(words in bodies, f"odt: note text {words!r} lost")
        # The comment is an annotation, not body text.
        annotations = document.text.getElementsByType(Annotation)
        expect([teletype.extractText(a.getElementsByType(P)[0]) for a in annotations]
               == ["A comment that never prints."], "odt: the comment is not an annotation")
        expect("A comment that never prints." not in
               "\n".join(teletype.extractText(p) for p in document.text.childNodes
                         if p.qname[1] == "p" and not p.getElementsByType(Annotation)),
               "odt: the comment is printed")
    if name == "columns":
        # Newspaper columns as sections, parallel columns as a table.
        sections = document.text.getElementsByType(Section)
        expect(len(sections) == 2, f"odt: {len(sections)} column sections")
        counts = []
        for section in sections:
            style = [s for s in document.automaticstyles.childNodes
                     if s.getAttrNS(STYLENS, "name") == section.getAttrNS(TEXTNS, "style-name")][0]
            columns = style.getElementsByType(Columns)[0]
            counts.append(columns.getAttrNS(FONS, "column-count"))
        expect(counts == ["2", "2"], f"odt: section columns {counts}")
        tables = document.text.getElementsByType(Table)
        expect(len(tables) == 1 and len(tables[0].getElementsByType(TableColumn)) == 3,
               f"odt: {len(tables)} tables for the parallel columns")
        if tables:
            cells = [teletype.extractText(c) for c in tables[0].childNodes[-1].childNodes]
            expect(cells == ["Parallel", "columns", ""], f"odt: parallel cells {cells}")
        expect(b'fo:break-before="column"' in parts["content.xml"], "odt: no column break")
    if name == "corpus":
        expect(any(props(p)[0].get("text-align") == "center" and teletype.extractText(p).strip()
                   for p in document.text.getElementsByType(P)),
               "odt: the centred title is not centred")


def main():
    directory, names = sys.argv[1], sys.argv[2:]
    for name in names:
        for extension, check in (("docx", check_docx), ("odt", check_odt)):
            path = f"{directory}/{name}.{extension}"
            before = len(faults)
            parts = check_zip(path, extension == "odt")
            if len(faults) == before:
                try:
                    check(name, path, parts)
                except Exception as error:  # noqa: BLE001 - a reader that fails is the fault
                    faults.append(f"{path}: cannot be read: {error!r}")
            for i in range(before, len(faults)):
                faults[i] = f"{name}: {faults[i]}"
    for fault in faults:
        print(fault)
    print(f"{len(names) * 2} packages checked, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
