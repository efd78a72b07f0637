// One table of awkward inputs through the command line and through the page's core: the same
// listing (as --list --json prints it), the same warnings and the same refusal, word for word (as
// sprite2bmp -f png gives them on standard error).
'use strict';
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { test } = require('node:test');
const {
  ArchiveView, SAMPLE_FILES, buildArchive, buildPalette, coreFacts, freshFolder, loadCore, paletteColours,
  LISTING_PAGE, random, samples, tool,
} = require('./support.js');

const [walk, walkLow, walkHigh] = SAMPLE_FILES.map((name) => fs.readFileSync(path.join(samples, name)));
const image = { x: 0, y: 0, width: 2, height: 1 };

// Each input: the three files by name, and what the warnings must say besides agreeing.
const CASES = [
  { what: 'the sample cut after 100 bytes', files: { 'walk.dat': walk.subarray(0, 100) },
    // Image 0 starts inside the file and runs past its end; the seven after it start past it.
    expect: ["archive 'walk.dat': 8 of 8 images have data outside the file (the first is image 0)"] },
  // 29,552 images claimed: --strict keeps the command line from writing them.
  { what: 'a palette as the archive', files: { 'low.dat': walkLow }, strict: true,
    expect: ["archive 'low.dat': the index of 29552 images needs 236420 bytes, but the file has 2058",
      "archive 'low.dat': 251 of 29552 images have data outside the file (the first is image 0)"] },
  { what: 'the archive named as a palette too', files: { 'p.pal': buildPalette(3) },
    names: ['p.pal', 'p.pal', 'walk-high.pal'],
    expect: ["'p.pal' is given both as the archive and as a palette"] },
  { what: 'data past the end and at 2 GiB',
    // Image 0 is stored whole; image 1 starts at the very end, and its length runs on to 2 GiB.
    files: { 'a.dat': buildArchive(4, 4, [{ ...image, offset: 28 }, { ...image, offset: 30 },
      { ...image, offset: 0x80000000 }], Buffer.from([5, 6])) },
    expect: ["archive 'a.dat': 2 of 3 images have data outside the file (the first is image 1)"] },
  { what: 'an index past the end', files: { 'a.dat': Buffer.from([0, 3, 4, 4, 0, 0, 2, 1]) },
    expect: ["archive 'a.dat': the index of 3 images needs 28 bytes, but the file has 8"] },
  { what: 'an archive of no images', files: { 'a.dat': buildArchive(3, 3, [], Buffer.alloc(0)) },
    expect: [] },
  { what: 'an empty file', files: { 'a.dat': Buffer.alloc(0) },
    expect: ["archive 'a.dat': the index of 0 images needs 4 bytes, but the file has 0"] },
  { what: 'short palettes and a frame without pixels',
    files: { 'a.dat': buildArchive(0, 9, [{ ...image, offset: 12 }], Buffer.from([1, 2])),
      'low.pal': buildPalette(1).subarray(0, 100), 'high.pal': Buffer.concat([buildPalette(2), Buffer.from([0])]) },
    names: ['a.dat', 'low.pal', 'high.pal'],
    expect: ["palette 'low.pal' is 100 bytes long, not 2058", "palette 'high.pal' is 2059 bytes long, not 2058",
      "'a.dat': its frame of 0 x 9 pixels has none, and a PNG file cannot be empty: no PNG files"] },
];

// The listing and warnings of the native tool, run in a folder of the case's files.
function native(t, names, files, strict) {
  const dir = freshFolder(t);
  for (const [name, bytes] of Object.entries(files)) fs.writeFileSync(path.join(dir, name), bytes);
  const run = (args) => spawnSync(tool, args, { cwd: dir, encoding: 'utf8', maxBuffer: 1 << 26 });
  const listed = run(['--list', '--json', '--', names[0]]);
  assert.equal(listed.status, 0, listed.stderr);
  // --force: the page shows what a file that cannot be an archive holds, so the tool converts it too.
  const converted = run([...(strict ? ['--strict'] : ['--force']), '-f', 'png', '-o', 'out', '--', ...names]);
  assert.equal(converted.status, strict ? 1 : 0, converted.stderr);
  const prefix = 'sprite2bmp: warning: ';
  const warnings = converted.stderr.split('\n').filter((line) => line.startsWith(prefix));
  // Without --force, what a file that cannot be an archive is refused with.
  const checked = run(['-f', 'png', '-o', 'checked', '--', ...names]);
  const refusal = checked.stderr.split('\n').find((line) => line.includes(' is not an image archive ('));
  assert.equal(checked.status, refusal ? 1 : strict ? 1 : 0, checked.stderr);
  return {
    listing: JSON.parse(listed.stdout).archives[0],
    warnings: warnings.map((line) => line.slice(prefix.length)),
    refusal: refusal === undefined ? null : refusal,
    written: fs.existsSync(path.join(dir, 'out')) ? fs.readdirSync(path.join(dir, 'out')).sort() : [],
  };
}

