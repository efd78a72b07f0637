// The page's worker: holds the archive in the WebAssembly core and decodes the frames the page
// asks for, so that a huge or hostile archive never blocks the page. Between slices of work it
// goes back to its message queue, where a newer request replaces what is still wanted.
'use strict';
importScripts('sprite2bmp_core.js', 'archive_view.js', 'fflate.js');

const SLICE_MS = 25;      // work done between two looks at the message queue
const SCAN_STEP = 64;     // images parsed per call of the background pass

let corePromise = null;
let view = null;
let wanted = [];          // frames the page shows and lacks, in the order to decode them
let pumping = false;
let openId = 0;           // the page's number for the archive on show, sent with each answer
let reported = -1;        // the images scanned as last told to the page
let opened = null;        // the files of the archive on show, and its painted frames' entries

function core() {
  if (!corePromise) corePromise = Sprite2bmpCore();
  return corePromise;
}

// Lets queued messages in: a zero-delay message keeps the loop fast where timers are clamped.
function yieldToMessages() {
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => resolve();
    channel.port2.postMessage(null);
  });
}

// Frames decoded in one slice go to the page in one message, with how far the scan is: one message
// a frame costs the page more than drawing them, and so does a second message a slice.
let decoded = [];

function sendFrame(n) {
  decoded.push({ n, pixels: view.decode(n) });
}

function sendDecoded() {
  if (decoded.length === 0) return;
  reported = view.scanned;
  postMessage({ type: 'frames', openId, frames: decoded, scanned: reported }, decoded.map(({ pixels }) => pixels.buffer));
  decoded = [];
}

// Wanted frames first, then the pass that makes every later request quick.
async function pump() {
  if (pumping) return;
  pumping = true;
  try {
    while (view && (wanted.length > 0 || view.scanned < view.imageCount)) {
      const start = performance.now();
      while (view && performance.now() - start < SLICE_MS) {
        if (wanted.length > 0) {
          const n = wanted[0];
          if (n > view.scanned + SCAN_STEP) {
            view.scan(view.scanned + SCAN_STEP);
          } else {
            wanted.shift();
            sendFrame(n);
          }
        } else if (view.scanned < view.imageCount) {
          view.scan(view.scanned + SCAN_STEP);
        } else {
          break;
        }
      }
      sendDecoded();
      if (view && view.scanned !== reported) {
        reported = view.scanned;
        postMessage({ type: 'progress', openId, scanned: reported });
      }
      await yieldToMessages();
    }
  } finally {
    pumping = false;
  }
}

async function readBytes(file) {
  return new Uint8Array(await file.arrayBuffer());
}

// The view the core makes of the archive and palettes files; null when `current()` says, once
// they are read, that they are wanted no more.
async function viewOf(archive, palettes, current = () => true) {
  const [first, second, bytes] = await Promise.all([
    readBytes(palettes[0]), readBytes(palettes[1]), readBytes(archive)]);
  const loaded = await core();
  if (!current()) return null;
  return new ArchiveView(loaded, first, second, bytes,
    { archive: archive.name, palettes: palettes.map((palette) => palette.name) });
}

async function open({ archive, palettes, id }) {
  if (view) view.close();
  view = null;
  wanted = [];
  decoded = [];
  reported = -1;
  openId = id;
  opened = { archive, palettes, edits: new Map() };
  // A newer archive may come while this one is read.
  const made = await viewOf(archive, palettes, () => openId === id);
  if (!made) return;
  view = made;
  const { listing, refusal, warnings, stem, colours, uncovered, transparent } = view;
  postMessage({ type: 'opened', openId, listing, range: LISTING_PAGE, refusal, warnings, stem, colours, uncovered, transparent });
  pump();
}

// The colours the palettes picked so far give the table, for their previews.
async function colours({ palettes, id }) {
  const loaded = await core();
  const none = new Uint8Array(0);
  const bytes = await Promise.all(palettes.map((file) => (file ? readBytes(file) : none)));
  postMessage({ type: 'colours', id, colours: paletteColours(loaded, bytes[0], bytes[1]) });
}

// What the page offers as the command line does.
async function facts({ id }) {
  postMessage({ type: 'facts', id, facts: coreFacts(await core()) });
}

