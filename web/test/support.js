// What the tests of the page share: the paths of the builds, the core under node, the native
// tool's BMP files as RGBA, and archives made from code.
'use strict';
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const root = path.resolve(__dirname, '..', '..');
const webDir = process.env.SPRITE2BMP_WEB || path.join(root, 'build', 'web');
const tool = process.env.SPRITE2BMP_TOOL || path.join(root, 'build', 'release', 'sprite2bmp');
const samples = path.join(root, 'samples');
const SAMPLE_FILES = ['walk.dat', 'walk-low.pal', 'walk-high.pal'];

const { ArchiveView } = require(path.join(webDir, 'archive_view.js'));

let corePromise = null;
// The emscripten module as the worker loads it; node is handed the wasm bytes directly.
function loadCore() {
  if (!corePromise) {
    const factory = require(path.join(webDir, 'sprite2bmp_core.js'));
    corePromise = factory({ wasmBinary: fs.readFileSync(path.join(webDir, 'sprite2bmp_core.wasm')) });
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
  ArchiveView, SAMPLE_FILES, assertSamePixels, bmpToRgba, buildArchive, buildPalette,
  convertNatively, freshFolder, loadCore, random, root, samples, tool, webDir,
};