test('the page and the command line give the same facts and warnings for every input', async (t) => {
  const core = await loadCore();
  for (const { what, files, strict, expect, ...rest } of CASES) {
    const names = rest.names || [Object.keys(files)[0], 'walk-low.pal', 'walk-high.pal'];
    await t.test(what, (t) => {
      const all = { 'walk-low.pal': walkLow, 'walk-high.pal': walkHigh, ...files };
      const cli = native(t, names, all, strict);
      const [archive, first, second] = names.map((name) => all[name]);
      const view = new ArchiveView(core, first, second, archive,
        { archive: names[0], palettes: names.slice(1) });
      try {
        assert.deepEqual(view.listingDocument(), cli.listing);
        assert.deepEqual(view.warnings, cli.warnings);
        assert.equal(view.not_an_archive === null ? null :
          `sprite2bmp: ${view.not_an_archive}; nothing written (--force converts it anyway)`, cli.refusal);
        // The page shows what --force converts, unless its header or index lies past the end.
        assert.ok(view.refusal === null || view.refusal === view.not_an_archive, view.refusal);
        assert.equal(view.refusal !== null, view.listing.notes.includes('index-past-end'), view.refusal);
        assert.equal(view.warnings.length, expect.length, JSON.stringify(view.warnings));
        expect.forEach((want, i) => {
          if (typeof want === 'string') assert.equal(view.warnings[i], want);
          else assert.match(view.warnings[i], want);
        });
      } finally {
        view.close();
      }
    });
  }
});

// Palettes of any length give the page's previews the colours the command line reads from them:
// its --list --json --palettes table, entry for entry.
test('the palette previews are the colour table of the command line for palettes of any length', async (t) => {
  const core = await loadCore();
  const palette = (size) => {
    const whole = Buffer.concat([walkLow, walkLow]);
    return whole.subarray(0, size);
  };
  for (const [first, second] of [[3, 2058], [11, 13], [1003, 1005], [2058, 3000], [0, 2058], [2058, 2058]]) {
    await t.test(`${first} and ${second} bytes`, (t) => {
      const dir = freshFolder(t);
      fs.writeFileSync(path.join(dir, 'one.pal'), palette(first));
      fs.writeFileSync(path.join(dir, 'two.pal'), palette(second));
      fs.writeFileSync(path.join(dir, 'walk.dat'), walk);
      const listed = spawnSync(tool, ['--list', '--json', '--palettes', 'one.pal', 'two.pal', 'walk.dat'],
        { cwd: dir, encoding: 'utf8' });
      assert.equal(listed.status, 0, listed.stderr);
      const hex = (colour) => `#${colour.map((c) => c.toString(16).padStart(2, '0')).join('').toUpperCase()}`;
      const page = paletteColours(core, palette(first), palette(second)).map(hex);
      assert.deepEqual(page, JSON.parse(listed.stdout).colors.map((entry) => entry.color));
    });
  }
});

// The frame rates and the palette size the page offers are those of the command line: the bounds
// --fps takes, the rate it uses without one, and the size of palette it reads without a warning.
test('the page\'s frame rates, palette size and alpha threshold are the command line\'s', async (t) => {
  const facts = coreFacts(await loadCore());
  const dir = freshFolder(t);
  for (const [name, bytes] of [['walk.dat', walk], ['low.pal', walkLow], ['high.pal', walkHigh]]) {
    fs.writeFileSync(path.join(dir, name), bytes);
  }
  const run = (...args) => spawnSync(tool, args, { cwd: dir, encoding: 'utf8' });
  const animation = (fps) => {
    const made = run('--animate', ...(fps === undefined ? [] : ['--fps', String(fps)]), '-o', `fps-${fps}`,
      'walk.dat', 'low.pal', 'high.pal');
    return { status: made.status, stderr: made.stderr };
  };
  for (const fps of [facts.fps.lowest, facts.fps.highest, facts.fps.default]) {
    assert.equal(animation(fps).status, 0, `--fps ${fps}`);
  }
  for (const fps of [facts.fps.lowest - 1, facts.fps.highest + 1]) {
    assert.notEqual(animation(fps).status, 0, `--fps ${fps}`);
  }
  assert.equal(animation(undefined).status, 0);
  assert.ok(fs.readFileSync(path.join(dir, 'fps-undefined', 'walk.png'))
    .equals(fs.readFileSync(path.join(dir, `fps-${facts.fps.default}`, 'walk.png'))), 'the default rate');
  fs.writeFileSync(path.join(dir, 'long.pal'), Buffer.concat([walkHigh, Buffer.from([0])]));
  for (const [palette, warned] of [['high.pal', false], ['long.pal', true]]) {
    const listed = run('-f', 'png', '-o', `pal-${palette}`, 'walk.dat', 'low.pal', palette);
    assert.equal(listed.stderr.includes(`is ${walkHigh.length + (warned ? 1 : 0)} bytes long, not ${facts.palette_bytes}`),
      warned, listed.stderr);
  }
  assert.equal(facts.palette_bytes, walkHigh.length);
  // bmp2sprite reads the highest threshold as an option and refuses one more as a usage error.
  const bmp2sprite = (threshold) => spawnSync(path.join(path.dirname(tool), 'bmp2sprite'),
    ['--alpha-threshold', String(threshold), 'walk.dat', 'low.pal', 'high.pal'], { cwd: dir }).status;
  assert.notEqual(bmp2sprite(facts.alpha_threshold), 2);
  assert.equal(bmp2sprite(facts.alpha_threshold + 1), 2);
});

