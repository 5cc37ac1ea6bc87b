"""Archives the container tests need and no tool of Debian's makes: ZIP members named as old
DOS archivers named them, a decompression bomb, and LHA archives (lhasa only reads them).

    make_containers.py names OUT DOCUMENT   a ZIP of DOCUMENT under names of every kind
    make_containers.py bomb OUT DOCUMENT MB a ZIP: DOCUMENT, DOCUMENT and MB megabytes of zeros,
                                            DOCUMENT
    make_containers.py lzh OUT NAME=FILE... a stored LHA archive; NAME may hold \\ and \\xNN
"""
import re
import struct
import sys
import zipfile

# Each member's name as stored, and whether the archive marks it UTF-8. Old archivers stored
# the DOS code page's bytes and no mark.
NAMES = [
    (b"DOCS/CAF\x90.WP", False),  # CP437 0x90: E with acute
    ("DOCS/ÜBER.WP".encode(), True),
    (b"../../ESCAPE.WP", False),
    (b"/ROOT.WP", False),
    (b"DOS\\PATH.WP", False),
    (b"BEL\x07.WP", False),
    (b"DUP.WP", False),
    (b"DUP.WP", False),
]


def names(out, document):
    data = open(document, "rb").read()
    placeholders = []
    with zipfile.ZipFile(out, "w") as archive:
        for i, (stored, utf8) in enumerate(NAMES):
            if utf8:
                archive.writestr(stored.decode(), data)
                continue
            # zipfile marks any name beyond ASCII UTF-8: it writes a stand-in of the same length,
            # replaced by the stored bytes below (a name is in no checksum).
            stand_in = ("@%d@" % i).ljust(len(stored), "X").encode()
            placeholders.append((stand_in, stored))
            info = zipfile.ZipInfo(stand_in.decode())
            archive.writestr(info, data)
    image = open(out, "rb").read()
    for stand_in, stored in placeholders:
        image = image.replace(stand_in, stored)
    open(out, "wb").write(image)


def bomb(out, document, megabytes):
    data = open(document, "rb").read()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as archive:
        archive.writestr("FIRST.WP", data)
        # A document that goes on in zeros, so that it is read as one.
        with archive.open("BOMB.WP", "w", force_zip64=True) as member:
            member.write(data)
            block = bytes(1 << 20)
            for _ in range(megabytes):
                member.write(block)
        archive.writestr("LAST.WP", data)


def crc16(data):
    """CRC-16 as LHA keeps it (polynomial 0xA001, reflected, from 0)."""
    crc = 0
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def lzh(out, members):
    archive = b""
    for member in members:
        name, path = member.split("=", 1)
        stored = re.sub(rb"\\x([0-9A-Fa-f]{2})", lambda m: bytes([int(m.group(1), 16)]),
                        name.encode("latin-1"))
        data = open(path, "rb").read()
        # A level-0 header: method, sizes, DOS time and date, attribute, level, name, CRC.
        dos_time, dos_date = (10 << 11) | (20 << 5) | (30 // 2), ((1988 - 1980) << 9) | (3 << 5) | 4
        body = (b"-lh0-" + struct.pack("<IIHHBB", len(data), len(data), dos_time, dos_date, 0x20, 0)
                + bytes([len(stored)]) + stored + struct.pack("<H", crc16(data)))
        archive += bytes([len(body), sum(body) & 0xFF]) + body + data
    open(out, "wb").write(archive + b"\0")


if __name__ == "__main__":
    command, arguments = sys.argv[1], sys.argv[2:]
    if command == "names":
        names(*arguments)
    elif command == "bomb":
        bomb(arguments[0], arguments[1], int(arguments[2]))
    elif command == "lzh":
        lzh(arguments[0], arguments[1:])
    else:
        sys.exit("make_containers.py: no command " + command)
