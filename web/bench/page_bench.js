// The page against the native tool, and the page opening large archives:
//   node page_bench.js DIR [RUNS]
// DIR/decode holds bench.dat, bench-low.pal and bench-high.pal (bench/make_bench_archive, 10,000
// images) and is where the native tool writes its BMP files: decoding every image in the page is
// timed against the tool's whole run. DIR/frames-64 (10,000 images of 64 x 64) and DIR/frames-8
// (65,535 of 8 x 8) are each opened RUNS times in a fresh browser: the time from picking the
// archive to its first frame drawn, the main thread's longest block until the archive is read
// through, the frame times of scrolling the grid and the renderer's memory. Prints medians and
// every run. Then the page's three downloads are timed against the command line's -f png,
// --sheet and --animate on DIR/frames-64 (SPRITE2BMP_BENCH_EXPORT_RUNS runs each, default 3),
// and on DIR/frames-8 too when SPRITE2BMP_BENCH_TINY is set. A benchmark, never a test.
'use strict';
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { launch, scrollFrameTimes, serve } = require('../test/browser.js');
const { tool, webDir } = require('../test/support.js');

const dir = path.resolve(process.argv[2] || '');
const runs = Number(process.argv[3] || 5);
const NAMES = ['bench.dat', 'bench-low.pal', 'bench-high.pal'];
const inputs = (sub) => NAMES.map((name) => path.join(dir, sub, name));

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

function nativeRun() {
  const work = path.join(dir, 'decode');
  for (const name of fs.readdirSync(work)) if (name.endsWith('.bmp')) fs.rmSync(path.join(work, name));
  const start = process.hrtime.bigint();
  execFileSync(tool, NAMES, { cwd: work });
  return Number(process.hrtime.bigint() - start) / 1e6;
}

// ---- the downloads: the page's ZIP, sheet and animation against the command line's ----------

// The command line's run making what a download holds, written into a fresh folder under `dir`.
const EXPORTS = [
  { name: 'ZIP of PNG files', button: '#download-zip', options: ['-f', 'png'] },
  { name: 'sheet', button: '#download-sheet', options: ['--sheet'] },
  { name: 'animation', button: '#download-animation', options: ['--animate'] },
];

function nativeExport(dir, options) {
  const out = fs.mkdtempSync(path.join(dir, 'out-'));
  const start = process.hrtime.bigint();
  execFileSync(tool, [...options, '-o', out, 'bench.dat', 'bench-low.pal', 'bench-high.pal'], { cwd: dir });
  const milliseconds = Number(process.hrtime.bigint() - start) / 1e6;
  fs.rmSync(out, { recursive: true, force: true });
  return milliseconds;
}

// From the press of the download's button to the file handed to the browser.
async function pageExport(page, button) {
  const start = Date.now();
  const [download] = await Promise.all([page.waitForEvent('download', { timeout: 900000 }), page.click(button)]);
  const milliseconds = Date.now() - start;
  await download.delete();
  return milliseconds;
}

async function timeExports(browser, server, dir, runs) {
  const page = await browser.context.newPage();
  try {
    await page.goto(server.url);
    await page.setInputFiles('#palette1-input', path.join(dir, 'bench-low.pal'));
    await page.setInputFiles('#palette2-input', path.join(dir, 'bench-high.pal'));
    await page.setInputFiles('#archive-input', path.join(dir, 'bench.dat'));
    await page.waitForFunction(() => !/so far/.test(document.getElementById('summary').textContent)
      && /^[\d,]+ images/.test(document.getElementById('summary').textContent), null, { timeout: 300000 });
    const summary = await page.textContent('#summary');
    console.log(`\ndownloads, ${runs} runs each, alternating: ${summary.split('.')[0]}`);
    for (const { name, button, options } of EXPORTS) {
      const native = [];
      const inPage = [];
      for (let i = 0; i < runs; i++) {
        native.push(nativeExport(dir, options));
        inPage.push(await pageExport(page, button));
      }
      const n = median(native);
      const p = median(inPage);
      console.log(`${name}: native sprite2bmp ${options.join(' ')} ${n.toFixed(0)} ms, page ${p.toFixed(0)} ms, `
        + `ratio ${(p / n).toFixed(2)} (native ${native.map((v) => v.toFixed(0)).join(' ')}; `
        + `page ${inPage.map((v) => v.toFixed(0)).join(' ')})`);
    }
  } finally {
    await page.close();
  }
}