// Reads each file's header and index as an archive's and keeps nothing: whether it can be an
// archive lets the page tell a palette dropped with the archive from the archive.
async function probe({ files, id }) {
  const loaded = await core();
  const answers = [];
  for (const file of files) answers.push(probeArchive(loaded, await readBytes(file), file.name));
  postMessage({ type: 'probed', id, files: answers });
}

// Downloads are numbered by the page (`job`); a cancel message names the last one it gives up. The
// message is read between slices, so an export stops at its next slice and sends nothing more.
let cancelledJob = 0;

function stillWanted(source, job) {
  return view === source && !(job <= cancelledJob);
}

// The frames --frames `frames` takes (every frame when empty) as PNG files in one ZIP, each as
// sprite2bmp -f png, with --indexed when `indexed` and --scale `scale`, writes it and names it;
// PNGs are compressed already, so they are stored as they are. Frames without pixels give no
// PNG files.
async function exportZip({ frames = '', indexed = false, scale = 1, job }) {
  const source = view;
  const chunks = [];
  let failure = null;
  const zip = new fflate.Zip((error, chunk) => {
    if (error) failure = error;
    else chunks.push(chunk);
  });
  const chosen = source.frames(frames.trim(), scale);
  if (chosen.error) throw new Error(chosen.error);
  const numbers = chosen.frames;
  const count = numbers.length;
  const made = await inBlocks(source, job, count, blockSize(source, scale), {
    make: (from, to) => numbers.slice(from, to).map((n) => (indexed ? source.indexedPng(n, scale) : source.framePng(n, scale))),
    ask: (from, to) => ({ type: 'helper-pngs', numbers: numbers.slice(from, to), indexed, scale }),
    use: (from, pngs) => pngs.forEach((png, i) => {
      const n = numbers[from + i];
      if (!png) throw new Error(`frame ${n} gave no PNG file`);
      const file = new fflate.ZipPassThrough(source.fileName(n));
      zip.add(file);
      file.push(png, true);
    }),
  }, (done) => postMessage({ type: 'export-progress', job, done, count }));
  if (view !== source) throw new Error('another archive was opened');
  if (!made) return;
  zip.end();
  if (failure) throw failure;
  postMessage({ type: 'exported', job, blob: new Blob(chunks, { type: 'application/zip' }) });
}

// A download's pictures are made in blocks of about this many pixels: a few milliseconds each.
const BLOCK_PIXELS = 64 * 1024;

function blockSize(source, scale = 1) {
  const pixels = Math.max(1, source.frameWidth * source.frameHeight * scale * scale);
  return Math.max(1, Math.min(256, Math.floor(BLOCK_PIXELS / pixels)));
}

// Makes a download's parts 0 to count-1 in blocks of `size`, handed in order to `use(from,
// result)`: where `ask(from, to)` gives a helper's message for a block and a helper starts, every
// other block is asked of it, the others made here (`make(from, to)`), as the command line makes
// its files on every processor. Goes back to the message queue between blocks and reports
// progress; false when another archive was opened or the download was cancelled meanwhile.
async function inBlocks(source, job, count, size, { make, ask = null, use = () => {} }, progress) {
  progress(0);
  const blocks = Math.ceil(count / size);
  const range = (block) => [block * size, Math.min(count, (block + 1) * size)];
  const helper = ask && blocks > 1 ? startHelper() : null;
  try {
    const asked = new Map();
    for (let block = 1; helper && block < blocks; block += 2) asked.set(block, helper.ask(ask(...range(block))));
    let shown = performance.now();
    for (let block = 0; block < blocks; block++) {
      const [from, to] = range(block);
      // A helper that fails leaves its blocks to be made here.
      use(from, asked.has(block) ? await asked.get(block).catch(() => make(from, to)) : make(from, to));
      if (to === count || performance.now() - shown >= SLICE_MS) {
        progress(to);
        shown = performance.now();
      }
      await yieldToMessages();
      if (!stillWanted(source, job)) return false;
    }
    return true;
  } finally {
    if (helper) helper.close();
  }
}

