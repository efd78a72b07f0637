// The WebAssembly core against the native tools: the same pixels for every image, whatever order
// the page asks for them in, the same sprite sheet and JSON as --sheet, the same animation,
// palette files and indexed PNG files as --animate, --palette-out and -f png --indexed, and the
// same archive or refusal as bmp2sprite.
'use strict';
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { test } = require('node:test');
const {
  ArchiveView, SAMPLE_FILES, assertSamePixels, bmpToRgba, buildArchive, buildPalette, probeArchive, writePng,
  convertNatively, freshFolder, loadCore, random, readPng, root, samples, sheetNatively, splitFuzzInput, tool,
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
// decoder's kept values in every state, which the next image depends on. Unless `pastTheEnd` is
// false, a quarter of the images have their data past the end of the file; else every image's
// data starts inside it.
function randomArchive(seed, imageCount, pastTheEnd = true) {
  const next = random(seed);
  const size = 3000;
  const data = Buffer.from(Array.from({ length: pastTheEnd ? size : size + 1200 }, () => next() & 0xFF));
  const header = 4 + 8 * imageCount;
  const images = [];
  for (let i = 0; i < imageCount; i++) {
    const width = next() % 24;
    const height = next() % 24;
    // A quarter past the end of the file, where every read fails and the kept values decide.
    const past = next() % 4 === 0 && pastTheEnd;
    const offset = header + (past ? size + next() % 64 : next() % size);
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
      assert.equal(entry.encoding, entry.length === entry.width * entry.height ? 'stored' : 'run-length');
    }
    const stored = inOrder(view.imageCount).filter((n) => view.entry(n).encoding === 'stored');
    assert.deepEqual(stored, [1, 4, 7]);
  } finally {
    view.close();
  }
});

// The sheet as the worker makes it against `sprite2bmp --sheet`: the same JSON and the same PNG
// file, byte for byte, or a refusal from both. Frames are decoded for the grid in between, as
// scrolling does while the sheet is made.
async function assertSheetMatchesNative(t, archive, firstPalette, secondPalette, name = 'a.dat') {
  const native = sheetNatively(freshFolder(t), archive, firstPalette, secondPalette, name);
  const view = new ArchiveView(await loadCore(), firstPalette, secondPalette, archive,
    { archive: name, palettes: ['low.pal', 'high.pal'] });
  try {
    const count = view.imageCount;
    const next = random(archive.length);
    const scroll = () => { if (count > 0) view.decode(next() % count); };
    while (view.measured < count) {
      view.measureSheet(view.measured + 1 + next() % 16);
      scroll();
    }
    const sheet = view.sheetLayout();
    if (native.refused) {
      assert.ok(sheet.refusal && native.stderr.endsWith(`sprite2bmp: ${sheet.refusal}\n`),
        `${name}: ${sheet.refusal} / ${native.stderr}`);
      return;
    }
    assert.equal(sheet.refusal, null, name);
    assert.deepEqual(JSON.parse(sheet.json), JSON.parse(native.json), name);
    assert.equal(sheet.json, native.json, name);
    assert.deepEqual([sheet.width, sheet.height], [native.png.width, native.png.height]);
    assert.ok(Buffer.from(view.sheetPng()).equals(native.bytes), `${name}: the sheet's PNG file`);
  } finally {
    view.close();
  }
}

test('the sheet and its JSON are those of sprite2bmp --sheet, under any archive name', async (t) => {
  const [archive, low, high] = readSample();
  const names = ['walk.dat', 'walk', 'walk.', '.dat', 'old.set.walk', 'a.b:walk', 'a:walk.dat',
    'c\\walk.f', 'wälk "1".dat'];
  for (const name of names) await assertSheetMatchesNative(t, archive, low, high, name);
});

