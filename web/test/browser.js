// The page in Debian's chromium, served from build/web on the loopback interface, and what the
// tests do on it.
'use strict';
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const assert = require('node:assert/strict');
const path = require('node:path');
const { after, before } = require('node:test');
const { chromium } = require('playwright-core');

const CHROMIUM = process.env.SPRITE2BMP_CHROMIUM || '/usr/bin/chromium';
const CHROMIUM_FLAGS = [
  '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
];
const TYPES = {
  '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm',
};

// A static server for `dir` on 127.0.0.1; resolves to { url, close }.
function serve(dir) {
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    const file = path.join(dir, name === '/' ? 'index.html' : name);
    if (!file.startsWith(dir) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404);
      response.end();
      return;
    }
    response.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(response);
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => resolve({
      url: `http://127.0.0.1:${server.address().port}/`,
      close: () => new Promise((done) => server.close(done)),
    }));
  });
}

// A browser with a fresh profile, closed (and its profile removed) by `close`.
async function launch(viewport = { width: 1200, height: 900 }) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'sprite2bmp-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    args: CHROMIUM_FLAGS,  // the fresh profile goes in as --user-data-dir
    viewport,
    deviceScaleFactor: 1,
    acceptDownloads: true,
  });
  return {
    context,
    profile,
    close: async () => {
      await context.close();
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}

// For the suite it is called in: `dir` served and a browser launched before its tests, both
// closed after them; the returned object holds them as `server` and `browser` meanwhile.
function servedPage(dir) {
  const suite = { server: null, browser: null };
  before(async () => {
    suite.server = await serve(dir);
    suite.browser = await launch();
  });
  after(async () => {
    if (suite.browser) await suite.browser.close();
    if (suite.server) await suite.server.close();
  });
  return suite;
}

// ---- what the tests do on the page -----------------------------------------------------------

// Transparent pixels read back from a canvas keep no colour: compare alpha alone there.
function canvasForm(rgba) {
  const out = Uint8Array.from(rgba);
  for (let i = 0; i < out.length; i += 4) if (out[i + 3] === 0) out.fill(0, i, i + 3);
  return out;
}

function assertPixels(actual, expected, what) {
  assert.equal(actual.length, expected.length, `${what}: size`);
  const differs = actual.findIndex((v, i) => v !== expected[i]);
  assert.equal(differs, -1, `${what}: first difference at pixel ${Math.floor(differs / 4)}`);
}

async function pick(page, [archive, first, second]) {
  if (first) await page.setInputFiles('#palette1-input', first);
  if (second) await page.setInputFiles('#palette2-input', second);
  if (archive) await page.setInputFiles('#archive-input', archive);
}

async function waitDrawn(page, n) {
  await page.waitForSelector(`.cell[data-frame="${n}"][data-drawn]`);
}

// Frame n's pixels as the grid shows them, from its row's canvas.
async function framePixels(page, n) {
  return Uint8Array.from(await page.$eval(`.cell[data-frame="${n}"]`, (cell) => {
    const row = document.querySelector(`#grid canvas.row[data-row="${cell.dataset.row}"]`);
    const width = Number(row.dataset.frameWidth);
    if (width === 0 || row.height === 0) return [];
    return Array.from(row.getContext('2d').getImageData(Number(cell.dataset.x), 0, width, row.height).data);
  }));
}

async function listed(page, id) {
  return page.$$eval(`#${id} li`, (items) => items.map((item) => item.textContent));
}

// The time of each of `steps` frames while the window scrolls 97 pixels a frame, in ms, sorted.
async function scrollFrameTimes(page, steps) {
  return page.evaluate(async (count) => {
    const durations = [];
    let last = performance.now();
    for (let i = 0; i < count; i++) {
      window.scrollBy(0, 97);
      await new Promise((resolve) => requestAnimationFrame(resolve));
      const now = performance.now();
      durations.push(now - last);
      last = now;
    }
    return durations.sort((a, b) => a - b);
  }, steps);
}

module.exports = {
  assertPixels, canvasForm, framePixels, launch, listed, pick, scrollFrameTimes, serve, servedPage,
  waitDrawn,
};

