#!/usr/bin/env python3
"""pillow_png.py DIR STEM COUNT: what a user would otherwise do to get PNG files with real
transparency from sprite2bmp's BMP files. Reads DIR/STEM_0.bmp ... DIR/STEM_{COUNT-1}.bmp and
writes DIR/pillow/STEM_N.png as RGBA, alpha 0 exactly where the BMP is magenta (0xFF00FF),
with Pillow's default compression."""
import os
import sys

import numpy
from PIL import Image


def main():
    folder, stem, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
    out = os.path.join(folder, "pillow")
    os.makedirs(out, exist_ok=True)
    for n in range(count):
        with Image.open(os.path.join(folder, f"{stem}_{n}.bmp")) as bmp:
            rgb = numpy.asarray(bmp.convert("RGB"))
        magenta = (rgb[:, :, 0] == 255) & (rgb[:, :, 1] == 0) & (rgb[:, :, 2] == 255)
        alpha = numpy.where(magenta, 0, 255).astype(numpy.uint8)
        rgba = numpy.dstack((rgb, alpha))
        Image.fromarray(rgba, "RGBA").save(os.path.join(out, f"{stem}_{n}.png"))


if __name__ == "__main__":
    main()
