// The page as people use it: what it shows always belongs to the files in the slots, files go
// where they belong, the keyboard and screen readers reach everything, controls never cover the
// picture, and scrolling a huge grid stays smooth (measured and reported, never timed).
'use strict';
const assert = require('node:assert/strict');
const { execFileSync, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { describe, test } = require('node:test');
const { unzipSync } = require('fflate');
const { listed, pick, scrollFrameTimes, servedPage, waitDrawn } = require('./browser.js');
const {
  ArchiveView, SAMPLE_FILES, assertSamePixels, bmpToRgba, buildArchive, buildPalette, freshFolder, loadCore,
  readPng, samples, tool, webDir, writePng,
} = require('./support.js');

const sampleFiles = SAMPLE_FILES.map((name) => path.join(samples, name));
const [sampleArchive, lowPalette, highPalette] = sampleFiles.map((f) => fs.readFileSync(f));
const AXE = require.resolve('axe-core/axe.min.js');

// `count` stored images filling frames of width x height, all reading the same data.
function storedArchive(width, height, count) {
  const images = Array.from({ length: count }, () => ({ x: 0, y: 0, width, height, offset: 4 + 8 * count }));
  return buildArchive(width, height, images, Buffer.from(Array.from({ length: width * height }, (_, i) => 1 + (i % 200))));
}

function writeFile(dir, name, bytes) {
  fs.writeFileSync(path.join(dir, name), bytes);
  return path.join(dir, name);
}

// Drops files on the page as a file manager would, in the order given; returns what the page
// says at once, before any answer of the worker.
async function drop(page, files) {
  return page.evaluate((given) => {
    const transfer = new DataTransfer();
    for (const { name, bytes } of given) transfer.items.add(new File([Uint8Array.from(bytes)], name));
    document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
    return document.getElementById('summary').textContent;
  }, files.map(({ name, bytes }) => ({ name, bytes: [...bytes] })));
}

// Presses Tab until the element matching `selector` has the focus; fails when it never does.
async function tabTo(page, selector, most = 60) {
  for (let i = 0; i < most; i++) {
    if (await page.evaluate((s) => document.activeElement && document.activeElement.matches(s), selector)) return;
    await page.keyboard.press('Tab');
  }
  assert.fail(`Tab never reaches ${selector}`);
}

async function slotNames(page) {
  return Promise.all(['archive', 'palette1', 'palette2'].map((slot) => page.textContent(`#${slot}-name`)));
}

const bmp2sprite = path.join(path.dirname(tool), 'bmp2sprite');

// A folder with the sample and the frames the native sprite2bmp writes for it.
function convertedSample(t) {
  const dir = freshFolder(t);
  for (const file of sampleFiles) fs.copyFileSync(file, path.join(dir, path.basename(file)));
  execFileSync(tool, SAMPLE_FILES, { cwd: dir });
  return dir;
}

// The native bmp2sprite in a folder of the sample's frames where `edited` took the place of the
// frame of its number: { status, message (its line on standard error without its name), archive }.
function packNatively(t, edited) {
  const dir = convertedSample(t);
  fs.rmSync(path.join(dir, edited.name.replace(/\.png$/, '.bmp')));
  fs.writeFileSync(path.join(dir, edited.name), edited.buffer);
  const run = spawnSync(bmp2sprite, SAMPLE_FILES, { cwd: dir });
  const message = run.stderr.toString().replace(/^bmp2sprite: /, '').replace(/\n$/, '');
  return { status: run.status, message, archive: run.status === 0 ? fs.readFileSync(path.join(dir, 'walk.dat')) : null };
}

// Serious and critical findings of axe-core on the page as it is.
async function axeFindings(page) {
  await page.addScriptTag({ path: AXE });
  const violations = await page.evaluate(async () => (await window.axe.run(document)).violations);
  return violations.filter((v) => v.impact === 'serious' || v.impact === 'critical')
    .map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
}

describe('the page as people use it', () => {
  const suite = servedPage(webDir);

  async function openPage(viewport) {
    const page = await suite.browser.context.newPage();
    if (viewport) await page.setViewportSize(viewport);
    const problems = [];
    page.on('pageerror', (error) => problems.push(error.message));
    await page.goto(suite.server.url);
    return { page, problems };
  }

  test('another archive replaces everything shown of the one before', async (t) => {
    const dir = freshFolder(t);
    const large = writeFile(dir, 'large.dat', storedArchive(200, 200, 3000));
    const { page, problems } = await openPage();
    await pick(page, [large, sampleFiles[1], sampleFiles[2]]);
    await waitDrawn(page, 0);
    // Leave marks everywhere: a range, a frame gone to, a hovered frame, a download under way.
    await page.fill('#play-from', '5');
    await page.fill('#play-to', '2900');
    await page.fill('#go-to', '2000');
    await page.press('#go-to', 'Enter');
    await waitDrawn(page, 2000);
    await page.hover('.cell[data-frame="2000"] .picture');
    await page.click('#download-zip');
    await page.waitForFunction(() => document.getElementById('export-status').textContent !== '');

    await page.click('#try-sample');
    await waitDrawn(page, 7);
    assert.deepEqual(await slotNames(page),
      ['walk.dat (5,896 bytes)', 'walk-low.pal (2,058 bytes)', 'walk-high.pal (2,058 bytes)']);
    const shown = await page.evaluate(() => {
      const value = (id) => document.getElementById(id).value;
      const text = (id) => document.getElementById(id).textContent;
      const player = document.getElementById('player-canvas');
      return {
        ranges: [value('play-from'), value('play-to'), value('go-to')],
        texts: [text('hover-info'), text('export-status')],
        player: [player.width, player.height, player.getBoundingClientRect().width / player.width],
        pages: document.getElementById('pages').hidden,
        inView: [...document.querySelectorAll('.cell')].filter((cell) => {
          const box = cell.getBoundingClientRect();
          return box.bottom > 0 && box.top < innerHeight;
        }).length,
      };
    });
    assert.deepEqual(shown.ranges, ['0', '7', '']);
    assert.deepEqual(shown.texts, ['', '']);
    assert.deepEqual(shown.player.slice(0, 2), [48, 48]);
    assert.ok(shown.player[2] >= 1 && shown.player[2] <= 8, `player zoom ${shown.player[2]}`);
    assert.equal(shown.pages, true);
    assert.equal(shown.inView, 8, 'the sample\'s frames are in view');
    // The download of the archive before is dropped, not reported against this one.
    await page.waitForTimeout(500);
    assert.deepEqual(await listed(page, 'errors'), []);
    assert.equal(await page.isEnabled('#download-zip'), true);

    // A palette given as the archive is refused in words, and nothing of the sample stays.
    await pick(page, [sampleFiles[1]]);
    await page.waitForSelector('#errors li');
    assert.deepEqual(await listed(page, 'errors'),
      ["'walk-low.pal' is not an image archive (2,058 bytes; its header announces 29,552 images)"]);
    assert.deepEqual(await listed(page, 'warnings'), []);
    assert.equal(await page.$$eval('.cell', (cells) => cells.length), 0);
    assert.equal(await page.isVisible('#player'), false);
    assert.equal(await page.textContent('#summary'), '');
    assert.equal(await page.isDisabled('#download-zip'), true);

    await pick(page, [sampleFiles[0]]);
    await waitDrawn(page, 7);
    assert.deepEqual(await listed(page, 'errors'), []);
    assert.match(await page.textContent('#summary'), /^8 images in frames of 48 x 48 pixels\./);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('dropped files go to the slots by what they are', async () => {
    // An archive that happens to have a palette's size, and a palette not named .pal.
    const images = [{ x: 0, y: 0, width: 4, height: 4, offset: 12 }];
    const small = buildArchive(4, 4, images, Buffer.alloc(2058 - 12, 1));
    assert.equal(small.length, 2058);
    const cases = [
      { dropped: [['walk-high.pal', highPalette], ['walk-low.pal', lowPalette], ['walk.dat', sampleArchive]],
        slots: ['walk.dat', 'walk-low.pal', 'walk-high.pal'], notes: [/^Palettes by their names \(low before high\): walk-low\.pal is palette 1, walk-high\.pal is palette 2\. If the colours look wrong, press Swap palettes\.$/] },
      { dropped: [['walk.dat', sampleArchive], ['b-colours', highPalette], ['a-colours', lowPalette]],
        slots: ['walk.dat', 'a-colours', 'b-colours'], notes: [/^Palettes by their names \(a before b\)/] },
      // The words people use, whatever the names' order: numbers by value, second after first.
      { dropped: [['walk.dat', sampleArchive], ['pal10.pal', highPalette], ['pal9.pal', lowPalette]],
        slots: ['walk.dat', 'pal9.pal', 'pal10.pal'], notes: [/^Palettes by their names \(9 before 10\)/] },
      { dropped: [['walk.dat', sampleArchive], ['Walk_First.PAL', lowPalette], ['Walk_Second.PAL', highPalette]],
        slots: ['walk.dat', 'Walk_First.PAL', 'Walk_Second.PAL'], notes: [/^Palettes by their names \(first before second\)/] },
      { dropped: [['walk.dat', sampleArchive], ['hi.pal', highPalette], ['lo.pal', lowPalette]],
        slots: ['walk.dat', 'lo.pal', 'hi.pal'], notes: [/^Palettes by their names \(lo before hi\)/] },
      // Names that differ in more than one word, or in words of no order, go in name order.
      { dropped: [['walk.dat', sampleArchive], ['b-high.pal', highPalette], ['a-low.pal', lowPalette]],
        slots: ['walk.dat', 'a-low.pal', 'b-high.pal'], notes: [/^Palettes in name order: a-low\.pal is palette 1, b-high\.pal is palette 2\./] },
      { dropped: [['walk.dat', sampleArchive], ['walk-red.pal', highPalette], ['walk-blue.pal', lowPalette]],
        slots: ['walk.dat', 'walk-blue.pal', 'walk-red.pal'], notes: [/^Palettes in name order/] },
      { dropped: [['walk.dat', sampleArchive], ['other.dat', sampleArchive], ['x.pal', lowPalette], ['y.pal', highPalette]],
        slots: ['other.dat', 'x.pal', 'y.pal'], notes: [/^Only one archive is shown at a time: other\.dat is, walk\.dat is left out\.$/, /^Palettes in name order/] },
      { dropped: [['small.pal', small], ['p.pal', lowPalette], ['q.pal', highPalette], ['r.pal', buildPalette(3)]],
        slots: ['small.pal', 'p.pal', 'q.pal'], notes: [/^Palettes in name order/, /^Two palettes are used: r\.pal is left out\.$/] },
      { dropped: [['walk-low.pal', lowPalette]], slots: ['drop or pick a file', 'walk-low.pal', 'drop or pick a file'], notes: [] },
    ];
    for (const { dropped, slots, notes } of cases) {
      const { page, problems } = await openPage();
      const atOnce = await drop(page, dropped.map(([name, bytes]) => ({ name, bytes })));
      assert.equal(atOnce, `Reading ${dropped.map(([name]) => name).join(', ')}...`, 'said at once');
      await page.waitForFunction(() => document.getElementById('palette1-name').textContent !== 'drop or pick a file');
      const names = (await slotNames(page)).map((text) => text.replace(/ \([\d,]+ bytes\)$/, ''));
      const what = dropped.map(([name]) => name).join(', ');
      assert.deepEqual(names, slots, what);
      const said = await listed(page, 'notes');
      assert.equal(said.length, notes.length, `${what}: ${said.join(' / ')}`);
      notes.forEach((note, i) => assert.match(said[i], note, what));
      if (slots[0] !== 'drop or pick a file') await waitDrawn(page, 0);
      assert.equal(await page.isVisible('#palette1-strip'), true, what);
      assert.deepEqual(problems, []);
      await page.close();
    }
  });

  test('the keyboard alone opens the three files, plays the animation and steps the frames', async () => {
    const { page, problems } = await openPage();
    // One listener for the whole test: the browser's file picker is then always intercepted.
    let picked = null;
    page.on('filechooser', (chooser) => chooser.setFiles(picked));
    for (const [slot, file] of [['archive', sampleFiles[0]], ['palette1', sampleFiles[1]], ['palette2', sampleFiles[2]]]) {
      await tabTo(page, `#${slot}-slot`);
      assert.equal(await page.evaluate(() => getComputedStyle(document.activeElement).outlineStyle), 'solid',
        'the focus is visible');
      picked = file;
      await page.keyboard.press('Enter');
      await page.waitForFunction(([id, name]) => document.getElementById(id).textContent.startsWith(name),
        [`${slot}-name`, path.basename(file)]);
    }
    await waitDrawn(page, 7);
    await tabTo(page, '#play');
    await page.keyboard.press('Enter');
    assert.equal(await page.textContent('#play'), 'Stop');
    const seen = new Set();
    while (seen.size < 4) seen.add(await page.$eval('#player-canvas', (c) => c.dataset.frame));
    await page.keyboard.press('Enter');
    assert.equal(await page.textContent('#play'), 'Play');
    // The player steps with the arrow keys; the grid's frames tell their details on focus.
    await tabTo(page, '#player-canvas');
    const before = Number(await page.textContent('#player-frame').then((t) => t.replace('Frame ', '')));
    await page.keyboard.press(before < 7 ? 'ArrowRight' : 'ArrowLeft');
    assert.equal(await page.textContent('#player-frame'), `Frame ${before < 7 ? before + 1 : before - 1}`);
    await tabTo(page, '.cell .picture');
    assert.match(await page.textContent('#hover-info'), /^Image 0: /);
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('ArrowRight');
    assert.equal(await page.evaluate(() => document.activeElement.closest('.cell').dataset.frame), '2');
    assert.match(await page.textContent('#hover-info'), /^Image 2: .*, run-length encoded, /);
    await page.keyboard.press('End');
    assert.match(await page.textContent('#hover-info'), /^Image 7: /);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('a resize lays the grid out anew and the keyboard\'s focus stays on its frame', async (t) => {
    const archive = writeFile(freshFolder(t), 'long.dat', storedArchive(16, 16, 600));
    for (const target of ['.picture', 'button']) {
      const { page, problems } = await openPage({ width: 1200, height: 900 });
      await pick(page, [archive, sampleFiles[1], sampleFiles[2]]);
      await waitDrawn(page, 0);
      await page.focus('.cell[data-frame="0"] .picture');
      for (let i = 0; i < 9; i++) await page.keyboard.press('ArrowRight');
      if (target === 'button') await page.keyboard.press('Tab');
      const focused = () => page.evaluate(() => {
        const at = document.activeElement;
        return at.closest('.cell') ? `${at.closest('.cell').dataset.frame} ${at.tagName}` : at.tagName;
      });
      const expected = `9 ${target === 'button' ? 'BUTTON' : 'DIV'}`;
      assert.equal(await focused(), expected);
      for (const viewport of [{ width: 500, height: 700 }, { width: 1400, height: 900 }]) {
        const layout = await page.$eval('.cell[data-frame="9"]', (cell) => cell.style.left);
        await page.setViewportSize(viewport);
        await page.waitForFunction((left) => {
          const cell = document.querySelector('.cell[data-frame="9"]');
          return cell && cell.style.left !== left;
        }, layout);
        assert.equal(await focused(), expected, `${viewport.width} wide`);
      }
      if (target === '.picture') {
        await page.keyboard.press('ArrowRight');
        assert.equal(await focused(), '10 DIV', 'the arrows go on from there');
      }
      assert.deepEqual(problems, []);
      await page.close();
    }
  });

  test('axe-core finds nothing serious on the empty page, the sample and an error', async (t) => {
    const { page } = await openPage();
    assert.deepEqual(await axeFindings(page), [], 'the empty page');
    await page.click('#try-sample');
    await waitDrawn(page, 7);
    await page.hover('.cell[data-frame="1"] .picture');
    assert.deepEqual(await axeFindings(page), [], 'the sample');
    await pick(page, [writeFile(freshFolder(t), 'tiny.dat', Buffer.from([0, 1, 9]))]);
    await page.waitForSelector('#errors li');
    assert.deepEqual(await axeFindings(page), [], 'an error');
    await page.close();
  });

  test('no control covers the picture, from 375 to 1920 pixels wide and 8 x 8 to 255 x 255 frames', async (t) => {
    const dir = freshFolder(t);
    const sizes = [[8, 8], [48, 48], [196, 217], [200, 200], [255, 255]];
    const archives = sizes.map(([w, h]) => writeFile(dir, `${w}x${h}.dat`, storedArchive(w, h, 3)));
    for (const width of [375, 1280, 1920]) {
      const { page, problems } = await openPage({ width, height: 900 });
      await pick(page, [null, sampleFiles[1], sampleFiles[2]]);
      for (const [i, archive] of archives.entries()) {
        await pick(page, [archive]);
        await page.waitForSelector('#player-canvas[data-frame]');
        const { picture, overlaps, pageWidth } = await page.evaluate(() => {
          const box = (e) => e.getBoundingClientRect();
          const picture = box(document.getElementById('player-canvas'));
          const controls = [...document.querySelectorAll('button, input, label, output, fieldset, #player-frame, #export-status')]
            .filter((e) => e.offsetParent !== null && !e.closest('#grid'));
          const overlaps = controls.filter((e) => {
            const b = box(e);
            return b.width > 0 && b.height > 0 && b.left < picture.right && b.right > picture.left &&
              b.top < picture.bottom && b.bottom > picture.top;
          }).map((e) => e.id || e.textContent.trim().slice(0, 30));
          return { picture: [picture.left, picture.right], overlaps, pageWidth: document.documentElement.scrollWidth };
        });
        const what = `${sizes[i].join(' x ')} frames at ${width} pixels`;
        assert.deepEqual(overlaps, [], what);
        assert.ok(picture[1] <= width, `${what}: the picture ends at ${picture[1]}`);
        assert.ok(pageWidth <= width, `${what}: the page is ${pageWidth} pixels wide`);
      }
      assert.deepEqual(problems, []);
      await page.close();
    }
  });

  test('the player plays a range forward, in reverse or back and forth, once or in a loop', async () => {
    const { page, problems } = await openPage();
    await page.click('#try-sample');
    await waitDrawn(page, 7);
    // The order itself, over frames 2 to 4 and over one frame.
    const orders = await page.evaluate(async () => {
      const { firstFrame, nextFrame } = await import('./playback.js');
      const play = (direction, loop, range) => {
        let at = firstFrame(range, direction);
        const seen = [at.frame];
        for (let i = 0; i < 7 && at; i++) {
          at = nextFrame(at.frame, range, direction, at.heading, loop);
          if (at) seen.push(at.frame);
        }
        return seen;
      };
      const range = { from: 2, to: 4 };
      return ['forward', 'reverse', 'bounce'].flatMap((direction) => [true, false].map((loop) =>
        [direction, loop, play(direction, loop, range)])).concat([['bounce', true, play('bounce', true, { from: 3, to: 3 })]]);
    });
    assert.deepEqual(orders, [
      ['forward', true, [2, 3, 4, 2, 3, 4, 2, 3]], ['forward', false, [2, 3, 4]],
      ['reverse', true, [4, 3, 2, 4, 3, 2, 4, 3]], ['reverse', false, [4, 3, 2]],
      ['bounce', true, [2, 3, 4, 3, 2, 3, 4, 3]], ['bounce', false, [2, 3, 4, 3, 2]],
      ['bounce', true, [3, 3, 3, 3, 3, 3, 3, 3]],
    ]);
    // The player itself, once over frames 1 to 6: where each order stops.
    await page.fill('#play-from', '1');
    await page.fill('#play-to', '6');
    await page.uncheck('#play-loop');
    await page.$eval('#play-fps', (fps) => { fps.value = fps.max; fps.dispatchEvent(new Event('input')); });
    for (const [direction, last] of [['forward', 6], ['reverse', 1], ['bounce', 1]]) {
      await page.selectOption('#play-direction', direction);
      await page.click('#play');
      await page.waitForFunction(() => document.getElementById('play').textContent === 'Play');
      assert.equal(await page.textContent('#player-frame'), `Frame ${last}`, direction);
    }
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('the magenta background goes when the checkerboard comes back', async () => {
    const { page } = await openPage();
    await page.click('#try-sample');
    await page.waitForSelector('#player-canvas[data-frame]');
    const under = () => page.$eval('.player-view', (v) => getComputedStyle(v).backgroundColor);
    await page.check('input[name="background"][value="magenta"]');
    assert.equal(await under(), 'rgb(255, 0, 255)');
    await page.check('input[name="background"][value="checkerboard"]');
    assert.notEqual(await under(), 'rgb(255, 0, 255)');
    // The player's own pixels stay transparent where the frame is background.
    assert.equal(await page.$eval('#player-canvas', (c) => getComputedStyle(c).backgroundColor), 'rgba(0, 0, 0, 0)');
    await page.close();
  });

  test('edited frames go back into the archive as bmp2sprite packs them, or are refused in its words', async (t) => {
    const original = convertedSample(t);
    const frames = Array.from({ length: 8 }, (_, n) => bmpToRgba(fs.readFileSync(path.join(original, `walk_${n}.bmp`))));
    const { width, height } = frames[0];
    // One pixel of walk_3 takes a colour that walk_0 has there: a colour of the palettes.
    const edited = Uint8Array.from(frames[3].rgba);
    const pixel = frames[0].rgba.findIndex((v, i) => i % 4 === 3 && v === 255 &&
      frames[0].rgba.subarray(i - 3, i).some((c, k) => c !== frames[3].rgba[i - 3 + k])) - 3;
    edited.set(frames[0].rgba.subarray(pixel, pixel + 4), pixel);
    const walk3 = { name: 'walk_3.png', mimeType: 'image/png', buffer: writePng(width, height, edited) };

    const { page, problems } = await openPage();
    await page.click('#try-sample');
    await waitDrawn(page, 7);
    await page.setInputFiles('#frames-input', walk3);
    await page.waitForFunction(() => !document.getElementById('download-repacked').disabled);
    assert.deepEqual(await listed(page, 'changes'), ['walk_3.png: frame 3, 1 pixel changed']);
    assert.equal(await page.$eval('.cell[data-frame="3"]', (cell) => cell.classList.contains('edited')), true);
    const native = packNatively(t, walk3);
    assert.equal(native.status, 0, native.message);
    assert.equal(await page.textContent('#repack-status'), `Packed: ${native.message}`);
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download-repacked')]);
    assert.equal(download.suggestedFilename(), 'walk.dat');
    const packed = fs.readFileSync(await download.path());
    assert.ok(packed.equals(native.archive), 'the page packs what bmp2sprite packs');

    // The packed archive, converted by the native tool, gives the edit back and every other frame.
    const dir = freshFolder(t);
    fs.writeFileSync(path.join(dir, 'walk.dat'), packed);
    for (const file of sampleFiles.slice(1)) fs.copyFileSync(file, path.join(dir, path.basename(file)));
    execFileSync(tool, SAMPLE_FILES, { cwd: dir });
    frames.forEach((frame, n) => assertSamePixels(bmpToRgba(fs.readFileSync(path.join(dir, `walk_${n}.bmp`))).rgba,
      n === 3 ? edited : frame.rgba, `walk_${n}.bmp`));

    // What bmp2sprite refuses, the page refuses in the same words, and offers no archive.
    const narrow = new Uint8Array((width - 1) * height * 4);
    for (let y = 0; y < height; y++) narrow.set(frames[5].rgba.subarray(y * width * 4, (y * width + width - 1) * 4), y * (width - 1) * 4);
    const offPalette = Uint8Array.from(frames[5].rgba);
    offPalette.set([1, 254, 3, 255], 4 * (width * 7 + 9));
    const refused = [
      { name: 'walk_5.png', mimeType: 'image/png', buffer: writePng(width - 1, height, narrow) },
      { name: 'walk_5.png', mimeType: 'image/png', buffer: writePng(width, height, offPalette) },
    ];
    for (const [i, file] of refused.entries()) {
      const refusal = packNatively(t, file);
      assert.equal(refusal.status, 1, refusal.message);
      // Picked with the button, then dropped on the page.
      if (i === 0) await page.setInputFiles('#frames-input', file);
      else await drop(page, [{ name: file.name, bytes: file.buffer }]);
      await page.waitForSelector('#repack-errors li');
      assert.deepEqual(await listed(page, 'repack-errors'), [refusal.message]);
      assert.equal(await page.isDisabled('#download-repacked'), true);
    }
    // The colour no palette has packs with --nearest, ticked after the drop, in bmp2sprite's words.
    const nearestDir = convertedSample(t);
    fs.rmSync(path.join(nearestDir, 'walk_5.bmp'));
    fs.writeFileSync(path.join(nearestDir, 'walk_5.png'), refused[1].buffer);
    const nearest = spawnSync(bmp2sprite, ['--nearest', ...SAMPLE_FILES], { cwd: nearestDir });
    assert.equal(nearest.status, 0, nearest.stderr.toString());
    await page.check('#repack-nearest');
    await page.waitForFunction(() => !document.getElementById('download-repacked').disabled);
    assert.equal(await page.textContent('#repack-status'),
      `Packed: ${nearest.stderr.toString().replace(/^bmp2sprite: /gm, '').trim().split('\n').join(' ')}`);
    const [nearestDownload] = await Promise.all([page.waitForEvent('download'), page.click('#download-repacked')]);
    assert.ok(fs.readFileSync(await nearestDownload.path()).equals(fs.readFileSync(path.join(nearestDir, 'walk.dat'))), '--nearest');
    // Files of no frame's name, as a browser names a second download: nothing is packed or offered.
    await drop(page, [{ name: 'walk_3 (1).png', bytes: walk3.buffer }]);
    await page.waitForSelector('#repack-errors li');
    assert.match((await listed(page, 'repack-errors')).join(' '), /^No dropped file is named as one of this archive's frames/);
    assert.equal(await page.textContent('#repack-status'), '');
    assert.equal(await page.isDisabled('#download-repacked'), true);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('the list of edited frames names the first 200 and counts the rest', async (t) => {
    // 300 frames as the native tool writes them, frame 250 with one pixel given its neighbour's colour.
    const dir = freshFolder(t);
    const archive = writeFile(dir, 'many.dat', storedArchive(8, 8, 300));
    for (const file of sampleFiles.slice(1)) fs.copyFileSync(file, path.join(dir, path.basename(file)));
    execFileSync(tool, ['-f', 'png', 'many.dat', ...SAMPLE_FILES.slice(1)], { cwd: dir });
    const names = Array.from({ length: 300 }, (_, n) => path.join(dir, `many_${n}.png`));
    const frame = readPng(fs.readFileSync(names[250]));
    const edited = Uint8Array.from(frame.rgba);
    edited.set(frame.rgba.subarray(4, 8), 0);
    fs.writeFileSync(names[250], writePng(frame.width, frame.height, edited));

    const { page, problems } = await openPage();
    await pick(page, [archive, sampleFiles[1], sampleFiles[2]]);
    await waitDrawn(page, 0);
    await page.setInputFiles('#frames-input', names);
    await page.waitForFunction(() => !document.getElementById('download-repacked').disabled);
    const lines = await listed(page, 'changes');
    assert.equal(lines.length, 201);
    assert.equal(lines[0], 'many_0.png: frame 0, unchanged');
    assert.equal(lines[200], '... and 100 more; 1 frame changed in all');
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('an edited sheet goes back into the archive as bmp2sprite --sheet packs it, or is refused in its words', async (t) => {
    // The sheet sprite2bmp --sheet writes for the sample, with one pixel of walk_3 given the colour
    // of another of its pixels.
    const dir = freshFolder(t);
    for (const file of sampleFiles) fs.copyFileSync(file, path.join(dir, path.basename(file)));
    execFileSync(tool, ['--sheet', ...SAMPLE_FILES], { cwd: dir });
    const json = fs.readFileSync(path.join(dir, 'walk.json'), 'utf8');
    const sheet = readPng(fs.readFileSync(path.join(dir, 'walk.png')));
    const box = JSON.parse(json).frames['walk_3.png'].frame;
    const opaque = [];
    for (let y = box.y; y < box.y + box.h; y++) {
      for (let x = box.x; x < box.x + box.w; x++) if (sheet.rgba[4 * (y * sheet.width + x) + 3] === 255) opaque.push(4 * (y * sheet.width + x));
    }
    const colour = (at) => sheet.rgba.subarray(at, at + 4).join();
    const from = opaque.find((at) => colour(at) !== colour(opaque[0]));
    const edited = Uint8Array.from(sheet.rgba);
    edited.set(sheet.rgba.subarray(from, from + 4), opaque[0]);
    const png = writePng(sheet.width, sheet.height, edited);

    // bmp2sprite --sheet on `description` and the edited picture: { status, message, archive }.
    const packNatively = (description) => {
      fs.writeFileSync(path.join(dir, 'walk.json'), description);
      fs.writeFileSync(path.join(dir, 'walk.png'), png);
      fs.copyFileSync(sampleFiles[0], path.join(dir, 'walk.dat'));
      const run = spawnSync(bmp2sprite, ['--sheet', 'walk.json', ...SAMPLE_FILES], { cwd: dir });
      const message = run.stderr.toString().replace(/^bmp2sprite: /, '').replace(/\n$/, '');
      return { status: run.status, message, archive: fs.readFileSync(path.join(dir, 'walk.dat')) };
    };
    const files = (description) => [{ name: 'walk.json', bytes: Buffer.from(description) }, { name: 'walk.png', bytes: png }];

    const { page, problems } = await openPage();
    await page.click('#try-sample');
    await waitDrawn(page, 7);
    await drop(page, files(json));
    await page.waitForFunction(() => !document.getElementById('download-repacked').disabled);
    assert.deepEqual(await listed(page, 'changes'), ['walk_3.png: frame 3, 1 pixel changed']);
    const native = packNatively(json);
    assert.equal(native.status, 0, native.message);
    assert.equal(await page.textContent('#repack-status'), `Packed: ${native.message}`);
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download-repacked')]);
    assert.ok(fs.readFileSync(await download.path()).equals(native.archive), 'the page packs what bmp2sprite --sheet packs');
    assert.ok(!native.archive.equals(sampleArchive), 'the edit reaches the archive');

    // A rotated entry: bmp2sprite refuses it, and so does the page, in its words.
    const rotated = JSON.parse(json);
    rotated.frames['walk_3.png'].rotated = true;
    const refusal = packNatively(JSON.stringify(rotated));
    assert.equal(refusal.status, 1, refusal.message);
    await drop(page, files(JSON.stringify(rotated)));
    await page.waitForSelector('#repack-errors li');
    assert.deepEqual(await listed(page, 'repack-errors'), [refusal.message]);
    assert.equal(await page.isDisabled('#download-repacked'), true);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('the animation played, the palette files and the frame shown as indexed PNG download as sprite2bmp writes them', async (t) => {
    // sprite2bmp on the sample in a folder of its own: what it writes with `options`.
    const natively = (options, name) => {
      const dir = freshFolder(t);
      for (const file of sampleFiles) fs.copyFileSync(file, path.join(dir, path.basename(file)));
      execFileSync(tool, [...options, ...SAMPLE_FILES], { cwd: dir });
      return fs.readFileSync(path.join(dir, name));
    };
    const { page, problems } = await openPage();
    await page.click('#try-sample');
    await waitDrawn(page, 7);
    const download = async (button) => {
      const [file] = await Promise.all([page.waitForEvent('download'), page.click(button)]);
      return { name: file.suggestedFilename(), bytes: fs.readFileSync(await file.path()) };
    };
    // The player's range and rate, then all frames at the rate it has.
    const cases = [
      { from: '2', to: '6', fps: '12', options: ['--animate', '--fps', '12', '--frames', '2-6'] },
      { from: '0', to: '7', fps: '5', options: ['--animate', '--fps', '5'] },
    ];
    for (const { from, to, fps, options } of cases) {
      await page.fill('#play-from', from);
      await page.fill('#play-to', to);
      await page.fill('#play-fps', fps);
      const animation = await download('#download-animation');
      assert.equal(animation.name, 'walk.png');
      assert.ok(animation.bytes.equals(natively(options, 'walk.png')), `frames ${from} to ${to} at ${fps}`);
      assert.equal(await page.textContent('#export-status'), '');
    }
    // The frame shown, stepped to with the keyboard, as an indexed PNG.
    await page.focus('#player-canvas');
    for (let i = 0; i < 3; i++) await page.keyboard.press('ArrowRight');
    assert.equal(await page.textContent('#player-frame'), 'Frame 3');
    const indexed = await download('#download-indexed');
    assert.equal(indexed.name, 'walk_3.indexed.png');
    assert.ok(indexed.bytes.equals(natively(['-f', 'png', '--indexed', '--frames', '3'], 'walk_3.png')), 'indexed');
    for (const kind of ['gpl', 'act']) {
      const palette = await download(`#download-${kind}`);
      assert.equal(palette.name, `walk.${kind}`);
      assert.ok(palette.bytes.equals(natively(['--palette-out', `walk.${kind}`], `walk.${kind}`)), kind);
    }
    assert.deepEqual(problems, []);
    await page.close();
  });

  // Scrolls the grid a step each animation frame and reports how long the frames took; the
  // figures are for the report (performance is never a timed test), the bound only catches a hang.
  test('no frame number or PNG button lies over a picture, and each frame\'s focus ring shows whole', async (t) => {
    const dir = freshFolder(t);
    // Frame sizes and counts whose numbers run from 1 to 5 digits, at the zooms people pick.
    const cases = [[1, 1, 8, 1], [8, 8, 343, 2], [8, 8, 10001, 2], [64, 64, 161, 1], [2, 2, 65535, 1],
      [255, 4, 1200, 8], [13, 200, 120, 3], [40, 9, 34463, 4]];
    for (const width of [375, 1280]) {
      const { page, problems } = await openPage({ width, height: 800 });
      await pick(page, [null, sampleFiles[1], sampleFiles[2]]);
      for (const [w, h, count, zoom] of cases) {
        await page.$eval('#zoom', (input, value) => {
          input.value = String(value);
          input.dispatchEvent(new Event('input'));
        }, zoom);
        await pick(page, [writeFile(dir, `${w}x${h}x${count}.dat`, storedArchive(w, h, count))]);
        await page.waitForSelector('#player-canvas[data-frame]');
        // Far into the grid, where the numbers have all their digits.
        await page.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
        await page.waitForFunction((last) => document.querySelector(`.cell[data-frame="${last}"]`), count - 1);
        const found = await page.evaluate(() => {
          const cells = [...document.querySelectorAll('#grid .cell:not([hidden])')];
          const pictures = cells.map((c) => c.querySelector('.picture').getBoundingClientRect());
          const over = (a, b) => a.left < b.right && a.right > b.left && a.top < b.bottom && a.bottom > b.top;
          const clashes = [];
          for (const cell of cells) {
            const label = cell.querySelector('.label');
            const box = label.getBoundingClientRect();
            const text = { left: box.left, right: box.left + label.scrollWidth, top: box.top, bottom: box.bottom };
            for (const [what, b] of [['number', text], ['button', label.querySelector('button').getBoundingClientRect()]]) {
              pictures.forEach((p, i) => {
                if (over(b, p)) clashes.push(`${what} of ${cell.dataset.frame} over frame ${cells[i].dataset.frame}`);
              });
            }
          }
          const grid = document.getElementById('grid').getBoundingClientRect();
          const ring = 5;   // the outline and its offset
          const clipped = cells.filter((c, i) => pictures[i].left - ring < grid.left || pictures[i].right + ring > grid.right ||
            pictures[i].top - ring < grid.top).map((c) => c.dataset.frame);
          const digits = Math.max(...cells.map((c) => c.dataset.frame.length));
          return { clashes: clashes.slice(0, 5), clipped, digits, pageWidth: document.documentElement.scrollWidth };
        });
        const what = `${count} frames of ${w} x ${h} at zoom ${zoom}, ${width} pixels wide`;
        assert.equal(found.digits, String(count - 1).length, what);
        assert.deepEqual(found.clashes, [], what);
        assert.deepEqual(found.clipped, [], `${what}: focus rings cut`);
        assert.ok(found.pageWidth <= width, `${what}: the page is ${found.pageWidth} pixels wide`);
      }
      assert.deepEqual(problems, []);
      await page.close();
    }
  });

  test('the keyboard keeps its place: a download keeps the focus, go-to moves the grid\'s, the frame in focus is the player\'s', async (t) => {
    const { page, problems } = await openPage();
    await page.click('#try-sample');
    await waitDrawn(page, 7);
    // The button that started a download keeps the focus while it is busy and after.
    for (const id of ['download-zip', 'download-sheet', 'download-animation']) {
      await page.focus(`#${id}`);
      const [saved] = await Promise.all([page.waitForEvent('download'), page.keyboard.press('Enter')]);
      await saved.path();
      await page.waitForFunction(() => document.getElementById('export-status').textContent === '');
      assert.equal(await page.evaluate(() => document.activeElement.id), id);
    }
    const tabStop = () => page.$$eval('.cell .picture', (pictures) => pictures.filter((p) => p.tabIndex === 0)
      .map((p) => p.closest('.cell').dataset.frame));
    const focused = () => page.evaluate(() => document.activeElement.closest('.cell')?.dataset.frame ?? null);
    // Enter in go-to moves the focus to the frame; leaving the field moves the tab stop there.
    await page.fill('#go-to', '5');
    await page.press('#go-to', 'Enter');
    assert.equal(await focused(), '5');
    assert.deepEqual(await tabStop(), ['5']);
    await page.fill('#go-to', '6');
    await page.focus('#zoom');
    assert.deepEqual(await tabStop(), ['6']);
    // The frame in focus is the player's, and the indexed PNG is of that frame.
    const natively = (n) => {
      const dir = freshFolder(t);
      for (const file of sampleFiles) fs.copyFileSync(file, path.join(dir, path.basename(file)));
      execFileSync(tool, ['-f', 'png', '--indexed', '--frames', String(n), ...SAMPLE_FILES], { cwd: dir });
      return fs.readFileSync(path.join(dir, `walk_${n}.png`));
    };
    await page.press('#go-to', 'Enter');
    for (const [key, n] of [['ArrowLeft', 5], ['ArrowLeft', 4], ['End', 7]]) {
      await page.keyboard.press(key);
      assert.equal(await focused(), String(n), key);
      assert.equal(await page.textContent('#player-frame'), `Frame ${n}`, key);
      await page.waitForSelector(`#player-canvas[data-frame="${n}"]`);
      await page.focus('#download-indexed');
      const [file] = await Promise.all([page.waitForEvent('download'), page.keyboard.press('Enter')]);
      assert.equal(file.suggestedFilename(), `walk_${n}.indexed.png`);
      assert.ok(fs.readFileSync(await file.path()).equals(natively(n)), `the indexed PNG of frame ${n}`);
      await page.focus(`.cell[data-frame="${n}"] .picture`);
    }
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('a download\'s progress is spoken at most every few seconds and once at the end', async (t) => {
    const { page, problems } = await openPage();
    await pick(page, [writeFile(freshFolder(t), 'many.dat', storedArchive(24, 24, 3000)), sampleFiles[1], sampleFiles[2]]);
    await waitDrawn(page, 0);
    await page.evaluate(() => {
      window.changes = { spoken: [], shown: 0, start: performance.now() };
      new MutationObserver(() => window.changes.spoken.push(document.getElementById('export-announce').textContent))
        .observe(document.getElementById('export-announce'), { childList: true, characterData: true, subtree: true });
      new MutationObserver(() => { window.changes.shown += 1; })
        .observe(document.getElementById('export-status'), { childList: true, characterData: true, subtree: true });
    });
    const [saved] = await Promise.all([page.waitForEvent('download'), page.click('#download-zip')]);
    await saved.path();
    const { spoken, shown, seconds, live } = await page.evaluate(() => ({
      ...window.changes, seconds: (performance.now() - window.changes.start) / 1000,
      live: [...document.querySelectorAll('[role="status"], [aria-live], [role="alert"]')]
        .filter((region) => region.contains(document.getElementById('export-status'))).length,
    }));
    assert.equal(live, 0, 'the visible progress is in no live region');
    assert.ok(shown > spoken.length, `${shown} visible changes, ${spoken.length} spoken`);
    assert.ok(spoken.length <= 2 + seconds / 5, `${spoken.length} spoken in ${seconds.toFixed(1)} s: ${spoken.join(' / ')}`);
    assert.equal(spoken.at(-1), 'Done: many_png.zip is saved.');
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('a cancelled download stops in the worker, saves nothing, and the next one is whole', async (t) => {
    const { page, problems } = await openPage();
    // Every answer of the worker, to see that the cancelled download's never comes.
    await page.evaluate(() => {
      window.answers = [];
      const worker = window.sprite2bmpPage.worker();
      worker.addEventListener('message', ({ data }) => window.answers.push({ type: data.type, job: data.job }));
    });
    await pick(page, [writeFile(freshFolder(t), 'many.dat', storedArchive(64, 64, 6000)), sampleFiles[1], sampleFiles[2]]);
    await waitDrawn(page, 0);
    const downloads = [];
    page.on('download', (download) => downloads.push(download));
    assert.equal(await page.isVisible('#cancel-export'), false, 'no Cancel before a download');
    await page.click('#download-zip');
    await page.waitForFunction(() => /^Making PNGs: \d/.test(document.getElementById('export-status').textContent));
    await page.click('#cancel-export');
    assert.equal(await page.textContent('#export-status'), '');
    assert.equal(await page.isVisible('#cancel-export'), false);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'download-zip', 'the focus goes back to the button');
    assert.equal(await page.textContent('#export-announce'), 'Cancelled: nothing is saved.');
    const [saved] = await Promise.all([page.waitForEvent('download'), page.click('#download-zip')]);
    const zip = unzipSync(fs.readFileSync(await saved.path()));
    assert.equal(saved.suggestedFilename(), 'many_png.zip');
    assert.equal(Object.keys(zip).length, 6000);
    assert.equal(downloads.length, 1, 'only the second download is saved');
    const answers = await page.evaluate(() => window.answers.filter(({ job }) => job !== undefined));
    const finished = answers.filter(({ type }) => type === 'exported').map(({ job }) => job);
    assert.deepEqual(finished, [2], 'the worker finished the second download alone');
    assert.deepEqual(problems, []);
    await page.close();
  });

  // On two processors or more the worker makes every other block of a download's files in a
  // helper of its own: what comes out is what one core makes alone, painted frames included.
  test('the ZIP and the animation made in blocks by two workers equal the core\'s own, a painted frame too', async (t) => {
    const archive = storedArchive(64, 64, 40);
    const { page, problems } = await openPage();
    await pick(page, [writeFile(freshFolder(t), 'two.dat', archive), sampleFiles[1], sampleFiles[2]]);
    await waitDrawn(page, 0);
    const alone = new ArchiveView(await loadCore(), lowPalette, highPalette, archive,
      { archive: 'two.dat', palettes: SAMPLE_FILES.slice(1) });
    // Frame 21 lies in the second block of 16 frames, the helper's: entry 5 down its first column.
    const painted = alone.entries(21);
    for (let y = 0; y < 64; y++) painted[y * 64] = 5;
    assert.ok(alone.setEntries(21, painted));
    await page.evaluate(([n, entries]) => window.sprite2bmpPage.worker().postMessage({ type: 'edit', n, entries: new Uint8Array(entries) }), [21, [...painted]]);
    // The indexed PNG files, which show what is painted.
    await page.check('#zip-indexed');
    const [zipped] = await Promise.all([page.waitForEvent('download'), page.click('#download-zip')]);
    const zip = unzipSync(fs.readFileSync(await zipped.path()));
    assert.deepEqual(Object.keys(zip), Array.from({ length: 40 }, (_, n) => alone.fileName(n)));
    for (let n = 0; n < 40; n++) assert.ok(Buffer.from(zip[alone.fileName(n)]).equals(alone.indexedPng(n)), `frame ${n}`);
    await page.fill('#play-from', '0');
    await page.fill('#play-to', '39');
    await page.fill('#play-fps', '10');
    const [animated] = await Promise.all([page.waitForEvent('download'), page.click('#download-animation')]);
    const { bytes } = alone.animationBegin(0, 39, 10);
    const expected = Buffer.concat([bytes, alone.animationAdd(0, 40)]);
    assert.ok(fs.readFileSync(await animated.path()).equals(expected), 'the animation');
    alone.close();
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('the player and the frame\'s details stay in reach while the grid scrolls, and the frame in focus below them', async (t) => {
    const archive = writeFile(freshFolder(t), 'long.dat', storedArchive(16, 16, 3000));
    for (const viewport of [{ width: 375, height: 667 }, { width: 1280, height: 900 }]) {
      const { page, problems } = await openPage(viewport);
      await pick(page, [archive, sampleFiles[1], sampleFiles[2]]);
      await page.waitForSelector('#player-canvas[data-frame]');
      await page.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight / 2));
      await page.waitForFunction(() => [...document.querySelectorAll('.cell[data-drawn]')].some((c) => Number(c.dataset.frame) > 100));
      const inView = () => page.evaluate(() => ['hover-info', 'play', 'player-frame', 'download-indexed'].filter((id) => {
        const box = document.getElementById(id).getBoundingClientRect();
        return box.top < 0 || box.bottom > innerHeight || box.height === 0;
      }));
      const what = `${viewport.width} x ${viewport.height}`;
      assert.deepEqual(await inView(), [], `${what}: out of view`);
      // The keyboard's frame is never hidden under them.
      await page.focus('.cell[data-drawn] .picture');
      for (const key of ['End', 'PageUp', 'Home', 'PageDown']) {
        await page.keyboard.press(key);
        const { frame, covered } = await page.evaluate(() => {
          const picture = document.activeElement.getBoundingClientRect();
          const dock = document.getElementById('dock').getBoundingClientRect();
          return { frame: document.activeElement.closest('.cell').dataset.frame,
            covered: picture.top < dock.bottom - 1 || picture.bottom > innerHeight };
        });
        assert.equal(covered, false, `${what}: ${key} to frame ${frame}`);
        // The details of a frame far off come from the worker a range at a time.
        await page.waitForFunction((n) => document.getElementById('hover-info').textContent.startsWith(`Image ${n}: `), frame);
        assert.deepEqual(await inView(), [], `${what}: ${key}, out of view`);
      }
      assert.deepEqual(problems, []);
      await page.close();
    }
  });

  test('the page asks for no file it lacks', async () => {
    const page = await suite.browser.context.newPage();
    const failed = [];
    const problems = [];
    page.on('pageerror', (error) => problems.push(error.message));
    page.on('response', (response) => { if (response.status() >= 400) failed.push(response.url()); });
    page.on('requestfailed', (request) => failed.push(request.url()));
    await page.goto(suite.server.url);
    await page.click('#try-sample');
    await waitDrawn(page, 7);
    assert.deepEqual(failed, []);
    assert.match(await page.$eval('link[rel="icon"]', (link) => link.href), /^data:image\/svg\+xml,/);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('scrolling a grid of 65,535 frames: frame times reported', async (t) => {
    const dir = freshFolder(t);
    for (const [w, h] of [[8, 8], [255, 255]]) {
      const archive = writeFile(dir, `many-${w}.dat`, storedArchive(w, h, 0xFFFF));
      const { page, problems } = await openPage({ width: 1280, height: 900 });
      await pick(page, [archive, sampleFiles[1], sampleFiles[2]]);
      await waitDrawn(page, 0);
      const times = await scrollFrameTimes(page, 240);
      const at = (q) => times[Math.min(times.length - 1, Math.floor(q * times.length))].toFixed(1);
      const figures = `${w} x ${h}: ${times.length} frames, median ${at(0.5)} ms, 95th ${at(0.95)} ms, ` +
        `longest ${at(1)} ms`;
      t.diagnostic(figures);
      console.log(`# scroll ${figures}`);
      const stats = await page.evaluate(() => window.sprite2bmpPage.stats());
      assert.ok(stats.cells < 2000, `cells: ${stats.cells}`);
      assert.ok(Number(at(1)) < 5000, figures);
      assert.deepEqual(problems, []);
      await page.close();
    }
  });
});
