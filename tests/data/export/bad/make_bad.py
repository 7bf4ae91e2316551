#!/usr/bin/python3
"""Writes the damaged and odd libraries of the artexport tests into this folder (see README)."""

def clip(seed, row_bytes=11, rows=52):
    out = bytearray(row_bytes * rows)
    width = row_bytes * 8
    for y in range(rows):
        for x in range(width):
            if y == 0 or x < (3 * y + seed) % width:
                out[y * row_bytes + x // 8] |= 0x80 >> (x % 8)
    return bytes(out)

def names(count):
    return b''.join(('C%d' % n).encode().ljust(16, b'\0') for n in range(1, count + 1))

def shp_record(seed, row_bytes, rows):
    return bytes([row_bytes, rows, row_bytes * 8, 0]) + clip(seed, row_bytes, rows) + b'\x1a'

def write(name, data):
    with open(name, 'wb') as f:
        f.write(data)

# Two whole clips, then 300 bytes of a third; three names.
write('cutclip.dat', clip(1) + clip(2) + clip(3)[:300])
write('cutclip.nam', names(3))
# Three clips; two whole names, then 5 bytes of a third.
write('cutname.dat', clip(1) + clip(2) + clip(3))
write('cutname.nam', names(3)[:37])
# One good record, then a head with 13 data row bytes (the row buffer holds 12).
write('badhead.shp', shp_record(1, 4, 10) + bytes([13, 10, 104, 0]) + bytes(131))
write('badhead.sdr', names(2))
# One good record, then 2 bytes of a head.
write('cuthead.shp', shp_record(1, 4, 10) + bytes([4, 10]))
write('cuthead.sdr', names(2))
# Two records and zeros up to a multiple of 128 bytes: padding, not damage.
body = shp_record(1, 11, 52) + shp_record(2, 2, 16)
write('padded.shp', body + bytes(-len(body) % 128))
write('padded.sdr', names(3))
# More names than clips: the data file's end ends the library.
write('morenames.dat', clip(1) + clip(2))
write('morenames.nam', names(3))
# No names at all.
write('nonames.dat', clip(1))
write('nonames.nam', b'')
