// The workbench: one frame large, the pixel under the cursor, the palette as 256 swatches, and
// painting with palette entries. The frame's entries and the colour table come from the core; an
// edit goes back to the core as the frame's new entries, which it draws for the grid, writes as
// an indexed PNG and packs as bmp2sprite does. The page keeps only each frame's undo history.

const $ = (id) => document.getElementById(id);
const MAX_STEPS = 500;          // undo steps kept per frame
const ONION_ALPHA = 0.3;
const CHECKER = 8;              // pixels of a checkerboard square on screen
const TOOLS = { p: 'pencil', e: 'eraser', f: 'fill', i: 'pick' };

const hex = ([r, g, b]) => `#${[r, g, b].map((v) => v.toString(16).padStart(2, '0')).join('')}`;

// `hooks`: post(message) to the worker, frameImage(n) the grid's decoded frame (ImageData, null
// for no pixels, undefined when not decoded), entry(n) the frame's entry in the listing
// (undefined until the worker sent it, when draw() is called again), changed() after the set of
// edited frames changes, pack() to pack the archive with the edits.
export function createWorkbench(hooks) {
  const bench = {
    opened: null,       // { listing, colours, uncovered, transparent } from the core
    n: null,            // the frame shown
    entries: null,      // its entries, as the core gave them and the edits since
    zoom: 8,
    tool: 'pencil',
    entry: 1,           // the paint entry
    cursor: { x: 0, y: 0 },
    hover: null,        // { x, y } under the pointer
    background: 'checkerboard',
    colour: '#ffffff',
    box: false,
    onion: false,
    stroke: null,       // the step a pointer stroke is making
    history: new Map(), // frame -> { undo: [steps], redo: [steps] }; a step is [[i, before, after]]
    edited: new Set(),  // frames whose entries the core holds edited
    visible: false,     // opened by its button beside the player
    paletteShown: false, // the swatches are those of the archive open (made once it is shown)
    showDiff: false,    // what the last packing changed, drawn over the frame
    diff: null,         // for the frame shown: 1 where the packed archive differs, from the core
  };

  const canvas = $('wb-canvas');
  const context = canvas.getContext('2d');
  const picture = document.createElement('canvas');

  function transparent(entry) {
    return bench.opened.transparent.includes(entry);
  }

  function describeEntry(entry) {
    const colour = hex(bench.opened.colours[entry]);
    return `entry ${entry}, ${colour}${transparent(entry) ? ', drawn transparent' : ''}`;
  }

  function size() {
    const { frame_width: width, frame_height: height } = bench.opened.listing;
    return { width, height };
  }

  // ---- showing ----

  function open(opened) {
    bench.opened = opened;
    bench.n = null;
    bench.entries = null;
    bench.history.clear();
    bench.edited.clear();
    bench.cursor = { x: 0, y: 0 };
    bench.hover = null;
    if (opened && opened.uncovered !== null && bench.entry === opened.uncovered) bench.entry = 1;
    $('workbench').hidden = !opened || !bench.visible;
    bench.paletteShown = false;
    render();
  }

  // Shows frame n and asks the core for its entries.
  function show(n) {
    if (!bench.opened || n === bench.n) return;
    bench.n = n;
    bench.entries = null;
    bench.diff = null;
    bench.stroke = null;
    const { width, height } = size();
    bench.cursor = { x: Math.min(bench.cursor.x, Math.max(0, width - 1)), y: Math.min(bench.cursor.y, Math.max(0, height - 1)) };
    hooks.post({ type: 'entries', n });
    requestDiff();
    render();
  }

  function requestDiff() {
    if (bench.showDiff && bench.n !== null) hooks.post({ type: 'diff', n: bench.n });
  }

  function onDiff(n, diff) {
    if (n !== bench.n) return;
    bench.diff = diff;
    render();
  }

  function setVisible(visible) {
    bench.visible = visible;
    $('workbench-toggle').setAttribute('aria-expanded', String(visible));
    $('workbench').hidden = !bench.opened || !visible;
    render();
  }

  // Opens the workbench on the frame shown with what the last packing changed drawn over it.
  function showChanges() {
    setVisible(true);
    bench.showDiff = true;
    $('wb-diff').checked = true;
    requestDiff();
    render();
    $('workbench').scrollIntoView({ block: 'start' });
  }

  function onEntries(n, entries) {
    if (n !== bench.n) return;
    bench.entries = entries;
    render();
  }

  // A hidden workbench is drawn when it is shown: opening a large archive then costs nothing here.
  function render() {
    const { opened } = bench;
    if (!opened || !bench.visible) return;
    if (!bench.paletteShown) renderPalette();
    const paintable = opened.uncovered !== null;
    $('wb-title-frame').textContent = bench.n === null ? '' : `: frame ${bench.n}`;
    $('wb-zoom').value = String(bench.zoom);
    $('wb-zoom-value').textContent = `${bench.zoom}x`;
    $('wb-view').dataset.background = bench.background;
    $('wb-view').style.backgroundColor = bench.background === 'colour' ? bench.colour : '';
    for (const [key, tool] of Object.entries(TOOLS)) {
      const button = $(`wb-${tool}`);
      button.setAttribute('aria-pressed', String(bench.tool === tool));
      button.disabled = !paintable;
      button.title = `${button.textContent} (key ${key.toUpperCase()})`;
    }
    const steps = bench.history.get(bench.n);
    $('wb-undo').disabled = !steps || steps.undo.length === 0;
    $('wb-redo').disabled = !steps || steps.redo.length === 0;
    $('wb-pack').disabled = bench.edited.size === 0;
    $('wb-edited').textContent = bench.edited.size === 0 ? 'No frame painted.'
      : `Painted: ${[...bench.edited].sort((a, b) => a - b).map((n) => `frame ${n}`).join(', ')}.`;
    $('wb-paint-entry').textContent = `Paint entry: ${describeEntry(bench.entry)}`;
    $('wb-swatch').style.background = hex(opened.colours[bench.entry]);
    $('wb-unpaintable').hidden = paintable;
    for (const swatch of $('wb-palette').children) {
      swatch.setAttribute('aria-pressed', String(Number(swatch.dataset.entry) === bench.entry));
    }
    let note = '';
    if (bench.showDiff && bench.diff) {
      const changed = bench.diff.reduce((sum, v) => sum + v, 0);
      note = `${changed} ${changed === 1 ? 'pixel holds' : 'pixels hold'} another entry in the packed archive, outlined.`;
    } else if (bench.showDiff) {
      note = 'No packed archive holds this frame yet: pack to see what changes.';
    }
    $('wb-diff-note').textContent = note;
    renderPixel();
    draw();
  }

  // The pixel under the pointer, or else the keyboard cursor: where it is, its entry and colour.
  function renderPixel() {
    const at = bench.hover || bench.cursor;
    let text = '';
    if (bench.entries && bench.n !== null) {
      const { width } = size();
      text = `x ${at.x}, y ${at.y}: ${describeEntry(bench.entries[at.y * width + at.x])}`;
    }
    $('wb-pixel').textContent = text;
  }

  // The frame's entries through the colour table, the neighbours faint beneath on request.
  function draw() {
    const { opened, zoom } = bench;
    if (!opened || !bench.visible) return;
    const { width, height } = size();
    if (canvas.width !== width * zoom || canvas.height !== height * zoom) {
      canvas.width = width * zoom;
      canvas.height = height * zoom;
    }
    context.clearRect(0, 0, canvas.width, canvas.height);
    if (bench.n === null || width === 0 || height === 0) return;
    context.imageSmoothingEnabled = false;
    if (bench.background === 'checkerboard') {
      for (let y = 0; y < canvas.height; y += CHECKER) {
        for (let x = (y / CHECKER) % 2 === 0 ? 0 : CHECKER; x < canvas.width; x += 2 * CHECKER) {
          context.fillStyle = '#c8c8c8';
          context.fillRect(x, y, CHECKER, CHECKER);
        }
      }
    }
    picture.width = width;
    picture.height = height;
    const pictureContext = picture.getContext('2d');
    if (bench.onion) {
      context.globalAlpha = ONION_ALPHA;
      for (const m of [bench.n - 1, bench.n + 1]) {
        const image = m >= 0 && m < opened.listing.image_count ? hooks.frameImage(m) : null;
        if (!image) continue;
        pictureContext.putImageData(image, 0, 0);
        context.drawImage(picture, 0, 0, canvas.width, canvas.height);
      }
      context.globalAlpha = 1;
    }
    if (!bench.entries) {
      // A frame that cannot be painted still shows, as the core decoded it for the grid.
      const image = hooks.frameImage(bench.n);
      if (image) {
        pictureContext.putImageData(image, 0, 0);
        context.drawImage(picture, 0, 0, canvas.width, canvas.height);
      }
    } else {
      const image = new ImageData(width, height);
      bench.entries.forEach((entry, i) => {
        const [r, g, b] = opened.colours[entry];
        image.data.set([r, g, b, transparent(entry) ? 0 : 255], 4 * i);
      });
      pictureContext.putImageData(image, 0, 0);
      context.drawImage(picture, 0, 0, canvas.width, canvas.height);
    }
    const placed = bench.box ? hooks.entry(bench.n) : undefined;
    if (placed) {
      const { x, y, width: w, height: h } = placed;
      context.strokeStyle = '#1a5fb4';
      context.lineWidth = 2;
      context.strokeRect(x * zoom + 1, y * zoom + 1, Math.max(0, w * zoom - 2), Math.max(0, h * zoom - 2));
      context.fillStyle = '#e01b24';
      context.fillRect(x * zoom - 3, y * zoom - 1, 7, 3);
      context.fillRect(x * zoom - 1, y * zoom - 3, 3, 7);
    }
    if (bench.showDiff && bench.diff) {
      context.fillStyle = 'rgba(255, 214, 0, 0.45)';
      context.strokeStyle = '#c01c28';
      context.lineWidth = Math.max(1, Math.floor(zoom / 4));
      bench.diff.forEach((changed, i) => {
        if (!changed) return;
        const x = (i % width) * zoom;
        const y = Math.floor(i / width) * zoom;
        context.fillRect(x, y, zoom, zoom);
        context.strokeRect(x + context.lineWidth / 2, y + context.lineWidth / 2, zoom - context.lineWidth, zoom - context.lineWidth);
      });
    }
    context.strokeStyle = '#000';
    context.lineWidth = 1;
    context.strokeRect(bench.cursor.x * zoom + 0.5, bench.cursor.y * zoom + 0.5, zoom - 1, zoom - 1);
  }

  function renderPalette() {
    bench.paletteShown = true;
    const palette = $('wb-palette');
    palette.replaceChildren();
    bench.opened.colours.forEach((colour, entry) => {
      const swatch = document.createElement('button');
      swatch.type = 'button';
      swatch.className = 'swatch';
      swatch.dataset.entry = String(entry);
      swatch.style.background = hex(colour);
      swatch.classList.toggle('transparent', transparent(entry));
      const label = `Entry ${entry}: ${hex(colour)}${transparent(entry) ? ', drawn transparent' : ''}`;
      swatch.setAttribute('aria-label', label);
      swatch.title = label;
      swatch.tabIndex = entry === bench.entry ? 0 : -1;
      palette.append(swatch);
    });
  }

  // ---- painting ----

  function historyOf(n) {
    if (!bench.history.has(n)) bench.history.set(n, { undo: [], redo: [] });
    return bench.history.get(n);
  }

  // Sets pixel i to `entry` within the stroke's step.
  function setPixel(step, i, entry) {
    const before = bench.entries[i];
    if (before === entry) return;
    bench.entries[i] = entry;
    step.push([i, before, entry]);
  }

  // Every pixel joined to pixel i by sides and of its entry takes `entry`.
  function fill(step, i, entry) {
    const { width, height } = size();
    const from = bench.entries[i];
    if (from === entry) return;
    const todo = [i];
    while (todo.length > 0) {
      const at = todo.pop();
      if (bench.entries[at] !== from) continue;
      setPixel(step, at, entry);
      const x = at % width;
      const y = Math.floor(at / width);
      if (x > 0) todo.push(at - 1);
      if (x + 1 < width) todo.push(at + 1);
      if (y > 0) todo.push(at - width);
      if (y + 1 < height) todo.push(at + width);
    }
  }

  // The tool at (x, y), into `step`.
  function apply(step, x, y) {
    const i = y * size().width + x;
    switch (bench.tool) {
      case 'pencil': setPixel(step, i, bench.entry); break;
      case 'eraser': setPixel(step, i, bench.opened.uncovered); break;
      case 'fill': fill(step, i, bench.entry); break;
      case 'pick':
        bench.entry = bench.entries[i];
        renderPalette();
        break;
    }
  }

  // Hands the frame's entries to the core: edited, or the archive's again when no step is left.
  function commit(step) {
    if (step.length === 0) return;
    const steps = historyOf(bench.n);
    steps.undo.push(step);
    if (steps.undo.length > MAX_STEPS) {
      steps.undo.shift();
      steps.trimmed = true;   // undoing every step left no longer gives the archive's frame
    }
    steps.redo = [];
    send();
  }

  function send() {
    const steps = historyOf(bench.n);
    const original = steps.undo.length === 0 && !steps.trimmed;
    hooks.post({ type: 'edit', n: bench.n, entries: original ? null : bench.entries.slice() });
    if (original) bench.edited.delete(bench.n);
    else bench.edited.add(bench.n);
    hooks.changed();
    render();
  }

  function undo(redo = false) {
    if (!bench.entries) return;
    const steps = historyOf(bench.n);
    const step = (redo ? steps.redo : steps.undo).pop();
    if (!step) return;
    (redo ? steps.undo : steps.redo).push(step);
    for (const [i, before, after] of redo ? step : [...step].reverse()) bench.entries[i] = redo ? after : before;
    send();
  }

  function pixelAt(e) {
    const rect = canvas.getBoundingClientRect();
    const { width, height } = size();
    const x = Math.floor((e.clientX - rect.left) / rect.width * width);
    const y = Math.floor((e.clientY - rect.top) / rect.height * height);
    return x >= 0 && y >= 0 && x < width && y < height ? { x, y } : null;
  }

  function setUp() {
    canvas.addEventListener('pointerdown', (e) => {
      const at = pixelAt(e);
      if (!at || !bench.entries || bench.opened.uncovered === null) return;
      e.preventDefault();
      canvas.focus();
      canvas.setPointerCapture(e.pointerId);
      bench.cursor = at;
      bench.stroke = [];
      apply(bench.stroke, at.x, at.y);
      if (bench.tool === 'fill' || bench.tool === 'pick') {
        commit(bench.stroke);
        bench.stroke = null;
      }
      render();
    });
    canvas.addEventListener('pointermove', (e) => {
      const at = pixelAt(e);
      bench.hover = at;
      if (at && bench.stroke && bench.entries) {
        bench.cursor = at;
        apply(bench.stroke, at.x, at.y);
        draw();
      }
      renderPixel();
    });
    const end = () => {
      if (bench.stroke) commit(bench.stroke);
      bench.stroke = null;
    };
    canvas.addEventListener('pointerup', end);
    canvas.addEventListener('pointercancel', end);
    canvas.addEventListener('pointerleave', () => {
      bench.hover = null;
      renderPixel();
    });
    canvas.addEventListener('keydown', (e) => {
      if (!bench.opened || bench.n === null) return;
      const { width, height } = size();
      const moves = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] };
      const key = e.key.toLowerCase();
      if (e.key in moves) {
        const [dx, dy] = moves[e.key];
        bench.cursor = {
          x: Math.min(width - 1, Math.max(0, bench.cursor.x + dx)),
          y: Math.min(height - 1, Math.max(0, bench.cursor.y + dy)),
        };
        bench.hover = null;
      } else if ((e.key === ' ' || e.key === 'Enter') && bench.entries && bench.opened.uncovered !== null) {
        const step = [];
        apply(step, bench.cursor.x, bench.cursor.y);
        commit(step);
      } else if ((e.ctrlKey || e.metaKey) && key === 'z') {
        undo(e.shiftKey);
      } else if ((e.ctrlKey || e.metaKey) && key === 'y') {
        undo(true);
      } else if (!e.ctrlKey && !e.metaKey && !e.altKey && key in TOOLS) {
        bench.tool = TOOLS[key];
      } else if (e.key === '+' || e.key === '-') {
        bench.zoom = Math.min(16, Math.max(1, bench.zoom + (e.key === '+' ? 1 : -1)));
      } else {
        return;
      }
      e.preventDefault();
      render();
    });

    for (const tool of Object.values(TOOLS)) {
      $(`wb-${tool}`).addEventListener('click', () => {
        bench.tool = tool;
        render();
      });
    }
    $('workbench-toggle').addEventListener('click', () => {
      setVisible(!bench.visible);
      if (bench.visible) $('workbench').scrollIntoView({ block: 'nearest' });
    });
    $('wb-diff').addEventListener('change', () => {
      bench.showDiff = $('wb-diff').checked;
      requestDiff();
      render();
    });
    $('wb-undo').addEventListener('click', () => undo());
    $('wb-redo').addEventListener('click', () => undo(true));
    $('wb-pack').addEventListener('click', () => hooks.pack());
    $('wb-zoom').addEventListener('input', () => {
      bench.zoom = Number($('wb-zoom').value);
      render();
    });
    for (const radio of document.querySelectorAll('input[name="wb-background"]')) {
      radio.addEventListener('change', () => {
        bench.background = radio.value;
        render();
      });
    }
    $('wb-colour').addEventListener('input', () => {
      bench.colour = $('wb-colour').value;
      bench.background = 'colour';
      document.querySelector('input[name="wb-background"][value="colour"]').checked = true;
      render();
    });
    $('wb-box').addEventListener('change', () => {
      bench.box = $('wb-box').checked;
      draw();
    });
    $('wb-onion').addEventListener('change', () => {
      bench.onion = $('wb-onion').checked;
      draw();
    });

    // The palette: one tab stop, arrows move between the swatches, a click or Enter picks one.
    const palette = $('wb-palette');
    const showEntry = (e) => {
      const swatch = e.target.closest('.swatch');
      if (swatch) $('wb-entry-info').textContent = describeEntry(Number(swatch.dataset.entry));
    };
    palette.addEventListener('mouseover', showEntry);
    palette.addEventListener('focusin', showEntry);
    palette.addEventListener('click', (e) => {
      const swatch = e.target.closest('.swatch');
      if (!swatch) return;
      bench.entry = Number(swatch.dataset.entry);
      if (bench.tool === 'eraser' || bench.tool === 'pick') bench.tool = 'pencil';
      render();
    });
    palette.addEventListener('keydown', (e) => {
      const swatch = e.target.closest('.swatch');
      const moves = { ArrowLeft: -1, ArrowRight: 1, ArrowUp: -16, ArrowDown: 16, Home: -256, End: 256 };
      if (!swatch || !(e.key in moves)) return;
      e.preventDefault();
      const to = Math.min(255, Math.max(0, Number(swatch.dataset.entry) + moves[e.key]));
      swatch.tabIndex = -1;
      const next = palette.children[to];
      next.tabIndex = 0;
      next.focus();
    });
  }

  setUp();
  return {
    open,
    show,
    onEntries,
    onDiff,
    showChanges,
    repacked: requestDiff,
    draw: () => { if (bench.opened) draw(); },
    edited: () => bench.edited,
  };
}
