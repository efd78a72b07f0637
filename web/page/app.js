// The page: picks the files, asks the worker for the frames in view and draws them, plays them,
// and downloads them. No decoding happens here; the worker runs the core.
//
// Everything the page shows comes from `state` through render(). Whatever belongs to one archive
// lives in `state.view`, which is made afresh whenever a file changes, so that nothing of the
// files before stays on show.

import { firstFrame, nextFrame } from './playback.js';
import { createWorkbench } from './workbench.js';

const $ = (id) => document.getElementById(id);
const CELL_GAP = 12;
const LABEL_HEIGHT = 20;
const MIN_CELL_WIDTH = 56;
const GRID_PAD = 6;                     // room for the focus ring of the outer frames
const ANNOUNCE_EVERY = 5000;            // milliseconds between two spoken progress reports
const MAX_CHANGE_LINES = 200;           // lines of the edited frames' list
const CACHE_BYTES = 96 * 1024 * 1024;   // decoded frames kept for scrolling back
const MAX_CACHED = 4096;               // and at most this many, however small
const PLAYER_LOOKAHEAD = 8;
const PLAYER_BOX = 256;                 // pixels the player aims to fill when an archive opens
const MAX_GRID_HEIGHT = 4000000;        // pixels; far below what browsers lay out
const CELLS_PER_STEP = 80;              // cells placed before the browser paints again
const SAMPLE = { archive: 'walk.dat', palette1: 'walk-low.pal', palette2: 'walk-high.pal' };

const SLOTS = ['archive', 'palette1', 'palette2'];
const SLOT_TITLES = {
  archive: 'the archive', palette1: 'palette 1 (colours 0-127)', palette2: 'palette 2 (colours 128-255)',
};

// What the page shows of one archive; made afresh for every archive or palette opened.
function freshView() {
  return {
    opened: null,        // { listing without images, range, stem } of the archive on show, from the core
    details: new Map(),  // first image of a range -> { images } of the listing; null while asked
    reading: false,
    errors: [],
    warnings: [],
    notes: [],           // what the page did with dropped files
    scanned: 0,
    firstShown: 0,       // the grid shows a page of frames from here: browsers cap its height
    goTo: '',
    detail: null,        // the frame whose details show: hovered or focused
    active: 0,           // the frame that takes the grid's keyboard focus
    player: { playing: false, current: 0, heading: 1, from: '0', to: '0', zoom: 1 },
    exporting: null,     // { text } while a download is made
    repack: null,        // edited frames given: { names, busy, status, messages, changes, changedFrames, archive }
  };
}

const state = {
  files: { archive: null, palette1: null, palette2: null },
  remembered: { palette1: false, palette2: false },
  colours: { palette1: null, palette2: null },   // each palette's preview colours
  zoom: 2,
  background: 'checkerboard',
  fps: null,             // the core's default until the player's field is changed
  fpsBounds: null,       // { lowest, highest, default }: --fps's, from the core before any archive
  loop: true,
  direction: 'forward',  // the player's: 'forward', 'reverse' or 'bounce'
  view: freshView(),
  openId: 0,             // counts the archives opened, to drop the worker's late answers
};

// Decoded frames and the grid's cells: the page's own memory of the archive on show.
const frames = {
  cache: new Map(),      // frame number -> ImageData, oldest first
  cells: new Map(),      // frame number -> cell element in the grid
  rows: new Map(),       // row of the grid's page -> its canvas
  toDraw: new Set(),     // frames arrived since the last paint
  lastWanted: '',
  layout: '',            // the grid's geometry as last laid out
  timer: 0,              // the player's
};

let worker = null;
const pending = new Map();   // requests to the worker that answer once: key -> resolve
let requestCount = 0;

// ---- files ----------------------------------------------------------------------------------

async function rememberPalette(slot, file) {
  try {
    const bytes = new Uint8Array(await file.arrayBuffer());
    let text = '';
    for (const b of bytes) text += String.fromCharCode(b);
    sessionStorage.setItem(`sprite2bmp.${slot}`, JSON.stringify({ name: file.name, data: btoa(text) }));
  } catch {
    // A full or disabled storage only costs the convenience.
  }
}

function recallPalette(slot) {
  try {
    const saved = JSON.parse(sessionStorage.getItem(`sprite2bmp.${slot}`));
    if (!saved) return null;
    const text = atob(saved.data);
    const bytes = Uint8Array.from(text, (c) => c.charCodeAt(0));
    return new File([bytes], saved.name);
  } catch {
    return null;
  }
}

function setFile(slot, file, remembered = false) {
  state.files[slot] = file;
  if (slot === 'archive') return;
  state.remembered[slot] = remembered;
  if (file && !remembered) rememberPalette(slot, file);
}

// The colours each palette gives the table, for its preview, as the core reads them: palette 1
// entries 0 to 127, palette 2 entries 128 to 255.
async function readColours() {
  const { palette1, palette2 } = state.files;
  const table = palette1 || palette2 ? await ask('colours', { palettes: [palette1, palette2] }) : [];
  state.colours.palette1 = palette1 ? table.slice(0, 128) : null;
  state.colours.palette2 = palette2 ? table.slice(128) : null;
}

// What the page offers as the command line does ({ palette_bytes, fps, scale, alpha_threshold }), from the core.
let coreFacts = null;
function facts() {
  coreFacts = coreFacts || ask('facts');
  return coreFacts;
}

const byName = (a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0);
const leftOut = (files) => `${files.map((f) => f.name).join(', ')} ${files.length === 1 ? 'is' : 'are'} left out`;

// Words that put two palettes in order where their names differ in one word alone.
const WORD_ORDER = [['low', 'high'], ['lo', 'hi'], ['lower', 'upper'], ['first', 'second'], ['a', 'b']];

function nameWords(name) {
  return name.toLowerCase().replace(/\.[^.]*$/, '').split(/[^a-z0-9]+|(?<=[a-z])(?=[0-9])|(?<=[0-9])(?=[a-z])/)
    .filter((word) => word !== '');
}

// Two palettes in the order their names say (walk-low before walk-high, pal1 before pal2, a
// before b), else in name order: { first, second, by: the two words that decided, or null }.
function orderPalettes(one, other) {
  const [a, b] = [nameWords(one.name), nameWords(other.name)];
  const differ = a.length === b.length ? a.map((word, i) => i).filter((i) => a[i] !== b[i]) : [];
  if (differ.length === 1) {
    const [x, y] = [a[differ[0]], b[differ[0]]];
    let before = null;
    if (/^\d+$/.test(x) && /^\d+$/.test(y)) before = Number(x) < Number(y);
    for (const [low, high] of WORD_ORDER) {
      if (x === low && y === high) before = true;
      if (x === high && y === low) before = false;
    }
    if (before !== null && Number(x) !== Number(y)) {
      return before ? { first: one, second: other, by: [x, y] } : { first: other, second: one, by: [y, x] };
    }
  }
  const [first, second] = [one, other].sort(byName);
  return { first, second, by: null };
}

