"""Copies a signed program with one byte of its code changed: its signature no longer matches."""
import sys

data = bytearray(open(sys.argv[1], "rb").read())
data[len(data) // 3] ^= 0xFF
open(sys.argv[2], "wb").write(data)
