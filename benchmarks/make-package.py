#!/usr/bin/env python3
"""Writes a zip archive shaped like a large game package, for the download
benchmarks: deflated code, native library and resources (manifest,
classes.dex, lib/.../libgame.so at about 4 % of the size, 400 layout files),
a stored resources.arsc, and stored entries of noise (media, compressed
assets) up to the size asked for.
    make-package.py <file> <megabytes>"""
import os
import random
import sys
import zipfile

path, megabytes = sys.argv[1], int(sys.argv[2])
target = megabytes * 1048576
piece = 64 * 1048576
words = [os.urandom(random.Random(i).randint(2, 9)) for i in range(256)]


def machine_code(size):
    """Bytes that deflate to about a third of their size, as native code does."""
    rng = random.Random(size)
    out = bytearray()
    while len(out) < size:
        out += words[rng.randrange(256)]
    return bytes(out[:size])


with zipfile.ZipFile(path, "w", allowZip64=True) as package:
    package.writestr("AndroidManifest.xml", "<manifest package='bench.package'/>\n" * 2000, zipfile.ZIP_DEFLATED)
    package.writestr("classes.dex", "class Bench { void run() { step(); } }\n" * 200000, zipfile.ZIP_DEFLATED)
    package.writestr("resources.arsc", machine_code(2 * 1048576), zipfile.ZIP_STORED)
    for i in range(400):
        package.writestr("res/layout/view%03d.xml" % i, ("<View android:id='@+id/v%d'/>\n" % i) * 120,
                         zipfile.ZIP_DEFLATED)
    package.writestr("lib/arm64-v8a/libgame.so", machine_code(max(target // 25, 1048576)), zipfile.ZIP_DEFLATED)
    n = 0
    while True:
        left = target - os.path.getsize(path) - 64 * 1024
        if left <= 0:
            break
        with package.open("assets/data%03d.obb" % n, "w") as entry:
            size = min(piece, left)
            while size > 0:
                chunk = os.urandom(min(size, 4 * 1048576))
                entry.write(chunk)
                size -= len(chunk)
        n += 1