test('the sheets of the fuzz corpus, the crashers and random archives are as natively made', async (t) => {
  const inputs = [];
  for (const folder of ['crashers', 'corpus']) {
    const dir = path.join(root, 'fuzz', folder);
    for (const name of fs.readdirSync(dir).sort()) {
      if (!name.endsWith('.md')) inputs.push([`${folder}/${name}`, fs.readFileSync(path.join(dir, name))]);
    }
  }
  assert.ok(inputs.some(([name]) => name === 'crashers/sheet_skipped_invisible_images_before_data_past_the_end'));
  for (const [name, bytes] of inputs) {
    await t.test(name, (t) => assertSheetMatchesNative(t, ...splitFuzzInput(bytes)));
  }
  // 3,000 images: a picture that deflates past zlib's window and the writer's output block.
  for (const [seed, count] of [[1, 300], [2, 300], [3, 3000]]) {
    await t.test(`random archive ${seed}, ${count} images`, (t) => assertSheetMatchesNative(
      t, randomArchive(seed, count), buildPalette(seed), buildPalette(seed + 100)));
  }
});

// The core's animation of images from..to at `fps`, made `step` frames a call, its palette
// files and its indexed PNG of each of those images, against sprite2bmp --animate --fps FPS
// --frames FROM-TO --palette-out and -f png --indexed on the same files: the same bytes, or no
// file where it writes none.
async function assertFilesMatchNative(t, [archive, first, second], { from, to, fps, step }) {
  const dir = freshFolder(t);
  fs.writeFileSync(path.join(dir, 'a.dat'), archive);
  fs.writeFileSync(path.join(dir, 'low.pal'), first);
  fs.writeFileSync(path.join(dir, 'high.pal'), second);
  const native = (...options) => {
    const run = spawnSync(tool, ['--force', ...options, '--', 'a.dat', 'low.pal', 'high.pal'], { cwd: dir });
    assert.equal(run.status, 0, run.stderr.toString());
  };
  native('--animate', '--palette-out', 'a.act');
  native('--animate', '--fps', String(fps), '--frames', `${from}-${to}`, '--palette-out', 'a.gpl');
  native('-f', 'png', '--indexed', '--frames', `${from}-${to}`, '-o', 'indexed');
  const written = path.join(dir, 'a.png');
  const view = new ArchiveView(await loadCore(), first, second, archive,
    { archive: 'a.dat', palettes: ['low.pal', 'high.pal'] });
  try {
    const { count, bytes } = view.animationBegin(from, to, fps);
    assert.equal(count > 0, fs.existsSync(written), 'an animation exactly where the tool writes one');
    if (count > 0) {
      // Made from the last range back, as two workers make them out of order, and joined in order.
      const ranges = [];
      for (let done = 0; done < count; done = Math.min(count, done + step)) ranges.push([done, Math.min(count, done + step)]);
      const made = ranges.reverse().map(([start, end]) => view.animationAdd(start, end)).reverse();
      const pieces = [bytes, ...made];
      assert.ok(Buffer.concat(pieces).equals(fs.readFileSync(written)), 'the animation');
    }
    for (const kind of ['gpl', 'act']) {
      assert.ok(Buffer.from(view.paletteFile(kind)).equals(fs.readFileSync(path.join(dir, `a.${kind}`))), kind);
    }
    for (let n = from; n <= to; n++) {
      const png = view.indexedPng(n);
      const file = path.join(dir, 'indexed', `a_${n}.png`);
      assert.equal(png !== null, fs.existsSync(file), `a PNG of image ${n} exactly where the tool writes one`);
      if (png) assert.ok(Buffer.from(png).equals(fs.readFileSync(file)), `image ${n} as -f png --indexed`);
    }
  } finally {
    view.close();
  }
}

test('the animation, the palette files and indexed PNGs are those of sprite2bmp --animate, --palette-out and --indexed', async (t) => {
  const inputs = [
    ['sample, all frames', readSample(), { from: 0, to: 7, fps: 10, step: 8 }],
    ['sample, a range', readSample(), { from: 2, to: 5, fps: 23, step: 3 }],
    ['sample, one frame', readSample(), { from: 7, to: 7, fps: 60, step: 1 }],
  ];
  for (const seed of [1, 2]) {
    inputs.push([`random archive ${seed}`, [randomArchive(seed, 300), buildPalette(seed), buildPalette(seed + 100)],
      { from: 70 * seed, to: 299, fps: seed, step: 7 }]);
  }
  const corpus = path.join(root, 'fuzz', 'corpus');
  for (const name of fs.readdirSync(corpus).sort().slice(0, 40)) {
    const files = splitFuzzInput(fs.readFileSync(path.join(corpus, name)));
    const count = files[0].length >= 2 ? files[0].readUInt16BE(0) : 0;
    if (count > 0 && count < 2000) inputs.push([name, files, { from: 0, to: count - 1, fps: 12, step: 8 }]);
  }
  for (const [name, files, range] of inputs) await t.test(name, (t) => assertFilesMatchNative(t, files, range));
});

