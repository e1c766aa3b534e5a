#!/usr/bin/env python3
"""Packs the downloader skin into its package file.

    pack-skin.py <skin source folder> <output .fsp>

The package is a compound file (512-byte sectors) with the storages
xlut_xml, xlut_script, xlut_image and xlut_icon. Every stream holds a 4-byte
little-endian count N and N bytes: the file followed by two zero bytes.
The repository keeps every text in UTF-8; here the scripts become code page
936 and the resource lists UTF-16 with a byte-order mark.
"""
import os
import struct
import sys

SECTOR = 512
MINI_SECTOR = 64
MINI_CUTOFF = 4096
FREE, END, FATSECT, NOSTREAM = 0xFFFFFFFF, 0xFFFFFFFE, 0xFFFFFFFD, 0xFFFFFFFF

XML_UTF8 = ["Downloader.xml", "cursors.xml"]
XML_UTF16 = ["fonts.xml", "colors.xml", "images.xml", "menus.xml"]
SCRIPTS = ["common.js", "DownloaderMain.js", "TrayMgr.js"]


def framed(data):
    return struct.pack("<I", len(data) + 2) + data + b"\0\0"


def utf16_with_bom(text):
    # The declaration names the encoding the file really has now.
    text = text.replace('encoding="utf-8"', 'encoding="utf-16"')
    return b"\xff\xfe" + text.encode("utf-16-le")


def read_text(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def collect(src):
    """[(storage name, [(stream name, bytes)])] in package order."""
    xml = [(n, read_text(os.path.join(src, "xml", n)).encode("utf-8")) for n in XML_UTF8[:1]]
    xml += [(n, utf16_with_bom(read_text(os.path.join(src, "xml", n)))) for n in XML_UTF16]
    xml += [(n, read_text(os.path.join(src, "xml", n)).encode("utf-8")) for n in XML_UTF8[1:]]
    scripts = [(n, read_text(os.path.join(src, "scripts", n)).encode("gbk")) for n in SCRIPTS]
    images = []
    root = os.path.join(src, "images")
    for folder, _, files in sorted(os.walk(root)):
        for name in sorted(files):
            rel = os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "|")
            with open(os.path.join(folder, name), "rb") as f:
                images.append((rel, f.read()))
    with open(os.path.join(src, "icon.ico"), "rb") as f:
        icon = [("icon.ico", f.read())]
    return [("xlut_xml", xml), ("xlut_script", scripts), ("xlut_image", images), ("xlut_icon", icon)]


def name_key(name, fold):
    return (len(name), [ord(fold(c)) for c in name])


class Entry:
    def __init__(self, name, kind, data=b""):
        if len(name) > 31:
            raise SystemExit(f"stream name longer than 31 characters: {name}")
        self.name, self.kind, self.data = name, kind, data
        self.left = self.right = self.child = NOSTREAM
        self.start, self.size = END, len(data)


def balanced(ids, entries):
    """Root of a binary search tree over ids (already sorted)."""
    if not ids:
        return NOSTREAM
    mid = len(ids) // 2
    node = entries[ids[mid]]
    node.left = balanced(ids[:mid], entries)
    node.right = balanced(ids[mid + 1:], entries)
    return ids[mid]


def attach_children(parent, child_ids, entries):
    upper = sorted(child_ids, key=lambda i: name_key(entries[i].name, str.upper))
    lower = sorted(child_ids, key=lambda i: name_key(entries[i].name, str.lower))
    if upper != lower:
        # Readers differ in how they fold case; such names would be found by some only.
        raise SystemExit("names whose order depends on case folding: " + ", ".join(entries[i].name for i in upper))
    parent.child = balanced(upper, entries)


def chain(fat, first, count):
    for i in range(count):
        fat[first + i] = first + i + 1 if i + 1 < count else END


def sectors(n, size):
    return (n + size - 1) // size