// Files dropped together, each known as a palette or not: a pair of palettes in the order their
// names say, else in name order, the first other file as the archive. Returns the slots to fill
// and what the page says about them.
function assignDropped(dropped) {
  const palettes = dropped.filter((d) => d.palette).map((d) => d.file).sort(byName);
  const archives = dropped.filter((d) => !d.palette).map((d) => d.file).sort(byName);
  const slots = {};
  const notes = [];
  if (archives.length > 0) slots.archive = archives[0];
  if (archives.length > 1) {
    notes.push(`Only one archive is shown at a time: ${archives[0].name} is, ${leftOut(archives.slice(1))}.`);
  }
  if (palettes.length === 1) {
    slots[!state.files.palette1 || state.files.palette2 ? 'palette1' : 'palette2'] = palettes[0];
  } else if (palettes.length > 1) {
    const { first, second, by } = orderPalettes(palettes[0], palettes[1]);
    [slots.palette1, slots.palette2] = [first, second];
    notes.push(`${by ? `Palettes by their names (${by[0]} before ${by[1]})` : 'Palettes in name order'}: ` +
      `${first.name} is palette 1, ${second.name} is palette 2. If the colours look wrong, press ` +
      'Swap palettes.');
  }
  if (palettes.length > 2) {
    notes.push(`Two palettes are used: ${leftOut(palettes.slice(2))}.`);
  }
  return { slots, notes };
}

// Asks the core which dropped files can be archives: only a file of a palette's size needs it. A
// file of that size is taken as a palette when sprite2bmp would refuse it as no archive, or reads
// it as an archive of no images (which would need 4 bytes, not a palette's size).
async function describeDropped(files) {
  const { palette_bytes: paletteBytes } = await facts();
  const asked = files.filter((file) => file.size === paletteBytes);
  const answers = asked.length > 0 ? await ask('probe', { files: asked }) : [];
  return files.map((file) => {
    const at = asked.indexOf(file);
    return { file, palette: at >= 0 && (answers[at].notAnArchive !== null || answers[at].images === 0) };
  });
}

// Frames or a sheet as sprite2bmp writes them, which go back into the archive on show.
const isFrameFile = (file) => /\.(png|bmp|json)$/i.test(file.name);

async function dropFiles(files) {
  if (files.length === 0) return;
  if (state.view.opened && files.every(isFrameFile)) {
    repackFrames(files);
    return;
  }
  // Telling the files apart waits for the core: meanwhile the page says what it has.
  setText($('summary'), `Reading ${files.map((file) => file.name).join(', ')}...`);
  const { slots, notes } = assignDropped(await describeDropped(files));
  for (const [slot, file] of Object.entries(slots)) setFile(slot, file);
  await openFiles(notes);
}

async function trySample() {
  const files = await Promise.all(SLOTS.map(async (slot) => {
    const response = await fetch(`samples/${SAMPLE[slot]}`);
    if (!response.ok) throw new Error(`samples/${SAMPLE[slot]}: ${response.status}`);
    return new File([await response.blob()], SAMPLE[slot]);
  }));
  SLOTS.forEach((slot, i) => setFile(slot, files[i]));
  await openFiles();
}

function setUpInputs() {
  for (const slot of SLOTS) {
    const input = $(`${slot}-input`);
    input.addEventListener('change', () => {
      if (input.files.length > 0) setFile(slot, input.files[0]);
      input.value = '';
      openFiles();
    });
    const box = $(`${slot}-slot`);
    box.addEventListener('click', () => input.click());
    box.addEventListener('dragover', (e) => { e.preventDefault(); box.classList.add('dragging'); });
    box.addEventListener('dragleave', () => box.classList.remove('dragging'));
    box.addEventListener('drop', (e) => {
      e.preventDefault();
      e.stopPropagation();
      box.classList.remove('dragging');
      const files = [...e.dataTransfer.files];
      if (files.length > 1) {
        dropFiles(files);   // several files go by what they are, wherever they were dropped
        return;
      }
      if (files.length > 0) setFile(slot, files[0]);
      openFiles();
    });
  }
  document.addEventListener('dragover', (e) => e.preventDefault());
  document.addEventListener('drop', (e) => {
    e.preventDefault();
    dropFiles([...e.dataTransfer.files]);
  });
  $('swap-palettes').addEventListener('click', () => {
    const { palette1, palette2 } = state.files;
    setFile('palette1', palette2);
    setFile('palette2', palette1);
    openFiles();
  });
  $('try-sample').addEventListener('click', () => trySample().catch((error) => {
    state.view.errors = [`Could not load the sample: ${error.message}`];
    render();
  }));
  for (const slot of ['palette1', 'palette2']) {
    const file = recallPalette(slot);
    if (file) setFile(slot, file, true);
  }
}

// ---- the worker -----------------------------------------------------------------------------

function startWorker() {
  const started = new Worker('decoder_worker.js');
  started.onmessage = ({ data }) => {
    if (data.type === 'probed') {
      settle(`probe-${data.id}`, data.files);
      return;
    }
    if (data.type === 'colours') {
      settle(`colours-${data.id}`, data.colours);
      return;
    }
    if (data.type === 'facts') {
      settle(`facts-${data.id}`, data.facts);
      return;
    }
    if (data.openId !== undefined && data.openId !== state.openId) return;  // an older archive's
    const { view } = state;
    // A cancelled download's last words, or another download's, are not this one's.
    if (EXPORT_ANSWERS.has(data.type) && !(view.exporting && view.exporting.job === data.job)) return;
    switch (data.type) {
      case 'opened': onOpened(data); break;
      case 'frames':
        for (const { n, pixels } of data.frames) onFrame(n, pixels);
        onScanned(data.scanned);
        break;
      case 'progress': onScanned(data.scanned); break;
      case 'export-progress':
        exportProgress(`Making PNGs: ${data.done.toLocaleString('en')} of ` +
          `${data.count.toLocaleString('en')}`);
        break;
      case 'exported': onExported(data.blob); break;
      case 'sheet-progress': showSheetProgress(data); break;
      case 'sheet-made': onSheetMade(data.blob); break;
      case 'animation-progress':
        exportProgress(`Animation: ${data.done.toLocaleString('en')} of ` +
          `${data.count.toLocaleString('en')} frames`);
        break;
      case 'animation-made': finishExport(data.blob, '.png'); break;
      case 'frame-made':
        if (view.opened) save(new Blob([data.bytes], { type: 'image/png' }), data.name);
        break;
      case 'indexed-made':
        if (view.opened) save(new Blob([data.bytes], { type: 'image/png' }), data.name);
        break;
      case 'palette-made':
        save(new Blob([data.bytes], { type: 'application/octet-stream' }), `${baseName()}.${data.kind}`);
        break;
      case 'decoded-all': settle('decode-all', data); break;
      case 'repacked': onRepacked(data); break;
      case 'details': onDetails(data); break;
      case 'entries': workbench.onEntries(data.n, data.entries); break;
      case 'diff': workbench.onDiff(data.n, data.diff); break;
      case 'failed': onFailed(data); break;
    }
  };
  started.onerror = (e) => {
    state.view.errors = [`The decoder stopped: ${e.message}`];
    render();
  };
  return started;
}

function theWorker() {
  worker = worker || startWorker();
  return worker;
}

// Sends a request whose answer comes once; resolves to it.
function ask(type, message) {
  requestCount += 1;
  const id = requestCount;
  return new Promise((resolve) => {
    pending.set(`${type}-${id}`, resolve);
    theWorker().postMessage({ type, id, ...message });
  });
}

function settle(key, value) {
  const resolve = pending.get(key);
  pending.delete(key);
  if (resolve) resolve(value);
}

const EXPORT_ANSWERS = new Set(['export-progress', 'exported', 'sheet-progress', 'sheet-made',
  'animation-progress', 'animation-made']);