const readThrough = (count) => (page) => page.waitForFunction((text) => {
  const summary = document.getElementById('summary').textContent;
  return summary.startsWith(text) && !/so far/.test(summary);
}, `${count.toLocaleString('en')} images`, { timeout: 600000 });

async function decodeComparison(server) {
  const browser = await launch();
  try {
    const page = await browser.context.newPage();
    await page.goto(server.url);
    const [archive, low, high] = inputs('decode');
    await page.setInputFiles('#palette1-input', low);
    await page.setInputFiles('#palette2-input', high);
    await page.setInputFiles('#archive-input', archive);
    await readThrough(10000)(page);
    const native = [];
    const inPage = [];
    for (let i = 0; i < runs; i++) {
      native.push(nativeRun());
      inPage.push((await page.evaluate(() => window.sprite2bmpPage.decodeAll())).milliseconds);
    }
    const work = path.join(dir, 'decode');
    for (const name of fs.readdirSync(work)) if (name.endsWith('.bmp')) fs.rmSync(path.join(work, name));
    const n = median(native);
    const p = median(inPage);
    console.log(`runs: ${runs}, alternating`);
    console.log(`native sprite2bmp, whole run (decode + write 10,000 BMP files): ${n.toFixed(0)} ms`);
    console.log(`page, decode of every image to RGBA in the worker:              ${p.toFixed(0)} ms`);
    console.log(`ratio page / native: ${(p / n).toFixed(2)}`);
    console.log(`all native runs (ms): ${native.map((v) => v.toFixed(0)).join(' ')}`);
    console.log(`all page runs (ms):   ${inPage.map((v) => v.toFixed(0)).join(' ')}`);
    await page.close();
    const exportRuns = Number(process.env.SPRITE2BMP_BENCH_EXPORT_RUNS || 3);
    await timeExports(browser, server, path.join(dir, 'frames-64'), exportRuns);
    if (process.env.SPRITE2BMP_BENCH_TINY) {
      await timeExports(browser, server, path.join(dir, 'frames-8'), exportRuns);
    }
  } finally {
    await browser.close();
  }
}

// The resident and peak memory (kB) of the browser's largest renderer, the page's: its worker,
// and so the core's memory, lives in it too.
function rendererMemory(profile) {
  const processes = fs.readdirSync('/proc').filter((name) => /^\d+$/.test(name)).map((pid) => {
    try {
      const cmdline = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8');
      const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
      const kb = (field) => Number((status.match(new RegExp(`^${field}:\\s+(\\d+)`, 'm')) || [0, 0])[1]);
      return { pid, cmdline, rss: kb('VmRSS'), peak: kb('VmHWM'), parent: (status.match(/^PPid:\s+(\d+)/m) || [0, ''])[1] };
    } catch {
      return null;
    }
  }).filter(Boolean);
  const ours = new Set(processes.filter((p) => p.cmdline.includes(profile)).map((p) => p.pid));
  for (let grown = true; grown;) {
    grown = false;
    for (const p of processes) if (!ours.has(p.pid) && ours.has(p.parent)) { ours.add(p.pid); grown = true; }
  }
  const renderers = processes.filter((p) => ours.has(p.pid) && p.cmdline.includes('--type=renderer'));
  return renderers.reduce((best, p) => (p.rss > best.rss ? p : best), { rss: 0, peak: 0 });
}

