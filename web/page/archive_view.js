// One archive opened in the WebAssembly core: its index, its warnings in words, any image's
// pixels, and its sprite sheet as the command line's --sheet makes it. Loaded by the page's
// worker (importScripts) and by the tests under node (require).
'use strict';

const FACTS = [
  'imageCount', 'frameWidth', 'frameHeight', 'archiveSize', 'indexEnd', 'imagesOutside',
  'firstImageOutside', 'firstPaletteSize', 'secondPaletteSize', 'paletteSize', 'sheetMaxPixels',
];
const ENTRY_FIELDS = ['x', 'y', 'width', 'height', 'offset', 'length', 'stored'];
const SHEET_FIELDS = 8;  // per image: its visible box, then its place on the sheet

function plural(count, one, many) {
  return `${count.toLocaleString('en')} ${count === 1 ? one : many}`;
}

// What the command line puts before "_N.png" and ".json" in its files' names: the archive's name
// without its extension (from the last "." after every "/", "\" and ":") and without folders.
function fileStem(name) {
  const lastSeparator = (text) => Math.max(text.lastIndexOf('/'), text.lastIndexOf('\\'),
    text.lastIndexOf(':'));
  const dot = name.lastIndexOf('.');
  const stem = dot > lastSeparator(name) ? name.slice(0, dot) : name;
  return stem.slice(lastSeparator(stem) + 1);
}

// The sheet's description as the command line's STEM.json has it, in the "JSON hash" form of
// sprite-sheet packers, byte for byte.
function sheetJson(sheet, stem, frameWidth, frameHeight) {
  const frames = {};
  sheet.frames.forEach(({ visible, place }, n) => {
    frames[`${stem}_${n}.png`] = {
      frame: place,
      rotated: false,
      trimmed: !(visible.x === 0 && visible.y === 0 && visible.w === frameWidth &&
        visible.h === frameHeight),
      spriteSourceSize: visible,
      sourceSize: { w: frameWidth, h: frameHeight },
    };
  });
  const meta = {
    image: `${stem}.png`, size: { w: sheet.width, h: sheet.height }, format: 'RGBA8888', scale: '1',
  };
  return `${JSON.stringify({ frames, meta }, null, 2)}\n`;
}

class ArchiveView {
  // `core` is the loaded module; the three inputs are Uint8Arrays, which the core copies.
  constructor(core, firstPalette, secondPalette, archive) {
    this.core = core;
    [firstPalette, secondPalette, archive].forEach((bytes, which) => {
      const at = core._s2b_input(which, bytes.length);
      core.HEAPU8.set(bytes, at);
    });
    this.session = core._s2b_open();
    const facts = new Int32Array(core.HEAP32.buffer, core._s2b_facts(this.session), FACTS.length);
    this.facts = Object.fromEntries(FACTS.map((name, i) => [name, facts[i]]));
    const count = this.facts.imageCount;
    // Copied out: the core's memory may move when it grows.
    this.entryTable = new Int32Array(core.HEAP32.buffer, core._s2b_entries(this.session),
      count * ENTRY_FIELDS.length).slice();
    this.scanned = 0;
    this.measured = 0;
  }

  get imageCount() { return this.facts.imageCount; }
  get frameWidth() { return this.facts.frameWidth; }
  get frameHeight() { return this.facts.frameHeight; }

  entry(n) {
    const at = n * ENTRY_FIELDS.length;
    const entry = Object.fromEntries(ENTRY_FIELDS.map((name, i) => [name, this.entryTable[at + i]]));
    entry.stored = entry.stored === 1;
    return entry;
  }