const REQUESTS = {
  open: 'read the files', export: 'export', sheet: 'make the sheet', animation: 'make the animation',
  palette: 'make the palette file', frame: 'make the PNG', indexed: 'make the indexed PNG',
};

function onFailed({ request, message, job }) {
  const { view } = state;
  if (request === 'repack') {
    if (view.repack) Object.assign(view.repack, { busy: false, status: 1, messages: [`Could not pack the archive: ${message}`] });
    renderRepack();
    return;
  }
  // A download given up because another archive came belongs to no file on show.
  if (['export', 'sheet', 'animation'].includes(request) && !(view.exporting && view.exporting.job === job)) return;
  view.exporting = null;
  announce('');
  view.reading = false;
  view.errors = [`Could not ${REQUESTS[request] || request}: ${message}`];
  render();
}

// Forgets everything shown of the files before and opens the files in the slots.
async function openFiles(notes = []) {
  state.openId += 1;
  const id = state.openId;
  stopTimer();
  state.view = freshView();
  const { view } = state;
  view.notes = notes;
  frames.cache.clear();
  frames.toDraw.clear();
  frames.lastWanted = '';
  announce('');
  clearGrid();
  workbench.open(null);
  const missing = SLOTS.filter((slot) => !state.files[slot]);
  if (missing.length > 0 && missing.length < SLOTS.length) {
    view.errors = [`Pick ${missing.map((slot) => SLOT_TITLES[slot]).join(' and ')} to see the ` +
      'frames.'];
  }
  if (missing.length === 0) view.reading = true;
  render();
  await readColours();
  if (id !== state.openId) return;
  renderFiles();
  if (missing.length > 0) return;
  theWorker().postMessage({
    type: 'open',
    id,
    archive: state.files.archive,
    palettes: [state.files.palette1, state.files.palette2],
  });
}

function onOpened({ listing, range, refusal, stem, warnings, colours, uncovered, transparent }) {
  const { view } = state;
  view.reading = false;
  if (refusal) {
    view.errors = [refusal];
    render();
    return;
  }
  view.warnings = warnings;
  view.opened = { listing, range, stem };
  view.player.to = String(Math.max(0, listing.image_count - 1));
  const side = Math.max(1, listing.frame_width, listing.frame_height);
  view.player.zoom = Math.max(1, Math.min(8, Math.floor(PLAYER_BOX / side)));
  // The details of the first frames, which the first screen shows, are asked for at once.
  if (listing.image_count > 0) entryOf(0);
  workbench.open({ listing, colours, uncovered, transparent });
  if (listing.image_count > 0) workbench.show(0);
  // The grid comes first; the player and the packing controls, whose first layout is slow, are
  // shown in the frames after it, so that no step of opening blocks the page for long.
  renderHead();
  renderGrid();
  const id = state.openId;
  const later = (then) => afterPaint(() => {
    if (id === state.openId) then();
  });
  // Each moves the grid on the page: the cells in view are found again.
  later(() => {
    renderPlayer();
    queueCells();
    later(() => {
      renderRepack();
      renderDetail();
      queueCells();
    });
  });
}

function onScanned(scanned) {
  if (scanned === state.view.scanned) return;
  state.view.scanned = scanned;
  renderSummary();
}

function onFrame(n, pixels) {
  const { opened } = state.view;
  if (!opened) return;
  const { frame_width: width, frame_height: height } = opened.listing;
  const image = width > 0 && height > 0 ? new ImageData(pixels, width, height) : null;
  frames.cache.delete(n);
  frames.cache.set(n, image);
  trimCache();
  frames.toDraw.add(n);
  if (frames.toDraw.size === 1) requestAnimationFrame(drawArrived);
}

// Frames come one message each, many between two paints: they are drawn once a paint.
function drawArrived() {
  for (const n of frames.toDraw) {
    const cell = frames.cells.get(n);
    if (cell) drawCell(cell, n);
  }
  frames.toDraw.clear();
  if (state.view.opened) drawPlayerFrame();
  workbench.draw();
}

function trimCache() {
  const { frame_width: frameWidth, frame_height: frameHeight } = state.view.opened.listing;
  const limit = Math.min(MAX_CACHED, Math.max(256, Math.floor(CACHE_BYTES / Math.max(1, frameWidth * frameHeight * 4))));
  if (frames.cache.size <= limit) return;
  for (const n of frames.cache.keys()) {
    if (frames.cache.size <= limit) break;
    if (!frames.cells.has(n)) frames.cache.delete(n);
  }
}

// ---- rendering ------------------------------------------------------------------------------

function render() {
  renderHead();
  renderPlayer();
  renderRepack();
  renderDetail();
  renderGrid();
}

// The files, the messages, the summary and the controls above the grid.
function renderHead() {
  renderFiles();
  renderMessages();
  renderSummary();
  renderControls();
}

function renderFiles() {
  for (const slot of SLOTS) {
    const file = state.files[slot];
    const remembered = slot !== 'archive' && state.remembered[slot];
    setText($(`${slot}-name`), file
      ? `${file.name} (${file.size.toLocaleString('en')} bytes)${remembered ? ', remembered from this session' : ''}`
      : 'drop or pick a file');
  }
  for (const slot of ['palette1', 'palette2']) {
    const strip = $(`${slot}-strip`);
    const colours = state.colours[slot];
    strip.hidden = !colours;
    if (!colours) continue;
    const image = new ImageData(128, 1);
    colours.forEach(([r, g, b], i) => image.data.set([r, g, b, 255], 4 * i));
    strip.getContext('2d').putImageData(image, 0, 0);
  }
  $('swap-palettes').disabled = !state.files.palette1 && !state.files.palette2;
}

// Only a change is written, so that a screen reader hears each message once.
function setText(element, text) {
  if (element.textContent !== text) element.textContent = text;
}

function setList(id, lines) {
  const list = $(id);
  if ([...list.children].map((item) => item.textContent).join('\n') === lines.join('\n')) return;
  list.replaceChildren(...lines.map((line) => {
    const item = document.createElement('li');
    item.textContent = line;
    return item;
  }));
}

function renderMessages() {
  const { view } = state;
  setList('errors', view.errors);
  setList('warnings', view.warnings);
  setList('notes', view.notes);
}

function renderSummary() {
  const { view } = state;
  let text = '';
  if (view.reading) {
    text = 'Reading...';
  } else if (view.opened) {
    const f = view.opened.listing;
    text = `${f.image_count.toLocaleString('en')} ${f.image_count === 1 ? 'image' : 'images'} ` +
      `in frames of ${f.frame_width} x ${f.frame_height} pixels.`;
    if (view.scanned < f.image_count) text += ` Read through ${view.scanned.toLocaleString('en')} so far.`;
  }
  setText($('summary'), text);
}

function renderControls() {
  const { view } = state;
  $('zoom').value = String(state.zoom);
  setText($('zoom-value'), `${state.zoom}x`);
  for (const radio of document.querySelectorAll('input[name="background"]')) {
    radio.checked = radio.value === state.background;
  }
  $('grid').dataset.background = state.background;
  $('player').dataset.background = state.background;
  const busy = Boolean(view.exporting);
  const images = view.opened ? view.opened.listing.image_count : 0;
  // Busy buttons stay enabled and keep the focus that pressed them; a press then does nothing.
  for (const id of ['download-zip', 'download-sheet']) $(id).disabled = !view.opened;
  // As sprite2bmp --animate, no animation of an archive without images.
  $('download-animation').disabled = images === 0;
  for (const id of ['download-zip', 'download-sheet', 'download-animation']) {
    const marked = busy ? 'true' : 'false';
    if ($(id).getAttribute('aria-disabled') !== marked) $(id).setAttribute('aria-disabled', marked);
  }
  for (const id of ['download-gpl', 'download-act']) $(id).disabled = !view.opened;
  setText($('export-status'), busy ? view.exporting.text : '');
  $('cancel-export').hidden = !busy;
  const goTo = $('go-to');
  goTo.disabled = images === 0;
  if (goTo.value !== view.goTo) goTo.value = view.goTo;
  goTo.max = view.opened ? String(view.opened.listing.image_count - 1) : '';
}

