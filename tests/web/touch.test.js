// The touch controls in the system's Chromium with touch emulation (a
// coarse pointer), pressed by real touch events through the DevTools
// protocol: the d-pad walks fighter A by the angle of a finger sliding on
// it, a second finger strikes and lands a hit, the page's record replays
// natively to the same trace; the controls never cover the picture, at three
// phone sizes in portrait and landscape; they appear on a screen without
// touch only when #touch asks for them.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const s = require('./support.js');

const web = s.session();
const setDir = path.join(s.site, 'set');

async function phone(page, width, height) {
  await page.setViewport({ width, height, isMobile: true, hasTouch: true });
  await page.waitForFunction(() => document.body.classList.contains('touch'));
}

// The middle of a control, or a point of it at (fx, fy) of its size.
async function at(page, selector, fx = 0.5, fy = 0.5) {
  const r = await page.$eval(selector, (e) => { const b = e.getBoundingClientRect(); return [b.x, b.y, b.width, b.height]; });
  return { x: r[0] + fx * r[2], y: r[1] + fy * r[3] };
}

const untilTicks = (page, n) => page.evaluate((k) => new Promise((resolve) => {
  const until = z20.ticks() + k;
  const wait = () => (z20.ticks() >= until ? resolve() : setTimeout(wait, 10));
  wait();
}), n);
const lastTrace = async (page) => JSON.parse((await page.evaluate(() => z20.trace())).at(-1));

