#!/usr/bin/python3
"""Writes the damaged and odd libraries and pictures of this folder (see README.txt) that are made
by a program; the others were made by hand and are kept as they are.

Run: /usr/bin/python3 tests/data/bad/make_bad.py. The files are kept in the tree."""

import os
import struct

here = os.path.dirname(os.path.abspath(__file__))


def lopsided(row_bytes, rows, seed):
    """A bitmap that no mirror or bank swap leaves the same: a full top row and a wedge from the left."""
    width = row_bytes * 8
    out = bytearray(row_bytes * rows)
    for y in range(rows):
        for x in range(width):
            if y == 0 or x <= (y + seed) % width:
                out[y * row_bytes + x // 8] |= 0x80 >> (x % 8)
    return bytes(out)


def steep(seed, row_bytes=11, rows=52):
    """A full top row and a steeper wedge: the clips C1, C2, ... of the artexport set."""
    out = bytearray(row_bytes * rows)
    width = row_bytes * 8
    for y in range(rows):
        for x in range(width):
            if y == 0 or x < (3 * y + seed) % width:
                out[y * row_bytes + x // 8] |= 0x80 >> (x % 8)
    return bytes(out)


def record(row_bytes, rows, width, bitmap, last=0):
    return bytes([row_bytes & 0xFF, rows & 0xFF, width & 0xFF, 0]) + bitmap + bytes([last])


def steep_record(seed, row_bytes, rows):
    return record(row_bytes, rows, row_bytes * 8, steep(seed, row_bytes, rows), 0x1A)


def name(text):
    return text.encode("latin-1").ljust(16, b" ")


def numbered_names(count):
    return b"".join(("C%d" % n).encode().ljust(16, b"\0") for n in range(1, count + 1))


def put(file_name, data):
    with open(os.path.join(here, file_name), "wb") as f:
        f.write(data)


def main():
    clip = lopsided(11, 52, 9)

    # What ARTSPLIT and PICSHOW are run on.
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

    # Libraries of files in lower case, their clips named C1, C2, ...
    # Two whole clips, then 300 bytes of a third; three names.
    put("cutclip.dat", steep(1) + steep(2) + steep(3)[:300])
    put("cutclip.nam", numbered_names(3))
    # Three clips; two whole names, then 5 bytes of a third.
    put("cutname.dat", steep(1) + steep(2) + steep(3))
    put("cutname.nam", numbered_names(3)[:37])
    # One good record, then a head with 13 data row bytes (the row buffer holds 12).
    put("badhead.shp", steep_record(1, 4, 10) + bytes([13, 10, 104, 0]) + bytes(131))
    put("badhead.sdr", numbered_names(2))
    # One good record, then 2 bytes of a head.
    put("cuthead.shp", steep_record(1, 4, 10) + bytes([4, 10]))
    put("cuthead.sdr", numbered_names(2))
    # Two records and zeros up to a multiple of 128 bytes: padding, not damage.
    body = steep_record(1, 11, 52) + steep_record(2, 2, 16)
    put("padded.shp", body + bytes(-len(body) % 128))
    put("padded.sdr", numbered_names(3))
    # More names than clips: the data file's end ends the library.
    put("morenames.dat", steep(1) + steep(2))
    put("morenames.nam", numbered_names(3))
    # No names at all.
    put("nonames.dat", steep(1))
    put("nonames.nam", b"")
    # Three records, padded; two names: ARTSPLIT shows the two named, artlib calls it damaged.
    body = steep_record(1, 4, 10) + steep_record(2, 2, 16) + steep_record(3, 4, 10)
    put("morerecords.shp", body + bytes(-len(body) % 128))
    put("morerecords.sdr", numbered_names(2))
    # Two records, padded, then bytes that are not zero: the same.
    body = steep_record(1, 4, 10) + steep_record(2, 2, 16)
    put("afterpad.shp", body + bytes(-len(body) % 128) + b"TAIL")
    put("afterpad.sdr", numbered_names(2))


if __name__ == "__main__":
    main()