// ---- the grid: only the cells in view exist ---------------------------------------------------

function clearGrid() {
  $('grid').replaceChildren();
  frames.cells.clear();
  frames.rows.clear();
  frames.layout = '';
  $('grid').style.height = '0px';
  $('pages').hidden = true;
  $('grid-help').hidden = true;
}

// The grid's geometry: the zoom shrinks until a frame fits the width, and a page holds the frames
// the browser can lay out at once.
// A row of frames is drawn on one canvas, `stride` frame pixels a frame: a page paints a few
// canvases much faster than hundreds.
// A cell is as wide as its picture or its label (the largest frame number and its button), so
// that the label never reaches the next picture.
function gridGeometry() {
  const { frame_width: frameWidth, frame_height: frameHeight, image_count: count } = state.view.opened.listing;
  const available = gridWidth() - 2 * GRID_PAD;
  const zoom = Math.max(1, Math.min(state.zoom, Math.floor(available / Math.max(1, frameWidth))));
  const label = labelWidth(String(Math.max(0, count - 1)).length);
  const stride = Math.ceil((Math.max(MIN_CELL_WIDTH, label, frameWidth * zoom) + CELL_GAP) / zoom);
  const size = { width: stride * zoom, height: frameHeight * zoom + LABEL_HEIGHT + CELL_GAP };
  const columns = Math.max(1, Math.floor((available + CELL_GAP) / size.width));
  const perPage = columns * Math.max(1, Math.floor(MAX_GRID_HEIGHT / size.height));
  return { zoom, stride, size, columns, perPage };
}

// The grid's width as last laid out, which a resize observer keeps: reading it from the element
// would lay out the whole page at once, in the middle of opening an archive.
let gridWidthSeen = null;
function gridWidth() {
  if (gridWidthSeen === null) gridWidthSeen = $('grid').clientWidth;
  return gridWidthSeen;
}

function watchGridWidth() {
  new ResizeObserver(() => {
    const width = $('grid').clientWidth;
    if (width === gridWidthSeen) return;
    gridWidthSeen = width;
    if (state.view.opened) renderGrid();
  }).observe($('grid'));
}

// The width of a cell's label for frame numbers of `digits` digits, measured as laid out. Every
// count of digits an archive can have is measured together while the page is still small.
const labelWidths = new Map();
const MAX_DIGITS = 5;
function labelWidth(digits) {
  if (!labelWidths.has(digits)) measureLabels();
  return labelWidths.get(digits) || 0;
}

function measureLabels() {
  const cells = [];
  for (let digits = 1; digits <= MAX_DIGITS; digits++) {
    const cell = makeLabelCell();
    cell.style.visibility = 'hidden';
    cell.style.width = 'auto';
    cell.lastChild.firstChild.nodeValue = '8'.repeat(digits);
    cells.push(cell);
  }
  $('grid').append(...cells);
  cells.forEach((cell, i) => {
    const width = Math.ceil(cell.lastChild.scrollWidth);
    // Not laid out yet: measured again next time.
    if (width > 0) labelWidths.set(i + 1, width);
  });
  for (const cell of cells) cell.remove();
}

function renderGrid() {
  const { view } = state;
  if (!view.opened) {
    clearGrid();
    return;
  }
  const geometry = gridGeometry();
  const { size, columns, perPage } = geometry;
  const count = view.opened.listing.image_count;
  view.firstShown -= view.firstShown % perPage;
  const shown = Math.min(perPage, count - view.firstShown);
  const layout = JSON.stringify([geometry, view.firstShown, state.openId]);
  if (layout !== frames.layout) {
    // A new layout (a resize, a zoom) makes the cells afresh; the focus stays on its frame.
    const focused = frameOf(document.activeElement);
    if (focused !== null) {
      const button = document.activeElement.tagName === 'BUTTON';
      refocus = { n: focused, button };
    }
    $('grid').replaceChildren();
    frames.cells.clear();
    frames.rows.clear();
    frames.layout = layout;
    $('grid').style.height = `${Math.ceil(shown / columns) * size.height + 2 * GRID_PAD}px`;
    $('pages').hidden = perPage >= count;
    $('grid-help').hidden = false;
    setText($('page-range'), `Frames ${view.firstShown.toLocaleString('en')} to ` +
      `${(view.firstShown + shown - 1).toLocaleString('en')} of ${count.toLocaleString('en')}`);
    $('page-previous').disabled = view.firstShown === 0;
    $('page-next').disabled = view.firstShown + shown >= count;
  }
  renderCells(geometry);
  // Only a frame on the page shown: a step to another page moves the focus itself.
  if (refocus && refocus.n >= view.firstShown && refocus.n < view.firstShown + shown) {
    const { n, button } = refocus;
    refocus = null;
    const cell = frames.cells.get(n);
    if (cell) {
      const [picture, label] = cell.children;
      keepPlaying = true;
      (button ? label.lastChild : picture).focus({ preventScroll: true });
      keepPlaying = false;
    }
  }
  refocus = null;
}

// The frame whose cell had the focus when the grid was laid out anew, and whether on its button.
let refocus = null;
// Set while the focus goes back to where it was: that is no step of the user's.
let keepPlaying = false;

function visibleRange({ size, columns, perPage }) {
  const box = $('grid').getBoundingClientRect();
  const top = Math.max(0, -box.top - GRID_PAD);
  const bottom = Math.min(box.height - 2 * GRID_PAD, window.innerHeight - box.top - GRID_PAD);
  const { view } = state;
  const end = Math.min(view.opened.listing.image_count, view.firstShown + perPage);
  if (bottom <= top) return { first: 0, last: -1 };
  const firstRow = Math.floor(top / size.height);
  const lastRow = Math.floor((bottom - 1) / size.height);
  return {
    first: view.firstShown + firstRow * columns,
    last: Math.min(end - 1, view.firstShown + (lastRow + 1) * columns - 1),
  };
}

