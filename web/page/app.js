// The page: picks the files, asks the worker for the frames in view and draws them, plays them,
// and downloads them. No decoding happens here; the worker runs the core.

const $ = (id) => document.getElementById(id);
const CELL_GAP = 12;
const LABEL_HEIGHT = 20;
const MIN_CELL_WIDTH = 56;
const CACHE_BYTES = 96 * 1024 * 1024;   // decoded frames kept for scrolling back
const PLAYER_LOOKAHEAD = 8;
const MAX_GRID_HEIGHT = 4000000;        // pixels; far below what browsers lay out

const state = {
  files: { archive: null, palette1: null, palette2: null },
  worker: null,
  opened: null,          // { listing, files, stem } of the archive on show, from the core
  scanned: 0,
  cache: new Map(),      // frame number -> ImageData, oldest first
  cells: new Map(),      // frame number -> cell element in the grid
  zoom: 2,
  background: 'checkerboard',
  player: { playing: false, current: 0, timer: 0 },
  lastWanted: '',
  firstShown: 0,         // the grid shows a page of frames from here: browsers cap its height
  pending: new Map(),    // requests to the worker that answer once: type -> resolve
  openId: 0,             // counts the archives opened, to drop the worker's late answers
};

// ---- files ----------------------------------------------------------------------------------

const SLOTS = ['archive', 'palette1', 'palette2'];
const SLOT_TITLES = {
  archive: 'the archive', palette1: 'palette 1 (colours 0-127)', palette2: 'palette 2 (colours 128-255)',
};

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
  $(`${slot}-name`).textContent = file
    ? `${file.name} (${file.size.toLocaleString('en')} bytes)${remembered ? ', remembered from this session' : ''}`
    : 'drop or pick a file';
  if (file && slot !== 'archive' && !remembered) rememberPalette(slot, file);
}

function looksLikePalette(file) {
  return /\.pal$/i.test(file.name);
}

// Several files dropped on the page: palettes by their extension, in the order given.
function assignDropped(files) {
  const palettes = files.filter(looksLikePalette);
  const others = files.filter((f) => !looksLikePalette(f));
  if (others.length > 0) setFile('archive', others[0]);
  if (palettes.length > 0) setFile('palette1', palettes[0]);
  if (palettes.length > 1) setFile('palette2', palettes[1]);
  openArchive();
}

function setUpInputs() {
  for (const slot of SLOTS) {
    const input = $(`${slot}-input`);
    input.addEventListener('change', () => {
      if (input.files.length > 0) setFile(slot, input.files[0]);
      input.value = '';
      openArchive();
    });
    const box = $(`${slot}-slot`);
    box.addEventListener('dragover', (e) => { e.preventDefault(); box.classList.add('dragging'); });
    box.addEventListener('dragleave', () => box.classList.remove('dragging'));
    box.addEventListener('drop', (e) => {
      e.preventDefault();
      e.stopPropagation();
      box.classList.remove('dragging');
      if (e.dataTransfer.files.length > 0) setFile(slot, e.dataTransfer.files[0]);
      openArchive();
    });
  }
  document.addEventListener('dragover', (e) => e.preventDefault());
  document.addEventListener('drop', (e) => {
    e.preventDefault();
    assignDropped([...e.dataTransfer.files]);
  });
  $('swap-palettes').addEventListener('click', () => {
    const { palette1, palette2 } = state.files;
    setFile('palette1', palette2);
    setFile('palette2', palette1);
    openArchive();
  });
  for (const slot of ['palette1', 'palette2']) {
    const file = recallPalette(slot);
    if (file) setFile(slot, file, true);
  }
}

// ---- messages -------------------------------------------------------------------------------

function showList(id, lines) {
  const list = $(id);
  list.replaceChildren(...lines.map((line) => {
    const item = document.createElement('li');
    item.textContent = line;
    return item;
  }));
}

function showSummary() {
  const summary = $('summary');
  if (!state.opened) {
    summary.textContent = '';
    return;
  }
  const f = state.opened.listing;
  let text = `${f.image_count.toLocaleString('en')} ${f.image_count === 1 ? 'image' : 'images'} ` +
    `in frames of ${f.frame_width} x ${f.frame_height} pixels.`;
  if (state.scanned < f.image_count) {
    text += ` Read through ${state.scanned.toLocaleString('en')} so far.`;
  }
  summary.textContent = text;
}

