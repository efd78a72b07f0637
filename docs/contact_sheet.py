#!/usr/bin/env python3
"""Lays BMP frames side by side, each with its file name, in one PNG picture.

Usage:
  contact_sheet.py SHEET.png FRAME.bmp...          writes the picture
  contact_sheet.py --check SHEET.png FRAME.bmp...  fails if SHEET.png shows other pixels

Reads the uncompressed 24-bit BMP files that sprite2bmp writes. Uses only the standard library.
"""
import os
import struct
import sys
import zlib

SCALE = 3          # each frame pixel becomes SCALE x SCALE picture pixels
COLUMNS = 4
GAP = 12           # around and between the frames
FONT_SCALE = 2
LABEL_HEIGHT = 5 * FONT_SCALE + 8
BACKGROUND = (0xE6, 0xE6, 0xE6)
INK = (0x30, 0x30, 0x30)

# 3 x 5 glyphs, one string of three bits per row, for the characters of the output names.
GLYPHS = {
    "0": "111 101 101 101 111", "1": "010 110 010 010 111", "2": "111 001 111 100 111",
    "3": "111 001 011 001 111", "4": "101 101 111 001 001", "5": "111 100 111 001 111",
    "6": "111 100 111 101 111", "7": "111 001 001 010 010", "8": "111 101 111 101 111",
    "9": "111 101 111 001 111", "a": "000 011 101 101 011", "b": "100 110 101 101 110",
    "k": "100 101 110 110 101", "l": "110 010 010 010 111", "m": "000 101 111 101 101",
    "p": "000 110 101 110 100", "w": "000 101 101 111 101", "_": "000 000 000 000 111",
    ".": "000 000 000 000 010", "-": "000 000 111 000 000",
}


def read_bmp(path):
    """Returns (width, height, rows of (r, g, b) from the top row down)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:2] != b"BM":
        raise ValueError(f"{path}: not a BMP file")
    offset, = struct.unpack_from("<I", data, 10)
    width, height, _, bits = struct.unpack_from("<iiHH", data, 18)
    if bits != 24 or height <= 0:
        raise ValueError(f"{path}: expected a bottom-up 24-bit BMP file")
    stride = (width * 3 + 3) & ~3
    rows = []
    for y in range(height):
        start = offset + (height - 1 - y) * stride
        row = data[start:start + width * 3]
        rows.append([(row[3 * x + 2], row[3 * x + 1], row[3 * x]) for x in range(width)])
    return width, height, rows


def compose(frames):
    """Returns (width, height, pixel rows) of the sheet for a list of (name, bmp) pairs."""
    frame_w = max(bmp[0] for _, bmp in frames) * SCALE
    frame_h = max(bmp[1] for _, bmp in frames) * SCALE
    columns = min(COLUMNS, len(frames))
    rows_of_frames = (len(frames) + columns - 1) // columns
    width = GAP + columns * (frame_w + GAP)
    height = GAP + rows_of_frames * (frame_h + LABEL_HEIGHT + GAP)
    sheet = [[BACKGROUND] * width for _ in range(height)]
    for n, (name, (w, h, pixels)) in enumerate(frames):
        left = GAP + (n % columns) * (frame_w + GAP)
        top = GAP + (n // columns) * (frame_h + LABEL_HEIGHT + GAP)
        for y in range(h * SCALE):
            for x in range(w * SCALE):
                sheet[top + y][left + x] = pixels[y // SCALE][x // SCALE]
        draw_text(sheet, name, left, top + frame_h + 6)
    return width, height, sheet


def draw_text(sheet, text, left, top):
    for i, char in enumerate(text):
        glyph = GLYPHS.get(char)
        if glyph is None:
            raise ValueError(f"no glyph for {char!r} in {text!r}")
        for gy, bits in enumerate(glyph.split()):
            for gx, bit in enumerate(bits):
                if bit != "1":
                    continue
                for dy in range(FONT_SCALE):
                    for dx in range(FONT_SCALE):
                        x = left + (4 * i + gx) * FONT_SCALE + dx
                        sheet[top + gy * FONT_SCALE + dy][x] = INK


def raw_scanlines(sheet):
    """The PNG image data before compression: filter type 0, then RGB bytes, per row."""
    return b"".join(b"\0" + bytes(c for pixel in row for c in pixel) for row in sheet)


def chunk(kind, body):
    return (struct.pack(">I", len(body)) + kind + body +
            struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))


def header(width, height):
    return struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)  # 8-bit RGB


def encode_png(width, height, sheet):
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header(width, height)) +
            chunk(b"IDAT", zlib.compress(raw_scanlines(sheet), 9)) + chunk(b"IEND", b""))


def decode_png(data):
    """Returns (IHDR body, decompressed image data) of a PNG file."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG file")
    pos, ihdr, idat = 8, None, b""
    while pos < len(data):
        length, = struct.unpack_from(">I", data, pos)
        kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            ihdr = body
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    return ihdr, zlib.decompress(idat)


def main(argv):
    check = argv[:1] == ["--check"]
    if check:
        argv = argv[1:]
    if len(argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    sheet_path, bmp_paths = argv[0], argv[1:]
    frames = [(os.path.basename(p), read_bmp(p)) for p in bmp_paths]
    width, height, sheet = compose(frames)
    if not check:
        with open(sheet_path, "wb") as f:
            f.write(encode_png(width, height, sheet))
        return 0
    with open(sheet_path, "rb") as f:
        committed = decode_png(f.read())
    # Compare pixels, not file bytes, so that another zlib version does not count as a change.
    if committed != (header(width, height), raw_scanlines(sheet)):
        print(f"{sheet_path} does not show these frames: run 'make picture' and commit it",
              file=sys.stderr)
        return 1
    print(f"{sheet_path} shows the {len(frames)} frames")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