// A second worker with a core of its own, the archive on show and its painted frames, which
// answers a download's blocks in the order asked; null on a single processor.
function startHelper() {
  if (!(navigator.hardwareConcurrency > 1) || typeof Worker !== 'function') return null;
  let worker;
  try {
    worker = new Worker('decoder_worker.js');
  } catch {
    return null;
  }
  const waiting = [];
  const settle = (how, value) => {
    const next = waiting.shift();
    if (next) next[how](value);
  };
  worker.onmessage = ({ data }) => {
    if (data.type === 'helper-block') settle('resolve', data.result);
    else if (data.type === 'failed' && data.request !== 'helper-open') settle('reject', new Error(data.message));
  };
  worker.onerror = () => {
    while (waiting.length > 0) settle('reject', new Error('the helper stopped'));
  };
  worker.postMessage({ type: 'helper-open', archive: opened.archive, palettes: opened.palettes, edits: [...opened.edits] });
  return {
    ask(message) {
      const answer = new Promise((resolve, reject) => waiting.push({ resolve, reject }));
      answer.catch(() => {});   // seen where it is awaited
      worker.postMessage(message);
      return answer;
    },
    close() {
      worker.terminate();
    },
  };
}

// ---- a helper's side: the same script, another worker ----

let helperReady = null;

function helperOpen({ archive, palettes, edits }) {
  helperReady = viewOf(archive, palettes).then((made) => {
    view = made;
    for (const [n, entries] of edits) view.setEntries(n, entries);
  });
  return helperReady;
}

// Each answer is posted as its block is made: messages come and go in order.
async function helperPngs({ numbers, indexed, scale }) {
  await helperReady;
  const result = numbers.map((n) => (indexed ? view.indexedPng(n, scale) : view.framePng(n, scale)));
  postMessage({ type: 'helper-block', result }, result.filter(Boolean).map((png) => png.buffer));
}

async function helperAnimation({ first, last, fps, from, to }) {
  await helperReady;
  view.animationBegin(first, last, fps);
  const result = view.animationAdd(from, to);
  postMessage({ type: 'helper-block', result }, [result.buffer]);
}

// The sprite sheet and its JSON as the command line's --sheet --frames FRAMES --scale SCALE makes
// them, in one ZIP: the core measures every image, lays the sheet out and paints and encodes its
// picture.
async function exportSheet({ frames = '', scale = 1, job }) {
  const source = view;
  const id = openId;
  const count = source.imageCount;
  const report = (step, done) => postMessage({ type: 'sheet-progress', openId: id, job, step, done, count });
  const measured = await inBlocks(source, job, count, blockSize(source),
    { make: (from, to) => source.measureSheet(to) }, (done) => report('measure', done));
  if (!measured) return;
  const sheet = source.sheetLayout(frames.trim(), scale);
  if (sheet.refusal) throw new Error(sheet.refusal);
  report('encode', count);
  await yieldToMessages();
  if (!stillWanted(source, job)) return;
  const png = source.sheetPng(frames.trim(), scale);
  const json = new TextEncoder().encode(sheet.json);
  // The PNG is compressed already.
  const zip = fflate.zipSync({ [sheet.image]: [png, { level: 0 }], [sheet.description]: json });
  postMessage({ type: 'sheet-made', openId: id, job, blob: new Blob([zip], { type: 'application/zip' }) });
}

// The animation the player plays, as sprite2bmp --animate --fps FPS --frames FROM-TO writes it:
// the core's own writer makes it a few frames at a time, and the pieces become one file.
async function exportAnimation({ from, to, fps, job }) {
  const source = view;
  const id = openId;
  const { count, bytes } = source.animationBegin(from, to, fps);
  if (count === 0) throw new Error('the frames have no pixels, so there is no animation');
  const pieces = [bytes];
  const made = await inBlocks(source, job, count, blockSize(source), {
    make: (start, end) => source.animationAdd(start, end),
    ask: (start, end) => ({ type: 'helper-animation', first: from, last: to, fps, from: start, to: end }),
    use: (start, piece) => pieces.push(piece),
  }, (done) => postMessage({ type: 'animation-progress', openId: id, job, done, count }));
  if (!made) return;
  postMessage({ type: 'animation-made', openId: id, job, blob: new Blob(pieces, { type: 'image/png' }) });
}

// The colour table as a palette file for picture editors, as sprite2bmp --palette-out writes it.
function exportPalette({ kind }) {
  const bytes = view.paletteFile(kind);
  postMessage({ type: 'palette-made', openId, kind, bytes }, [bytes.buffer]);
}

