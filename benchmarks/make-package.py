#!/usr/bin/env python3
"""Writes a zip archive shaped like a large game package, for the download
benchmarks: a few deflated entries of text (code and manifests) and stored
entries of noise (compressed assets) up to the size asked for.
    make-package.py <file> <megabytes>"""
import os
import sys
import zipfile

path, megabytes = sys.argv[1], int(sys.argv[2])
target = megabytes * 1048576
piece = 64 * 1048576
with zipfile.ZipFile(path, "w", allowZip64=True) as package:
    package.writestr("AndroidManifest.xml", "<manifest package='bench.package'/>\n" * 2000, zipfile.ZIP_DEFLATED)
    package.writestr("classes.dex", "class Bench { void run() { step(); } }\n" * 200000, zipfile.ZIP_DEFLATED)
    n = 0
    while True:
        left = target - os.path.getsize(path) - 4096
        if left <= 0:
            break
        with package.open("assets/data%03d.obb" % n, "w") as entry:
            size = min(piece, left)
            while size > 0:
                chunk = os.urandom(min(size, 4 * 1048576))
                entry.write(chunk)
                size -= len(chunk)
        n += 1
