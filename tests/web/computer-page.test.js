// The computer opponent in the page, in the system's Chromium: chosen with
// the page's controls and played against with real key events, or playing
// itself when chosen through the interface. Its keys are typed like a
// person's: the page's record replays natively without --cpu to the same
// trace, and a native computer given the person's keys alone plays the same.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const s = require('./support.js');

const web = s.session();

const setDir = path.join(s.site, 'set');
// Fighter B's keys (the keypad's codes), made or broken.
const bKeys = new Set([0x4B, 0x47, 0x4C, 0x4D, 0x50, 0x48, 0x4F, 0x51]);

// The native z20's trace of the first `ticks` ticks with these keys.
function nativeTrace(keys, ticks, extra = []) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'z20-web-cpu-'));
  try {
    fs.writeFileSync(path.join(dir, 'keys'), keys);
    s.nativeTo(ticks, ['--data', setDir, '--keys', path.join(dir, 'keys'), '--trace', path.join(dir, 'trace'), ...extra]);
    return s.lines(path.join(dir, 'trace'));
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// The record's bytes as [tick, byte] pairs.
const recorded = (record) => record.split('\n').filter((l) => /^\d/.test(l)).flatMap((l) => {
  const [tick, ...bytes] = l.trim().split(/\s+/);
  return bytes.map((b) => [Number(tick), parseInt(b, 16)]);
});

// The page paused, with what it played so far.
async function played(page) {
  await page.evaluate(() => z20.pause(true));
  return page.evaluate(() => ({ pass: z20.pass(), ticks: z20.ticks(), record: z20.record(), trace: z20.trace() }));
}

const inMatch = (trace) => trace.map((l) => JSON.parse(l)).filter((t) => t.loop === 'match');

test('the computer chosen for B at level 5 plays A\'s real keys; the record replays natively', async () => {
  const page = await web.open();
  assert.equal(await page.$eval('#cpu-shown', (e) => e.textContent), 'two players at the keyboard');
  await page.select('#cpu-side', 'b');
  await page.select('#cpu-level', '5');
  await page.focus('#cpu-seed');
  await page.$eval('#cpu-seed', (e) => e.select());  // typed over, as a player selects the field's digits
  await page.keyboard.type('20261221');
  assert.equal(await page.$eval('#cpu-seed', (e) => e.value), '20261221', 'the seed\'s digits are the field\'s, not the game\'s');
  await page.click('#cpu-start');
  assert.equal(await page.$eval('#cpu-shown', (e) => e.textContent), 'computer plays B at level 5');
  assert.equal(await page.title(), 'z20 - computer plays B at level 5');
  assert.deepEqual(await page.evaluate(() => z20.cpu()), { a: 0, b: 5, seed: '20261221', shown: 'computer plays B at level 5' });

  await s.untilMatch(page);
  for (const [key, ticks] of [['KeyV', 24], ['KeyF', 8], ['KeyS', 10], ['KeyD', 12], ['KeyR', 8], ['KeyC', 10],
    ['KeyX', 6], ['KeyE', 12], ['KeyF', 8], ['KeyV', 16], ['KeyS', 10], ['KeyF', 8]])
    await s.hold(page, key, ticks);
  const got = await played(page);
  assert.equal(got.trace.length, got.pass);

  // B played: the computer typed B's keys, and B struck.
  const bytes = recorded(got.record);
  assert.ok(bytes.some(([, b]) => bKeys.has(b)), `the computer typed B's keys: ${got.record}`);
  const match = inMatch(got.trace);
  assert.ok(match.some((t) => [1, 2, 5, 6, 7].includes(t.B.No)), 'B struck');
  assert.ok(match.some((t) => t.A.pwr < 100 || t.B.pwr < 100), 'a strike landed');

  assert.deepEqual(nativeTrace(got.record, got.ticks).slice(0, got.pass), got.trace, 'the record without --cpu');
  // The same player natively: the person's keys alone, with the same choice.
  const person = bytes.filter(([, b]) => !bKeys.has(b & 0x7F)).map(([t, b]) => `${t} ${b.toString(16).padStart(2, '0')}`);
  const native = nativeTrace(`${person.join('\n')}\n`, got.ticks, ['--cpu', 'b:5', '--cpu-seed', '20261221']);
  assert.deepEqual(native.slice(0, got.pass), got.trace, 'native --cpu b:5 with the person\'s keys');
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('the interface sets the computer for both fighters, a match that plays itself, and refuses bad parts', async () => {
  const page = await web.open();
  assert.equal(await page.evaluate(() => z20.cpu({ a: 2, b: 4, seed: 7 })), 'computer plays A at level 2 and B at level 4');
  assert.equal(await page.$eval('#cpu-shown', (e) => e.textContent), 'computer plays A at level 2 and B at level 4');

  // Nobody touches a key: the computer starts the match and plays it.
  await page.waitForFunction(() => z20.trace().filter((l) => l.includes('"loop":"match"')).length >= 300, { timeout: 60000, polling: 100 });
  const got = await played(page);
  assert.ok(recorded(got.record).some(([, b]) => b === 0x39), 'the computer pressed Space');
  const match = inMatch(got.trace);
  assert.ok(match.some((t) => t.A.pwr < 100 || t.B.pwr < 100), 'a strike landed');
  assert.deepEqual(nativeTrace(got.record, got.ticks).slice(0, got.pass), got.trace, 'the record without --cpu');

  // Refused, and nothing changed: in the page, and by the module itself.
  const refused = await page.evaluate(() => {
    const out = [];
    for (const args of [['c'], ['b', 6], ['b', 0], ['b', 3, -1], [{ b: 2.5 }], [{ b: 2, level: 5 }]]) {
      try { z20.cpu(...args); out.push(`taken: ${JSON.stringify(args)}`); } catch (err) { /* refused */ }
    }
    const M = z20.module();
    for (const [a, b, seed] of [[6, 0, '0'], [0, -1, '0'], [0, 3, 'x'], [0, 3, '18446744073709551616'], [0, 3, '']])
      if (M.ccall('z20_web_cpu', 'number', ['number', 'number', 'string'], [a, b, seed])) out.push(`module took ${a} ${b} ${seed}`);
    return out;
  });
  assert.deepEqual(refused, []);
  assert.deepEqual(await page.evaluate(() => z20.cpu()), { a: 2, b: 4, seed: '7', shown: 'computer plays A at level 2 and B at level 4' });

  assert.equal(await page.evaluate(() => z20.cpu('none')), '');
  assert.equal(await page.$eval('#cpu-shown', (e) => e.textContent), 'two players at the keyboard');
  assert.equal(await page.title(), 'z20');
  assert.equal(await page.evaluate(() => z20.pass()) < got.pass, true, 'the game started again');
  assert.deepEqual(page.errors, []);
  await page.close();
});
