#!/usr/bin/env python3
"""Draws ARTSPLIT's icon: the clip CAT of samples/ANIMALS.DAT on an old PC's screen, in the four
colours of the emulated screen (black, light cyan, light red, white), as PNG files a side of 16, 32,
48 and 256 pixels.

    python3 tools/make_icon.py SAMPLES_FOLDER OUT_FOLDER   # writes OUT_FOLDER/artsplit-SIZE.png

At 256 pixels the screen shows the whole clip, each of its pixels two a side; at 48 and 32 its head
as it is drawn, pixel for pixel; at 16 the head's shape, halved, so that it still reads as a cat.
"""
import sys
from pathlib import Path

from PIL import Image, ImageDraw

BLACK, CYAN, RED, WHITE = (0, 0, 0), (85, 255, 255), (255, 85, 85), (255, 255, 255)
CLIP_BYTES, ROW_BYTES, ROWS = 572, 11, 52  # a DAT clip: 52 rows of 88 pixels, bit 7 the leftmost
HEAD = (33, 2, 55, 20)  # the cat's head in the clip: left, top, right, bottom (exclusive)
FACE = (29, 2, 59, 23)  # its head with the whiskers
SHAPE = (33, 2, 55, 18)  # its head down to the eyes' last row, for its shape


def read_clip(library, number):
    data = Path(library).read_bytes()[number * CLIP_BYTES:(number + 1) * CLIP_BYTES]
    return [[bool(data[y * ROW_BYTES + x // 8] & (0x80 >> (x % 8))) for x in range(8 * ROW_BYTES)] for y in range(ROWS)]


def filled(ink):
    """The shape that the ink's lines close, from the top and the sides: the pixels that the
    outside cannot reach."""
    height, width = len(ink), len(ink[0])
    outside = [[False] * width for _ in range(height)]
    todo = [(x, 0) for x in range(width)] + [(x, y) for y in range(height) for x in (0, width - 1)]
    while todo:
        x, y = todo.pop()
        if 0 <= x < width and 0 <= y < height and not outside[y][x] and not ink[y][x]:
            outside[y][x] = True
            todo += [(x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)]
    return [[not outside[y][x] for x in range(width)] for y in range(height)]


def inside(shape, x, y):
    return 0 <= y < len(shape) and 0 <= x < len(shape[0]) and shape[y][x]


def crop(cat, box):
    left, top, right, bottom = box
    return [row[left:right] for row in cat[top:bottom]]


def monitor(size):
    """The PC's monitor: its white case with a black edge, a light red lamp, and the black screen
    inside; the icon and the screen's box (left, top, right, bottom, exclusive)."""
    icon = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    draw = ImageDraw.Draw(icon)
    edge = max(1, size // 32)
    top, bottom = size // 16, size - size // 16
    draw.rectangle((0, top, size - 1, bottom - 1), fill=BLACK)
    draw.rectangle((edge, top + edge, size - 1 - edge, bottom - 1 - edge), fill=WHITE)
    rim = max(1, size // 16)
    lamp = max(1, size // 16)
    screen = (edge + rim, top + edge + rim, size - edge - rim, bottom - edge - 2 * rim - lamp)
    draw.rectangle((screen[0], screen[1], screen[2] - 1, screen[3] - 1), fill=BLACK)
    lamp_top = screen[3] + (bottom - edge - screen[3] - lamp) // 2
    draw.rectangle((screen[2] - lamp, lamp_top, screen[2] - 1, lamp_top + lamp - 1), fill=RED)
    return icon, screen


def put(icon, screen, picture, scale, colours):
    """The picture, each of its pixels scale a side in the colour colours gives it (None: none),
    in the middle of the screen."""
    left, top, right, bottom = screen
    x0 = left + (right - left - scale * len(picture[0])) // 2
    y0 = top + (bottom - top - scale * len(picture)) // 2
    draw = ImageDraw.Draw(icon)
    for y, row in enumerate(picture):
        for x, value in enumerate(row):
            colour = colours[value]
            if colour is not None:
                draw.rectangle((x0 + scale * x, y0 + scale * y, x0 + scale * (x + 1) - 1, y0 + scale * (y + 1) - 1),
                               fill=colour)


def draw_icon(cat, size):
    icon, screen = monitor(size)
    width, height = screen[2] - screen[0], screen[3] - screen[1]
    if width >= 2 * len(cat[0]):
        put(icon, screen, cat, min(width // len(cat[0]), height // len(cat)), {False: None, True: CYAN})
        return icon
    face = crop(cat, FACE)
    if width >= len(face[0]) and height >= len(face):
        put(icon, screen, face, 1, {False: None, True: CYAN})
        return icon
    head = crop(cat, HEAD)
    if width >= len(head[0]) and height >= len(head):
        put(icon, screen, head, 1, {False: None, True: CYAN})
        return icon
    # Too small for its lines: the head's shape in light cyan, halved, the eyes black in it.
    head = crop(cat, SHAPE)
    shape = filled(head)
    halved = []
    for y in range(0, len(head) - 1, 2):
        row = []
        for x in range(0, len(head[0]) - 1, 2):
            cells = [(x + dx, y + dy) for dx in (0, 1) for dy in (0, 1)]
            cover = sum(shape[cy][cx] for cx, cy in cells)
            inner_ink = sum(head[cy][cx] and all(inside(shape, nx, ny) for nx, ny in
                                                 ((cx - 1, cy), (cx + 1, cy), (cx, cy - 1), (cx, cy + 1)))
                            for cx, cy in cells)
            row.append(0 if cover < 2 else 2 if inner_ink >= 2 else 1)
        halved.append(row)
    put(icon, screen, halved, 1, {0: None, 1: CYAN, 2: BLACK})
    return icon


def main():
    samples, out = Path(sys.argv[1]), Path(sys.argv[2])
    out.mkdir(parents=True, exist_ok=True)
    cat = read_clip(samples / "ANIMALS.DAT", 0)
    for size in (16, 32, 48, 256):
        draw_icon(cat, size).save(out / f"artsplit-{size}.png", optimize=True)


if __name__ == "__main__":
    main()
