// One archive opened in the WebAssembly core: its listing, warnings and file names as the command
// line has them (the listing's entries and the names a range at a time), any image's pixels, and
// its sprite sheet as the command line's --sheet makes it.
// Loaded by the page's worker (importScripts) and by the tests under node (require).
'use strict';

// Text the core hands out: UTF-8 ending in a zero byte, in its memory.
function coreText(core, at) {
  return new TextDecoder().decode(core.HEAPU8.subarray(at, core.HEAPU8.indexOf(0, at)));
}

// The colour table that two palette files (Uint8Arrays; an empty one for a palette not given)
// make, as sprite2bmp reads them: 256 entries of [red, green, blue].
function paletteColours(core, firstPalette, secondPalette) {
  [firstPalette, secondPalette].forEach((bytes, which) => {
    core.HEAPU8.set(bytes, core._s2b_input(which, bytes.length));
  });
  const at = core._s2b_colours();
  const colours = [];
  for (let i = 0; i < 256; i++) colours.push(Array.from(core.HEAPU8.subarray(at + 3 * i, at + 3 * i + 3)));
  return colours;
}

// What the page offers as the command line does: { palette_bytes, fps: { lowest, highest,
// default } }.
function coreFacts(core) {
  return JSON.parse(coreText(core, core._s2b_facts()));
}

// Whether `bytes` (a Uint8Array), a file named `name`, can be an archive, from its header and
// index alone: { notAnArchive: sprite2bmp's refusal or null, images: the count its header
// announces }. Makes no listing, so a palette-sized file is told quickly.
function probeArchive(core, bytes, name) {
  const encoded = new TextEncoder().encode(name);
  core.HEAPU8.set(bytes, core._s2b_input(2, bytes.length));
  core.HEAPU8.set(encoded, core._s2b_input(5, encoded.length));
  const answer = JSON.parse(coreText(core, core._s2b_probe()));
  return { notAnArchive: answer.not_an_archive, images: answer.image_count };
}

// Images per range that the listing's entries and file names are fetched from the core in.
const LISTING_PAGE = 256;

class ArchiveView {
  // `core` is the loaded module; the three inputs are Uint8Arrays, which the core copies, and
  // `names` the files' names, which its warnings and file names use.
  constructor(core, firstPalette, secondPalette, archive,
    names = { archive: 'archive.dat', palettes: ['palette1.pal', 'palette2.pal'] }) {
    this.core = core;
    const encoder = new TextEncoder();
    [firstPalette, secondPalette, archive, ...[...names.palettes, names.archive].map(
      (name) => encoder.encode(name))].forEach((bytes, which) => {
      const at = core._s2b_input(which, bytes.length);
      core.HEAPU8.set(bytes, at);
    });
    this.session = core._s2b_open();
    // What the command line says of these inputs: `listing` as --list --json prints it but
    // without its images (see details()), `warnings` as sprite2bmp -f png words them, `stem` as
    // it names its files.
    const { listing, ...opened } = JSON.parse(coreText(core, core._s2b_opened(this.session)));
    delete listing.images;
    Object.assign(this, opened, { listing });
    this.pages = new Map();
    this.scanned = 0;
    this.measured = 0;
  }

  get imageCount() { return this.listing.image_count; }
  get frameWidth() { return this.listing.frame_width; }
  get frameHeight() { return this.listing.frame_height; }

  // The range of LISTING_PAGE images holding image n: { first, images: their entries as
  // --list --json lists them, files: their PNG file names as -f png names them }.
  details(n) {
    const first = n - (n % LISTING_PAGE);
    let page = this.pages.get(first);
    if (!page) {
      page = { first, ...JSON.parse(coreText(this.core, this.core._s2b_listing(this.session, first, LISTING_PAGE))) };
      this.pages.set(first, page);
    }
    return page;
  }

  entry(n) { return this.details(n).images[n % LISTING_PAGE]; }
  fileName(n) { return this.details(n).files[n % LISTING_PAGE]; }

