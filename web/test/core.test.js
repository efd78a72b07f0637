// The WebAssembly core against the native tool: the same pixels for every image, whatever order
// the page asks for them in.
'use strict';
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { test } = require('node:test');
const {
  ArchiveView, SAMPLE_FILES, assertSamePixels, bmpToRgba, buildArchive, buildPalette,
  convertNatively, freshFolder, loadCore, random, root, samples,
} = require('./support.js');

// Opens the three files in the core and compares image n, in `order`, with the native BMP files.
async function assertMatchesNative(t, archive, firstPalette, secondPalette, order) {
  const bmps = convertNatively(freshFolder(t), archive, firstPalette, secondPalette);
  const view = new ArchiveView(await loadCore(), firstPalette, secondPalette, archive);
  try {
    assert.equal(view.imageCount, bmps.length);
    for (const n of order(bmps.length)) {
      const expected = bmpToRgba(bmps[n]);
      if (expected.width > 0) {
        assert.equal(view.frameWidth, expected.width);
        assert.equal(view.frameHeight, expected.height);
      }
      assertSamePixels(view.decode(n), expected.rgba, `image ${n}`);
    }
  } finally {
    view.close();
  }
}

const inOrder = (count) => [...Array(count).keys()];
const backwards = (count) => inOrder(count).reverse();
// Jumps about, with repeats, as scrolling and the player do.
const shuffled = (seed) => (count) => {
  const next = random(seed);
  return Array.from({ length: 2 * count }, () => next() % count);
};

function readSample() {
  return SAMPLE_FILES.map((name) => fs.readFileSync(path.join(samples, name)));
}

test('the sample decodes as the native tool converts it, in order and backwards', async (t) => {
  const [archive, low, high] = readSample();
  await assertMatchesNative(t, archive, low, high, inOrder);
  await assertMatchesNative(t, archive, low, high, backwards);
});

// The fuzz inputs' layout (fuzz/fuzz_input.h): an 8-byte prefix whose bytes 4-7 give the two
// palettes' lengths, then the palettes and the archive. The prefix's name and fault do not
// change pixels.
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

test('every input of the fuzz corpus decodes as the native tool converts it', async (t) => {
  const corpus = path.join(root, 'fuzz', 'corpus');
  const names = fs.readdirSync(corpus).sort();
  assert.ok(names.length > 100, `the corpus is missing: ${names.length} inputs`);
  for (const name of names) {
    const [archive, first, second] = splitFuzzInput(fs.readFileSync(path.join(corpus, name)));
    await t.test(name, (t) => assertMatchesNative(t, archive, first, second, backwards));
  }
});

// Random bytes behind random offsets: run-length images end in odd places and leave the
// decoder's byte holders in every state, which the next image depends on.
function randomArchive(seed, imageCount) {
  const next = random(seed);
  const data = Buffer.from(Array.from({ length: 3000 }, () => next() & 0xFF));
  const header = 4 + 8 * imageCount;
  const images = [];
  for (let i = 0; i < imageCount; i++) {
    const width = next() % 24;
    const height = next() % 24;
    // A quarter past the end of the file, where every read fails and the holders decide.
    const offset = header + (next() % 4 === 0 ? data.length + next() % 64 : next() % data.length);
    images.push({ x: next() % 24, y: next() % 24, width, height, offset });
  }
  // Every fourth image stored: its length is exactly width x height.
  for (let i = 0; i + 1 < imageCount; i += 4) {
    const image = images[i];
    images[i + 1].offset = image.offset + image.width * image.height;
  }
  return buildArchive(20, 16, images, data);
}

test('random archives decode as natively in any order (past the core\'s checkpoints)', async (t) => {
  for (const seed of [1, 2, 3]) {
    const archive = randomArchive(seed, 300);
    await t.test(`seed ${seed}`, (t) => assertMatchesNative(
      t, archive, buildPalette(seed), buildPalette(seed + 100), shuffled(seed)));
  }
});

test('warnings name what the command line would pass over in silence', async () => {
  const core = await loadCore();
  const palette = buildPalette(7);
  const image = { x: 0, y: 0, width: 2, height: 1 };
  const cases = [
    { what: 'a sound archive', archive: buildArchive(4, 4, [{ ...image, offset: 12 }], Buffer.from([1, 2])),
      palettes: [palette, palette], expect: [] },
    { what: 'an index cut short', archive: Buffer.from([0, 3, 4, 4, 0, 0, 2, 1]),
      palettes: [palette, palette], expect: [/index of 3 images runs past the end.*needs 28 bytes, the file has 8/] },
    { what: 'data past the end and at 2 GiB',
      archive: buildArchive(4, 4, [{ ...image, offset: 28 }, { ...image, offset: 40 }, { ...image, offset: 0x80000000 }], Buffer.from([1, 2])),
      palettes: [palette, palette], expect: [/^2 images have data outside the file \(the first is image 1\)/] },
    { what: 'short palettes', archive: buildArchive(4, 4, [{ ...image, offset: 12 }], Buffer.from([1, 2])),
      palettes: [palette.subarray(0, 100), Buffer.concat([palette, Buffer.from([0])])],
      expect: [/^Palette 1 has 100 bytes, not 2,058/, /^Palette 2 has 2,059 bytes, not 2,058/] },
    { what: 'a frame without pixels', archive: buildArchive(0, 9, [{ ...image, offset: 12 }], Buffer.from([1, 2])),
      palettes: [palette, palette], expect: [/frame is 0 x 9 pixels: every image is empty/] },
  ];
  for (const { what, archive, palettes, expect } of cases) {
    const view = new ArchiveView(core, palettes[0], palettes[1], archive);
    const warnings = view.warnings();
    view.close();
    assert.equal(warnings.length, expect.length, `${what}: ${JSON.stringify(warnings)}`);
    expect.forEach((pattern, i) => assert.match(warnings[i], pattern, what));
  }
});

test('the index as the page shows it on hovering', async () => {
  const [archive, low, high] = readSample();
  const view = new ArchiveView(await loadCore(), low, high, archive);
  try {
    for (let n = 0; n < view.imageCount; n++) {
      const at = 4 + 8 * n;
      const entry = view.entry(n);
      assert.deepEqual([entry.x, entry.y, entry.width, entry.height, entry.offset],
        [archive[at], archive[at + 1], archive[at + 2], archive[at + 3], archive.readUInt32BE(at + 4)]);
      const next = n + 1 < view.imageCount ? archive.readUInt32BE(at + 12) : archive.length;
      assert.equal(entry.length, next - entry.offset);
      assert.equal(entry.stored, entry.length === entry.width * entry.height);
    }
    assert.deepEqual(inOrder(view.imageCount).filter((n) => view.entry(n).stored), [1, 4, 7]);
  } finally {
    view.close();
  }
});
