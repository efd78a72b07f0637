// The page in a real browser: the sample's frames as the native tool writes them, the player,
// the downloads (the sheet as --sheet makes it), errors and warnings in words, and archives
// built to exhaust the page.
'use strict';
const assert = require('node:assert/strict');
const { execFileSync, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { after, before, describe, test } = require('node:test');
const { strFromU8, unzipSync } = require('fflate');
const {
  assertPixels, canvasForm, framePixels, launch, listed, pick, serve, waitDrawn,
} = require('./browser.js');
const {
  SAMPLE_FILES, bmpToRgba, buildArchive, buildPalette, convertNatively, freshFolder, readPng, root,
  samples, sheetNatively, splitFuzzInput, tool, webDir, writePng,
} = require('./support.js');

const sampleFiles = SAMPLE_FILES.map((name) => path.join(samples, name));

// Writes the three inputs into `dir` under the names given; returns their paths.
function writeInputs(dir, names, parts) {
  return names.map((name, i) => {
    fs.writeFileSync(path.join(dir, name), parts[i]);
    return path.join(dir, name);
  });
}

// Every text the export status shows from now on, for the progress of long work.
async function recordStatus(page) {
  await page.evaluate(() => {
    const status = document.getElementById('export-status');
    window.statusSeen = [];
    new MutationObserver(() => window.statusSeen.push(status.textContent))
      .observe(status, { childList: true, characterData: true, subtree: true });
  });
  return () => page.evaluate(() => window.statusSeen);
}

describe('the page', () => {
  let server;
  let browser;
  let native;   // the sample's frames as the native tool writes them, as RGBA
  let work;

  before(async (t) => {
    server = await serve(webDir);
    browser = await launch();
    work = fs.mkdtempSync(path.join(require('node:os').tmpdir(), 'sprite2bmp-page-'));
    native = convertNatively(work, ...sampleFiles.map((f) => fs.readFileSync(f))).map(bmpToRgba);
  });
  after(async () => {
    if (browser) await browser.close();
    if (server) await server.close();
    fs.rmSync(work, { recursive: true, force: true });
  });

  async function openPage() {
    const page = await browser.context.newPage();
    const problems = [];
    page.on('pageerror', (error) => problems.push(error.message));
    await page.goto(server.url);
    return { page, problems };
  }

  test('shows every frame of the sample as the native tool writes it', async () => {
    const { page, problems } = await openPage();
    await pick(page, sampleFiles);
    for (let n = 0; n < native.length; n++) {
      await waitDrawn(page, n);
      const pixels = await framePixels(page, n);
      assertPixels(pixels, canvasForm(native[n].rgba), `frame ${n}`);
    }
    assert.match(await page.textContent('#summary'), /^8 images in frames of 48 x 48 pixels\./);
    assert.deepEqual(await listed(page, 'warnings'), []);
    assert.deepEqual(await listed(page, 'errors'), []);

    await page.hover('.cell[data-frame="1"] .picture');
    assert.match(await page.textContent('#hover-info'),
      /^Image 1: placed at \(\d+, \d+\), \d+ x \d+ pixels, stored, [\d,]+ bytes of data at offset [\d,]+\.$/);
    await page.hover('.cell[data-frame="2"] .picture');
    assert.match(await page.textContent('#hover-info'), /^Image 2: .*, run-length encoded, /);

    // Zoom scales the canvases on screen, not their pixels; the toggle changes the background.
    await page.$eval('#zoom', (zoom) => { zoom.value = '5'; zoom.dispatchEvent(new Event('input')); });
    await waitDrawn(page, 0);
    assert.deepEqual(await page.$eval('#grid canvas.row[data-row="0"]', (c) =>
      [c.height, c.getBoundingClientRect().height]), [48, 240]);
    assert.equal(await page.$eval('.cell[data-frame="0"] .picture', (p) => p.getBoundingClientRect().width), 240);
    const background = () => page.$eval('.cell[data-frame="0"] .picture', (c) => getComputedStyle(c).backgroundColor);
    await page.check('input[name="background"][value="magenta"]');
    assert.equal(await background(), 'rgb(255, 0, 255)');
    await page.check('input[name="background"][value="checkerboard"]');
    assert.notEqual(await background(), 'rgb(255, 0, 255)');
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('plays a range of frames, each shown as natively written', async () => {
    const { page } = await openPage();
    await pick(page, sampleFiles);
    await waitDrawn(page, 7);
    await page.fill('#play-from', '2');
    await page.fill('#play-to', '5');
    await page.fill('#play-fps', '30');
    await page.click('#play');
    const seen = new Set();
    while (seen.size < 4) {
      // Read the frame number and the pixels in one step, so that they belong together.
      const { frame, pixels } = await page.$eval('#player-canvas', (c) => ({
        frame: c.dataset.frame,
        pixels: Array.from(c.getContext('2d').getImageData(0, 0, c.width, c.height).data),
      }));
      if (frame === undefined) continue;
      const n = Number(frame);
      assert.ok(n >= 2 && n <= 5, `frame ${n} is outside the range`);
      assertPixels(Uint8Array.from(pixels), canvasForm(native[n].rgba), `player at frame ${n}`);
      seen.add(n);
    }
    await page.click('#play');
    assert.equal(await page.textContent('#play'), 'Play');
    await page.close();
  });

  test('the ZIP takes --frames, --indexed and --scale as sprite2bmp -f png does, the sheet --frames and --scale as --sheet does, and their refusals', async (t) => {
    const { page } = await openPage();
    await pick(page, sampleFiles);
    await waitDrawn(page, 3);
    const choices = [['1-2,5', true, 3], ['6-', false, 2], ['', true, 1], ['0,3', false, 8]];
    for (const [frames, indexed, scale] of choices) {
      const args = ['-f', 'png', ...(indexed ? ['--indexed'] : []), '--scale', String(scale),
        ...(frames ? ['--frames', frames] : [])];
      const dir = freshFolder(t);
      for (const file of sampleFiles) fs.copyFileSync(file, path.join(dir, path.basename(file)));
      execFileSync(tool, [...args, ...SAMPLE_FILES], { cwd: dir });
      const written = fs.readdirSync(dir).filter((name) => name.endsWith('.png'));
      await page.fill('#zip-frames', frames);
      await page[indexed ? 'check' : 'uncheck']('#zip-indexed');
      await page.fill('#zip-scale', String(scale));
      const [zip] = await Promise.all([page.waitForEvent('download'), page.click('#download-zip')]);
      const files = unzipSync(fs.readFileSync(await zip.path()));
      const what = args.join(' ');
      assert.deepEqual(Object.keys(files).sort(), written.sort(), what);
      for (const name of written) assert.ok(Buffer.from(files[name]).equals(fs.readFileSync(path.join(dir, name))), `${what}: ${name}`);
      // The sheet takes the same list and scale, as --sheet does.
      const sheetArgs = ['--sheet', '--scale', String(scale), ...(frames ? ['--frames', frames] : []), '-o', 'sheet'];
      execFileSync(tool, [...sheetArgs, ...SAMPLE_FILES], { cwd: dir });
      const [sheet] = await Promise.all([page.waitForEvent('download'), page.click('#download-sheet')]);
      const sheetFiles = unzipSync(fs.readFileSync(await sheet.path()));
      for (const name of ['walk.png', 'walk.json']) {
        assert.ok(Buffer.from(sheetFiles[name]).equals(fs.readFileSync(path.join(dir, 'sheet', name))), `${sheetArgs.join(' ')}: ${name}`);
      }
    }
    // A list the command line refuses is refused in its words, and nothing is saved.
    for (const frames of ['9', '3-1']) {
      const dir = freshFolder(t);
      for (const file of sampleFiles) fs.copyFileSync(file, path.join(dir, path.basename(file)));
      const run = spawnSync(tool, ['-f', 'png', '--frames', frames, ...SAMPLE_FILES], { cwd: dir });
      assert.notEqual(run.status, 0);
      const said = run.stderr.toString().split('\n')[0].replace(/^sprite2bmp: /, '');
      await page.fill('#zip-frames', frames);
      await page.click('#download-zip');
      await page.waitForSelector('#errors li');
      assert.deepEqual(await listed(page, 'errors'), [`Could not export: ${said}`], frames);
    }
    await page.close();
  });

  test('downloads one frame as PNG and all frames as a ZIP of PNGs, as sprite2bmp -f png writes them', async (t) => {
    const dir = freshFolder(t);
    for (const file of sampleFiles) fs.copyFileSync(file, path.join(dir, path.basename(file)));
    execFileSync(tool, ['-f', 'png', ...SAMPLE_FILES], { cwd: dir });
    const written = (name) => fs.readFileSync(path.join(dir, name));
    const { page } = await openPage();
    await pick(page, sampleFiles);
    await waitDrawn(page, 3);

    // Whichever background the page shows, the files are the command line's.
    for (const background of ['magenta', 'checkerboard']) {
      await page.check(`input[name="background"][value="${background}"]`);
      const [one] = await Promise.all([
        page.waitForEvent('download'), page.click('.cell[data-frame="3"] button')]);
      assert.equal(one.suggestedFilename(), 'walk_3.png');
      assert.ok(fs.readFileSync(await one.path()).equals(written('walk_3.png')), background);
    }
    const [all] = await Promise.all([page.waitForEvent('download'), page.click('#download-zip')]);
    assert.equal(all.suggestedFilename(), 'walk_png.zip');
    const files = unzipSync(fs.readFileSync(await all.path()));
    assert.deepEqual(Object.keys(files), native.map((_, n) => `walk_${n}.png`));
    native.forEach((_, n) => assert.ok(Buffer.from(files[`walk_${n}.png`]).equals(written(`walk_${n}.png`)),
      `walk_${n}.png`));
    await page.close();
  });

  test('downloads the sheet and its JSON as sprite2bmp --sheet makes them', async (t) => {
    // Images without visible pixels come before images whose data lies past the end of the file
    // and take their pixels from the decoder's state.
    const late = splitFuzzInput(fs.readFileSync(path.join(root, 'fuzz', 'crashers',
      'sheet_skipped_invisible_images_before_data_past_the_end')));
    const cases = [
      { stem: 'walk', files: sampleFiles, parts: sampleFiles.map((f) => fs.readFileSync(f)) },
      { stem: 'late', files: writeInputs(freshFolder(t), ['late.dat', 'one.pal', 'two.pal'], late), parts: late },
    ];
    for (const { stem, files, parts } of cases) {
      const native = sheetNatively(freshFolder(t), ...parts, `${stem}.dat`);
      assert.equal(native.refused, false, native.stderr);
      const { page, problems } = await openPage();
      await pick(page, files);
      await waitDrawn(page, 0);
      const seen = await recordStatus(page);
      const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download-sheet')]);
      assert.equal(download.suggestedFilename(), `${stem}_sheet.zip`);
      const zipped = unzipSync(fs.readFileSync(await download.path()));
      assert.deepEqual(Object.keys(zipped), [`${stem}.png`, `${stem}.json`]);
      assert.ok(Buffer.from(zipped[`${stem}.png`]).equals(native.bytes), `${stem}.png`);
      const json = strFromU8(zipped[`${stem}.json`]);
      assert.deepEqual(JSON.parse(json), JSON.parse(native.json), `${stem}.json`);
      assert.equal(json, native.json, `${stem}.json`);
      const count = Object.keys(JSON.parse(json).frames).length;
      assert.ok((await seen()).includes(`Sheet: measuring the images, ${count} of ${count}`), 'progress');
      assert.equal(await page.textContent('#export-status'), '');
      assert.equal(await page.isEnabled('#download-sheet'), true);
      assert.deepEqual(problems, []);
      await page.close();
    }
  });

  test('refuses a sheet larger than the command line makes, in words, and keeps answering', async (t) => {
    // 4,200 entries share one run-length picture that fills a 255 x 255 frame: more than 2^28
    // pixels of sheet from an archive of 70 KB.
    const rows = [];
    for (let r = 0; r <= 255; r++) {
      rows.push(0x7F, ...Array(127).fill(1), 0x7F, ...Array(127).fill(2), 0x01, 3, 0x00);
    }
    const count = 4200;
    const images = Array.from({ length: count }, () => ({ x: 0, y: 0, width: 255, height: 255, offset: 4 + 8 * count }));
    const parts = [buildArchive(255, 255, images, Buffer.from(rows)), buildPalette(1), buildPalette(2)];
    const native = sheetNatively(freshFolder(t), ...parts, 'big.dat');
    const [, pixels] = native.stderr.match(/'big\.dat': the sprite sheet would have (\d+) pixels, more than 268435456; no sheet written/);

    const { page, problems } = await openPage();
    await pick(page, writeInputs(freshFolder(t), ['big.dat', 'a.pal', 'b.pal'], parts));
    await waitDrawn(page, 0);
    const seen = await recordStatus(page);
    await page.click('#download-sheet');
    await page.waitForSelector('#errors li');
    const errors = await listed(page, 'errors');
    assert.equal(errors.length, 1);
    assert.deepEqual(errors, [`Could not make the sheet: 'big.dat': the sprite sheet would have ${pixels} ` +
      'pixels, more than 268435456; no sheet written']);
    assert.ok((await seen()).includes(`Sheet: measuring the images, ${count.toLocaleString('en')} of ` +
      `${count.toLocaleString('en')}`), 'progress while measuring');
    assert.equal(await page.isEnabled('#download-sheet'), true);
    await page.fill('#go-to', String(count - 1));
    await page.dispatchEvent('#go-to', 'change');
    await waitDrawn(page, count - 1);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('says in words what is missing or wrong, and remembers the palettes', async (t) => {
    // Opened as a file, the page cannot start its module and worker, and tells how to serve it.
    const { page: asFile } = await openPage();
    await asFile.goto(`file://${path.join(webDir, 'index.html')}`);
    assert.match(await asFile.textContent('#needs-server'), /python3 -m http\.server -d build\/web/);
    await asFile.close();

    const { page } = await openPage();
    assert.equal(await page.$('#needs-server'), null);
    await pick(page, [sampleFiles[0]]);
    assert.deepEqual(await listed(page, 'errors'),
      ['Pick palette 1 (colours 0-127) and palette 2 (colours 128-255) to see the frames.']);

    const dir = freshFolder(t);
    const tiny = path.join(dir, 'tiny.dat');
    fs.writeFileSync(tiny, Buffer.from([0, 1, 9]));
    await pick(page, [tiny, sampleFiles[1], sampleFiles[2]]);
    await page.waitForSelector('#errors li');
    assert.deepEqual(await listed(page, 'errors'),
      ["'tiny.dat' is not an image archive (3 bytes, too short for an archive's header)"]);
    assert.equal(await page.$$eval('.cell', (cells) => cells.length), 0);

    // An archive of no images is shown, as sprite2bmp -f png converts it: nothing to play.
    const none = path.join(dir, 'none.dat');
    fs.writeFileSync(none, buildArchive(3, 3, [], Buffer.alloc(0)));
    await pick(page, [none, sampleFiles[1], sampleFiles[2]]);
    await page.waitForFunction(() => document.querySelector('#summary').textContent.startsWith('0 images'));
    assert.equal(await page.textContent('#summary'), '0 images in frames of 3 x 3 pixels.');
    assert.deepEqual(await listed(page, 'errors'), []);
    assert.equal(await page.isVisible('#player'), false);
    assert.equal(await page.isEnabled('#download-zip'), true);
    assert.equal(await page.isDisabled('#download-animation'), true);

    // A reload keeps the palettes of this session: the archive alone is enough.
    await page.reload();
    assert.match(await page.textContent('#palette1-name'), /^walk-low\.pal .*remembered/);
    await pick(page, [sampleFiles[0]]);
    await waitDrawn(page, 7);
    assertPixels(await framePixels(page, 7), canvasForm(native[7].rgba), 'frame 7');
    await page.close();
  });

  // The corpus input whose images claim the most pixels among those the page shows: its index
  // fits in the file (an index past the end is refused).
  function hostileCorpusInput() {
    const corpus = path.join(root, 'fuzz', 'corpus');
    let best = null;
    for (const name of fs.readdirSync(corpus)) {
      const parts = splitFuzzInput(fs.readFileSync(path.join(corpus, name)));
      const archive = parts[0];
      if (archive.length < 4) continue;
      const count = archive.readUInt16BE(0);
      const claim = count * archive[2] * archive[3];
      if (count > 1 && 4 + 8 * count <= archive.length && (!best || claim > best.claim)) {
        best = { name, claim, parts };
      }
    }
    return best;
  }

  test('a hostile archive from the fuzz corpus: its warnings, and the page keeps answering', async (t) => {
    const hostile = hostileCorpusInput();
    assert.ok(hostile, 'no corpus input has an index inside its file');
    const files = writeInputs(freshFolder(t), ['hostile.dat', 'one.pal', 'two.pal'], hostile.parts);
    const bmps = convertNatively(freshFolder(t), ...hostile.parts).map(bmpToRgba);
    const { page, problems } = await openPage();
    await pick(page, files);
    await page.waitForSelector('#warnings li');
    if (hostile.parts[1].length !== 2058) assert.ok((await listed(page, 'warnings')).some((w) => /^palette 'one\.pal' is/.test(w)));
    // The page answers while the worker goes through the index, and the frames come.
    await page.$eval('#zoom', (zoom) => { zoom.value = '8'; zoom.dispatchEvent(new Event('input')); });
    await waitDrawn(page, 0);
    assertPixels(await framePixels(page, 0), canvasForm(bmps[0].rgba), 'frame 0');
    const last = bmps.length - 1;
    await page.fill('#go-to', String(last));
    await page.dispatchEvent('#go-to', 'change');
    await waitDrawn(page, last);
    assertPixels(await framePixels(page, last), canvasForm(bmps[last].rgba), `frame ${last}`);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('65,535 images of 255 x 255: only the frames in view are drawn and kept', async (t) => {
    // Every image reads the same run-length rows: a run of colours, then magenta.
    const rows = [];
    for (let r = 0; r <= 255; r++) rows.push(0x7F, ...Array.from({ length: 127 }, (_, i) => (r + i) & 0xFF), 0x00);
    const count = 0xFFFF;
    const data = Buffer.from(rows);
    const images = Array.from({ length: count }, (_, n) => ({ x: n % 128, y: n % 200, width: 255, height: 255, offset: 4 + 8 * count }));
    const dir = freshFolder(t);
    const files = ['huge.dat', 'a.pal', 'b.pal'];
    [buildArchive(255, 255, images, data), buildPalette(1), buildPalette(2)]
      .forEach((bytes, i) => fs.writeFileSync(path.join(dir, files[i]), bytes));
    const { page, problems } = await openPage();
    await pick(page, files.map((name) => path.join(dir, name)));
    await waitDrawn(page, 0);
    assert.match(await page.textContent('#summary'), /^65,535 images in frames of 255 x 255 pixels\./);
    for (const n of [40000, count - 1]) {
      await page.fill('#go-to', String(n));
      await page.dispatchEvent('#go-to', 'change');
      await waitDrawn(page, n);
    }
    const stats = await page.evaluate(() => window.sprite2bmpPage.stats());
    assert.ok(stats.cells > 0 && stats.cells <= 12, `cells in the page: ${stats.cells}`);
    // 96 MiB of frames at most: 387 of 255 x 255.
    assert.ok(stats.cachedFrames <= 387, `frames kept: ${stats.cachedFrames}`);
    assert.ok(stats.rows > 0 && stats.rows <= stats.cells, `rows: ${stats.rows}`);
    assert.equal(await page.$$eval('#grid canvas', (all) => all.length), stats.rows);
    assert.deepEqual(problems, []);
    await page.close();
  });

  // walk_3 with a block of 6 x 6 pixels on the face in the bluest colour of walk_0.
  function editedWalk3() {
    const { width, height } = native[3];
    const rgba = Uint8Array.from(native[3].rgba);
    const from = native[0].rgba;
    let blue = 0;
    for (let i = 0; i < from.length; i += 4) {
      if (from[i + 3] === 255 && from[i + 2] - from[i] > from[blue + 2] - from[blue]) blue = i;
    }
    for (let y = 8; y < 14; y++) {
      for (let x = 18; x < 24; x++) rgba.set(from.subarray(blue, blue + 4), 4 * (y * width + x));
    }
    return { name: 'walk_3.png', mimeType: 'image/png', buffer: writePng(width, height, rgba) };
  }

  // Frame 3 in the workbench with its box and onion skin shown and a stripe of entry 161 painted
  // across its head, the workbench at the top of the window.
  async function paintWalk3(page) {
    await page.click('.cell[data-frame="3"] .picture');
    await page.click('#workbench-toggle');
    await page.waitForFunction(() => document.getElementById('wb-pixel').textContent.startsWith('x '));
    await page.check('#wb-box');
    await page.check('#wb-onion');
    await page.click('#wb-palette .swatch[data-entry="161"]');
    await page.focus('#wb-canvas');
    for (let i = 0; i < 23; i++) await page.keyboard.press(i < 8 ? 'ArrowDown' : 'ArrowRight');
    for (let i = 0; i < 8; i++) {
      await page.keyboard.press('Space');
      await page.keyboard.press('ArrowRight');
    }
    await page.$eval('#workbench', (bench) => window.scrollTo(0, bench.getBoundingClientRect().top + window.scrollY));
    await page.mouse.move(0, 0);
    // The worker answers in order: once it has decoded every image, the frames it made from the
    // painted pixels have come back, and two frames later they are on screen.
    await page.evaluate(() => window.sprite2bmpPage.decodeAll());
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  }

  // Redrawn by make web-screenshot; here they must match the page as it draws now.
  const SCREENSHOTS = [
    { name: 'web.png', viewport: { width: 1000, height: 900 } },
    { name: 'web-375.png', viewport: { width: 375, height: 900 } },
    { name: 'web-repack.png', viewport: { width: 1000, height: 1100 }, edit: true },
    { name: 'web-workbench.png', viewport: { width: 1000, height: 900 }, paint: true },
  ];
  for (const { name, viewport, edit, paint } of SCREENSHOTS) {
    test(`docs/${name} shows the page with the sample as it is drawn now`, async () => {
      const { page } = await openPage();
      await page.setViewportSize(viewport);
      await pick(page, sampleFiles);
      await page.waitForSelector('#player-canvas[data-frame="0"]');
      if (edit) {
        await page.setInputFiles('#frames-input', editedWalk3());
        await page.waitForFunction(() => document.getElementById('repack-status').textContent.startsWith('Packed'));
      }
      if (await page.isVisible('.cell[data-frame="4"]')) {
        await waitDrawn(page, 7);
        await page.hover('.cell[data-frame="4"] .picture');
        await page.mouse.move(0, 0);
      }
      if (paint) await paintWalk3(page);
      const shot = await page.screenshot();
      await page.close();
      const file = path.join(root, 'docs', name);
      if (process.env.SPRITE2BMP_UPDATE_SCREENSHOT) {
        fs.writeFileSync(file, shot);
        return;
      }
      const expected = readPng(fs.readFileSync(file));
      const actual = readPng(shot);
      assert.deepEqual([actual.width, actual.height], [expected.width, expected.height]);
      assertPixels(actual.rgba, expected.rgba, `docs/${name} (make web-screenshot redraws it)`);
    });
  }
});
