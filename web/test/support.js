// What the tests of the page share: the paths of the builds, the core under node, the native
// tool's BMP files, PNG files and sheets as RGBA, fuzz inputs, and archives made from code.
'use strict';
const assert = require('node:assert/strict');
const { execFileSync, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');

const root = path.resolve(__dirname, '..', '..');
const webDir = process.env.SPRITE2BMP_WEB || path.join(root, 'build', 'web');
const tool = process.env.SPRITE2BMP_TOOL || path.join(root, 'build', 'release', 'sprite2bmp');
const samples = path.join(root, 'samples');
const SAMPLE_FILES = ['walk.dat', 'walk-low.pal', 'walk-high.pal'];

const { ArchiveView, LISTING_PAGE, coreFacts, paletteColours, probeArchive } = require(path.join(webDir, 'archive_view.js'));

let corePromise = null;
// The emscripten module as the worker loads it; node is handed the wasm bytes directly.
function loadCore() {
  if (!corePromise) {
    const factory = require(path.join(webDir, 'sprite2bmp_core.js'));
    corePromise = factory({
      wasmBinary: fs.readFileSync(path.join(webDir, 'sprite2bmp_core.wasm')),
    });
  }
  return corePromise;
}

function freshFolder(t) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'sprite2bmp-web-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  return dir;
}

// Converts with the native tool in `dir` and returns its BMP files in image order.
function convertNatively(dir, archive, firstPalette, secondPalette) {
  fs.writeFileSync(path.join(dir, 'a.dat'), archive);
  fs.writeFileSync(path.join(dir, 'low.pal'), firstPalette);
  fs.writeFileSync(path.join(dir, 'high.pal'), secondPalette);
  execFileSync(tool, ['a.dat', 'low.pal', 'high.pal'], { cwd: dir });
  const count = archive.length >= 2 ? archive.readUInt16BE(0) : archive.length === 1 ? archive[0] << 8 : 0;
  const bmps = [];
  for (let n = 0; n < count; n++) bmps.push(fs.readFileSync(path.join(dir, `a_${n}.bmp`)));
  return bmps;
}

// `sprite2bmp --sheet` on the three inputs, the archive named `name`, in `dir`: the sheet's bytes
// and its RGBA, and its JSON as text, or `refused` with the message when the tool declines.
function sheetNatively(dir, archive, firstPalette, secondPalette, name = 'a.dat') {
  fs.writeFileSync(path.join(dir, name), archive);
  fs.writeFileSync(path.join(dir, 'low.pal'), firstPalette);
  fs.writeFileSync(path.join(dir, 'high.pal'), secondPalette);
  // --force: hostile inputs are converted as the page shows them, not refused as no archive.
  const run = spawnSync(tool, ['--force', '--sheet', '--', name, 'low.pal', 'high.pal'], { cwd: dir });
  const stderr = run.stderr.toString();
  if (run.status !== 0) return { refused: true, stderr };
  // On the disk the stem keeps what the JSON takes for folders ("a:b.dat" gives a:b.png).
  const written = (extension) => path.join(dir, fs.readdirSync(dir).find((f) => f.endsWith(extension)));
  const bytes = fs.readFileSync(written('.png'));
  return {
    refused: false,
    bytes,
    png: readPng(bytes),
    json: fs.readFileSync(written('.json'), 'utf8'),
  };
}

// A 24-bit bottom-up BMP as the page's RGBA: alpha 0 exactly where the colour is magenta.
function bmpToRgba(bmp) {
  if (bmp.length === 0) return { width: 0, height: 0, rgba: new Uint8Array(0) };
  const width = bmp.readInt32LE(18);
  const height = bmp.readInt32LE(22);
  assert.equal(bmp.readUInt16LE(28), 24);
  const stride = (width * 3 + 3) & ~3;
  const rgba = new Uint8Array(width * height * 4);
  for (let y = 0; y < height; y++) {
    const row = bmp.readUInt32LE(10) + (height - 1 - y) * stride;
    for (let x = 0; x < width; x++) {
      const [b, g, r] = bmp.subarray(row + 3 * x, row + 3 * x + 3);
      rgba.set([r, g, b, r === 255 && g === 0 && b === 255 ? 0 : 255], (y * width + x) * 4);
    }
  }
  return { width, height, rgba };
}