  // The whole document of --list --json, put together from its ranges.
  listingDocument() {
    const images = [];
    for (let first = 0; first < this.imageCount; first += LISTING_PAGE) images.push(...this.details(first).images);
    return { ...this.listing, images };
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

  // Once every image is measured, the sheet of the images the --frames list `frames` takes
  // (empty: all) at --scale `scale`, as the core lays it out: { width, height, refusal
  // (sprite2bmp's words for a list it refuses or a sheet too large, else null), image,
  // description, json }: the names of the two files --sheet writes and the text of the JSON, which
  // comes apart from the rest so that it is not written into a second document.
  sheetLayout(frames = '', scale = 1) {
    const at = this.core._s2b_sheet(this.session, this.input3(frames), scale);
    if (!at) throw new Error(`only ${this.measured} of ${this.imageCount} images are measured`);
    const layout = JSON.parse(coreText(this.core, at));
    layout.json = new TextDecoder().decode(this.piece());
    return layout;
  }

  // Once every image is measured, the sheet's picture as sprite2bmp --sheet --frames FRAMES
  // --scale SCALE writes it, made by its painter and PNG writer.
  sheetPng(frames = '', scale = 1) {
    if (!this.core._s2b_sheet_png(this.session, this.input3(frames), scale)) {
      throw new Error(`only ${this.measured} of ${this.imageCount} images are measured`);
    }
    return this.piece();
  }

  // Packs the archive with edited frames in place of the frames of their numbers, as bmp2sprite
  // would beside what sprite2bmp wrote: `files` are { name, bytes } (STEM_N.png or STEM_N.bmp);
  // each painted image (setEntries()) goes in as its indexed STEM_N.png unless a file replaces it.
  // Returns { status: bmp2sprite's exit code, messages: what it says, changes: per file its
  // `frame` number (null: not a frame's name) and what it changes ("changed" pixels, "added",
  // "size" or "unreadable"), archive: the packed bytes when status is 0 }. `options` are
  // bmp2sprite's { nearest: --nearest, alphaThreshold: --alpha-threshold's N or null }.
  repack(files, { nearest = false, alphaThreshold = null } = {}) {
    const { core } = this;
    const encoder = new TextEncoder();
    for (const { name, bytes } of files) {
      const encoded = encoder.encode(name);
      const which = core._s2b_drop(encoded.length, bytes.length);
      core.HEAPU8.set(encoded, core._s2b_dropped_name(which));
      core.HEAPU8.set(bytes, core._s2b_dropped_bytes(which));
    }
    const answer = JSON.parse(coreText(core, core._s2b_repack(this.session, nearest ? 1 : 0,
      alphaThreshold === null ? -1 : alphaThreshold)));
    const at = core._s2b_repacked(this.session);
    answer.archive = answer.status === 0 ? core.HEAPU8.slice(at, at + answer.size) : null;
    return answer;
  }

  // Image n's palette entries, a Uint8Array of width x height, the uncovered entry where nothing
  // covers a pixel; an edited image as edited. Null when frames cannot be painted (no entry is
  // magenta) or have no pixels.
  entries(n) {
    const at = this.core._s2b_entries(this.session, n);
    return at ? this.core.HEAPU8.slice(at, at + this.frameWidth * this.frameHeight) : null;
  }

  // Makes image n the given entries (as entries() gives them), which the core decodes, writes
  // and packs from then on; null makes it the archive's again. False when it cannot be painted.
  setEntries(n, entries) {
    if (entries === null) {
      this.core._s2b_unedit(this.session, n);
      return true;
    }
    const at = this.core._s2b_edit(this.session, n);
    if (!at) return false;
    this.core.HEAPU8.set(entries, at);
    return true;
  }

  // Image n's pixels that hold another entry in the archive the last repack() made, read back
  // from that archive: a Uint8Array of width x height, 1 each, or null when there is none or it
  // has no image n.
  repackDiff(n) {
    const at = this.core._s2b_repack_diff(this.session, n);
    return at ? this.core.HEAPU8.slice(at, at + this.frameWidth * this.frameHeight) : null;
  }

  // The animated PNG that sprite2bmp --animate --fps `fps` --frames first-last writes, made a few
  // frames at a time so that memory never holds it whole: animationBegin() returns its number of
  // frames (0: none, as frames without pixels give no file) and its first bytes; each
  // animationAdd(from, to) makes frames from to to - 1 and returns their bytes, with the last
  // frame the file's end. Ranges can be made in any order, or by another view of the same
  // archive, and joined in order.
  animationBegin(first, last, fps) {
    const count = this.core._s2b_animation_begin(this.session, first, last, fps);
    return { count, bytes: count > 0 ? this.piece() : new Uint8Array(0) };
  }

  animationAdd(from, to) {
    this.core._s2b_animation_add(this.session, from, to);
    return this.piece();
  }

  // The colour table as sprite2bmp --palette-out STEM.gpl (kind 'gpl', a GIMP palette) or
  // STEM.act ('act', an Adobe colour table) writes it.
  paletteFile(kind) {
    this.core._s2b_palette_file(this.session, kind === 'act' ? 1 : 0);
    return this.piece();
  }

  // Image n as sprite2bmp -f png --scale `scale` writes it; null where it writes no file, as for
  // frames without pixels.
  framePng(n, scale = 1) {
    return this.core._s2b_frame_png(this.session, n, scale) ? this.piece() : null;
  }

  // The files sprite2bmp -f png --frames `text` --scale `scale` writes: { frames: the numbers of
  // their images, ascending, error: what sprite2bmp says of the list or the scale, or null }.
  frames(text, scale = 1) {
    return JSON.parse(coreText(this.core, this.core._s2b_frames(this.session, this.input3(text), scale)));
  }

  // Hands `text` (a --frames list) to the core as input 3; returns its size in bytes.
  input3(text) {
    const encoded = new TextEncoder().encode(text);
    this.core.HEAPU8.set(encoded, this.core._s2b_input(3, encoded.length));
    return encoded.length;
  }

  // Image n as sprite2bmp -f png --indexed --scale `scale` writes it (an 8-bit PNG whose palette
  // is the colour table, or the colour PNG it writes when the table has no magenta entry), an
  // edited image as edited; null where it writes no file, as for frames without pixels.
  indexedPng(n, scale = 1) {
    return this.core._s2b_indexed_png(this.session, n, scale) ? this.piece() : null;
  }

  // The name the page gives image n's indexed PNG: -f png --indexed writes it under the colour
  // PNG's name, which the page offers too.
  indexedName(n) {
    return coreText(this.core, this.core._s2b_indexed_name(this.session, n));
  }

  // A copy of the bytes the core made last.
  piece() {
    const at = this.core._s2b_piece(this.session);
    return this.core.HEAPU8.slice(at, at + this.core._s2b_piece_size(this.session));
  }

  close() {
    this.core._s2b_close(this.session);
    this.session = 0;
  }
}

if (typeof module !== 'undefined') module.exports = { ArchiveView, LISTING_PAGE, coreFacts, paletteColours, probeArchive };