// Frame n as sprite2bmp -f png writes it.
function exportFrame({ n }) {
  const bytes = view.framePng(n);
  if (!bytes) throw new Error('the frames have no pixels, so there is no PNG file');
  postMessage({ type: 'frame-made', openId, n, name: view.fileName(n), bytes }, [bytes.buffer]);
}

// Frame n as sprite2bmp -f png --indexed writes it, for editing with the game's palette.
function exportIndexed({ n }) {
  const bytes = view.indexedPng(n);
  if (!bytes) throw new Error('the frames have no pixels, so there is no PNG file');
  postMessage({ type: 'indexed-made', openId, n, name: view.indexedName(n), bytes }, [bytes.buffer]);
}

// Edited frames packed with the archive's own by bmp2sprite's checks and run in the core; the
// archive comes back as bytes, or bmp2sprite's refusal in its words.
async function repack({ files, options, request }) {
  const source = view;
  const id = openId;
  const given = await Promise.all(files.map(async (file) => ({ name: file.name, bytes: await readBytes(file) })));
  if (view !== source) return;
  const { status, messages, changes, changed_frames: changedFrames, archive } = source.repack(given, options);
  postMessage({ type: 'repacked', openId: id, request, status, messages, changes, changedFrames, archive },
    archive ? [archive.buffer] : []);
}

// The listing's entries of the range of images holding image n.
function sendDetails({ n }) {
  const { first, images } = view.details(n);
  postMessage({ type: 'details', openId, first, images });
}

// Frame n's palette entries, for the workbench.
function sendEntries({ n }) {
  const entries = view.entries(n);
  postMessage({ type: 'entries', openId, n, entries }, entries ? [entries.buffer] : []);
}

// The workbench's edit of frame n (null: none); the grid gets the frame as the core now draws it.
function edit({ n, entries }) {
  if (!view.setEntries(n, entries)) throw new Error('this frame cannot be painted');
  if (entries === null) opened.edits.delete(n);
  else opened.edits.set(n, entries.slice());
  sendFrame(n);
  sendDecoded();
}

// What the last packing changed of frame n, for the workbench.
function sendDiff({ n }) {
  const diff = view.repackDiff(n);
  postMessage({ type: 'diff', openId, n, diff }, diff ? [diff.buffer] : []);
}

// Decodes every image once, in order, as the ZIP download does before it makes PNGs.
function decodeAll() {
  const start = performance.now();
  let checksum = 0;
  for (let n = 0; n < view.imageCount; n++) {
    const pixels = view.decodeInPlace(n);
    checksum = (checksum + (pixels.length > 0 ? pixels[pixels.length >> 1] : 0)) >>> 0;
  }
  postMessage({ type: 'decoded-all', milliseconds: performance.now() - start, checksum });
}

onmessage = async ({ data }) => {
  try {
    switch (data.type) {
      case 'open':
        await open(data);
        break;
      case 'probe':
        await probe(data);
        break;
      case 'colours':
        await colours(data);
        break;
      case 'facts':
        await facts(data);
        break;
      case 'want':
        wanted = data.frames.slice();
        pump();
        break;
      case 'cancel':
        cancelledJob = Math.max(cancelledJob, data.job);
        break;
      case 'export':
        await exportZip(data);
        break;
      case 'sheet':
        await exportSheet(data);
        break;
      case 'animation':
        await exportAnimation(data);
        break;
      case 'palette':
        exportPalette(data);
        break;
      case 'frame':
        exportFrame(data);
        break;
      case 'indexed':
        exportIndexed(data);
        break;
      case 'repack':
        await repack(data);
        break;
      case 'details':
        sendDetails(data);
        break;
      case 'entries':
        sendEntries(data);
        break;
      case 'edit':
        edit(data);
        break;
      case 'diff':
        sendDiff(data);
        break;
      case 'decode-all':
        decodeAll();
        break;
      case 'helper-open':
        await helperOpen(data);
        break;
      case 'helper-pngs':
        await helperPngs(data);
        break;
      case 'helper-animation':
        await helperAnimation(data);
        break;
    }
  } catch (error) {
    postMessage({ type: 'failed', openId, request: data.type, job: data.job, message: String(error && error.message || error) });
  }
};
