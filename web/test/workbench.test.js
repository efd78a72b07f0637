// The workbench: the inspector tells each pixel's entry and colour as sprite2bmp --indexed writes
// them, painting edits entries (also where two share a colour), and the archive packed from the
// painted frames equals what the native bmp2sprite packs from the same frames.
'use strict';
const assert = require('node:assert/strict');
const { execFileSync, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { describe, test } = require('node:test');
const { framePixels, pick, servedPage, waitDrawn } = require('./browser.js');
const {
  SAMPLE_FILES, freshFolder, readPng, samples, tool, webDir, writeIndexedPng,
} = require('./support.js');

const sampleFiles = SAMPLE_FILES.map((name) => path.join(samples, name));
const bmp2sprite = path.join(path.dirname(tool), 'bmp2sprite');
const AXE = require.resolve('axe-core/axe.min.js');

// A folder holding the archive and its palettes under the sample's names.
function folderWith(t, [archive, first, second]) {
  const dir = freshFolder(t);
  [archive, first, second].forEach((bytes, i) => fs.writeFileSync(path.join(dir, SAMPLE_FILES[i]), bytes));
  return dir;
}

// Every frame as the native sprite2bmp -f png --indexed writes it: { width, height, entries,
// palette, transparency }.
function indexedNatively(t, files) {
  const dir = folderWith(t, files);
  execFileSync(tool, ['-f', 'png', '--indexed', ...SAMPLE_FILES], { cwd: dir });
  return fs.readdirSync(dir).filter((name) => /^walk_\d+\.png$/.test(name))
    .sort((a, b) => Number(a.match(/\d+/)[0]) - Number(b.match(/\d+/)[0]))
    .map((name) => readPng(fs.readFileSync(path.join(dir, name))));
}

// The native bmp2sprite over what the native sprite2bmp writes, frame 3 replaced by an indexed
// PNG of `entries` with the colour table of `like`: the archive it packs.
function packNatively(t, files, like, entries) {
  const dir = folderWith(t, files);
  execFileSync(tool, SAMPLE_FILES, { cwd: dir });
  fs.rmSync(path.join(dir, 'walk_3.bmp'));
  fs.writeFileSync(path.join(dir, 'walk_3.png'),
    writeIndexedPng(like.width, like.height, entries, like.palette, like.transparency));
  const run = spawnSync(bmp2sprite, SAMPLE_FILES, { cwd: dir });
  assert.equal(run.status, 0, run.stderr.toString());
  return fs.readFileSync(path.join(dir, 'walk.dat'));
}

const hex = (palette, entry) => `#${[...palette.subarray(3 * entry, 3 * entry + 3)]
  .map((v) => v.toString(16).padStart(2, '0')).join('')}`;

// What the inspector says of a pixel, from sprite2bmp's indexed file.
function inspected(frame, x, y) {
  const entry = frame.entries[y * frame.width + x];
  const transparent = entry < frame.transparency.length && frame.transparency[entry] === 0;
  return `x ${x}, y ${y}: entry ${entry}, ${hex(frame.palette, entry)}${transparent ? ', drawn transparent' : ''}`;
}

// Every pixel joined to pixel `at` by sides and of its entry takes `entry`.
function fillModel(entries, width, at, entry) {
  const from = entries[at];
  const todo = [at];
  while (todo.length > 0 && from !== entry) {
    const i = todo.pop();
    if (entries[i] !== from) continue;
    entries[i] = entry;
    const x = i % width;
    if (x > 0) todo.push(i - 1);
    if (x + 1 < width) todo.push(i + 1);
    if (i >= width) todo.push(i - width);
    if (i + width < entries.length) todo.push(i + width);
  }
}

describe('the workbench', () => {
  const suite = servedPage(webDir);

  // The page with `files` (the sample's by default) open and frame n in the workbench.
  async function openOn(t, n, files = sampleFiles) {
    const page = await suite.browser.context.newPage();
    const problems = [];
    page.on('pageerror', (error) => problems.push(error.message));
    await page.goto(suite.server.url);
    await pick(page, files);
    await waitDrawn(page, n);
    await page.click(`.cell[data-frame="${n}"] .picture`);
    await page.click('#workbench-toggle');
    await page.waitForFunction((frame) => document.getElementById('wb-title-frame').textContent === `: frame ${frame}` &&
      document.getElementById('wb-pixel').textContent !== '', n);
    return { page, problems };
  }

  async function pointAt(page, x, y) {
    const box = await page.$eval('#wb-canvas', (c) => {
      c.scrollIntoView({ block: 'center' });
      const r = c.getBoundingClientRect();
      return { left: r.left, top: r.top, scale: r.width / (c.width / Number(document.getElementById('wb-zoom').value)) };
    });
    await page.mouse.move(box.left + (x + 0.5) * box.scale, box.top + (y + 0.5) * box.scale);
  }

  async function clickAt(page, x, y) {
    await pointAt(page, x, y);
    await page.mouse.down();
    await page.mouse.up();
  }

  async function packAndDownload(page) {
    await page.click('#wb-pack');
    await page.waitForFunction(() => !document.getElementById('download-repacked').disabled);
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download-repacked')]);
    return fs.readFileSync(await download.path());
  }

  test('the inspector tells the entry and colour of pixels as sprite2bmp --indexed writes them', async (t) => {
    const files = sampleFiles.map((f) => fs.readFileSync(f));
    const frames = indexedNatively(t, files);
    const { page, problems } = await openOn(t, 5, sampleFiles);
    const frame = frames[5];
    const { width, height } = frame;
    const transparentAt = frame.entries.findIndex((e) => e < frame.transparency.length && frame.transparency[e] === 0);
    const coveredAt = frame.entries.findIndex((e) => !(e < frame.transparency.length && frame.transparency[e] === 0));
    const pixels = [[0, 0], [width - 1, height - 1], [transparentAt % width, Math.floor(transparentAt / width)],
      [coveredAt % width, Math.floor(coveredAt / width)], [Math.floor(width / 2), Math.floor(height / 2)]];
    for (const [x, y] of pixels) {
      await pointAt(page, x, y);
      assert.equal(await page.textContent('#wb-pixel'), inspected(frame, x, y));
    }
    // The keyboard cursor tells the same once the pointer has gone.
    await page.mouse.move(0, 0);
    await page.focus('#wb-canvas');
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('ArrowDown');
    assert.equal(await page.textContent('#wb-pixel'), inspected(frame, 1, 1));
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('painting by mouse and keyboard, undo and fill pack as the native bmp2sprite packs the same frame', async (t) => {
    const files = sampleFiles.map((f) => fs.readFileSync(f));
    const frames = indexedNatively(t, files);
    const frame = frames[3];
    const { width } = frame;
    const opaque = (e) => !(e < frame.transparency.length && frame.transparency[e] === 0);
    const covered = [...frame.entries.keys()].filter((i) => opaque(frame.entries[i]));
    const paint = [...Array(256).keys()].find((e) => e > 0 && opaque(e) && !frame.entries.includes(e));
    const fillWith = [...Array(256).keys()].find((e) => e > paint && opaque(e) && !frame.entries.includes(e));
    const expected = Uint8Array.from(frame.entries);

    const { page, problems } = await openOn(t, 3);
    await page.click(`#wb-palette .swatch[data-entry="${paint}"]`);
    // Three pixels by mouse, each a step.
    const clicked = [covered[0], covered[Math.floor(covered.length / 2)], covered[covered.length - 1]];
    for (const i of clicked) {
      await clickAt(page, i % width, Math.floor(i / width));
      expected[i] = paint;
    }
    // Two by keyboard from the last, to its left and then above; the second is undone.
    const last = clicked[2];
    await page.keyboard.press('ArrowLeft');
    await page.keyboard.press('Space');
    expected[last - 1] = paint;
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('Enter');
    await page.keyboard.press('Control+z');
    // The fill from the top left corner.
    await page.click('#wb-fill');
    await page.click(`#wb-palette .swatch[data-entry="${fillWith}"]`);
    await clickAt(page, 0, 0);
    fillModel(expected, width, 0, fillWith);
    assert.equal(await page.$eval('.cell[data-frame="3"]', (cell) => cell.classList.contains('edited')), true);

    const packed = await packAndDownload(page);
    assert.ok(packed.equals(packNatively(t, files, frame, expected)), 'the page packs what bmp2sprite packs');
    // The list of changed frames leads to the frame, with the pixels the packing changed.
    const changed = expected.filter((e, i) => e !== frame.entries[i]).length;
    await page.click('#changed-frames button[data-frame="3"]');
    await page.waitForFunction(() => document.getElementById('wb-diff-note').textContent.endsWith('outlined.'));
    assert.equal(await page.textContent('#wb-diff-note'), `${changed} pixels hold another entry in the packed archive, outlined.`);
    assert.equal(await page.textContent('#wb-title-frame'), ': frame 3');
    const back = indexedNatively(t, [packed, files[1], files[2]]);
    assert.deepEqual(back[3].entries, expected, 'sprite2bmp gives back the painted entries');
    for (const n of [0, 1, 2, 4, 5, 6, 7]) assert.deepEqual(back[n].entries, frames[n].entries, `frame ${n}`);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('an entry that shares its colour with another stays itself through the packed archive', async (t) => {
    const [archive, low, high] = sampleFiles.map((f) => fs.readFileSync(f));
    const frames = indexedNatively(t, [archive, low, high]);
    const used = new Set(frames.flatMap((f) => [...f.entries]));
    const transparent = (e) => e < frames[0].transparency.length && frames[0].transparency[e] === 0;
    // Entry `twin` of the first palette takes the colour of `original`, an entry frame 3 uses.
    const original = [...frames[3].entries].find((e) => e < 128 && !transparent(e));
    const twin = [...Array(128).keys()].find((e) => e > 0 && !used.has(e) && !transparent(e));
    const shared = Buffer.from(low);
    shared.copy(shared, 10 + 8 * twin, 10 + 8 * original, 10 + 8 * original + 8);
    const dir = folderWith(t, [archive, shared, high]);
    const files = SAMPLE_FILES.map((name) => path.join(dir, name));
    const sharedFrames = indexedNatively(t, [archive, shared, high]);
    assert.equal(hex(sharedFrames[3].palette, twin), hex(sharedFrames[3].palette, original));

    const { page, problems } = await openOn(t, 3, files);
    await page.click(`#wb-palette .swatch[data-entry="${twin}"]`);
    const at = frames[3].entries.indexOf(original);
    await clickAt(page, at % frames[3].width, Math.floor(at / frames[3].width));
    const expected = Uint8Array.from(frames[3].entries);
    expected[at] = twin;
    const packed = await packAndDownload(page);
    assert.ok(packed.equals(packNatively(t, [archive, shared, high], sharedFrames[3], expected)));
    assert.deepEqual(indexedNatively(t, [packed, shared, high])[3].entries, expected);
    // No colour changed, yet the list of changed frames leads to the one pixel.
    await page.click('#changed-frames button[data-frame="3"]');
    await page.waitForFunction(() => document.getElementById('wb-diff-note').textContent.endsWith('outlined.'));
    assert.equal(await page.textContent('#wb-diff-note'), '1 pixel holds another entry in the packed archive, outlined.');
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('undoing every step of more than a hundred gives the archive\'s frame back; redo paints again', async (t) => {
    const frame = indexedNatively(t, sampleFiles.map((f) => fs.readFileSync(f)))[2];
    const paint = [...Array(256).keys()].find((e) => e > 0 && !frame.entries.includes(e) &&
      !(e < frame.transparency.length && frame.transparency[e] === 0));
    const { page, problems } = await openOn(t, 2);
    // The frame as the grid shows it, drawn by the core from the entries it holds.
    const grid = async () => Buffer.from(await framePixels(page, 2));
    const settled = async (want, what) => {
      for (let i = 0; i < 50 && !want(await grid()); i++) await page.waitForTimeout(100);
      assert.ok(want(await grid()), what);
    };
    const before = await grid();
    await page.click(`#wb-palette .swatch[data-entry="${paint}"]`);
    await page.focus('#wb-canvas');
    // Each step paints a pixel of another entry, along the rows from the top left one.
    const steps = 120;
    assert.ok(frame.width * frame.height >= steps);
    for (let i = 0; i < steps; i++) {
      await page.keyboard.press('Space');
      const row = Math.floor(i / frame.width);
      const endOfRow = i % frame.width === frame.width - 1;
      await page.keyboard.press(endOfRow ? 'ArrowDown' : row % 2 === 0 ? 'ArrowRight' : 'ArrowLeft');
    }
    await settled((now) => !now.equals(before), 'the grid shows the painted frame');
    const painted = await grid();
    assert.equal(await page.$eval('.cell[data-frame="2"]', (cell) => cell.classList.contains('edited')), true);
    for (let i = 0; i < steps - 1; i++) await page.keyboard.press('Control+z');
    await settled((now) => !now.equals(before) && !now.equals(painted), 'one step is left');
    await page.keyboard.press('Control+z');
    await settled((now) => now.equals(before), 'every step undone');
    assert.equal(await page.$eval('.cell[data-frame="2"]', (cell) => cell.classList.contains('edited')), false);
    assert.equal(await page.isDisabled('#wb-pack'), true);
    for (let i = 0; i < steps; i++) await page.keyboard.press('Control+y');
    await settled((now) => now.equals(painted), 'every step redone');
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('axe-core finds nothing serious with the frame view, the palette and the tools in use', async (t) => {
    const { page } = await openOn(t, 1);
    await page.check('#wb-box');
    await page.check('#wb-onion');
    await page.check('input[name="wb-background"][value="magenta"]');
    await page.focus('#wb-palette .swatch[tabindex="0"]');
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('Enter');
    await clickAt(page, 1, 1);
    await page.addScriptTag({ path: AXE });
    const violations = await page.evaluate(async () => (await window.axe.run(document)).violations);
    assert.deepEqual(violations.filter((v) => v.impact === 'serious' || v.impact === 'critical')
      .map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`), []);
    await page.close();
  });
});
