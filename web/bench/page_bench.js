// Times decoding the benchmark archive in the page against the native tool's whole run, and the
// page's three downloads against the command line's -f png, --sheet and --animate:
//   node page_bench.js DIR [RUNS]
// DIR holds bench.dat, bench-low.pal and bench-high.pal (bench/make_bench_archive) and is where
// the native tool writes its BMP files. The downloads are timed on the same files in
// SPRITE2BMP_BENCH_EXPORTS (default DIR), and in SPRITE2BMP_BENCH_TINY too when it is set;
// SPRITE2BMP_BENCH_EXPORT_RUNS runs of each (default 3). Prints the
// medians and their ratio; a benchmark, never a test.
'use strict';
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { launch, serve } = require('../test/browser.js');
const { tool, webDir } = require('../test/support.js');

const dir = path.resolve(process.argv[2] || '');
const runs = Number(process.argv[3] || 5);
const files = ['bench.dat', 'bench-low.pal', 'bench-high.pal'].map((name) => path.join(dir, name));

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

function nativeRun() {
  for (const name of fs.readdirSync(dir)) if (name.endsWith('.bmp')) fs.rmSync(path.join(dir, name));
  const start = process.hrtime.bigint();
  execFileSync(tool, ['bench.dat', 'bench-low.pal', 'bench-high.pal'], { cwd: dir });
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

async function main() {
  const server = await serve(webDir);
  const browser = await launch();
  try {
    const page = await browser.context.newPage();
    await page.goto(server.url);
    await page.setInputFiles('#palette1-input', files[1]);
    await page.setInputFiles('#palette2-input', files[2]);
    const openStart = Date.now();
    await page.setInputFiles('#archive-input', files[0]);
    await page.waitForSelector('.cell[data-frame="0"][data-drawn]');
    const firstFrame = Date.now() - openStart;
    await page.waitForFunction(() => /^10,000 images/.test(document.getElementById('summary').textContent)
      && !/so far/.test(document.getElementById('summary').textContent), null, { timeout: 120000 });
    const native = [];
    const inPage = [];
    for (let i = 0; i < runs; i++) {
      native.push(nativeRun());
      inPage.push((await page.evaluate(() => window.sprite2bmpPage.decodeAll())).milliseconds);
    }
    for (const name of fs.readdirSync(dir)) if (name.endsWith('.bmp')) fs.rmSync(path.join(dir, name));
    const n = median(native);
    const p = median(inPage);
    console.log(`runs: ${runs}, alternating`);
    console.log(`native sprite2bmp, whole run (decode + write 10,000 BMP files): ${n.toFixed(0)} ms`);
    console.log(`page, decode of every image to RGBA in the worker:              ${p.toFixed(0)} ms`);
    console.log(`ratio page / native: ${(p / n).toFixed(2)}`);
    console.log(`page, from picking the archive to the first frame drawn: ${firstFrame} ms`);
    console.log(`all native runs (ms): ${native.map((v) => v.toFixed(0)).join(' ')}`);
    console.log(`all page runs (ms):   ${inPage.map((v) => v.toFixed(0)).join(' ')}`);
    await page.close();
    const exportRuns = Number(process.env.SPRITE2BMP_BENCH_EXPORT_RUNS || 3);
    await timeExports(browser, server, path.resolve(process.env.SPRITE2BMP_BENCH_EXPORTS || dir), exportRuns);
    if (process.env.SPRITE2BMP_BENCH_TINY) {
      await timeExports(browser, server, path.resolve(process.env.SPRITE2BMP_BENCH_TINY), exportRuns);
    }
  } finally {
    await browser.close();
    await server.close();
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
