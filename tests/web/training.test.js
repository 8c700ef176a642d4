// Training mode in the page, in the system's Chromium: turned on with the
// page's own controls, the dummy guarding, played with real key events.
// The meter's panel is drawn over the picture and never into the frame
// (the canvas differs from the frame only in the panel's rows); the page's
// record replays natively with --training to the same trace and the same
// meter line; the reset goes back to the match's first pass.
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
  assert.deepEqual(await page.evaluate(() => z20.training()), { on: true, dummy: 'guard', side: 'b', refill: true });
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