test('fingers on the d-pad and a strike walk fighter A both ways and land a hit; the record replays natively', async () => {
  const page = await web.open();
  await phone(page, 844, 390);
  const cdp = await page.createCDPSession();
  const touch = (type, touchPoints) => cdp.send('Input.dispatchTouchEvent', { type, touchPoints });
  await s.untilPass(page, 5);
  const space = await at(page, '[data-control="a start"]');
  await touch('touchStart', [{ ...space, id: 1 }]);
  await untilTicks(page, 3);
  await touch('touchEnd', [{ ...space, id: 1 }]);
  await page.waitForFunction(() => z20.trace().some((l) => l.includes('"loop":"match"')), { polling: 50 });
  const before = await lastTrace(page);

  // A thumb right of the d-pad's centre, a little up (a diagonal): walks right.
  const right = await at(page, '.dpad[data-fighter="a"]', 0.85, 0.3);
  await touch('touchStart', [{ ...right, id: 1 }]);
  await untilTicks(page, 20);
  const walked = await lastTrace(page);
  assert.ok(walked.A.x > before.A.x, `A walked right (${before.A.x} -> ${walked.A.x})`);
  // A second finger strikes while the first still walks, and is lifted
  // alone; again until a strike lands.
  const strike = await at(page, '[data-control="a first-strike"]');
  let struck = walked;
  for (let tries = 0; tries < 6 && struck.B.pwr === 100; ++tries) {
    await touch('touchStart', [{ ...right, id: 1 }, { ...strike, id: 2 }]);
    assert.ok(await page.$eval('[data-control="a first-strike"]', (e) => e.classList.contains('down')));
    await untilTicks(page, 6);
    await touch('touchEnd', [{ ...strike, id: 2 }]);
    await untilTicks(page, 12);
    struck = await lastTrace(page);
  }
  assert.ok(struck.B.pwr < 100, `a strike landed (B's power ${struck.B.pwr})`);
  // The thumb slides over to the left of the centre: walks left.
  const left = await at(page, '.dpad[data-fighter="a"]', 0.1, 0.55);
  const from = struck.A.x;
  await touch('touchMove', [{ ...left, id: 1 }]);
  await untilTicks(page, 12);
  await touch('touchEnd', [{ ...left, id: 1 }]);
  await untilTicks(page, 2);
  const back = await lastTrace(page);
  assert.ok(back.A.x < from, `A walked left (${from} -> ${back.A.x})`);

  await page.evaluate(() => z20.pause(true));
  const got = await page.evaluate(() => ({ ticks: z20.ticks(), pass: z20.pass(), record: z20.record(), trace: z20.trace() }));
  for (const bytes of ['39', 'b9', '2f', 'af', '21', 'a1', '2d', 'ad'])
    assert.match(got.record, new RegExp(`^\\d+ (.* )?${bytes}( |$)`, 'm'), `the record has ${bytes}`);
  assert.doesNotMatch(got.record, /^\d+ (.* )?(2f|21)( .*)? \1( |$)/m, 'no key pressed twice in one tick');
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'z20-touch-'));
  fs.writeFileSync(path.join(dir, 'keys'), got.record);
  s.nativeTo(got.ticks, ['--data', setDir, '--keys', path.join(dir, 'keys'), '--trace', path.join(dir, 'trace')]);
  assert.deepEqual(s.lines(path.join(dir, 'trace')).slice(0, got.pass), got.trace);
  fs.rmSync(dir, { recursive: true, force: true });
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('the touch controls sit beside the picture in landscape and under it in portrait, never over it', async () => {
  const page = await web.open();
  const overlaps = (screenWidth) => page.evaluate((screenWidth) => {
    const pic = document.getElementById('screen').getBoundingClientRect();
    const out = [];
    const all = [...document.querySelectorAll('#stage [data-control], #stage .dpad, #stage [data-action]')];
    for (const e of all.filter((x) => x.offsetParent)) {
      const r = e.getBoundingClientRect();
      if (r.left < pic.right && pic.left < r.right && r.top < pic.bottom && pic.top < r.bottom) out.push(`over the picture: ${e.dataset.control || e.className}`);
      if (r.left < 0 || r.top < 0 || r.right > innerWidth + 0.5 || r.bottom > innerHeight + 0.5) out.push(`off the screen: ${e.dataset.control || e.className}`);
    }
    // Nothing below the stage (the controls panel's table) makes the page wider than the phone.
    // (A wider page widens the layout's viewport past the screen's.)
    const wide = Math.max(innerWidth, document.documentElement.scrollWidth);
    if (wide > screenWidth) out.push(`the page is ${wide} px wide on a screen of ${screenWidth}`);
    const controls = all.filter((x) => x.dataset.control && x.offsetParent).length;
    return { out, controls, pic: [pic.width, pic.height, pic.left, pic.top] };
  }, screenWidth);
  for (const [w, h] of [[360, 640], [390, 844], [412, 915]]) {
    for (const [width, height] of [[w, h], [h, w]]) {
      for (const settings of [{ two: false, left: false }, { two: true, left: true }]) {
        await page.evaluate((c) => window.z20.touch(c), settings);
        await phone(page, width, height);
        await page.evaluate(() => new Promise((r) => {
          document.getElementById('controls-panel').open = true;
          requestAnimationFrame(() => requestAnimationFrame(r));
        }));
        const got = await overlaps(width);
        const what = `${width}x${height} ${JSON.stringify(settings)}`;
        assert.deepEqual(got.out, [], what);
        assert.equal(got.controls, settings.two ? 2 * 8 + 2 : 8 + 2, `${what}: every control shown`);
        const [pw, ph] = got.pic;
        assert.ok(Math.abs(pw * 3 - ph * 4) <= 4, `${what}: 4:3 (${pw}x${ph})`);
        if (width > height) assert.ok(ph >= 0.75 * height, `${what}: the picture takes most of the height (${ph})`);
        else assert.ok(pw >= 0.95 * width, `${what}: the picture takes the width (${pw})`);
      }
    }
  }
  // Mirrored for the left hand: the d-pad on the right.
  await page.evaluate(() => window.z20.touch({ two: false, left: true }));
  const [pad, strike] = await page.evaluate(() => ['.dpad', '[data-control="a kick"]'].map((q) => document.querySelector(q).getBoundingClientRect().x));
  assert.ok(pad > strike, 'left-handed: the d-pad right of the buttons');
  await page.evaluate(() => window.z20.touch({ left: false, two: false }));
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('the touch controls stay away from a screen without touch unless #touch asks, and hide and show', async () => {
  const page = await web.open();
  assert.equal(await page.evaluate(() => document.body.classList.contains('touch')), false);
  await page.goto(`${page.url()}#touch`, { waitUntil: 'load' });
  await page.reload({ waitUntil: 'load' });
  await page.waitForFunction(() => window.z20 && window.z20.ready);
  assert.equal(await page.evaluate(() => document.body.classList.contains('touch')), true, '#touch shows them');
  await page.click('[data-action="hide"]');
  assert.equal(await page.evaluate(() => document.body.classList.contains('touch')), false, 'hidden');
  await page.click('#touch-shown');
  assert.equal(await page.evaluate(() => document.body.classList.contains('touch')), true, 'shown again');
  assert.deepEqual(page.errors, []);
  await page.close();
});

// The touch buttons in the controls panel: each binding of the table made
// by touching the button for it (a real touch), then pressed by one in a
// match: the record holds the new game key's bytes and never the old one's,
// and replays natively to the page's trace; the bindings exported as
// controls.conf, the defaults back, the file imported: the same again.
test('a touch button rebound in the panel presses its new game key, not the old; exported and imported alike', async () => {
  const page = await web.open();
  await phone(page, 844, 390);
  const cdp = await page.createCDPSession();
  const touch = (type, touchPoints) => cdp.send('Input.dispatchTouchEvent', { type, touchPoints });
  const place = (name) => `#stage [data-fighter="a"][data-touch="${name}"]`;
  const control = (name) => page.$eval(place(name), (e) => e.dataset.control || null);
  const press = async (name, ticks) => {
    await page.evaluate(() => window.scrollTo(0, 0));
    const p = await at(page, place(name));
    await touch('touchStart', [{ ...p, id: 1 }]);
    await untilTicks(page, ticks);
    await touch('touchEnd', [{ ...p, id: 1 }]);
    await untilTicks(page, 2);
  };
  // A tap on a cell of the panel, below the stage: the browser makes it a click.
  const tap = async (selector) => {
    await page.$eval(selector, (e) => e.scrollIntoView({ block: 'center' }));
    const p = await at(page, selector);
    await touch('touchStart', [{ ...p, id: 1 }]);
    await touch('touchEnd', [{ ...p, id: 1 }]);
  };
  const cases = [
    // The binding, the place touched for it, the game key's code there now and the old one's, the place left unbound.
    { binding: 'a kick touch', at: 'button-1', now: '1f', old: '21', unbound: 'button-3' },
    { binding: 'a walk-right touch', at: 'dpad-left', now: '2f', old: '2d', unbound: 'dpad-right' },
  ];
  await page.evaluate(() => { document.getElementById('controls-panel').open = true; });
  for (const c of cases) {
    const cell = `[data-binding="${c.binding}"]`;
    await tap(cell);
    await page.waitForFunction((q) => document.querySelector(q).textContent === 'touch a button…', { polling: 20 }, cell);
    await press(c.at, 1);
    assert.equal(await page.$eval(cell, (e) => e.textContent), c.at, c.binding);
    assert.match(await page.evaluate(() => z20.controls()), new RegExp(`^${c.binding} ${c.at}$`, 'm'));
    assert.equal(await control(c.at), c.binding.replace(/ touch$/, ''), `${c.at} presses it`);
    assert.equal(await control(c.unbound), null, `${c.unbound} has nothing left`);
  }
  const bound = await page.evaluate(() => z20.controls());
  assert.doesNotMatch(await page.evaluate(() => z20.record()), /^\d+ /m, 'binding pressed no game key');

  await s.untilPass(page, 5);
  await press('top-right', 3);  // Space
  await page.waitForFunction(() => z20.trace().some((l) => l.includes('"loop":"match"')), { polling: 50 });
  const before = await lastTrace(page);
  for (const c of cases) await press(c.at, c.at.startsWith('dpad') ? 12 : 4);
  const after = await lastTrace(page);
  assert.ok(after.A.x > before.A.x, `the d-pad's left side walked A right (${before.A.x} -> ${after.A.x})`);
  await page.evaluate(() => z20.pause(true));
  const got = await page.evaluate(() => ({ ticks: z20.ticks(), pass: z20.pass(), record: z20.record(), trace: z20.trace() }));
  for (const c of cases) {
    assert.match(got.record, new RegExp(`^\\d+ (.* )?${c.now}( |$)`, 'm'), `${c.at} pressed ${c.now}`);
    assert.doesNotMatch(got.record, new RegExp(`^\\d+ (.* )?${c.old}( |$)`, 'm'), `${c.at} no longer presses ${c.old}`);
  }
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'z20-touch-bind-'));
  fs.writeFileSync(path.join(dir, 'keys'), got.record);
  s.nativeTo(got.ticks, ['--data', setDir, '--keys', path.join(dir, 'keys'), '--trace', path.join(dir, 'trace')]);
  assert.deepEqual(s.lines(path.join(dir, 'trace')).slice(0, got.pass), got.trace);

  // Exported as the window's file, the defaults back, and imported.
  await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: dir });
  await tap('#controls-export');
  const file = path.join(dir, 'controls.conf');
  for (let i = 0; i < 100 && !fs.existsSync(file); ++i) await new Promise((r) => setTimeout(r, 50));
  assert.equal(fs.readFileSync(file, 'utf8'), bound);
  await tap('#controls-reset');
  await page.waitForFunction(() => /^a first-strike touch button-1$/m.test(z20.controls()), { polling: 20 });
  assert.equal(await control('button-1'), 'a first-strike');
  const input = await page.$('#controls-import');
  await input.uploadFile(file);
  await page.waitForFunction((t) => z20.controls() === t, { polling: 50 }, bound);
  assert.equal(await control('button-1'), 'a kick');
  assert.equal(await control('dpad-left'), 'a walk-right');
  fs.rmSync(dir, { recursive: true, force: true });
  await page.evaluate(() => z20.controls(''));
  assert.deepEqual(page.errors, []);
  await page.close();
});