// Creates the rows of cells that came into view and removes those that left it. A row of frames
// is one band: its canvas and its cells. A band that leaves serves one that comes, its cells
// renumbered in place, so that a step of scrolling moves a few bands and makes no new element,
// canvas or layer, and the browser lays out only those bands again.
function renderCells(geometry) {
  const { first, last } = visibleRange(geometry);
  // The frame that has or last had the keyboard's focus keeps its row while on the page shown,
  // so that the focus stays on it when the grid is laid out anew.
  const { active: held, firstShown } = state.view;
  const end = Math.min(state.view.opened.listing.image_count, firstShown + geometry.perPage);
  const rowsWanted = new Set();
  if (held >= firstShown && held < end) rowsWanted.add(rowOf(held, geometry));
  if (first <= last) {
    for (let row = rowOf(first, geometry); row <= rowOf(last, geometry); row++) rowsWanted.add(row);
  }
  const spare = [];
  for (const [row, band] of frames.rows) {
    if (rowsWanted.has(row)) continue;
    frames.rows.delete(row);
    for (const cell of band.cells) if (frames.cells.get(cell.n) === cell) frames.cells.delete(cell.n);
    spare.push(band);
  }
  const added = document.createDocumentFragment();
  const edited = editedFrames();
  // A screen of small frames holds hundreds of cells: they are placed a few rows a paint, so that
  // the page never stops for long; the rows not yet placed follow in the next frames.
  let placed = 0;
  for (const row of rowsWanted) {
    if (frames.rows.has(row)) continue;
    if (placed >= CELLS_PER_STEP) {
      queueCells(afterPaint);
      break;
    }
    let band = spare.pop();
    if (band) {
      rowContext(band.canvas).clearRect(0, 0, band.canvas.width, band.canvas.height);
    } else {
      band = makeBand(geometry);
      added.append(band);
    }
    placeBand(band, row, end, geometry, edited);
    frames.rows.set(row, band);
    placed += geometry.columns;
  }
  for (const band of spare) band.remove();
  $('grid').append(added);
  const active = activeFrame(first, last);
  for (const [n, cell] of frames.cells) {
    if (!cell.drawn) drawCell(cell, n);
    // Written only when it changes: every write restyles the cell.
    const tabIndex = n === active ? 0 : -1;
    const [picture, label] = cell.children;
    if (picture.tabIndex !== tabIndex) {
      picture.tabIndex = tabIndex;
      label.lastChild.tabIndex = tabIndex;
    }
  }
  requestFrames();
}

function rowOf(n, { columns }) {
  return Math.floor((n - state.view.firstShown) / columns);
}

// A band: a row's canvas, at the frames' own pixels scaled by the zoom, over its cells.
function makeBand(geometry) {
  const { zoom, stride, size, columns } = geometry;
  const { frame_width: frameWidth, frame_height: frameHeight } = state.view.opened.listing;
  const band = document.createElement('div');
  band.className = 'band';
  band.style.height = `${size.height}px`;
  const canvas = document.createElement('canvas');
  canvas.className = 'row';
  canvas.style.left = `${GRID_PAD}px`;
  canvas.dataset.frameWidth = String(frameWidth);
  canvas.width = stride * columns;
  canvas.height = frameHeight;
  canvas.style.width = `${stride * columns * zoom}px`;
  canvas.style.height = `${frameHeight * zoom}px`;
  band.canvas = canvas;
  band.cells = [];
  for (let column = 0; column < columns; column++) {
    const cell = makeCell(geometry);
    cell.style.left = `${GRID_PAD + column * size.width}px`;
    cell.style.top = '0px';
    cell.x = column * stride;   // on the row's canvas
    cell.dataset.x = String(cell.x);
    band.cells.push(cell);
  }
  band.append(canvas, ...band.cells);
  return band;
}

// Gives a band its row: its cells take the row's frames, those past the last frame are hidden.
function placeBand(band, row, end, geometry, edited) {
  band.style.top = `${GRID_PAD + row * geometry.size.height}px`;
  band.canvas.dataset.row = String(row);
  const first = state.view.firstShown + row * geometry.columns;
  band.cells.forEach((cell, column) => {
    const n = first + column;
    cell.hidden = n >= end;
    if (cell.hidden) {
      delete cell.dataset.frame;
      return;
    }
    placeCell(cell, n, row, edited);
    frames.cells.set(n, cell);
  });
}

// Each row canvas's drawing context, fetched once.
const rowContexts = new WeakMap();
function rowContext(canvas) {
  let context = rowContexts.get(canvas);
  if (!context) {
    context = canvas.getContext('2d');
    rowContexts.set(canvas, context);
  }
  return context;
}

// The frame the grid's single tab stop sits on: the one last moved to, or the first in view.
function activeFrame(first, last) {
  const { active } = state.view;
  return frames.cells.has(active) ? active : first <= last ? first : active;
}

// A frame's place in the grid: its picture (drawn on the row's canvas, which lies over it), its
// number and its download button; placeCell() gives it a frame.
function makeCell({ zoom, size }) {
  const { frame_width: frameWidth, frame_height: frameHeight } = state.view.opened.listing;
  const cell = makeLabelCell();
  cell.style.width = `${size.width - CELL_GAP}px`;
  cell.style.height = `${size.height - CELL_GAP}px`;
  const picture = cell.firstChild;
  picture.style.width = `${frameWidth * zoom}px`;
  picture.style.height = `${frameHeight * zoom}px`;
  return cell;
}

function makeLabelCell() {
  const cell = document.createElement('div');
  cell.className = 'cell';
  const picture = document.createElement('div');
  picture.className = 'picture';
  picture.setAttribute('role', 'img');
  picture.setAttribute('aria-describedby', 'hover-info');
  picture.tabIndex = -1;
  const label = document.createElement('div');
  label.className = 'label';
  label.append(document.createTextNode(''));
  const png = document.createElement('button');
  png.type = 'button';
  png.textContent = 'PNG';
  png.tabIndex = -1;
  label.append(png);
  cell.append(picture, label);
  return cell;
}

function placeCell(cell, n, row, edited) {
  cell.n = n;
  cell.dataset.frame = String(n);
  // Read back each step from the element's own fields, which are much quicker than its data.
  cell.row = row;
  cell.drawn = false;
  cell.dataset.row = String(row);
  delete cell.dataset.drawn;
  cell.classList.toggle('edited', edited.has(n));
  const [picture, label] = cell.children;
  picture.setAttribute('aria-label', `Frame ${n}`);
  label.firstChild.nodeValue = String(n);
  const png = label.lastChild;
  png.title = `Download frame ${n} as PNG`;
  png.setAttribute('aria-label', `Download frame ${n} as PNG`);
}

function drawCell(cell, n) {
  const image = frames.cache.get(n);
  if (image === undefined) return;
  const band = frames.rows.get(cell.row);
  if (!band) return;
  if (image) rowContext(band.canvas).putImageData(image, cell.x, 0);
  cell.drawn = true;
  cell.dataset.drawn = 'true';
}

function requestFrames() {
  const { view } = state;
  if (!view.opened) return;
  const wanted = new Set();
  const { player } = view;
  const { from, to } = playRange();
  const ahead = player.playing ? PLAYER_LOOKAHEAD : 1;
  for (let i = 0, at = { frame: player.current, heading: player.heading }; i < ahead && at; i++) {
    if (at.frame >= from && at.frame <= to && !frames.cache.has(at.frame)) wanted.add(at.frame);
    at = nextFrame(at.frame, { from, to }, state.direction, at.heading, state.loop);
  }
  for (const n of [...frames.cells.keys()].sort((a, b) => a - b)) {
    if (!frames.cache.has(n)) wanted.add(n);
  }
  const list = [...wanted];
  const key = list.join(',');
  if (key === frames.lastWanted) return;
  frames.lastWanted = key;
  theWorker().postMessage({ type: 'want', frames: list });
}

// Places the cells in view before the next paint, as after a scroll, or after it: the rest of a
// screen, once the cells placed so far are laid out, so that measuring the grid costs little.
const cellsQueued = new Set();
function queueCells(schedule = requestAnimationFrame) {
  if (cellsQueued.has(schedule)) return;
  cellsQueued.add(schedule);
  schedule(() => {
    cellsQueued.delete(schedule);
    if (state.view.opened) renderCells(gridGeometry());
  });
}

function afterPaint(then) {
  requestAnimationFrame(() => setTimeout(then, 0));
}