// Errors that leave nothing to show; null when the archive can be shown.
function archiveError(listing, name) {
  if (listing.file_size < 4) {
    return `${name} is no image archive: it has ${listing.file_size} bytes, fewer than the 4 ` +
      'of the header.';
  }
  if (listing.image_count === 0) return `${name} holds no images: its image count is 0.`;
  return null;
}

// ---- the worker -----------------------------------------------------------------------------

function startWorker() {
  const worker = new Worker('decoder_worker.js');
  worker.onmessage = ({ data }) => {
    if (data.openId !== undefined && data.openId !== state.openId) return;  // an older archive's
    switch (data.type) {
      case 'opened': onOpened(data); break;
      case 'frame': onFrame(data.n, data.pixels); break;
      case 'progress': state.scanned = data.scanned; showSummary(); break;
      case 'export-progress':
        $('export-status').textContent = `Making PNGs: ${data.done.toLocaleString('en')} of ` +
          `${data.count.toLocaleString('en')}`;
        break;
      case 'exported': onExported(data.blob); break;
      case 'sheet-progress': showSheetProgress(data); break;
      case 'sheet-made': onSheetMade(data.blob); break;
      case 'decoded-all': settle('decode-all', data); break;
      case 'failed': onFailed(data); break;
    }
  };
  worker.onerror = (e) => showList('errors', [`The decoder stopped: ${e.message}`]);
  return worker;
}

function settle(type, value) {
  const resolve = state.pending.get(type);
  state.pending.delete(type);
  if (resolve) resolve(value);
}

const REQUESTS = { open: 'read the files', export: 'export', sheet: 'make the sheet' };

function onFailed({ request, message }) {
  if (request === 'export' || request === 'sheet') exporting(false);
  showList('errors', [`Could not ${REQUESTS[request] || request}: ${message}`]);
}

function clearView() {
  state.opened = null;
  state.cache.clear();
  state.cells.clear();
  state.lastWanted = '';
  state.scanned = 0;
  state.firstShown = 0;
  $('pages').hidden = true;
  stopPlaying();
  $('grid').replaceChildren();
  $('grid').style.height = '0px';
  exporting(false);
  $('download-zip').disabled = $('download-sheet').disabled = true;
  $('play').disabled = true;
  drawPlayer();
}

function openArchive() {
  clearView();
  showList('warnings', []);
  const missing = SLOTS.filter((slot) => !state.files[slot]);
  if (missing.length === SLOTS.length) {
    showList('errors', []);
    showSummary();
    return;
  }
  if (missing.length > 0) {
    showList('errors', [`Pick ${missing.map((slot) => SLOT_TITLES[slot]).join(' and ')} to see ` +
      'the frames.']);
    showSummary();
    return;
  }
  showList('errors', []);
  $('summary').textContent = 'Reading...';
  state.worker = state.worker || startWorker();
  state.openId += 1;
  state.worker.postMessage({
    type: 'open',
    id: state.openId,
    archive: state.files.archive,
    palettes: [state.files.palette1, state.files.palette2],
  });
}

function onOpened({ listing, files, stem, warnings }) {
  const error = archiveError(listing, state.files.archive.name);
  showList('warnings', warnings);
  if (error) {
    showList('errors', [error]);
    $('summary').textContent = '';
    return;
  }
  state.opened = { listing, files, stem };
  const last = listing.image_count - 1;
  $('play-from').max = $('play-to').max = String(last);
  $('play-from').value = '0';
  $('play-to').value = String(last);
  $('play').disabled = false;
  exporting(false);
  state.player.current = 0;
  showSummary();
  layOut();
}

function onFrame(n, pixels) {
  if (!state.opened) return;
  const { frame_width: width, frame_height: height } = state.opened.listing;
  const image = width > 0 && height > 0 ? new ImageData(pixels, width, height) : null;
  state.cache.delete(n);
  state.cache.set(n, image);
  trimCache();
  const cell = state.cells.get(n);
  if (cell) drawCell(cell, n);
  if (state.player.current === n) drawPlayer();
}