// Fails with the first pixel that differs.
function assertSamePixels(actual, expected, what) {
  assert.equal(actual.length, expected.length, `${what}: size`);
  if (Buffer.compare(Buffer.from(actual.buffer, actual.byteOffset, actual.length),
    Buffer.from(expected.buffer, expected.byteOffset, expected.length)) === 0) return;
  for (let i = 0; i < actual.length; i += 4) {
    const a = [...actual.subarray(i, i + 4)];
    const e = [...expected.subarray(i, i + 4)];
    assert.deepEqual(a, e, `${what}: pixel ${i / 4}`);
  }
}

function paeth(a, b, c) {
  const p = a + b - c;
  const pa = Math.abs(p - a);
  const pb = Math.abs(p - b);
  const pc = Math.abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// An 8-bit PNG, not interlaced, as RGBA: RGB or RGBA (the browser's), or indexed or RGB with a
// transparency chunk (the native tool's).
function readPng(bytes) {
  const buffer = Buffer.from(bytes);
  if (buffer.toString('latin1', 1, 4) !== 'PNG') throw new Error('not a PNG file');
  let at = 8;
  let header = null;
  let palette = null;
  let transparency = Buffer.alloc(0);
  const data = [];
  while (at < buffer.length) {
    const length = buffer.readUInt32BE(at);
    const type = buffer.toString('latin1', at + 4, at + 8);
    const body = buffer.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      header = { width: body.readUInt32BE(0), height: body.readUInt32BE(4), depth: body[8],
        colorType: body[9], interlace: body[12] };
    } else if (type === 'PLTE') {
      palette = body;
    } else if (type === 'tRNS') {
      transparency = body;
    } else if (type === 'IDAT') {
      data.push(body);
    }
    at += 12 + length;
  }
  const channels = { 2: 3, 3: 1, 6: 4 }[header.colorType];
  if (header.depth !== 8 || !channels || header.interlace !== 0 || (channels === 1 && !palette)) {
    throw new Error(`unsupported PNG: ${JSON.stringify(header)}`);
  }
  const raw = zlib.inflateSync(Buffer.concat(data));
  const { width, height } = header;
  const stride = width * channels;
  const pixels = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; i++) {
      const a = i >= channels ? pixels[y * stride + i - channels] : 0;
      const b = y > 0 ? pixels[(y - 1) * stride + i] : 0;
      const c = i >= channels && y > 0 ? pixels[(y - 1) * stride + i - channels] : 0;
      const predicted = [0, a, b, (a + b) >> 1, paeth(a, b, c)][filter];
      pixels[y * stride + i] = (line[i] + predicted) & 0xFF;
    }
  }
  // An RGB picture's transparency chunk names one colour, 16 bits a channel.
  const keyed = channels === 3 && transparency.length === 6
    ? [0, 2, 4].map((i) => transparency.readUInt16BE(i)) : null;
  const rgba = new Uint8Array(width * height * 4);
  for (let p = 0; p < width * height; p++) {
    let colour;
    if (channels === 1) {
      const index = pixels[p];
      colour = [...palette.subarray(3 * index, 3 * index + 3),
        index < transparency.length ? transparency[index] : 255];
    } else {
      colour = [...pixels.subarray(p * channels, p * channels + 3),
        channels === 4 ? pixels[p * 4 + 3] : 255];
      if (keyed && keyed.every((v, k) => v === colour[k])) colour[3] = 0;
    }
    rgba.set(colour, p * 4);
  }
  // An indexed picture's own values too: each pixel's entry, the palette and its alpha.
  const indexed = channels === 1 ? { entries: Uint8Array.from(pixels), palette, transparency } : {};
  return { width, height, rgba, ...indexed };
}

function crc32(bytes) {
  let crc = 0xFFFFFFFF;
  for (const byte of bytes) {
    crc ^= byte;
    for (let k = 0; k < 8; k++) crc = crc & 1 ? 0xEDB88320 ^ (crc >>> 1) : crc >>> 1;
  }
  return (crc ^ 0xFFFFFFFF) >>> 0;
}