// Shows frame n: turns to its page and scrolls it into view when it is not.
function goTo(n) {
  const { view } = state;
  if (!view.opened) return;
  n = Math.min(view.opened.listing.image_count - 1, Math.max(0, Math.floor(n) || 0));
  const geometry = gridGeometry();
  const { size, columns, perPage } = geometry;
  view.firstShown = n - (n % perPage);
  renderGrid();
  const grid = $('grid').getBoundingClientRect();
  const top = grid.top + GRID_PAD + Math.floor((n - view.firstShown) / columns) * size.height;
  // The dock of the player and the details stays at the top: the frame goes below it.
  const clear = Math.max(0, $('dock').getBoundingClientRect().bottom);
  if (top < clear || top + size.height > window.innerHeight) {
    window.scrollTo(0, top + window.scrollY - (top < clear ? clear : Math.max(clear, window.innerHeight - size.height)));
  }
  renderCells(geometry);
}

// ---- details of a frame ---------------------------------------------------------------------

// Image n's entry in the listing, as --list --json has it; undefined until its range comes from
// the worker, which is asked once, and whose arrival draws what waited for it.
function entryOf(n) {
  const { opened, details } = state.view;
  const first = n - (n % opened.range);
  const range = details.get(first);
  if (range) return range.images[n - first];
  if (range === undefined) {
    details.set(first, null);
    theWorker().postMessage({ type: 'details', n });
  }
  return undefined;
}

function onDetails({ first, images }) {
  state.view.details.set(first, { images });
  renderDetail();
  workbench.draw();
}

function describe(n) {
  const e = entryOf(n);
  if (!e) return '';
  return `Image ${n}: placed at (${e.x}, ${e.y}), ${e.width} x ${e.height} pixels, ` +
    `${e.encoding === 'stored' ? 'stored' : 'run-length encoded'}, ` +
    `${e.length.toLocaleString('en')} bytes of data at offset ${e.offset.toLocaleString('en')}.`;
}

function renderDetail() {
  const { view } = state;
  setText($('hover-info'), view.opened && view.detail !== null ? describe(view.detail) : '');
}

function frameOf(element) {
  const cell = element && element.closest && element.closest('.cell');
  return cell ? Number(cell.dataset.frame) : null;
}

// Moves the grid's keyboard focus to frame n, bringing it into view.
function focusFrame(n) {
  const { view } = state;
  n = Math.min(view.opened.listing.image_count - 1, Math.max(0, n));
  view.active = n;
  // First the dock shows the frame, as its height decides where below it the frame may go. The
  // focused element may be the one that served the frame before, which gets no focus event.
  showFocused(n);
  goTo(n);
  const cell = frames.cells.get(n);
  if (cell) cell.querySelector('.picture').focus({ preventScroll: true });
}

// The frame in focus is the one whose details show, the player shows and its downloads make.
function showFocused(n) {
  const { view } = state;
  view.detail = n;
  view.active = n;
  if (view.player.playing) stopPlaying();
  view.player.current = n;
  workbench.show(n);
  renderDetail();
  renderPlayer();
  requestFrames();
}

function setUpGrid() {
  const grid = $('grid');
  // Only a pointer that moves tells of its frame: the browser's moves after a scroll would take
  // the details from the frame the keyboard went to.
  let pointer = '';
  grid.addEventListener('mousemove', (e) => {
    const at = `${e.clientX},${e.clientY}`;
    if (at === pointer) return;
    pointer = at;
    const n = frameOf(e.target);
    if (n === null || n === state.view.detail) return;
    state.view.detail = n;
    renderDetail();
  });
  // The frame in focus is the one the player shows and its per-frame downloads make.
  grid.addEventListener('focusin', (e) => {
    const n = frameOf(e.target);
    if (n !== null && !keepPlaying) showFocused(n);
  });
  grid.addEventListener('click', (e) => {
    if (e.target.tagName === 'BUTTON') downloadFrame(frameOf(e.target));
  });
  grid.addEventListener('keydown', (e) => {
    const n = frameOf(e.target);
    if (n === null || !e.target.classList.contains('picture') || !state.view.opened) return;
    const { columns } = gridGeometry();
    const rows = Math.max(1, Math.floor(window.innerHeight / gridGeometry().size.height) - 1);
    const moves = {
      ArrowLeft: n - 1, ArrowRight: n + 1, ArrowUp: n - columns, ArrowDown: n + columns,
      PageUp: n - rows * columns, PageDown: n + rows * columns,
      Home: 0, End: state.view.opened.listing.image_count - 1,
    };
    if (!(e.key in moves)) return;
    e.preventDefault();
    focusFrame(moves[e.key]);
  });
}

// ---- view controls --------------------------------------------------------------------------

function setUpControls() {
  $('zoom').addEventListener('input', () => {
    state.zoom = Number($('zoom').value);
    render();
  });
  for (const radio of document.querySelectorAll('input[name="background"]')) {
    radio.addEventListener('change', () => {
      state.background = radio.value;
      renderControls();
    });
  }
  window.addEventListener('scroll', () => queueCells(), { passive: true });
  window.addEventListener('resize', () => render());
  // The command line's --frames and --scale, for the PNG files and the sheet, and --indexed.
  const chosen = () => ({ frames: $('zip-frames').value, scale: Math.floor(Number($('zip-scale').value)) || 1 });
  $('download-zip').addEventListener('click', () => {
    const options = { ...chosen(), indexed: $('zip-indexed').checked };
    const job = startExport('Making PNGs...', 'download-zip');
    if (job) theWorker().postMessage({ type: 'export', job, ...options });
  });
  $('cancel-export').addEventListener('click', cancelExport);
  $('download-sheet').addEventListener('click', () => {
    const job = startExport('Sheet: measuring the images...', 'download-sheet');
    if (job) theWorker().postMessage({ type: 'sheet', job, ...chosen() });
  });
  for (const kind of ['gpl', 'act']) {
    $(`download-${kind}`).addEventListener('click', () => theWorker().postMessage({ type: 'palette', kind }));
  }
  $('page-previous').addEventListener('click', () => goTo(state.view.firstShown - 1));
  $('page-next').addEventListener('click', () => goTo(state.view.firstShown + gridGeometry().perPage));
  $('go-to').addEventListener('input', () => { state.view.goTo = $('go-to').value; });
  // Going to a frame moves the grid's tab stop there; Enter moves the focus too.
  $('go-to').addEventListener('change', () => {
    const { view } = state;
    view.goTo = $('go-to').value;
    if (!view.opened) return;
    view.active = Math.min(view.opened.listing.image_count - 1, Math.max(0, Math.floor(Number(view.goTo)) || 0));
    goTo(view.active);
  });
  $('go-to').addEventListener('keydown', (e) => {
    if (e.key !== 'Enter' || !state.view.opened || $('go-to').value === '') return;
    state.view.goTo = $('go-to').value;
    focusFrame(Number(state.view.goTo));
  });
}

// ---- the player ------------------------------------------------------------------------------

