// The players' bindings in the page, in the system's Chromium: a key bound
// in the controls panel with a real key event walks fighter A and the old
// key no longer does, the record replaying natively to the same trace; the
// bindings as a controls file's text through z20.controls (bad lines
// refused with their line, nothing changed), kept across a reload, reset to
// the defaults.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const s = require('./support.js');

const web = s.session();
const setDir = path.join(s.site, 'set');
const lastTrace = async (page) => JSON.parse((await page.evaluate(() => z20.trace())).at(-1));

test('a key bound in the panel walks fighter A and the old key no longer does; the record replays natively', async () => {
  const page = await web.open();
  await page.click('#controls-panel summary');
  await page.click('[data-binding="a walk-right key"]');
  assert.equal(await page.$eval('[data-binding="a walk-right key"]', (e) => e.textContent), 'press a key…');
  await page.keyboard.press('KeyL');
  assert.equal(await page.$eval('[data-binding="a walk-right key"]', (e) => e.textContent), 'KeyL');
  assert.match(await page.evaluate(() => z20.controls()), /^a walk-right key KeyL$/m);
  await page.focus('#screen');

  await s.untilMatch(page);
  const before = await lastTrace(page);
  await s.hold(page, 'KeyV', 8);
  const still = await lastTrace(page);
  assert.equal(still.A.x, before.A.x, 'V no longer walks');
  await s.hold(page, 'KeyL', 8);
  const moved = await lastTrace(page);
  assert.ok(moved.A.x > still.A.x, `L walks right (${still.A.x} -> ${moved.A.x})`);

  await page.evaluate(() => z20.pause(true));
  const got = await page.evaluate(() => ({ ticks: z20.ticks(), pass: z20.pass(), record: z20.record(), trace: z20.trace() }));
  assert.match(got.record, /^\d+ (.* )?2f( |$)/m, 'L types the walk\'s own key');
  assert.doesNotMatch(got.record, /^\d+ (.* )?(26|a6)( |$)/m, 'and never its own');
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'z20-controls-'));
  fs.writeFileSync(path.join(dir, 'keys'), got.record);
  s.nativeTo(got.ticks, ['--data', setDir, '--keys', path.join(dir, 'keys'), '--trace', path.join(dir, 'trace')]);
  assert.deepEqual(s.lines(path.join(dir, 'trace')).slice(0, got.pass), got.trace);
  fs.rmSync(dir, { recursive: true, force: true });

  // Kept in the browser: the page loaded again plays with them.
  await page.reload({ waitUntil: 'load' });
  await page.waitForFunction(() => window.z20 && window.z20.ready);
  assert.match(await page.evaluate(() => z20.controls()), /^a walk-right key KeyL$/m);
  await page.click('#controls-panel summary');
  await page.click('#controls-reset');
  assert.match(await page.evaluate(() => z20.controls()), /^a walk-right key KeyV$/m, 'reset');
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('z20.controls takes a controls file\'s text, refuses a bad line by its number and changes nothing then', async () => {
  const page = await web.open();
  const defaults = await page.evaluate(() => z20.controls());
  assert.match(defaults, /^a first-strike key KeyF$/m);
  assert.match(defaults, /^b guard pad leftshoulder$/m);
  for (const [text, says] of [
    ['a kick key KeyJ\na kick key KeyK\n', /^line 2: a kick has a key already \(line 1\)$/],
    ['# fine\nb punch key KeyF\n', /^line 2: no game key 'punch'/],
    ['a kick pad z\n', /^line 1: no pad button 'z'/],
  ]) {
    const r = await page.evaluate((t) => { try { z20.controls(t); return 'taken'; } catch (e) { return `${e.name}: ${e.message}`; } }, text);
    assert.match(r, /^SyntaxError: /, text);
    assert.match(r.replace(/^SyntaxError: /, ''), says, text);
    assert.equal(await page.evaluate(() => z20.controls()), defaults, `${text}: nothing changed`);
  }
  const taken = await page.evaluate(() => z20.controls('a first-strike key KeyJ\nb kick pad y\n'));
  assert.match(taken, /^a first-strike key KeyJ$/m);
  assert.match(taken, /^b kick pad y$/m);
  assert.match(taken, /^b jump-kick pad none$/m, 'Y taken from B\'s jump kick');
  assert.equal(await page.evaluate((t) => z20.controls(t), taken), taken, 'its own text taken back');
  await page.evaluate(() => z20.controls(''));
  assert.deepEqual(page.errors, []);
  await page.close();
});
