#!/usr/bin/python3
"""Writes the damaged libraries and pictures of tests/data/damaged/bad/ (see the README there).

Run: /usr/bin/python3 tests/damaged/make_bad_files.py. The files are kept in the tree."""

import os
import struct

here = os.path.dirname(os.path.abspath(__file__))
bad = os.path.join(os.path.dirname(here), "data", "damaged", "bad")


def lopsided(row_bytes, rows, seed):
    """A bitmap that no mirror or bank swap leaves the same: a full top row and a wedge from the left."""
    width = row_bytes * 8
    out = bytearray(row_bytes * rows)
    for y in range(rows):
        for x in range(width):
            if y == 0 or x <= (y + seed) % width:
                out[y * row_bytes + x // 8] |= 0x80 >> (x % 8)
    return bytes(out)


def record(row_bytes, rows, width, bitmap):
    return bytes([row_bytes & 0xFF, rows & 0xFF, width & 0xFF, 0]) + bitmap + b"\x00"


def name(text):
    return text.encode("latin-1").ljust(16, b" ")


def put(file_name, data):
    with open(os.path.join(bad, file_name), "wb") as f:
        f.write(data)


def main():
    os.makedirs(bad, exist_ok=True)
    clip = lopsided(11, 52, 9)

    put("shp_row_bytes_128.SHP", record(0x80, 3, 16, b"\x55" * 12))
    put("shp_row_bytes_128.SDR", name("MINUS"))
    put("shp_width_wider.SHP", record(2, 3, 24, lopsided(2, 3, 3)))
    put("shp_width_wider.SDR", name("WIDER"))
    put("shp_width_narrower.SHP", record(4, 3, 16, lopsided(4, 3, 5)))
    put("shp_width_narrower.SDR", name("NARROWER"))
    put("names_nul.DAT", clip)
    put("names_nul.NAM", b"\x00" * 16)
    put("names_ff.DAT", clip)
    put("names_ff.NAM", b"\xff" * 16)
    put("whole.DAT", clip)
    put("whole.NAM", name("WHOLE"))

    put("picture_0.PIC", b"")
    put("picture_1.PIC", b"\xb0")
    put("picture_2.PIC", b"\xb0\x00")
    put("picture_3.PIC", b"\xb0\x00\x34")
    put("picture_header_larger.PIC", struct.pack("<HH", 176, 52) + lopsided(22, 52, 4)[:100])
    put("picture_screen_head.PIC", struct.pack("<HH", 640, 200) + lopsided(80, 2, 7))


if __name__ == "__main__":
    main()