  // What the command line would convert without complaint but a person should know.
  warnings() {
    const f = this.facts;
    const out = [];
    if (f.indexEnd > f.archiveSize) {
      out.push(`The index of ${plural(f.imageCount, 'image', 'images')} runs past the end of the ` +
        `archive: it needs ${f.indexEnd.toLocaleString('en')} bytes, the file has ` +
        `${f.archiveSize.toLocaleString('en')}. This may be no image archive at all.`);
    }
    if (f.imagesOutside > 0) {
      out.push(`${plural(f.imagesOutside, 'image has', 'images have')} data outside the file ` +
        `(the first is image ${f.firstImageOutside}); they show only the background.`);
    }
    [f.firstPaletteSize, f.secondPaletteSize].forEach((size, i) => {
      if (size !== f.paletteSize) {
        out.push(`Palette ${i + 1} has ${plural(size, 'byte', 'bytes')}, not ` +
          `${f.paletteSize.toLocaleString('en')}: colours it lacks are taken from the entry ` +
          'before.');
      }
    });
    if (f.imageCount > 0 && (f.frameWidth === 0 || f.frameHeight === 0)) {
      out.push(`The frame is ${f.frameWidth} x ${f.frameHeight} pixels: every image is empty.`);
    }
    return out;
  }

  // Parses on until `count` images have been passed once; returns how many have.
  scan(count) {
    this.scanned = this.core._s2b_scan(this.session, count);
    return this.scanned;
  }

  // Image n as RGBA, rows from the top; alpha is 0 where the colour is the background magenta.
  decode(n) {
    return this.decodeInPlace(n).slice();
  }

  // The same pixels where the core keeps them: valid until the next call, uncopied.
  decodeInPlace(n) {
    const at = this.core._s2b_decode(this.session, n);
    const size = this.frameWidth * this.frameHeight * 4;
    this.scanned = Math.max(this.scanned, n + 1);
    return new Uint8ClampedArray(this.core.HEAPU8.buffer, at, size);
  }

  // The sheet's first pass: decodes on in image order until `count` images have their visible
  // box measured; returns how many have.
  measureSheet(count) {
    this.measured = this.core._s2b_sheet_measure(this.session, count);
    this.scanned = Math.max(this.scanned, this.measured);
    return this.measured;
  }

  // Once every image is measured, the core's layout: { width, height, frames }, each frame with
  // its `visible` box in the frame and its `place` on the sheet ({ x, y, w, h }, empty: all 0).
  sheetLayout() {
    const at = this.core._s2b_sheet(this.session);
    if (!at) throw new Error(`only ${this.measured} of ${this.imageCount} images are measured`);
    const table = new Int32Array(this.core.HEAP32.buffer, at, 2 + SHEET_FIELDS * this.imageCount);
    const box = (i) => ({ x: table[i], y: table[i + 1], w: table[i + 2], h: table[i + 3] });
    return {
      width: table[0],
      height: table[1],
      frames: Array.from({ length: this.imageCount }, (_, n) => ({
        visible: box(2 + SHEET_FIELDS * n), place: box(6 + SHEET_FIELDS * n),
      })),
    };
  }

  // Why the sheet cannot be made, in words; null when it can.
  sheetRefusal(sheet) {
    const pixels = sheet.width * sheet.height;
    if (pixels <= this.facts.sheetMaxPixels) return null;
    return `The sheet would be ${sheet.width.toLocaleString('en')} x ` +
      `${sheet.height.toLocaleString('en')} pixels, ${pixels.toLocaleString('en')} in all: more ` +
      `than the ${this.facts.sheetMaxPixels.toLocaleString('en')} a sheet may have.`;
  }

  // The sheet's second pass over images from..to-1: decodes each one that shows on the sheet and
  // hands its pixels (RGBA of the whole frame, valid during the call) to `put` with the box to
  // take and the place to put it. Images in between are only parsed, as exactly as ever.
  drawSheet(sheet, from, to, put) {
    for (let n = from; n < to; n++) {
      const { visible, place } = sheet.frames[n];
      if (visible.w > 0 && visible.h > 0) put(this.decodeInPlace(n), visible, place);
    }
  }

  close() {
    this.core._s2b_close(this.session);
    this.session = 0;
  }
}

if (typeof module !== 'undefined') module.exports = { ArchiveView, fileStem, sheetJson };
