#!/usr/bin/python3
"""Makes the fuzz targets' seed corpora from the sample libraries and from small libraries and
pictures drawn here, and writes them into tests/fuzz/corpus/<target>/.

Run from anywhere: /usr/bin/python3 tests/fuzz/make_seeds.py. The corpora are kept in the tree; run
this again when the samples change."""

import os
import struct
import subprocess
import sys
import tempfile
import zlib

here = os.path.dirname(os.path.abspath(__file__))
top = os.path.dirname(os.path.dirname(here))
corpus = os.path.join(here, "corpus")

KINDS = {"POG": (0, "PNM"), "DAT": (1, "NAM"), "SHP": (2, "SDR")}


def library_input(kind, names, data):
    """The fuzz_library input: kind byte, name file length, name file, data file."""
    return bytes([KINDS[kind][0]]) + struct.pack("<H", len(names)) + names + data


def browse_input(keys, library):
    """The fuzz_browse input: key count, key codes, then the library input."""
    return bytes([len(keys)]) + bytes(keys) + library


def name_record(text):
    return text.encode("latin-1")[:16].ljust(16, b" ")


def drawn_clip(width, rows, seed):
    """A lopsided drawing: an off-centre ring and a diagonal, as rows of width // 8 bytes."""
    row_bytes = (width + 7) // 8
    cx, cy, radius = width * 3 // 8 + seed, rows // 2, max(2, min(width, rows) // 3)
    out = bytearray()
    for y in range(rows):
        bits = 0
        for x in range(row_bytes * 8):
            d2 = (x - cx) ** 2 + (y - cy) ** 2
            ink = abs(d2 - radius * radius) <= radius or x == (y * 2 + seed) % width
            bits = bits << 1 | (1 if ink and x < width else 0)
        out += bits.to_bytes(row_bytes, "big")
    return bytes(out)


def shp_record(row_bytes, rows, width, bitmap):
    return bytes([row_bytes & 0xFF, rows & 0xFF, width & 0xFF, 0]) + bitmap + b"\x00"


def sample_libraries():
    """Every library pair in samples/ and tests/data/bad/."""
    found = []
    for folder in (os.path.join(top, "samples"), os.path.join(top, "tests", "data", "bad")):
        if not os.path.isdir(folder):
            continue
        files = {f.upper(): f for f in os.listdir(folder)}
        for upper, name in sorted(files.items()):
            stem, _, ext = upper.rpartition(".")
            if ext in KINDS and stem + "." + KINDS[ext][1] in files:
                with open(os.path.join(folder, name), "rb") as f:
                    data = f.read()
                with open(os.path.join(folder, files[stem + "." + KINDS[ext][1]]), "rb") as f:
                    names = f.read()
                found.append((os.path.basename(folder) + "_" + stem.lower(), ext, names, data))
    return found


def drawn_libraries():
    clip_a, clip_b = drawn_clip(88, 52, 0), drawn_clip(88, 52, 5)
    names = name_record("BIG DOG") + name_record("HAPPY.BIRTHDAY")
    small = drawn_clip(16, 3, 1)
    return [
        ("dat_two", "DAT", names, clip_a + clip_b),
        ("pog_two", "POG", names, b"POGHEAD\x00\x01\x02" + clip_a + clip_b),
        ("dat_more_names", "DAT", names + name_record("*STAR"), clip_a),
        ("shp_mixed", "SHP", names + name_record("DOT") + name_record("WIDE"),
         shp_record(11, 52, 88, clip_a) + shp_record(2, 3, 16, small) + shp_record(1, 0, 8, b"")
         + shp_record(3, 4, 40, drawn_clip(24, 4, 2))),
        ("shp_largest", "SHP", name_record("LARGEST"), shp_record(12, 127, 127, drawn_clip(96, 127, 3))),
        ("shp_padded", "SHP", name_record("ONE") + name_record("TWO"),
         shp_record(2, 3, 16, small) + b"\x00" * 20),
        ("names_odd", "DAT", b"\x00" * 16 + b"\xff" * 16 + b" " * 16 + b"A/B\\C:D.E" + b" " * 7,
         clip_a * 4),
    ]


def c_picture(width_bits, rows, body):
    return struct.pack("<HH", width_bits, rows) + body