def build(storages):
    entries = [Entry("Root Entry", 5)]
    top = []
    for storage, streams in storages:
        entries.append(Entry(storage, 1))
        sid = len(entries) - 1
        top.append(sid)
        kids = []
        for name, data in streams:
            entries.append(Entry(name, 2, framed(data)))
            kids.append(len(entries) - 1)
        attach_children(entries[sid], kids, entries)
    attach_children(entries[0], top, entries)

    # Small streams live in the mini stream, large ones in sectors of their own.
    mini = bytearray()
    minifat = []
    big = []
    for e in entries:
        if e.kind != 2:
            continue
        if e.size < MINI_CUTOFF:
            n = sectors(e.size, MINI_SECTOR)
            e.start = len(minifat) if n else END
            first = len(minifat)
            minifat.extend([0] * n)
            chain(minifat, first, n)
            mini += e.data + b"\0" * (n * MINI_SECTOR - e.size)
        else:
            big.append(e)

    body = []   # [(entry or tag, bytes)] laid out sector after sector
    fat = {}
    next_sector = 0

    def place(data):
        nonlocal next_sector
        n = sectors(len(data), SECTOR)
        first = next_sector
        for i in range(n):
            fat[first + i] = first + i + 1 if i + 1 < n else END
        body.append(bytes(data) + b"\0" * (n * SECTOR - len(data)))
        next_sector += n
        return first if n else END

    entries[0].start = place(mini)
    entries[0].size = len(mini)
    for e in big:
        e.start = place(e.data)
    minifat_bytes = b"".join(struct.pack("<I", v) for v in minifat)
    minifat_bytes += struct.pack("<I", FREE) * ((-len(minifat)) % (SECTOR // 4))
    first_minifat = place(minifat_bytes) if minifat else END

    directory = bytearray()
    for e in entries:
        raw = e.name.encode("utf-16-le") + b"\0\0"
        directory += raw + b"\0" * (64 - len(raw))
        directory += struct.pack("<HBB", len(raw), e.kind, 1)
        directory += struct.pack("<III", e.left, e.right, e.child)
        directory += b"\0" * 16 + b"\0" * 4 + b"\0" * 16
        directory += struct.pack("<IQ", e.start if (e.kind == 2 or e.kind == 5) else 0, e.size if e.kind != 1 else 0)
    while len(directory) % SECTOR:
        directory += b"\0" * 64 + struct.pack("<HBB", 0, 0, 0) + struct.pack("<III", NOSTREAM, NOSTREAM, NOSTREAM)
        directory += b"\0" * 48
    first_dir = place(directory)

    n_fat = 1
    while sectors(next_sector + n_fat, SECTOR // 4) > n_fat:
        n_fat += 1
    if n_fat > 109:
        raise SystemExit("package too large for a header-only sector table")
    fat_sectors = list(range(next_sector, next_sector + n_fat))
    for s in fat_sectors:
        fat[s] = FATSECT
    total = next_sector + n_fat
    table = b"".join(struct.pack("<I", fat.get(i, FREE)) for i in range(n_fat * SECTOR // 4))

    header = bytearray(b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1" + b"\0" * 16)
    header += struct.pack("<HHHHH", 0x3E, 3, 0xFFFE, 9, 6) + b"\0" * 6
    header += struct.pack("<IIIIIIIII", 0, n_fat, first_dir, 0, MINI_CUTOFF, first_minifat,
                          sectors(len(minifat) * 4, SECTOR) if minifat else 0, END, 0)
    header += b"".join(struct.pack("<I", fat_sectors[i] if i < n_fat else FREE) for i in range(109))
    assert len(header) == SECTOR and total == next_sector + n_fat
    return bytes(header) + b"".join(body) + table


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    package = build(collect(sys.argv[1]))
    tmp = sys.argv[2] + ".tmp"
    with open(tmp, "wb") as f:
        f.write(package)
    os.replace(tmp, sys.argv[2])


if __name__ == "__main__":
    main()