// A PNG of `header` (IHDR's body) and raw rows of `bytesPerPixel`, with `extra` chunks ([type,
// body]) before the data.
function pngFile(header, width, height, bytesPerPixel, pixels, extra = []) {
  const chunk = (type, body) => {
    const out = Buffer.alloc(12 + body.length);
    out.writeUInt32BE(body.length, 0);
    out.write(type, 4, 'latin1');
    body.copy(out, 8);
    out.writeUInt32BE(crc32(out.subarray(4, 8 + body.length)), 8 + body.length);
    return out;
  };
  const stride = width * bytesPerPixel;
  const raw = Buffer.alloc((stride + 1) * height);
  for (let y = 0; y < height; y++) raw.set(pixels.subarray(y * stride, (y + 1) * stride), y * (stride + 1) + 1);
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A]), chunk('IHDR', header),
    ...extra.map(([type, body]) => chunk(type, Buffer.from(body))),
    chunk('IDAT', zlib.deflateSync(raw)), chunk('IEND', Buffer.alloc(0))]);
}

function pngHeader(width, height, colourType) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, colourType, 0, 0, 0], 8);
  return header;
}

// RGBA as an 8-bit RGBA PNG, as a paint program saves an edited frame.
function writePng(width, height, rgba) {
  return pngFile(pngHeader(width, height, 6), width, height, 4, rgba);
}

// Palette entries as an 8-bit indexed PNG with `palette` (PLTE's body) and `transparency`
// (tRNS's), as a paint program in indexed mode saves an edited frame.
function writeIndexedPng(width, height, entries, palette, transparency) {
  const extra = [['PLTE', palette], ...(transparency.length > 0 ? [['tRNS', transparency]] : [])];
  return pngFile(pngHeader(width, height, 3), width, height, 1, entries, extra);
}

// The fuzz inputs' layout (fuzz/fuzz_input.h): an 8-byte prefix whose bytes 4-7 give the two
// palettes' lengths, then the palettes and the archive; returns [archive, first, second]. The
// prefix's name and fault do not change pixels.
function splitFuzzInput(bytes) {
  const prefix = Buffer.alloc(8);
  bytes.copy(prefix, 0, 0, Math.min(8, bytes.length));
  let rest = bytes.subarray(Math.min(8, bytes.length));
  const take = (length) => {
    const part = rest.subarray(0, Math.min(length, rest.length));
    rest = rest.subarray(part.length);
    return part;
  };
  const first = take(prefix.readUInt16BE(4));
  const second = take(prefix.readUInt16BE(6));
  return [rest, first, second];
}

// Deterministic pseudo-random numbers (xorshift32).
function random(seed) {
  let s = seed >>> 0 || 1;
  return () => {
    s ^= s << 13; s >>>= 0;
    s ^= s >>> 17;
    s ^= s << 5; s >>>= 0;
    return s;
  };
}

// An archive: header, index and data. `images` hold x, y, width, height and offset.
function buildArchive(frameWidth, frameHeight, images, data) {
  const out = Buffer.alloc(4 + 8 * images.length);
  out.writeUInt16BE(images.length, 0);
  out[2] = frameWidth;
  out[3] = frameHeight;
  images.forEach((image, i) => {
    out.set([image.x, image.y, image.width, image.height], 4 + 8 * i);
    out.writeUInt32BE(image.offset >>> 0, 8 + 8 * i);
  });
  return Buffer.concat([out, data]);
}

// A whole palette file whose entry i has red i, green 255 - i and blue `blue`.
function buildPalette(blue) {
  const out = Buffer.alloc(10 + 8 * 256);
  for (let i = 0; i < 256; i++) out.set([0, i, 0, 255 - i, 0, blue], 10 + 8 * i);
  return out;
}

module.exports = {
  ArchiveView, LISTING_PAGE, coreFacts, SAMPLE_FILES, assertSamePixels, bmpToRgba, buildArchive, buildPalette,
  convertNatively, freshFolder, loadCore, paletteColours, probeArchive, random, readPng, root, samples, sheetNatively,
  splitFuzzInput, tool, webDir, writeIndexedPng, writePng,
};