def expanded_clip(bitmap):
    """A clip's 88 x 52 bitmap as the image bytes of a C picture: ink pixel 0, background 3."""
    out = bytearray()
    for byte in bitmap:
        for nibble in (byte >> 4, byte & 15):
            value = 0
            for bit in (8, 4, 2, 1):
                value = value << 2 | (0 if nibble & bit else 3)
            out.append(value)
    return bytes(out)


def sample_pictures():
    """The first clip of each DAT sample as a C picture, as the converter saves it."""
    folder = os.path.join(top, "samples")
    seeds = {}
    if os.path.isdir(folder):
        for name in sorted(os.listdir(folder)):
            if name.upper().endswith(".DAT"):
                with open(os.path.join(folder, name), "rb") as f:
                    bitmap = f.read(572)
                if len(bitmap) == 572:
                    seeds["samples_" + name.lower().replace(".", "_")] = c_picture(176, 52, expanded_clip(bitmap))
    return seeds


def picture_seeds():
    clip = drawn_clip(176, 52, 7)
    full = drawn_clip(640, 200, 9)
    odd = drawn_clip(641, 3, 4)
    return {
        "c_form_clip": c_picture(176, 52, clip),
        "basic_form_clip": b"\xfd\x00\xb8\x00\x00" + struct.pack("<H", 4 + len(clip)) + c_picture(176, 52, clip) + b"\x1a",
        "full_screen": c_picture(640, 200, full),
        "too_wide": c_picture(642, 1, b"\xff" * 81),
        "odd_width_at_edge": c_picture(641, 3, odd),
        "thirteen_bits": c_picture(13, 5, bytes([0xA5, 0x5A] * 5)),
        "four_zeros": b"\x00" * 4,
        "three_bytes": b"\xb0\x00\x34",
        "empty": b"",
        "header_larger_than_file": c_picture(176, 52, clip[:100]),
        "height_minus_one": c_picture(16, 0xFFFF, b"\xff" * 8),
        "one_pixel": c_picture(2, 1, b"\xc0"),
    }


def png_chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)


def png_file(width, height, colour_type, depth, rows, extra_chunks=b""):
    """A PNG file of the given rows (each a bytes of packed samples), unfiltered."""
    chunk = png_chunk
    head = struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, 0)
    raw = b"".join(b"\x00" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", head) + extra_chunks + chunk(b"IDAT", zlib.compress(raw))
            + chunk(b"IEND", b""))


def image_seeds():
    """The fuzz_image inputs: a byte that chooses the way (background, dither, size rule, threshold),
    then a PNG or netpbm file."""
    chunk = png_chunk
    clip = drawn_clip(88, 52, 0)
    clip_rows = [bytes(0xFF ^ b for b in clip[r * 11:(r + 1) * 11]) for r in range(52)]
    palette = chunk(b"PLTE", bytes([0, 0, 0, 255, 255, 255, 128, 0, 0, 0, 200, 0])) + chunk(b"tRNS", bytes([255, 0, 128]))
    seeds = {
        "png_grey_1bit_clip": b"\x80" + png_file(88, 52, 0, 1, clip_rows),
        "png_palette_2bit_alpha": b"\x05" + png_file(20, 10, 3, 2, [bytes([0x1B, 0xE4, 0x1B, 0xE4, 0x10])] * 10, palette),
        "png_rgba_8bit": b"\x0a" + png_file(5, 5, 6, 8, [bytes([10, 200, 30, 128] * 5)] * 5),
        "png_grey_16bit": b"\x42" + png_file(3, 3, 0, 16, [bytes([0x12, 0x34, 0xFF, 0xFF, 0, 0])] * 3),
        "pbm_plain": b"\x80" + b"P1\n# plain\n4 3\n1010\n0 1 0 1\n1111\n",
        "pbm_raw_clip": b"\x80" + b"P4\n88 52\n" + clip,
        "pgm_plain": b"\x82" + b"P2\n3 2\n15\n0 7 15\n15 7 0\n",
        "pgm_raw_16bit": b"\x06" + b"P5\n2 2\n65535\n" + bytes([0, 0, 0x80, 0, 0xFF, 0xFF, 0x12, 0x34]),
        "ppm_plain": b"\x09" + b"P3\n2 1\n255\n255 0 0 0 0 255\n",
        "ppm_raw_wide": b"\x04" + b"P6\n200 2\n255\n" + bytes(range(200)) * 6,
    }
    return seeds