function setUpPlayer() {
  $('play').addEventListener('click', () => (state.view.player.playing ? stopPlaying() : startPlaying()));
  $('play-from').addEventListener('input', () => { state.view.player.from = $('play-from').value; });
  $('play-to').addEventListener('input', () => { state.view.player.to = $('play-to').value; });
  $('play-fps').addEventListener('input', () => { state.fps = Number($('play-fps').value); });
  $('play-loop').addEventListener('change', () => { state.loop = $('play-loop').checked; });
  $('play-direction').addEventListener('change', () => {
    state.direction = $('play-direction').value;
    state.view.player.heading = state.direction === 'reverse' ? -1 : 1;
  });
  // What the player plays, as one file: the core writes it as sprite2bmp --animate does.
  $('download-animation').addEventListener('click', () => {
    const { from, to } = playRange();
    const job = startExport('Animation: starting...', 'download-animation');
    if (job) theWorker().postMessage({ type: 'animation', job, from, to, fps: playFps() });
  });
  $('download-indexed').addEventListener('click', () => {
    theWorker().postMessage({ type: 'indexed', n: state.view.player.current });
  });
  $('player-zoom').addEventListener('input', () => {
    state.view.player.zoom = Number($('player-zoom').value);
    renderPlayer();
  });
  $('player-canvas').addEventListener('keydown', (e) => {
    const steps = { ArrowLeft: -1, ArrowRight: 1 };
    if (!(e.key in steps) || !state.view.opened) return;
    e.preventDefault();
    stopPlaying();
    const { from, to } = playRange();
    const { player } = state.view;
    player.current = Math.min(to, Math.max(from, player.current + steps[e.key]));
    renderPlayer();
    requestFrames();
  });
}

function playRange() {
  const { view } = state;
  const last = view.opened.listing.image_count - 1;
  const clamp = (v) => Math.min(last, Math.max(0, Math.floor(Number(v) || 0)));
  const from = clamp(view.player.from);
  return { from, to: Math.max(from, clamp(view.player.to)) };
}

// Whole frames a second, as the animation's file has them, within what --fps takes.
function playFps() {
  const { lowest, highest, default: usual } = state.fpsBounds;
  return Math.min(highest, Math.max(lowest, Math.floor(state.fps) || usual));
}

function stopTimer() {
  clearInterval(frames.timer);
  frames.timer = 0;
}

function startPlaying() {
  const { player } = state.view;
  const range = playRange();
  if (player.current < range.from || player.current > range.to) {
    ({ frame: player.current, heading: player.heading } = firstFrame(range, state.direction));
  } else {
    player.heading = state.direction === 'reverse' ? -1 : 1;
  }
  player.playing = true;
  stopTimer();
  frames.timer = setInterval(step, 1000 / playFps());
  renderPlayer();
  requestFrames();
}

function stopPlaying() {
  stopTimer();
  state.view.player.playing = false;
  renderPlayer();
}

function step() {
  const { player } = state.view;
  const next = nextFrame(player.current, playRange(), state.direction, player.heading, state.loop);
  if (!next) {
    stopPlaying();
    return;
  }
  ({ frame: player.current, heading: player.heading } = next);
  drawPlayerFrame();
  requestFrames();
}

function renderPlayer() {
  const { opened, player } = state.view;
  const section = $('player');
  const canvas = $('player-canvas');
  const shown = opened && opened.listing.image_count > 0;
  section.hidden = !shown;
  if (!shown) {
    canvas.width = canvas.height = 0;
    canvas.style.width = '';
    delete canvas.dataset.frame;
    setText($('player-frame'), '');
    return;
  }
  const last = String(opened.listing.image_count - 1);
  for (const [id, value] of [['play-from', player.from], ['play-to', player.to]]) {
    const field = $(id);
    field.max = last;
    if (field.value !== value) field.value = value;
  }
  $('play-fps').value = String(state.fps);
  $('play-loop').checked = state.loop;
  $('play-direction').value = state.direction;
  $('player-zoom').value = String(player.zoom);
  setText($('player-zoom-value'), `${player.zoom}x`);
  setText($('play'), player.playing ? 'Stop' : 'Play');
  const { frame_width: frameWidth, frame_height: frameHeight } = opened.listing;
  if (canvas.width !== frameWidth || canvas.height !== frameHeight) {
    canvas.width = frameWidth;
    canvas.height = frameHeight;
    delete canvas.dataset.frame;
  }
  // Only the width: the height follows the picture's shape, also where the page is too narrow.
  canvas.style.width = `${frameWidth * player.zoom}px`;
  drawPlayerFrame();
}

function drawPlayerFrame() {
  const canvas = $('player-canvas');
  const n = state.view.player.current;
  setText($('player-frame'), `Frame ${n}`);
  canvas.setAttribute('aria-label', `Animation, frame ${n}`);
  const image = frames.cache.get(n);
  if (image && canvas.dataset.frame !== String(n)) {
    canvas.getContext('2d').putImageData(image, 0, 0);
    canvas.dataset.frame = String(n);
  }
}

// ---- downloads -------------------------------------------------------------------------------

// Named as the command line names its files (the core's stem).
function baseName() {
  return state.view.opened ? state.view.opened.stem : 'archive';
}

function save(blob, name) {
  const url = URL.createObjectURL(blob);
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}

// Frame n as sprite2bmp -f png writes it, made by the core in the worker.
function downloadFrame(n) {
  theWorker().postMessage({ type: 'frame', n });
}

// Spoken progress: the visible line changes with every step, the live region at most every few
// seconds and once at the end, so that a screen reader is not flooded.
let announcedAt = 0;
function announce(text) {
  announcedAt = performance.now();
  setText($('export-announce'), text);
}

// Begins a download unless one is under way; its button stays focusable, only marked busy.
// Returns the download's number for the worker, 0 when none begins.
let exportCount = 0;
function startExport(text, button) {
  const { view } = state;
  if (view.exporting || !view.opened) return 0;
  exportCount += 1;
  view.exporting = { text, job: exportCount, button };
  announce(text);
  renderControls();
  return exportCount;
}

// Gives the download under way up: the worker stops at its next slice and nothing is saved. The
// focus goes back to the button that began it, as the Cancel button hides.
function cancelExport() {
  const { exporting } = state.view;
  if (!exporting) return;
  theWorker().postMessage({ type: 'cancel', job: exporting.job });
  state.view.exporting = null;
  const focused = document.activeElement === $('cancel-export');
  renderControls();
  if (focused) $(exporting.button).focus();
  announce('Cancelled: nothing is saved.');
}

function exportProgress(text) {
  const { view } = state;
  if (!view.exporting) return;
  view.exporting.text = text;
  if (performance.now() - announcedAt >= ANNOUNCE_EVERY) announce(text);
  renderControls();
}

// A finished download is saved only while the download is still wanted for the archive on show.
function finishExport(blob, suffix) {
  if (!state.view.exporting) return;
  state.view.exporting = null;
  renderControls();
  save(blob, `${baseName()}${suffix}`);
  announce(`Done: ${baseName()}${suffix} is saved.`);
}

function onExported(blob) {
  finishExport(blob, '_png.zip');
}

const SHEET_STEPS = { measure: 'measuring the images' };

function showSheetProgress({ step, done, count }) {
  exportProgress(step === 'encode' ? 'Sheet: making the PNG...'
    : `Sheet: ${SHEET_STEPS[step]}, ${done.toLocaleString('en')} of ${count.toLocaleString('en')}`);
}

function onSheetMade(blob) {
  finishExport(blob, '_sheet.zip');
}

// ---- edited frames back into the archive ---------------------------------------------------

let repackCount = 0;   // numbers each packing asked for, so that only the last one's answer shows

