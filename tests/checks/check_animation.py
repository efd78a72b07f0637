"""Reads what sprite2bmp makes of the sample with a PNG reader of its own (Pillow) and fails
unless the animation shows, frame by frame, the PNG files of the same images (--frames), with
the delay of --fps and looping for ever; unless --scale is nearest-neighbour enlargement of the
PNG files; and unless every frame of a scaled sheet is found where its JSON says.

Usage: check_animation.py SPRITE2BMP SAMPLES_DIR WORK_DIR
"""
import json
import os
import shutil
import subprocess
import sys

from PIL import Image

INPUTS = ["walk.dat", "walk-low.pal", "walk-high.pal"]


def run(tool, work, *args):
    subprocess.run([tool, "-q", *args, *INPUTS], cwd=work, check=True)


def pixels(image):
    """RGBA pixels, every transparent one the same: their colour is not shown."""
    return [p if p[3] else (0, 0, 0, 0) for p in image.convert("RGBA").getdata()]


def fail(message):
    sys.exit("check_animation: " + message)


def main():
    tool, samples, work = sys.argv[1:4]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    for name in INPUTS:
        shutil.copy(os.path.join(samples, name), work)
    with open(os.path.join(work, "walk.dat"), "rb") as archive:
        count = int.from_bytes(archive.read(2), "big")
    if count < 8:
        fail(f"the sample has {count} images, too few for the ranges checked")
    chosen = [1, 3, 4, 5] + list(range(7, count))

    run(tool, work, "-o", "one", "-f", "png", "--frames", "7-,1,3-5")
    run(tool, work, "-o", "two", "-f", "png", "--scale", "2", "--frames", "1,3-5,7-")
    run(tool, work, "-o", "anim", "--animate", "--fps", "25", "--scale", "2",
        "--frames", "1,3-5,7-")
    run(tool, work, "-o", "all", "-f", "png")
    run(tool, work, "-o", "sheet", "--sheet", "--scale", "3")

    written = sorted(os.listdir(os.path.join(work, "one")))
    if written != sorted(f"walk_{n}.png" for n in chosen):
        fail(f"--frames wrote {written}")

    scaled = {}
    for n in chosen:
        one = Image.open(os.path.join(work, "one", f"walk_{n}.png"))
        two = Image.open(os.path.join(work, "two", f"walk_{n}.png"))
        want = one.convert("RGBA").resize((one.width * 2, one.height * 2), Image.NEAREST)
        if two.size != want.size or pixels(two) != pixels(want):
            fail(f"walk_{n}.png at --scale 2 is not walk_{n}.png enlarged")
        scaled[n] = pixels(two)
        size = two.size

    animation = Image.open(os.path.join(work, "anim", "walk.png"))
    if animation.format != "PNG" or not animation.is_animated:
        fail("walk.png is no animated PNG")
    if animation.n_frames != len(chosen) or animation.size != size:
        fail(f"{animation.n_frames} frames of {animation.size}, "
             f"not {len(chosen)} of {size}")
    if animation.info.get("loop") != 0:
        fail(f"loop count {animation.info.get('loop')}, not 0 (for ever)")
    for k, n in enumerate(chosen):
        animation.seek(k)
        if animation.info.get("duration") != 40:
            fail(f"frame {k} lasts {animation.info.get('duration')} ms, not 40 (25 fps)")
        if pixels(animation) != scaled[n]:
            fail(f"frame {k} of the animation is not walk_{n}.png")

    with open(os.path.join(work, "sheet", "walk.json"), encoding="utf-8") as text:
        description = json.load(text)
    if description["meta"]["scale"] != "3":
        fail(f"the sheet's scale is {description['meta']['scale']}, not 3")
    sheet = Image.open(os.path.join(work, "sheet", "walk.png")).convert("RGBA")
    if [sheet.width, sheet.height] != [description["meta"]["size"][k] for k in "wh"]:
        fail("the sheet's size is not the one its JSON gives")
    if len(description["frames"]) != count:
        fail(f"the sheet has {len(description['frames'])} frames, not {count}")
    for name, frame in description["frames"].items():
        picture = Image.open(os.path.join(work, "all", name)).convert("RGBA")
        if [frame["sourceSize"][k] for k in "wh"] != [picture.width * 3, picture.height * 3]:
            fail(f"{name}: the source size is not 3 times the frame's")
        big = picture.resize((picture.width * 3, picture.height * 3), Image.NEAREST)
        at, source = frame["frame"], frame["spriteSourceSize"]
        if [at["w"], at["h"]] != [source["w"], source["h"]]:
            fail(f"{name}: its place on the sheet and its box differ in size")
        if at["w"] == 0:
            continue
        on_sheet = sheet.crop((at["x"], at["y"], at["x"] + at["w"], at["y"] + at["h"]))
        in_frame = big.crop((source["x"], source["y"], source["x"] + source["w"],
                             source["y"] + source["h"]))
        if pixels(on_sheet) != pixels(in_frame):
            fail(f"{name}: the sheet holds other pixels than the frame's at 3 times its size")


if __name__ == "__main__":
    main()