function trimCache() {
  const { frame_width: frameWidth, frame_height: frameHeight } = state.opened.listing;
  const limit = Math.max(256, Math.floor(CACHE_BYTES / Math.max(1, frameWidth * frameHeight * 4)));
  for (const n of state.cache.keys()) {
    if (state.cache.size <= limit) break;
    if (!state.cells.has(n)) state.cache.delete(n);
  }
}

// ---- the grid: only the cells in view exist ---------------------------------------------------

function cellSize() {
  const { frame_width: frameWidth, frame_height: frameHeight } = state.opened.listing;
  return {
    width: Math.max(MIN_CELL_WIDTH, frameWidth * state.zoom) + CELL_GAP,
    height: frameHeight * state.zoom + LABEL_HEIGHT + CELL_GAP,
  };
}

// The frames one page of the grid holds, and where the page holding frame n starts.
function gridPage() {
  const size = cellSize();
  const columns = Math.max(1, Math.floor($('grid').clientWidth / size.width));
  const perPage = columns * Math.max(1, Math.floor(MAX_GRID_HEIGHT / size.height));
  return { size, columns, perPage };
}

function layOut() {
  if (!state.opened) return;
  const { size, columns, perPage } = gridPage();
  const count = state.opened.listing.image_count;
  state.firstShown -= state.firstShown % perPage;
  const shown = Math.min(perPage, count - state.firstShown);
  $('grid').style.height = `${Math.ceil(shown / columns) * size.height}px`;
  const paged = perPage < count;
  $('pages').hidden = !paged;
  $('page-range').textContent = `Frames ${state.firstShown.toLocaleString('en')} to ` +
    `${(state.firstShown + shown - 1).toLocaleString('en')} of ${count.toLocaleString('en')}`;
  $('page-previous').disabled = state.firstShown === 0;
  $('page-next').disabled = state.firstShown + shown >= count;
  for (const cell of state.cells.values()) cell.remove();
  state.cells.clear();
  render();
}

// Shows frame n: turns to its page and scrolls it into view.
function goTo(n) {
  if (!state.opened) return;
  n = Math.min(state.opened.listing.image_count - 1, Math.max(0, Math.floor(n) || 0));
  const { size, columns, perPage } = gridPage();
  const first = n - (n % perPage);
  if (first !== state.firstShown) {
    state.firstShown = first;
    layOut();
  }
  const top = $('grid').getBoundingClientRect().top + window.scrollY;
  window.scrollTo(0, top + Math.floor((n - first) / columns) * size.height);
  render();
}

function visibleRange() {
  const { size, columns, perPage } = gridPage();
  const box = $('grid').getBoundingClientRect();
  const top = Math.max(0, -box.top);
  const bottom = Math.min(box.height, window.innerHeight - box.top);
  const end = Math.min(state.opened.listing.image_count, state.firstShown + perPage);
  if (bottom <= top) return { first: 0, last: -1, columns, size };
  const firstRow = Math.floor(top / size.height);
  const lastRow = Math.floor((bottom - 1) / size.height);
  return {
    first: state.firstShown + firstRow * columns,
    last: Math.min(end - 1, state.firstShown + (lastRow + 1) * columns - 1),
    columns,
    size,
  };
}

function makeCell(n, columns, size) {
  const { frame_width: frameWidth, frame_height: frameHeight } = state.opened.listing;
  const cell = document.createElement('div');
  cell.className = 'cell';
  cell.dataset.frame = String(n);
  const place = n - state.firstShown;
  cell.style.left = `${(place % columns) * size.width}px`;
  cell.style.top = `${Math.floor(place / columns) * size.height}px`;
  cell.style.width = `${size.width - CELL_GAP}px`;
  const canvas = document.createElement('canvas');
  canvas.width = frameWidth;
  canvas.height = frameHeight;
  canvas.style.width = `${frameWidth * state.zoom}px`;
  canvas.style.height = `${frameHeight * state.zoom}px`;
  const label = document.createElement('div');
  label.className = 'label';
  label.textContent = String(n);
  const png = document.createElement('button');
  png.type = 'button';
  png.textContent = 'PNG';
  png.title = `Download frame ${n} as PNG`;
  png.addEventListener('click', () => downloadFrame(n));
  label.append(png);
  cell.append(canvas, label);
  cell.addEventListener('mouseenter', () => { $('hover-info').textContent = describe(n); });
  return cell;
}

