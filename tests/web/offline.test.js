// The page installable and offline, in the system's Chromium: the manifest's
// fields and its icons (files of the sizes they claim), no installability
// error; the page loaded once, the network cut (DevTools' offline mode) and
// the page loaded again plays; a new build's files replace the cache, and the
// page says so once.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const s = require('./support.js');

// The width and height a PNG's header gives.
function pngSize(file) {
  const b = fs.readFileSync(file);
  assert.equal(b.subarray(1, 4).toString(), 'PNG', `${file} is a PNG`);
  return [b.readUInt32BE(16), b.readUInt32BE(20)];
}

// A copy of the site of its own, which the test changes as a new build would.
function siteCopy() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'z20-site-'));
  fs.cpSync(s.site, dir, { recursive: true });
  return dir;
}

// The service worker written again over the site, as the build does.
function rebuildWorker(dir) {
  const run = spawnSync('cmake', [`-DSITE=${dir}`, '-P', path.join(s.root, 'hosts/web/offline.cmake')]);
  assert.equal(run.status, 0, String(run.stderr));
}

// The network cut for the page: DevTools' offline mode, and the site's server
// stopped (the worker's own requests are not the page's); and back.
async function offline(page, on) {
  await page.setOfflineMode(on);
  const server = served.server;
  if (on) {
    await new Promise((resolve) => { server.close(resolve); server.closeAllConnections(); });
  } else {
    await new Promise((resolve) => server.listen(served.port, '127.0.0.1', resolve));
  }
}

const controlled = (page) => page.waitForFunction(() => navigator.serviceWorker.controller, { timeout: 20000 });
const cacheNames = (page) => page.evaluate(() => caches.keys());

let served = null, browser = null, dir = null;
test.before(async () => {
  dir = siteCopy();
  served = await s.serve(dir);
  served.port = served.server.address().port;
  browser = await s.launch();
});
test.after(async () => {
  if (browser) await s.close(browser);
  if (served) served.server.close();
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

test('the manifest names the game, its landscape, its theme and icons of the sizes they claim', async () => {
  const manifest = JSON.parse(fs.readFileSync(path.join(s.site, 'manifest.webmanifest'), 'utf8'));
  assert.equal(manifest.name, 'z20');
  assert.equal(manifest.start_url, './');
  assert.equal(manifest.orientation, 'landscape');
  assert.match(manifest.theme_color, /^#[0-9a-f]{6}$/);
  assert.match(manifest.background_color, /^#[0-9a-f]{6}$/);
  assert.ok(['fullscreen', 'standalone'].includes(manifest.display));
  const sizes = manifest.icons.map((icon) => {
    const [w, h] = pngSize(path.join(s.site, icon.src));
    assert.equal(icon.sizes, `${w}x${h}`, icon.src);
    assert.equal(icon.type, 'image/png');
    return w;
  });
  assert.ok(sizes.includes(192) && sizes.includes(512), `icons of 192 and 512 (${sizes})`);

  const page = await s.open(browser, served.url);
  await controlled(page);
  const cdp = await page.createCDPSession();
  const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
  assert.deepEqual(installabilityErrors, []);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('loaded once, the page loads and plays offline; a new build replaces the cache and says so once', async () => {
  const page = await s.open(browser, served.url);
  await controlled(page);
  const [first] = await cacheNames(page);
  assert.match(first, /^z20 http:\/\/127\.0\.0\.1:\d+\/some\/folder\/z20\/ [0-9a-f]{16}$/);

  await offline(page, true);
  await page.reload({ waitUntil: 'load' });
  await page.waitForFunction(() => window.z20 && window.z20.ready, { timeout: 20000 });
  const pass = await page.evaluate(() => z20.pass());
  await s.untilPass(page, pass + 10);
  assert.deepEqual(page.errors, [], 'nothing asked of the network');
  await offline(page, false);

  // A new build: a file changed, the worker written again.
  fs.appendFileSync(path.join(dir, 'page.css'), '\n/* a new build */\n');
  rebuildWorker(dir);
  await page.reload({ waitUntil: 'load' });
  const updated = (m) => m.startsWith('z20 has been updated');
  await page.waitForFunction(() => z20.ready && z20.messages().some((m) => m.startsWith('z20 has been updated')), { timeout: 20000, polling: 50 });
  const names = await cacheNames(page);
  assert.equal(names.length, 1, `one cache: ${names}`);
  assert.notEqual(names[0], first, 'the new build\'s');
  await offline(page, true);
  await page.reload({ waitUntil: 'load' });
  await page.waitForFunction(() => window.z20 && window.z20.ready, { timeout: 20000 });
  const css = await page.evaluate(async () => (await fetch('page.css')).text());
  assert.match(css, /a new build/, 'offline, the new build\'s files');
  await new Promise((r) => setTimeout(r, 500));
  assert.equal((await page.evaluate(() => z20.messages())).filter(updated).length, 0, 'said once only');
  assert.deepEqual(page.errors, []);
  const cut = await page.evaluate(() => fetch('not-kept.txt').then(() => 'reached', () => 'cut off'));
  assert.equal(cut, 'cut off', 'the network is gone for what is not kept');
  await offline(page, false);
  await page.close();
});