// bmp2sprite in `dir`, where convertNatively() wrote the frames of a.dat: { status, message,
// archive }.
function packNatively(dir) {
  const bmp2sprite = path.join(path.dirname(tool), 'bmp2sprite');
  const run = spawnSync(bmp2sprite, ['a.dat', 'low.pal', 'high.pal'], { cwd: dir });
  const message = run.stderr.toString().replace(/^bmp2sprite: /, '').replace(/\n$/, '');
  return { status: run.status, message, archive: run.status === 0 ? fs.readFileSync(path.join(dir, 'a.dat')) : null };
}

test('packing in the core is bmp2sprite over the frames sprite2bmp writes: the same archive or refusal', async (t) => {
  const corpus = path.join(root, 'fuzz', 'corpus');
  const inputs = [['sample', readSample()]];
  for (const seed of [1, 2, 3]) {
    inputs.push([`random archive ${seed}`, [randomArchive(seed, 300, false), buildPalette(seed), buildPalette(seed + 100)]]);
  }
  for (const name of fs.readdirSync(corpus).sort()) inputs.push([name, splitFuzzInput(fs.readFileSync(path.join(corpus, name)))]);
  let packed = 0;
  for (const [name, [archive, first, second]] of inputs) {
    const dir = freshFolder(t);
    convertNatively(dir, archive, first, second);
    const native = packNatively(dir);
    const view = new ArchiveView(await loadCore(), first, second, archive,
      { archive: 'a.dat', palettes: ['low.pal', 'high.pal'] });
    try {
      const page = view.repack([]);
      assert.deepEqual([page.status, page.messages], [native.status, [native.message]], name);
      if (native.status === 0) {
        assert.ok(Buffer.from(page.archive).equals(native.archive), `${name}: the archive`);
        packed += 1;
      }
    } finally {
      view.close();
    }
  }
  assert.ok(packed >= 8, `only ${packed} inputs packed`);
});

test('a sheet packs in the core as bmp2sprite --sheet packs it, one page or several', async (t) => {
  const inputs = [['sample', readSample()], ['random archive 1', [randomArchive(1, 300, false), buildPalette(1), buildPalette(101)]]];
  for (const [name, [archive, first, second]] of inputs) {
    for (const pages of [[], ['--max-size', '128']]) {
      const dir = freshFolder(t);
      fs.writeFileSync(path.join(dir, 'a.dat'), archive);
      fs.writeFileSync(path.join(dir, 'low.pal'), first);
      fs.writeFileSync(path.join(dir, 'high.pal'), second);
      const written = spawnSync(tool, ['--force', '--sheet', ...pages, 'a.dat', 'low.pal', 'high.pal'], { cwd: dir });
      assert.equal(written.status, 0, written.stderr.toString());
      // Dropped in reverse name order, with a file the sheet does not name.
      const sheetFiles = fs.readdirSync(dir).filter((f) => /\.(json|png)$/.test(f)).sort().reverse();
      const description = sheetFiles.filter((f) => f.endsWith('.json')).at(-1);
      if (pages.length > 0) assert.equal(description, 'a-0.json', `${name}: pages`);
      const bmp2sprite = path.join(path.dirname(tool), 'bmp2sprite');
      const run = spawnSync(bmp2sprite, ['--sheet', description, 'a.dat', 'low.pal', 'high.pal'], { cwd: dir });
      const message = run.stderr.toString().replace(/^bmp2sprite: /, '').replace(/\n$/, '');
      assert.equal(run.status, 0, message);
      const view = new ArchiveView(await loadCore(), first, second, archive,
        { archive: 'a.dat', palettes: ['low.pal', 'high.pal'] });
      try {
        const dropped = sheetFiles.map((f) => ({ name: f, bytes: fs.readFileSync(path.join(dir, f)) }));
        const page = view.repack([...dropped, { name: 'notes.txt', bytes: Buffer.from('x') }]);
        const what = `${name} ${pages.join(' ')}`;
        assert.deepEqual([page.status, page.messages], [run.status, [message]], what);
        assert.ok(Buffer.from(page.archive).equals(fs.readFileSync(path.join(dir, 'a.dat'))), `${what}: the archive`);
        assert.deepEqual(page.changes, [{ name: 'notes.txt', frame: null, unused: true }], what);
      } finally {
        view.close();
      }
    }
  }
});