function describe(n) {
  const e = state.opened.listing.images[n];
  return `Image ${n}: placed at (${e.x}, ${e.y}), ${e.width} x ${e.height} pixels, ` +
    `${e.encoding === 'stored' ? 'stored' : 'run-length encoded'}, ` +
    `${e.length.toLocaleString('en')} bytes of data at offset ${e.offset.toLocaleString('en')}.`;
}

function drawCell(cell, n) {
  const image = state.cache.get(n);
  if (image === undefined) return;
  if (image) cell.querySelector('canvas').getContext('2d').putImageData(image, 0, 0);
  cell.dataset.drawn = 'true';
}

function render() {
  if (!state.opened) return;
  const { first, last, columns, size } = visibleRange();
  for (const [n, cell] of state.cells) {
    if (n < first || n > last) {
      cell.remove();
      state.cells.delete(n);
    }
  }
  const grid = $('grid');
  for (let n = first; n <= last; n++) {
    if (state.cells.has(n)) continue;
    const cell = makeCell(n, columns, size);
    state.cells.set(n, cell);
    grid.append(cell);
    drawCell(cell, n);
  }
  requestFrames();
}

function requestFrames() {
  if (!state.opened) return;
  const frames = [];
  const { player } = state;
  if (player.playing || player.current > 0) {
    const { from, to } = playRange();
    for (let i = 0, n = player.current; i < PLAYER_LOOKAHEAD && n <= to; i++, n++) {
      if (n >= from && !state.cache.has(n)) frames.push(n);
    }
  }
  for (const n of [...state.cells.keys()].sort((a, b) => a - b)) {
    if (!state.cache.has(n) && !frames.includes(n)) frames.push(n);
  }
  const key = frames.join(',');
  if (key === state.lastWanted) return;
  state.lastWanted = key;
  state.worker.postMessage({ type: 'want', frames });
}

let renderQueued = false;
function queueRender() {
  if (renderQueued) return;
  renderQueued = true;
  requestAnimationFrame(() => {
    renderQueued = false;
    render();
  });
}

// ---- view controls --------------------------------------------------------------------------

function setUpControls() {
  $('zoom').addEventListener('input', () => {
    state.zoom = Number($('zoom').value);
    $('zoom-value').textContent = `${state.zoom}x`;
    layOut();
    drawPlayer();
  });
  for (const radio of document.querySelectorAll('input[name="background"]')) {
    radio.addEventListener('change', () => {
      state.background = radio.value;
      $('grid').dataset.background = radio.value;
      $('player').dataset.background = radio.value;
    });
  }
  $('player').dataset.background = state.background;
  window.addEventListener('scroll', queueRender, { passive: true });
  window.addEventListener('resize', () => layOut());
  $('download-zip').addEventListener('click', () => {
    exporting(true);
    $('export-status').textContent = 'Making PNGs...';
    state.worker.postMessage({ type: 'export', opaque: state.background === 'magenta' });
  });
  $('download-sheet').addEventListener('click', () => {
    exporting(true);
    $('export-status').textContent = 'Sheet: measuring the images...';
    state.worker.postMessage({ type: 'sheet' });
  });
  $('page-previous').addEventListener('click', () => goTo(state.firstShown - 1));
  $('page-next').addEventListener('click', () => goTo(state.firstShown + gridPage().perPage));
  $('go-to').addEventListener('change', () => goTo(Number($('go-to').value)));
  $('play').addEventListener('click', () => (state.player.playing ? stopPlaying() : startPlaying()));
}

// ---- the player ------------------------------------------------------------------------------

