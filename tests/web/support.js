// What the page's tests share: the built site (or another folder) served
// from a folder below the root (the page must work under any path), the system's Chromium (or
// Firefox) started headless with a fresh profile for the tests of a file, a
// page opened and waited for, a key held over a few ticks, and the native z20
// run to a tick.
'use strict';
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const test = require('node:test');
const puppeteer = require('puppeteer-core');

const root = path.resolve(__dirname, '../..');
const site = process.env.Z20_SITE || path.join(root, 'build-web/site');
const native = process.env.Z20_NATIVE || path.join(root, 'build-native/hosts/command/z20');
const prefix = '/some/folder/z20/';
const types = {
  '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm',
  '.webmanifest': 'application/manifest+json', '.png': 'image/png', '.gif': 'image/gif', '.mp4': 'video/mp4', '.webm': 'video/webm',
};

// A static server on 127.0.0.1 for a folder (the site) under `prefix`.
async function serve(folder = site) {
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://x');
    if (!url.pathname.startsWith(prefix)) { res.writeHead(404).end(); return; }
    const rel = decodeURIComponent(url.pathname.slice(prefix.length)) || 'index.html';
    const file = path.join(folder, rel);
    if (!file.startsWith(folder + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { 'content-type': types[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(res);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { server, url: `http://127.0.0.1:${server.address().port}${prefix}` };
}

// The browser the tests run in: the system's Chromium, or with
// Z20_BROWSER=firefox the system's Firefox (driven over WebDriver BiDi).
const firefox = process.env.Z20_BROWSER === 'firefox';

async function launch() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), firefox ? 'z20-firefox-' : 'z20-chromium-'));
  if (firefox) {
    const browser = await puppeteer.launch({
      browser: 'firefox', executablePath: process.env.Z20_FIREFOX || '/usr/bin/firefox-esr', headless: true,
      userDataDir: profile,
      extraPrefsFirefox: { 'media.autoplay.default': 0, 'media.autoplay.blocking_policy': 0 },
    });
    browser.profile = profile;
    return browser;
  }
  const args = ['--headless=new', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
    '--disable-sync', '--no-first-run', `--user-data-dir=${profile}`, '--autoplay-policy=no-user-gesture-required'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: process.env.Z20_CHROMIUM || '/usr/bin/chromium', headless: true, args });
  browser.profile = profile;
  return browser;
}

async function close(browser) {
  await browser.close();
  fs.rmSync(browser.profile, { recursive: true, force: true });
}

// A new page on the site (at `url`, with a fragment when given), its console
// errors and failed requests collected, waited for until the game runs.
async function open(browser, url) {
  const page = await browser.newPage();
  page.errors = [];
  page.on('console', (m) => { if (m.type() === 'error') page.errors.push(m.text()); });
  page.on('pageerror', (e) => page.errors.push(String(e)));
  page.on('requestfailed', (r) => page.errors.push(`request failed: ${r.url()}`));
  await page.setViewport({ width: 1024, height: 900 });
  await page.goto(url, { waitUntil: 'load' });
  await page.waitForFunction(() => window.z20 && window.z20.ready, { timeout: 20000 });
  return page;
}

// The site served and a browser for the tests of one file, from before the
// first to after the last; its open() gives a new page of the site.
function session() {
  let served = null, browser = null;
  test.before(async () => {
    served = await serve();
    browser = await launch();
  });
  test.after(async () => {
    if (browser) await close(browser);
    if (served) served.server.close();
  });
  return { open: (hash = '') => open(browser, served.url + hash), url: () => served.url };
}

// Waits until the game's pass count reaches `pass`.
async function untilPass(page, pass, timeout = 30000) {
  await page.waitForFunction((p) => window.z20.pass() >= p, { timeout, polling: 50 }, pass);
}

// Holds a key over a few ticks, so that the game's pass sees it down.
async function hold(page, code, ticks = 3) {
  const key = code === 'Space' ? ' ' : code;  // WebDriver BiDi knows the space bar by its character only
  const until = (await page.evaluate(() => z20.ticks())) + ticks;
  await page.keyboard.down(key);
  await page.waitForFunction((t) => z20.ticks() >= t, { polling: 20 }, until);
  await page.keyboard.up(key);
  await page.waitForFunction((t) => z20.ticks() >= t + 1, { polling: 20 }, until);
}

// Waits for the attract loop's fifth pass, holds Space and waits for the
// match's first pass.
async function untilMatch(page) {
  await untilPass(page, 5);
  await hold(page, 'Space');
  await page.waitForFunction(() => z20.trace().some((l) => l.includes('"loop":"match"')), { polling: 50 });
}

// The native z20 run headless on `args` until it stops at tick `ticks`
// (--max-ticks), which it must reach; in folder `cwd` when given.
function nativeTo(ticks, args, cwd) {
  const run = spawnSync(native, ['--headless', ...args, '--max-ticks', String(ticks)], { cwd });
  assert.match(String(run.stderr), /stopped after tick/, String(run.stderr));
  return run;
}

// The lines of a text file (a trace), without the empty last one.
const lines = (file) => fs.readFileSync(file, 'utf8').split('\n').filter((l) => l);

module.exports = {
  root, site, native, serve, launch, close, open, session, untilPass, untilMatch, hold, nativeTo, lines,
};
