#!/usr/bin/python3
"""Reads a PDF's structure with pikepdf, as a viewer finds it, and prints a fact a line for
pdf_test.cpp to compare:

  pages N
  encrypted BOOL
  label INDEX TEXT                 each page's label, as a viewer shows it
  link PAGE -> PAGE X Y CONTENTS    each link, its destination resolved through the names
  info KEY VALUE                    the information dictionary
  xmp KEY VALUE                     the XMP metadata
  intent SUBTYPE CONDITION N        the output intent and its profile's components
  font NAME GLYPHS OF TOTAL         each embedded font: glyphs with outlines, of its glyphs
"""
import struct
import sys

import pikepdf


def glyphs_with_outlines(program):
    tables = {}
    count = struct.unpack(">H", program[4:6])[0]
    for i in range(count):
        tag, _, offset, length = struct.unpack(">4sIII", program[12 + 16 * i:28 + 16 * i])
        tables[tag] = program[offset:offset + length]
    total = struct.unpack(">H", tables[b"maxp"][4:6])[0]
    long_offsets = struct.unpack(">h", tables[b"head"][50:52])[0] == 1
    loca = tables[b"loca"]
    if long_offsets:
        offsets = struct.unpack(">%dI" % (total + 1), loca[:4 * (total + 1)])
    else:
        offsets = [2 * o for o in struct.unpack(">%dH" % (total + 1), loca[:2 * (total + 1)])]
    return sum(1 for g in range(total) if offsets[g + 1] > offsets[g]), total


def main(path):
    pdf = pikepdf.open(path)
    pages = {page.objgen: i for i, page in enumerate(pdf.pages)}
    print("pages", len(pdf.pages))
    print("encrypted", pdf.is_encrypted)
    for i, page in enumerate(pdf.pages):
        print("label", i, pikepdf.Page(page).label)
    names = {}
    if "/Names" in pdf.Root and "/Dests" in pdf.Root.Names:
        names = dict(pikepdf.NameTree(pdf.Root.Names.Dests).items())
    for i, page in enumerate(pdf.pages):
        for annot in page.get("/Annots", []):
            if annot.Subtype != "/Link":
                continue
            dest = names.get(str(annot.Dest))
            where = "nowhere" if dest is None else "%d %s %s" % (
                pages[dest[0].objgen], dest[2], dest[3])
            print("link", i, "->", where, str(annot.get("/Contents", "")))
    for key, value in pdf.docinfo.items():
        print("info", key[1:], str(value))
    with pdf.open_metadata() as meta:
        for key in ("pdfaid:part", "pdfaid:conformance", "dc:title", "dc:creator",
                    "dc:contributor", "dc:description", "pdf:Producer", "xmp:CreateDate"):
            value = meta.get(key)
            if value is None:
                continue
            if isinstance(value, (list, set)):
                value = ";".join(sorted(value))
            print("xmp", key, value)
    for intent in pdf.Root.get("/OutputIntents", []):
        print("intent", intent.S, intent.OutputConditionIdentifier,
              intent.DestOutputProfile.N)
    seen = set()
    for page in pdf.pages:
        for name, font in page.Resources.get("/Font", {}).items():
            if font.objgen in seen:
                continue
            seen.add(font.objgen)
            descriptor = font.DescendantFonts[0].FontDescriptor
            outlines, total = glyphs_with_outlines(descriptor.FontFile2.read_bytes())
            print("font", str(font.BaseFont)[1:], outlines, "of", total)


if __name__ == "__main__":
    main(sys.argv[1])
