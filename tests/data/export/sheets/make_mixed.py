#!/usr/bin/env python3
# Writes MIXED.SHP and MIXED.SDR: 13 clips of random sizes and bits (one of no width), with names of
# random bytes (empty ones, bytes above 127, control characters). The same bytes every run.
import random

random.seed(11)


def name():
    k = random.choice([0, 1, 3, 8, 16])
    return bytes(random.choice(b'ABCXYZ abc019./-' + bytes([0x07, 0xE9, 0x1B, 0x80, 0xFF])) for _ in range(k))


random.choice([1, 2, 5, 13, 40])  # the number of clips, 13 for this seed
records = b''
for _ in range(13):
    row_bytes, rows, width = random.randint(1, 12), random.randint(0, 127), random.randint(0, 127)
    bits = bytes(random.getrandbits(8) if random.random() < 0.7 else 0 for _ in range(row_bytes * rows))
    records += bytes([row_bytes, rows, width, 0]) + bits + b'\x1a'
names = b''.join((name() + b'\0' * 16)[:16] for _ in range(13))
open('MIXED.SHP', 'wb').write(records)
open('MIXED.SDR', 'wb').write(names)