test('the probe of a dropped file tells what opening it tells, from its header and index alone', async () => {
  const core = await loadCore();
  const [archive, low, high] = readSample();
  const paletteSized = buildArchive(4, 4, [{ x: 0, y: 0, width: 4, height: 4, offset: 12 }], Buffer.alloc(2058 - 12, 1));
  const inputs = [['walk.dat', archive], ['walk-low.pal', low], ['walk-high.pal', high], ['tiny.dat', Buffer.from([0, 1, 9])],
    ['empty', Buffer.alloc(0)], ['small.pal', paletteSized], ['none.dat', Buffer.from([0, 0, 8, 8])]];
  const corpus = path.join(root, 'fuzz', 'corpus');
  for (const name of fs.readdirSync(corpus).sort().slice(0, 40)) inputs.push([name, splitFuzzInput(fs.readFileSync(path.join(corpus, name)))[0]]);
  const none = new Uint8Array(0);
  for (const [name, bytes] of inputs) {
    const opened = new ArchiveView(core, none, none, bytes, { archive: name, palettes: ['', ''] });
    try {
      assert.deepEqual(probeArchive(core, bytes, name), { notAnArchive: opened.not_an_archive, images: opened.imageCount }, name);
    } finally {
      opened.close();
    }
  }
});

test('packing in the core takes --nearest and --alpha-threshold as bmp2sprite does, and refuses files none of which is a frame', async (t) => {
  const [archive, low, high] = readSample();
  const core = await loadCore();
  const view = new ArchiveView(core, low, high, archive, { archive: 'a.dat', palettes: ['low.pal', 'high.pal'] });
  t.after(() => view.close());
  // Frame 3 with one pixel of a colour no palette has, or half transparent.
  const edited = (pixel) => {
    const rgba = Buffer.from(view.decode(3));
    const at = 4 * (view.frameWidth * 20 + 20);
    rgba.set(pixel, at);
    return writePng(view.frameWidth, view.frameHeight, rgba);
  };
  const odd = edited([1, 254, 3, 255]);
  const half = edited([1, 254, 3, 128]);
  const cases = [
    [odd, [], {}], [odd, ['--nearest'], { nearest: true }],
    [half, [], {}], [half, ['--alpha-threshold', '100'], { alphaThreshold: 100 }],
    [half, ['--alpha-threshold', '200'], { alphaThreshold: 200 }],
    [half, ['--nearest', '--alpha-threshold', '0'], { nearest: true, alphaThreshold: 0 }],
  ];
  const statuses = new Set();
  for (const [png, flags, options] of cases) {
    const dir = freshFolder(t);
    convertNatively(dir, archive, low, high);
    fs.rmSync(path.join(dir, 'a_3.bmp'));
    fs.writeFileSync(path.join(dir, 'a_3.png'), png);
    const run = spawnSync(path.join(path.dirname(tool), 'bmp2sprite'), [...flags, 'a.dat', 'low.pal', 'high.pal'], { cwd: dir });
    const message = run.stderr.toString().replace(/^bmp2sprite: /gm, '').replace(/\n$/, '');
    const page = view.repack([{ name: 'a_3.png', bytes: png }], options);
    const what = `${png === odd ? 'another colour' : 'half transparent'} ${flags.join(' ')}`;
    assert.deepEqual([page.status, page.messages.join('\n')], [run.status, message], what);
    if (run.status === 0) assert.ok(Buffer.from(page.archive).equals(fs.readFileSync(path.join(dir, 'a.dat'))), what);
    statuses.add(run.status);
  }
  assert.deepEqual([...statuses].sort(), [0, 1], 'both packed and refused cases');
  // A browser's name for a second download, or anything else no frame has: nothing is packed.
  for (const dropped of [[{ name: 'a_3 (1).png', bytes: odd }], [{ name: 'notes.txt', bytes: Buffer.from('x') }, { name: 'b_3.png', bytes: odd }]]) {
    const page = view.repack(dropped);
    assert.equal(page.status, 1, dropped[0].name);
    assert.equal(page.archive, null);
    assert.match(page.messages.join('\n'), /^No dropped file is named as one of this archive's frames \(a_N\.png or a_N\.bmp/);
    assert.deepEqual(page.changes.map((c) => c.frame), dropped.map(() => null));
  }
  const beyond = view.repack([{ name: 'a_3.png', bytes: half }], { alphaThreshold: 256 });
  assert.deepEqual([beyond.status, beyond.messages], [1, ['--alpha-threshold takes 0 to 255, not 256']]);
});

test('the indexed PNG of a frame is named apart from its colour PNG, as the page offers both', async () => {
  const [archive, low, high] = readSample();
  for (const [name, colour, indexed] of [['walk.dat', 'walk_3.png', 'walk_3.indexed.png'], ['dir/x.y.dat', 'x.y_3.png', 'x.y_3.indexed.png']]) {
    const view = new ArchiveView(await loadCore(), low, high, archive, { archive: name, palettes: ['l.pal', 'h.pal'] });
    try {
      assert.deepEqual([view.fileName(3), view.indexedName(3)], [colour, indexed], name);
    } finally {
      view.close();
    }
  }
});

// Every frame's palette entries as the native sprite2bmp -f png --indexed writes them.
function entriesNatively(t, archive, first, second) {
  const dir = freshFolder(t);
  [['a.dat', archive], ['low.pal', first], ['high.pal', second]].forEach(([name, bytes]) => fs.writeFileSync(path.join(dir, name), bytes));
  const run = spawnSync(tool, ['-f', 'png', '--indexed', 'a.dat', 'low.pal', 'high.pal'], { cwd: dir });
  assert.equal(run.status, 0, run.stderr.toString());
  return fs.readdirSync(dir).filter((name) => /^a_\d+\.png$/.test(name))
    .sort((a, b) => Number(a.match(/\d+/)[0]) - Number(b.match(/\d+/)[0]))
    .map((name) => readPng(fs.readFileSync(path.join(dir, name))).entries);
}

// The pixels the packed archive holds other entries in are those sprite2bmp --indexed tells apart
// between the two archives, every painted pixel among them.
test('what a packing changed is read back from the packed archive, entry for entry', async (t) => {
  const [archive, first, second] = readSample();
  const before = entriesNatively(t, archive, first, second);
  const view = new ArchiveView(await loadCore(), first, second, archive,
    { archive: 'walk.dat', palettes: ['walk-low.pal', 'walk-high.pal'] });
  try {
    assert.equal(view.repackDiff(0), null, 'nothing is packed yet');
    const opaque = [...Array(256).keys()].filter((e) => !view.transparent.includes(e));
    for (const seed of [1, 2, 3]) {
      const next = random(seed);
      const n = next() % view.imageCount;
      const entries = view.entries(n);
      const painted = [];
      for (let k = 0; k < 1 + (next() % 40); k++) {
        const i = next() % entries.length;
        const entry = opaque[next() % opaque.length];
        if (entry === before[n][i]) continue;
        entries[i] = entry;
        painted.push(i);
      }
      assert.ok(view.setEntries(n, entries));
      const packed = view.repack([]);
      assert.equal(packed.status, 0, packed.messages.join(' '));
      const after = entriesNatively(t, Buffer.from(packed.archive), first, second);
      for (let m = 0; m < view.imageCount; m++) {
        const diff = view.repackDiff(m);
        const marked = [...diff.keys()].filter((i) => diff[i] === 1);
        const differ = [...diff.keys()].filter((i) => before[m][i] !== after[m][i]);
        assert.deepEqual(marked, differ, `seed ${seed}, frame ${m}`);
        if (m === n) assert.ok(painted.every((i) => diff[i] === 1), `seed ${seed}: every painted pixel`);
      }
      assert.ok(view.setEntries(n, null));
    }
  } finally {
    view.close();
  }
});