// The core packs the archive with the edited frames or sheet, as bmp2sprite would; the page says
// what each frame changes and offers the archive, or shows bmp2sprite's refusal.
// Frames painted in the workbench go in too, unless a file is given for the same frame.
function repackFrames(files) {
  const { view } = state;
  if (!view.opened || (files.length === 0 && workbench.edited().size === 0)) return;
  repackCount += 1;
  const names = files.length > 0 ? files.map((file) => file.name) : ['the painted frames'];
  view.repack = { files, names, busy: true, status: null, messages: [], changes: [], changedFrames: [], archive: null, request: repackCount };
  renderRepack();
  theWorker().postMessage({ type: 'repack', files, options: repackOptions(), request: repackCount });
}

// bmp2sprite's --nearest and --alpha-threshold N (null: not given), as the repack's controls say.
function repackOptions() {
  const threshold = $('repack-alpha').value;
  return { nearest: $('repack-nearest').checked, alphaThreshold: threshold === '' ? null : Math.floor(Number(threshold)) };
}

function onRepacked({ status, messages, changes, changedFrames, archive, request }) {
  const { repack } = state.view;
  if (!repack || repack.request !== request) return;   // files dropped since ask again
  Object.assign(repack, { busy: false, status, messages, changes, changedFrames,
    archive: archive ? new Blob([archive], { type: 'application/octet-stream' }) : null });
  workbench.repacked();
  renderRepack();
}

// Frames painted, and frames whose pixels an edited frame changes, or adds.
function editedFrames() {
  const { repack } = state.view;
  const edited = new Set(workbench.edited());
  if (repack) {
    for (const change of repack.changes) {
      if (change.frame !== null && (change.added || change.size || change.changed > 0)) edited.add(change.frame);
    }
  }
  return edited;
}

function describeChange(change) {
  const { name, frame } = change;
  const { stem } = state.view.opened;
  if (change.unused) return `${name}: not read by the sheet; left out`;
  if (frame === null) {
    return `${name}: no frame is named so (${stem}_N.png or ${stem}_N.bmp, N from 0); left out`;
  }
  if (change.added) return `${name}: frame ${frame}, a new frame after the last`;
  if (change.unreadable) return `${name}: frame ${frame}, ${change.unreadable}`;
  if (change.size) return `${name}: frame ${frame}, ${change.size[0]} x ${change.size[1]} pixels`;
  const { changed } = change;
  return `${name}: frame ${frame}, ${changed === 0 ? 'unchanged' : `${changed.toLocaleString('en')} ${changed === 1 ? 'pixel' : 'pixels'} changed`}`;
}

function renderRepack() {
  const { opened, repack } = state.view;
  $('repack').hidden = !opened;
  if (opened) setText($('repack-names'), `${opened.stem}_3.png or ${opened.stem}_3.bmp`);
  if (opened) setText($('repack-sheet'), `${opened.stem}.json and ${opened.stem}.png`);
  setText($('frames-name'), repack ? repack.names.join(', ') : 'drop or pick PNG or BMP files, or a sheet');
  const changes = repack && opened ? repack.changes : [];
  const edited = editedFrames();
  // A sheet can change every frame of the archive: the list names the first ones and counts the rest.
  const shown = changes.slice(0, MAX_CHANGE_LINES);
  const lines = shown.map(describeChange);
  if (changes.length > shown.length) {
    lines.push(`... and ${(changes.length - shown.length).toLocaleString('en')} more; ` +
      `${edited.size.toLocaleString('en')} ${edited.size === 1 ? 'frame' : 'frames'} changed in all`);
  }
  setList('changes', lines);
  shown.forEach((change, i) => $('changes').children[i].classList.toggle('edit', edited.has(change.frame)));
  setList('repack-errors', repack && repack.status !== 0 ? repack.messages : []);
  let status = '';
  if (repack && repack.busy) status = 'Packing the archive...';
  else if (repack && repack.status === 0) status = `Packed: ${repack.messages.join(' ')}`;
  setText($('repack-status'), status);
  const download = $('download-repacked');
  download.disabled = !(repack && repack.archive);
  setText(download, opened ? `Download the packed ${state.files.archive.name}` : 'Download the packed archive');
  for (const [n, cell] of frames.cells) cell.classList.toggle('edited', edited.has(n));
  renderChangedFrames(repack && repack.status === 0 && opened ? repack.changedFrames : []);
}

// A button a frame whose entries the packed archive changes (as the core read it back), which
// shows it in the workbench with the changed pixels outlined.
function renderChangedFrames(changedFrames) {
  const numbers = changedFrames.map((change) => change.frame).slice(0, MAX_CHANGE_LINES);
  const box = $('changed-frames');
  if ([...box.children].map((button) => button.dataset.frame).join(',') === numbers.join(',')) return;
  box.replaceChildren(...numbers.map((n) => {
    const button = document.createElement('button');
    button.type = 'button';
    button.dataset.frame = String(n);
    button.textContent = `Show frame ${n}`;
    return button;
  }));
}

function setUpRepack() {
  const input = $('frames-input');
  input.addEventListener('change', () => {
    const files = [...input.files];
    input.value = '';
    repackFrames(files);
  });
  const box = $('frames-slot');
  box.addEventListener('click', () => input.click());
  box.addEventListener('dragover', (e) => { e.preventDefault(); box.classList.add('dragging'); });
  box.addEventListener('dragleave', () => box.classList.remove('dragging'));
  box.addEventListener('drop', (e) => {
    e.preventDefault();
    e.stopPropagation();
    box.classList.remove('dragging');
    repackFrames([...e.dataTransfer.files]);
  });
  // Another option packs the same files again.
  for (const id of ['repack-nearest', 'repack-alpha']) {
    $(id).addEventListener('change', () => {
      const { repack } = state.view;
      if (repack && !repack.busy) repackFrames(repack.files);
    });
  }
  $('changed-frames').addEventListener('click', (e) => {
    const n = e.target.dataset && e.target.dataset.frame;
    if (n === undefined || !state.view.opened) return;
    focusFrame(Number(n));
    workbench.showChanges();
  });
  $('download-repacked').addEventListener('click', () => {
    const { repack } = state.view;
    if (repack && repack.archive) save(repack.archive, state.files.archive.name);
  });
}

// ---- start ----------------------------------------------------------------------------------

const workbench = createWorkbench({
  post: (message) => theWorker().postMessage(message),
  frameImage: (n) => frames.cache.get(n),
  entry: entryOf,
  changed: () => renderRepack(),
  pack: () => repackFrames([]),
});

// Browsers run neither modules nor workers from file:// pages; the note stays where this fails.
$('needs-server').remove();
setUpInputs();
setUpControls();
setUpGrid();
measureLabels();
watchGridWidth();
setUpPlayer();
setUpRepack();
// The player's frame rate, its bounds and default, as --fps has them.
facts().then(({ fps, scale, alpha_threshold: alphaThreshold }) => {
  state.fpsBounds = fps;
  if (state.fps === null) state.fps = fps.default;
  Object.assign($('play-fps'), { min: String(fps.lowest), max: String(fps.highest) });
  $('zip-scale').max = String(scale);
  $('repack-alpha').max = String(alphaThreshold);
  renderPlayer();
});
openFiles();

// For the tests and the speed measurement: what the page holds, and a decode of every frame.
window.sprite2bmpPage = {
  stats: () => ({
    cells: frames.cells.size, rows: frames.rows.size, cachedFrames: frames.cache.size,
    scanned: state.view.scanned,
  }),
  worker: () => theWorker(),
  decodeAll: () => new Promise((resolve) => {
    pending.set('decode-all', resolve);
    theWorker().postMessage({ type: 'decode-all' });
  }),
};
