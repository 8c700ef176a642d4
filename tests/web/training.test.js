// Training mode in the page, in the system's Chromium: turned on with the
// page's own controls, the dummy guarding, played with real key events.
// The meter's panel is drawn over the picture and never into the frame
// (the canvas differs from the frame only in the panel's rows); the page's
// record replays natively with --training to the same trace and the same
// meter line; the reset goes back to the match's first pass. The dummy
// recorded from the keyboard plays its keys back at their offsets.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const s = require('./support.js');

const web = s.session();
const setDir = path.join(s.site, 'set');
const panelTop = 158;  // the panel's first row (hosts/training/panel.h)

test('training: the meter over the picture, as the native --training plays and meters it; the reset', async () => {
  const page = await web.open();
  await page.select('#training-dummy', 'guard');
  await page.click('#training-on');
  assert.deepEqual(await page.evaluate(() => z20.training()), { on: true, dummy: 'guard', side: 'b', refill: true, from: 'match' });
  await s.untilMatch(page);
  await s.hold(page, 'KeyV', 19);  // A walks up to B
  await s.hold(page, 'KeyS', 3);   // A's kick, into B's guard
  await s.hold(page, 'KeyR', 3);
  await page.waitForFunction(() => z20.meter().includes('"advantage":{'), { polling: 20, timeout: 10000 })
    .catch(() => {});
  await page.evaluate(() => z20.pause(true));
  const got = await page.evaluate(() => {
    const c = document.getElementById('screen');
    return {
      canvas: Array.from(c.getContext('2d').getImageData(0, 0, 320, 200).data),
      frame: Array.from(z20.frame()), pass: z20.pass(), ticks: z20.ticks(), record: z20.record(),
      trace: z20.trace(), meter: z20.meter(),
    };
  });
  let above = 0, inPanel = 0;
  for (let i = 0; i < 64000; ++i) {
    const same = [0, 1, 2].every((k) => got.canvas[4 * i + k] === got.frame[3 * i + k]);
    if (!same) (Math.floor(i / 320) < panelTop ? ++above : ++inPanel);
  }
  assert.equal(above, 0, 'above the panel the canvas is the frame');
  assert.ok(inPanel > 500, `the panel covers ${inPanel} pixels`);
  const line = JSON.parse(got.meter);
  assert.equal(line.pass, got.pass);
  assert.ok(got.record.split('\n').some((l) => /\b4c\b/.test(l)), `the dummy guarded: ${got.record}`);

  // Natively, the page's keys (the dummy's among them) with --training.
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'z20-web-training-'));
  try {
    fs.writeFileSync(path.join(dir, 'keys'), got.record);
    s.nativeTo(got.ticks, ['--data', setDir, '--keys', path.join(dir, 'keys'), '--trace', path.join(dir, 'trace'),
      '--training', '--meter', path.join(dir, 'meter')]);
    assert.deepEqual(s.lines(path.join(dir, 'trace')).slice(0, got.pass), got.trace, 'the same trace');
    const meter = s.lines(path.join(dir, 'meter')).find((l) => JSON.parse(l).pass === got.pass);
    assert.equal(meter, got.meter, 'the same meter line');
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }

  // Back to the match's first pass: its state, the trace from there.
  const first = got.trace.map((l) => JSON.parse(l)).find((t) => t.loop === 'match').pass;
  assert.equal(await page.evaluate(() => z20.trainingReset('start')), true);
  assert.equal(await page.evaluate(() => z20.pass()), first);
  assert.equal(await page.evaluate(() => z20.trace().length), first);
  assert.equal(await page.evaluate(() => z20.trainingReset('saved')), false, 'no position saved yet');
  await page.click('#training-on');
  assert.equal((await page.evaluate(() => z20.training())).on, false);
  assert.deepEqual(page.errors.filter((e) => !e.includes('no position saved')), []);
  await page.close();
});

// The record's lines as [tick, byte] pairs, in order.
const bytesOf = (record) => record.split('\n').filter((l) => /^\d+ /.test(l))
  .flatMap((l) => { const [tick, ...b] = l.split(' '); return b.map((x) => [Number(tick), parseInt(x, 16)]); });

