"""Reads what sprite2bmp --indexed makes of the sample with a PNG reader of its own (Pillow) and
fails unless every PNG file, the sheet and its pages are palette pictures of 256 entries equal
to the colour table that the two palette files give, with exactly the magenta entries
transparent, whose colours are those of the files and sheets that the same runs without
--indexed write.

Usage: check_indexed.py SPRITE2BMP SAMPLES_DIR WORK_DIR
"""
import os
import shutil
import subprocess
import sys

from PIL import Image

INPUTS = ["walk.dat", "walk-low.pal", "walk-high.pal"]


def fail(message):
    sys.exit("check_indexed: " + message)


def table(samples):
    """The colour table: entries 0-127 from the first palette file, 128-255 from the second;
    entry i's red, green and blue are bytes 1, 3 and 5 of the 8 after a 10-byte preamble."""
    entries = []
    for name, first in (("walk-low.pal", 0), ("walk-high.pal", 128)):
        with open(os.path.join(samples, name), "rb") as palette:
            data = palette.read()
        for i in range(first, first + 128):
            at = 10 + 8 * i
            entries.append((data[at + 1], data[at + 3], data[at + 5]))
    return entries


def pixels(image):
    """RGBA pixels, every transparent one the same: their colour is not shown."""
    return [p if p[3] else (0, 0, 0, 0) for p in image.convert("RGBA").getdata()]


def main():
    tool, samples, work = sys.argv[1:4]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    for name in INPUTS:
        shutil.copy(os.path.join(samples, name), work)
    runs = {
        "files": ["-f", "png"],
        "sheet": ["--sheet", "--scale", "2"],
        "pages": ["--sheet", "--max-size", "64"],
    }
    for folder, options in runs.items():
        for indexed in (False, True):
            out = folder + ("-indexed" if indexed else "")
            subprocess.run([tool, "-q", "-o", out, *options, *(["--indexed"] if indexed else []),
                            *INPUTS], cwd=work, check=True)
    colors = table(samples)
    magenta = [i for i, c in enumerate(colors) if c == (255, 0, 255)]
    if not magenta:
        fail("the sample's colour table has no magenta entry")
    checked = 0
    for folder in runs:
        names = sorted(n for n in os.listdir(os.path.join(work, folder)) if n.endswith(".png"))
        if sorted(os.listdir(os.path.join(work, folder))) != \
                sorted(os.listdir(os.path.join(work, folder + "-indexed"))):
            fail(f"{folder}: --indexed wrote other files")
        for name in names:
            picture = Image.open(os.path.join(work, folder + "-indexed", name))
            if picture.mode != "P":
                fail(f"{folder}/{name}: mode {picture.mode}, not a palette picture")
            palette = picture.getpalette()
            entries = [tuple(palette[i:i + 3]) for i in range(0, len(palette), 3)]
            if entries != colors:
                fail(f"{folder}/{name}: its {len(entries)} palette entries are not the table")
            transparency = picture.info.get("transparency")
            if isinstance(transparency, int):
                transparent = [transparency]
            else:
                transparent = [i for i, a in enumerate(transparency or b"") if a == 0]
            if transparent != magenta:
                fail(f"{folder}/{name}: entries {transparent} are transparent, not {magenta}")
            values = set(picture.getdata())
            if not values - set(magenta):
                fail(f"{folder}/{name}: shows no entry but the transparent ones")
            colour = Image.open(os.path.join(work, folder, name))
            if picture.size != colour.size or pixels(picture) != pixels(colour):
                fail(f"{folder}/{name}: not the colours of the file without --indexed")
            checked += 1
    if checked < 8 + 1 + 2:
        fail(f"only {checked} pictures checked")


if __name__ == "__main__":
    main()