// One fresh browser opens the archive of `sub`; returns the figures of that run.
async function openRun(server, sub, count, scroll) {
  const browser = await launch({ width: 1280, height: 900 });
  const { profile } = browser;
  try {
    const page = browser.context.pages()[0] || await browser.context.newPage();
    await page.goto(server.url);
    const [archive, low, high] = inputs(sub);
    await page.setInputFiles('#palette1-input', low);
    await page.setInputFiles('#palette2-input', high);
    await page.waitForFunction(() => document.getElementById('palette2-name').textContent.startsWith('bench'));
    await page.evaluate(() => {
      const probe = { picked: null, first: null, longTask: 0, gap: 0, done: false };
      window.benchProbe = probe;
      addEventListener('change', (e) => { if (e.target.id === 'archive-input') probe.picked = performance.now(); }, true);
      new PerformanceObserver((list) => {
        for (const entry of list.getEntries()) {
          if (probe.picked !== null && !probe.done) probe.longTask = Math.max(probe.longTask, entry.duration);
        }
      }).observe({ type: 'longtask' });
      let last = null;
      const tick = (now) => {
        if (probe.done) return;
        if (probe.picked !== null && last !== null) probe.gap = Math.max(probe.gap, now - Math.max(last, probe.picked));
        last = now;
        requestAnimationFrame(tick);
      };
      requestAnimationFrame(tick);
      new MutationObserver(() => {
        if (probe.first === null && document.querySelector('.cell[data-frame="0"][data-drawn]')) probe.first = performance.now();
      }).observe(document.getElementById('grid'), { subtree: true, attributes: true, attributeFilter: ['data-drawn'] });
    });
    await page.setInputFiles('#archive-input', archive);
    await page.waitForSelector('.cell[data-frame="0"][data-drawn]', { timeout: 600000 });
    await readThrough(count)(page);
    const opened = await page.evaluate(() => {
      const probe = window.benchProbe;
      probe.done = true;
      return { first: probe.first - probe.picked, longTask: probe.longTask, gap: probe.gap };
    });
    opened.memoryOpen = rendererMemory(profile).rss;
    if (scroll) {
      const times = await scrollFrameTimes(page, 600);
      opened.p95 = times[Math.floor(0.95 * times.length)];
      opened.worst = times[times.length - 1];
    }
    const memory = rendererMemory(profile);
    opened.memory = memory.rss;
    opened.peak = memory.peak;
    return opened;
  } finally {
    await browser.close();
  }
}

async function openBench(server, sub, count, what) {
  const all = [];
  for (let i = 0; i < runs; i++) all.push(await openRun(server, sub, count, count > 10000));
  const show = (key, unit = 'ms', scale = 1) => {
    const values = all.map((run) => run[key] / scale);
    return `${median(values).toFixed(0)} ${unit} (runs: ${values.map((v) => v.toFixed(0)).join(' ')})`;
  };
  console.log(`\n${what}, ${runs} runs, a fresh browser each:`);
  console.log(`  pick to first frame drawn:                    ${show('first')}`);
  console.log(`  main thread, longest task over 50 ms (0: none): ${show('longTask')}`);
  console.log(`  main thread, longest gap between two frames:   ${show('gap')}`);
  if (all[0].p95 !== undefined) {
    console.log(`  scrolling 600 frames of 97 px, 95th percentile: ${show('p95')}`);
    console.log(`  scrolling, longest frame:                       ${show('worst')}`);
  }
  console.log(`  renderer resident memory once read through:     ${show('memoryOpen', 'MB', 1024)}`);
  console.log(`  renderer resident memory at the end:            ${show('memory', 'MB', 1024)}`);
  console.log(`  renderer peak resident memory:                  ${show('peak', 'MB', 1024)}`);
}

async function main() {
  const server = await serve(webDir);
  try {
    if (fs.existsSync(path.join(dir, 'decode'))) await decodeComparison(server);
    await openBench(server, 'frames-64', 10000, '10,000 images of 64 x 64');
    await openBench(server, 'frames-8', 65535, '65,535 images of 8 x 8');
  } finally {
    await server.close();
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