test('the dummy recorded with real keys plays them back at their offsets from the chosen pass, in a loop', async () => {
  const page = await web.open();
  await page.click('#training-on');
  await s.untilMatch(page);
  await page.click('#training-record');
  assert.equal(await page.$eval('#training-record', (e) => e.textContent), 'Stop recording');
  await page.focus('#screen');
  // A's keys steer B meanwhile, where it stands: the guard, then the first strike.
  await s.hold(page, 'KeyD', 6);
  await s.hold(page, 'KeyF', 3);
  await page.click('#training-record');
  assert.match((await page.evaluate(() => z20.messages())).at(-1), /^the dummy plays its recording \(4 key bytes\)$/);
  const dummy = await page.evaluate(() => z20.dummyState());
  assert.equal(dummy.playing, true);
  assert.deepEqual(dummy.keys.map(([, b]) => b), [0x4c, 0xcc, 0x4b, 0xcb], 'B\'s keypad 5 and 4, pressed and let go');
  const period = dummy.keys.at(-1)[0];
  const until = (await page.evaluate(() => z20.ticks())) + 2 * period + 6;
  await page.waitForFunction((t) => z20.ticks() >= t, { polling: 20, timeout: 30000 }, until);
  await page.evaluate(() => z20.pause(true));
  const got = await page.evaluate(() => ({ ticks: z20.ticks(), pass: z20.pass(), record: z20.record(), trace: z20.trace() }));

  const all = bytesOf(got.record);
  assert.deepEqual(all.filter(([, b]) => [0x20, 0xa0, 0x21, 0xa1].includes(b)), [], 'A\'s own keys never reached the game');
  const dummys = all.filter(([, b]) => [0x4c, 0xcc, 0x4b, 0xcb].includes(b));
  assert.ok(dummys.length >= 3 * 4, `the recording and two rounds of it (${dummys.length} bytes)`);
  // Round 0 is the recording itself, then each round of the playback: the
  // recorded bytes in order, each at its offset from the round's start,
  // every round starting a whole recording's length after the one before.
  let last = null;
  for (let round = 0; round * 4 + 4 <= dummys.length; ++round) {
    const these = dummys.slice(round * 4, round * 4 + 4);
    assert.deepEqual(these.map(([, b]) => b), dummy.keys.map(([, b]) => b), `round ${round}`);
    const starts = these.map(([tick], i) => tick - dummy.keys[i][0]);
    assert.ok(starts.every((t) => t === starts[0]), `round ${round} at the recorded offsets: ${JSON.stringify(these)}`);
    if (last !== null && round > 1) assert.equal(starts[0], last + period, `round ${round} follows the one before`);
    last = starts[0];
  }
  // The page's record, the dummy's keys in it, replays natively.
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'z20-web-dummy-'));
  try {
    fs.writeFileSync(path.join(dir, 'keys'), got.record);
    s.nativeTo(got.ticks, ['--data', setDir, '--keys', path.join(dir, 'keys'), '--trace', path.join(dir, 'trace'), '--training']);
    assert.deepEqual(s.lines(path.join(dir, 'trace')).slice(0, got.pass), got.trace, 'the same trace');
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
  // Stopped; then from a hit: nothing until A's strike lands, the recording
  // once from the pass at which B is free again, at its offsets.
  await page.click('#training-play');
  assert.equal((await page.evaluate(() => z20.dummyState())).playing, false);
  await page.select('#training-from', 'hit');
  assert.equal((await page.evaluate(() => z20.training())).from, 'hit');
  assert.equal((await page.evaluate(() => z20.dummyState())).keys.length, 4, 'the recording kept');
  await page.click('#training-play');
  const played = await page.evaluate(() => z20.ticks());
  await page.evaluate(() => z20.pause(false));
  await page.focus('#screen');
  // (Power refills once the exchange ends: the hit is B's hit reaction in the trace.)
  const struck = () => page.evaluate((t) => z20.trace().some((l) => { const p = JSON.parse(l); return p.tick > t && p.B.No === 10; }), played);
  const distance = async () => { const t = JSON.parse((await page.evaluate(() => z20.trace())).at(-1)); return t.B.x - t.A.x; };
  for (let steps = 0; steps < 60 && (await distance()) > 48; ++steps) await s.hold(page, 'KeyV', 2);  // into the kick's reach (26-50)
  for (let tries = 0; tries < 8 && !(await struck()); ++tries) {
    await s.hold(page, 'KeyS', 3);
    await page.waitForFunction((t) => z20.ticks() >= t, { polling: 20 }, (await page.evaluate(() => z20.ticks())) + 12);
    if (!(await struck()) && (await distance()) > 30) await s.hold(page, 'KeyV', 1);
  }
  assert.ok(await struck(), 'A\'s kick landed');
  await page.waitForFunction((t) => z20.ticks() >= t, { polling: 20 }, (await page.evaluate(() => z20.ticks())) + period + 20);
  await page.evaluate(() => z20.pause(true));
  const after = await page.evaluate(() => ({ record: z20.record(), trace: z20.trace().map((l) => JSON.parse(l)) }));
  const hit = after.trace.findIndex((t) => t.tick > played && t.B.No === 10);
  assert.ok(hit > 0, 'B took a hit');
  const free = after.trace.findIndex((t, i) => i > hit && t.B.No === 0);
  // A key the loop held when it was stopped is let go at the next tick:
  // that release comes before the hit and is not the round's.
  const hitTick = after.trace[hit].tick;
  const round = bytesOf(after.record).filter(([tick, b]) => tick > played && [0x4c, 0xcc, 0x4b, 0xcb].includes(b))
    .filter(([tick, b], i, all) => !(b & 0x80 && tick <= hitTick && all.slice(0, i).every(([, m]) => m & 0x80)));
  assert.deepEqual(round.map(([, b]) => b), dummy.keys.map(([, b]) => b), 'once, after the hit');
  assert.deepEqual(round.map(([tick]) => tick), dummy.keys.map(([o]) => after.trace[free].tick + o),
    `from the pass at which B is free again (tick ${after.trace[free].tick})`);
  assert.deepEqual(page.errors, []);
  await page.close();
});
