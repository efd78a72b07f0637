#!/usr/bin/env python3
"""Mirrors a BMP frame of 24 bits per pixel left to right, in place.

    python3 docs/mirror_frame.py walk_3.bmp

The scripted edit of the README's modding loop. It only moves pixels, so every colour stays
one that the palettes have and bmp2sprite packs the frame without --nearest.
"""
import sys


def mirror(path):
    with open(path, "rb") as f:
        bmp = bytearray(f.read())
    if bmp[:2] != b"BM" or int.from_bytes(bmp[28:30], "little") != 24:
        sys.exit(f"{path}: not a BMP file of 24 bits per pixel")
    offset = int.from_bytes(bmp[10:14], "little")
    width = int.from_bytes(bmp[18:22], "little", signed=True)
    height = abs(int.from_bytes(bmp[22:26], "little", signed=True))
    stride = (width * 3 + 3) // 4 * 4
    for row in range(height):
        start = offset + row * stride
        pixels = [bmp[start + 3 * x:start + 3 * x + 3] for x in range(width)]
        bmp[start:start + 3 * width] = b"".join(reversed(pixels))
    with open(path, "wb") as f:
        f.write(bmp)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: mirror_frame.py FRAME.bmp")
    mirror(sys.argv[1])