// The page fetches the listing's entries and file names a range at a time: put back together in
// any order, they are the document of --list --json and the names -f png writes.
test('the listing and file names fetched a range at a time are the command line\'s', async (t) => {
  const core = await loadCore();
  const next = random(7);
  const count = 2 * LISTING_PAGE + 88;
  const images = Array.from({ length: count }, () => ({
    x: next() % 8, y: next() % 8, width: 1 + (next() % 4), height: 1 + (next() % 4), offset: 0 }));
  let offset = 4 + 8 * count;
  for (const entry of images) {
    entry.offset = offset;
    // Some images stored whole, some shorter (run-length), the last ones past the end.
    offset += next() % 2 === 0 ? entry.width * entry.height : 1 + (next() % 3);
  }
  const data = Buffer.alloc(offset - 4 - 8 * count - 40, 3);
  const cases = [
    { what: 'the sample', name: 'walk.dat', archive: walk },
    { what: `${count} images, ranges of ${LISTING_PAGE}`, name: 'many.dat', archive: buildArchive(8, 8, images, data) },
  ];
  for (const { what, name, archive } of cases) {
    await t.test(what, (t) => {
      const names = [name, 'walk-low.pal', 'walk-high.pal'];
      const cli = native(t, names, { [name]: archive, 'walk-low.pal': walkLow, 'walk-high.pal': walkHigh });
      const view = new ArchiveView(core, walkLow, walkHigh, archive, { archive: name, palettes: names.slice(1) });
      try {
        assert.equal(view.listing.images, undefined, 'the opened answer holds no entries');
        // Backwards first, so that each range is fetched from its last image.
        const numbers = [...Array(view.imageCount).keys()].reverse();
        assert.deepEqual(numbers.map((n) => view.entry(n)), [...cli.listing.images].reverse());
        assert.deepEqual(view.listingDocument(), cli.listing);
        assert.deepEqual(numbers.map((n) => view.fileName(n)).sort(), cli.written);
      } finally {
        view.close();
      }
    });
  }
});

// The ZIP's --frames and --scale: the page packs the files sprite2bmp -f png writes for the same
// choices, and refuses what it refuses, in its words.
test('the ZIP\'s frame lists and scales are read as the command line reads them', async (t) => {
  const core = await loadCore();
  const view = new ArchiveView(core, walkLow, walkHigh, walk,
    { archive: 'walk.dat', palettes: ['walk-low.pal', 'walk-high.pal'] });
  t.after(() => view.close());
  const dir = freshFolder(t);
  for (const [name, bytes] of [['walk.dat', walk], ['low.pal', walkLow], ['high.pal', walkHigh]]) {
    fs.writeFileSync(path.join(dir, name), bytes);
  }
  for (const [frames, scale] of [['', 1], ['6-', 2], ['3,1', 8], ['', 0], ['', 9], ['2-9', 1], ['x', 1]]) {
    await t.test(`--frames '${frames}' --scale ${scale}`, () => {
      const out = `out-${frames}-${scale}`;
      const run = spawnSync(tool, ['-f', 'png', ...(frames ? ['--frames', frames] : []), '--scale', String(scale),
        '-o', out, 'walk.dat', 'low.pal', 'high.pal'], { cwd: dir, encoding: 'utf8' });
      const written = fs.existsSync(path.join(dir, out)) ? fs.readdirSync(path.join(dir, out)).sort() : [];
      const page = view.frames(frames, scale);
      assert.deepEqual(page.frames.map((n) => view.fileName(n)).sort(), written);
      if (run.status === 0) {
        assert.equal(page.error, null);
      } else {
        assert.equal(`sprite2bmp: ${page.error}`, run.stderr.split('\n')[0]);
      }
    });
  }
});
