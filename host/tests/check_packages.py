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
from odf.style import Columns, Header, MasterPage
from odf.text import Note, NoteCitation, P, Section, Span

W = "{http://schemas.openxmlformats.org/wordprocessingml/2006/main}"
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
        expect(docx_paragraph(document, "Centred").alignment == WD_ALIGN_PARAGRAPH.CENTER,
               "docx: 'Centred' is not centred")
        expect(docx_paragraph(document, "Flush right").alignment == WD_ALIGN_PARAGRAPH.RIGHT,
               "docx: 'Flush right' is not flush right")
        indented = docx_paragraph(document, "Indented")
        expect(twips(indented.paragraph_format.left_indent) == 15 * 144 - 1440,
               f"docx: indent {twips(indented.paragraph_format.left_indent)}")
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
        for words in ("Header text", "second header line", "Footer text",
                      "Mid-paragraph header"):
            expect(words in headers, f"docx: header text {words!r} lost")
        section_headers = [" ".join(p.text for p in s.header.paragraphs)
                           for s in document.sections]
        expect(any("Header text" in h for h in section_headers),
               f"docx: no section has the first header: {section_headers}")
        expect("Mid-paragraph header" in section_headers[-1],
               "docx: the last section does not have the header given after text")
        for words in ("First note.", "Second note,", "two paragraphs."):
            expect(words in footnotes, f"docx: note text {words!r} lost")
        body = parts["word/document.xml"].decode()
        expect(re.findall(r'footnoteReference w:id="(\d+)"', body) == ["1", "2"],
               "docx: note references")
        expect("In a block." in text, "docx: block text lost")
    if name == "columns":
        cols = [s._sectPr.find(W + "cols") for s in document.sections]
        counts = [c.get(W + "num", "1") for c in cols]
        expect(counts == ["2", "1", "3", "1"], f"docx: section columns {counts}")
        two = cols[0]
        expect(two.get(W + "space") == "720", "docx: the gap of the two columns")
        expect("Left column" in text and "right column" in text, "docx: column text lost")
        expect(b'w:type="column"' in parts["word/document.xml"], "docx: no column break")
    if name == "corpus":
        expect(any(p.alignment == WD_ALIGN_PARAGRAPH.CENTER and p.text.strip()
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
        masters = document.masterstyles.getElementsByType(MasterPage)
        header_texts = [teletype.extractText(h) for m in masters
                        for h in m.getElementsByType(Header)]
        joined = " ".join(header_texts)
        for words in ("Header text", "second header line", "Footer text",
                      "Mid-paragraph header"):
            expect(words in joined, f"odt: header text {words!r} lost")
        first = document.text.getElementsByType(P)[0]
        expect(props(first)[4] != "", "odt: the first paragraph does not take the header's page")
        notes = document.text.getElementsByType(Note)
        citations = [teletype.extractText(n.getElementsByType(NoteCitation)[0])
                     for n in notes]
        expect(citations == ["1", "2"], f"odt: note citations {citations}")
        bodies = " ".join(teletype.extractText(n) for n in notes)
        for words in ("First note.", "Second note,", "two paragraphs."):
            expect(words in bodies, f"odt: note text {words!r} lost")
        expect("In a block." in text, "odt: block text lost")
    if name == "columns":
        sections = document.text.getElementsByType(Section)
        expect(len(sections) == 2, f"odt: {len(sections)} column sections")
        counts = []
        for section in sections:
            style = [s for s in document.automaticstyles.childNodes
                     if s.getAttrNS(STYLENS, "name") == section.getAttrNS(TEXTNS, "style-name")][0]
            columns = style.getElementsByType(Columns)[0]
            counts.append(columns.getAttrNS(FONS, "column-count"))
        expect(counts == ["2", "3"], f"odt: section columns {counts}")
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
