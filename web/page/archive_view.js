// One archive opened in the WebAssembly core: its index, its warnings in words, and any image's
// pixels. Loaded by the page's worker (importScripts) and by the tests under node (require).
'use strict';

const FACTS = [
  'imageCount', 'frameWidth', 'frameHeight', 'archiveSize', 'indexEnd', 'imagesOutside',
  'firstImageOutside', 'firstPaletteSize', 'secondPaletteSize', 'paletteSize',
];
const ENTRY_FIELDS = ['x', 'y', 'width', 'height', 'offset', 'length', 'stored'];

function plural(count, one, many) {
  return `${count.toLocaleString('en')} ${count === 1 ? one : many}`;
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

  close() {
    this.core._s2b_close(this.session);
    this.session = 0;
  }
}

if (typeof module !== 'undefined') module.exports = { ArchiveView };