def fat_seeds():
    """Small disk images that mtools writes: a 48 KB FAT12 volume with a folder, a long name, an empty
    file and a file of several clusters, raw and behind an MBR whose one partition is of type 0x01."""
    env = dict(os.environ, MTOOLS_SKIP_CHECK="1")
    with tempfile.TemporaryDirectory() as work:
        image = os.path.join(work, "fat.img")

        def mtools(*args):
            subprocess.run(args, env=env, check=True, stdout=subprocess.DEVNULL)

        def put(path, data):
            local = os.path.join(work, "put")
            with open(local, "wb") as f:
                f.write(data)
            mtools("mcopy", "-i", image, local, "::" + path)

        mtools("mformat", "-C", "-i", image, "-T", "96", "-h", "2", "-s", "24", "-c", "1", "-r", "1", "-v", "SEED", "::")
        mtools("mmd", "-i", image, "::ART")
        put("ART/GRLIB1.DAT", drawn_clip(88, 52, 0) * 3)
        put("ART/Birthday cards.pog", b"POGHEAD\x00\x01\x00" + drawn_clip(88, 52, 5))
        put("EMPTY.TXT", b"")
        put("A.BIN", bytes(range(256)) * 3)
        put("B.BIN", b"B" * 600)
        mtools("mdel", "-i", image, "::A.BIN")
        put("FRAG.BIN", bytes(range(255, -1, -1)) * 6)
        with open(image, "rb") as f:
            raw = f.read()
    sectors = len(raw) // 512
    entry = bytes([0x00, 0, 0, 0, 0x01, 0, 0, 0]) + struct.pack("<II", 1, sectors)
    mbr = bytes(446) + entry + bytes(48) + b"\x55\xaa"
    return {"fat12_raw": raw, "fat12_mbr": mbr + raw}


def archive_seeds():
    """A tiny ZIP and a tiny LZH that zip and lha write, each holding a two-clip DAT library in a folder."""
    names = name_record("BIG DOG") + name_record("CAKE")
    data = drawn_clip(88, 52, 0) + drawn_clip(88, 52, 5)
    seeds = {}
    with tempfile.TemporaryDirectory() as work:
        os.makedirs(os.path.join(work, "ART"))
        for name, content in (("ART/DOGS.DAT", data), ("ART/DOGS.NAM", names)):
            with open(os.path.join(work, name), "wb") as f:
                f.write(content)
        for seed, command in (("zip", ["zip", "-q", "-X", "out.zip", "ART/DOGS.DAT", "ART/DOGS.NAM"]),
                              ("lzh", ["lha", "a", "out.lzh", "ART/DOGS.DAT", "ART/DOGS.NAM"])):
            subprocess.run(command, cwd=work, check=True, stdout=subprocess.DEVNULL)
            with open(os.path.join(work, command[-3]), "rb") as f:
                seeds["library_" + seed] = f.read()
    return seeds


def write_corpus(target, seeds):
    folder = os.path.join(corpus, target)
    os.makedirs(folder, exist_ok=True)
    for old in os.listdir(folder):
        os.remove(os.path.join(folder, old))
    for name, data in sorted(seeds.items()):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    print(f"{target}: {len(seeds)} seeds")


def main():
    libraries = sample_libraries() + drawn_libraries()
    write_corpus("fuzz_library", {name: library_input(kind, names, data) for name, kind, names, data in libraries})

    # Keys: every save hotkey in both cases, an extended key whose scan code is P's, and plain keys
    # that run past the last clip so that the library starts over.
    key_sets = {
        "saves": b"BCPTbcpt",
        "down_then_save": b"\x00\x50P x C",
        "start_over": b"xxxxxB",
        "esc": b"\x1b",
    }
    browse = {}
    for name, kind, names, data in libraries:
        for key_name, keys in key_sets.items():
            if key_name == "saves" or name.startswith(("dat_two", "shp_mixed", "pog_two", "samples_")):
                browse[name + "_" + key_name] = browse_input(keys, library_input(kind, names, data))
    write_corpus("fuzz_browse", browse)
    write_corpus("fuzz_picture", {**picture_seeds(), **sample_pictures()})
    write_corpus("fuzz_image", image_seeds())
    write_corpus("fuzz_fat", fat_seeds())
    write_corpus("fuzz_archive", archive_seeds())


if __name__ == "__main__":
    sys.exit(main())