function playRange() {
  const last = state.opened.listing.image_count - 1;
  const clamp = (v) => Math.min(last, Math.max(0, Math.floor(Number(v) || 0)));
  const from = clamp($('play-from').value);
  return { from, to: Math.max(from, clamp($('play-to').value)) };
}

function startPlaying() {
  const { player } = state;
  const { from, to } = playRange();
  if (player.current < from || player.current > to) player.current = from;
  player.playing = true;
  $('play').textContent = 'Stop';
  const fps = Math.min(60, Math.max(1, Number($('play-fps').value) || 8));
  player.timer = setInterval(step, 1000 / fps);
  drawPlayer();
  requestFrames();
}

function stopPlaying() {
  const { player } = state;
  player.playing = false;
  clearInterval(player.timer);
  $('play').textContent = 'Play';
}

function step() {
  const { player } = state;
  const { from, to } = playRange();
  let next = player.current + 1;
  if (next > to) {
    if (!$('play-loop').checked) {
      stopPlaying();
      return;
    }
    next = from;
  }
  player.current = next;
  drawPlayer();
  requestFrames();
}

function drawPlayer() {
  const canvas = $('player-canvas');
  const label = $('player-frame');
  if (!state.opened) {
    canvas.width = canvas.height = 0;
    label.textContent = '';
    delete canvas.dataset.frame;
    return;
  }
  const { frame_width: frameWidth, frame_height: frameHeight } = state.opened.listing;
  const n = state.player.current;
  const scale = Math.min(8, state.zoom * 2);
  if (canvas.width !== frameWidth || canvas.height !== frameHeight) {
    canvas.width = frameWidth;
    canvas.height = frameHeight;
  }
  canvas.style.width = `${frameWidth * scale}px`;
  canvas.style.height = `${frameHeight * scale}px`;
  label.textContent = `Frame ${n}`;
  const image = state.cache.get(n);
  if (image) {
    canvas.getContext('2d').putImageData(image, 0, 0);
    canvas.dataset.frame = String(n);
  }
}

// ---- downloads -------------------------------------------------------------------------------

// Named as the command line names its files (the core's stem).
function baseName() {
  return state.opened ? state.opened.stem : 'archive';
}

// One download is made at a time: both go through every image in the worker.
function exporting(busy) {
  $('download-zip').disabled = $('download-sheet').disabled = busy;
  if (!busy) $('export-status').textContent = '';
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

// The PNG shows the background as the page does: magenta, or transparent under the checkerboard.
function downloadFrame(n) {
  const image = state.cache.get(n);
  if (!image) return;
  const canvas = document.createElement('canvas');
  canvas.width = image.width;
  canvas.height = image.height;
  const pixels = new ImageData(new Uint8ClampedArray(image.data), image.width, image.height);
  if (state.background === 'magenta') {
    for (let i = 3; i < pixels.data.length; i += 4) pixels.data[i] = 255;
  }
  canvas.getContext('2d').putImageData(pixels, 0, 0);
  canvas.toBlob((blob) => save(blob, state.opened.files[n]), 'image/png');
}

function onExported(blob) {
  exporting(false);
  save(blob, `${baseName()}_png.zip`);
}

const SHEET_STEPS = { measure: 'measuring the images', draw: 'drawing the images' };

function showSheetProgress({ step, done, count }) {
  $('export-status').textContent = step === 'encode' ? 'Sheet: making the PNG...'
    : `Sheet: ${SHEET_STEPS[step]}, ${done.toLocaleString('en')} of ${count.toLocaleString('en')}`;
}

function onSheetMade(blob) {
  exporting(false);
  save(blob, `${baseName()}_sheet.zip`);
}

// ---- start ----------------------------------------------------------------------------------

// Browsers run neither modules nor workers from file:// pages; the note stays where this fails.
$('needs-server').remove();
setUpInputs();
setUpControls();
openArchive();

// For the tests and the speed measurement: what the page holds, and a decode of every frame.
window.sprite2bmpPage = {
  stats: () => ({ cells: state.cells.size, cachedFrames: state.cache.size, scanned: state.scanned }),
  decodeAll: () => new Promise((resolve) => {
    state.pending.set('decode-all', resolve);
    state.worker.postMessage({ type: 'decode-all' });
  }),
};
