// The page in the system's Chromium (or Firefox), headless, driven by
// puppeteer-core with real key events: the attract screen, a match played from the
// keyboard and replayed natively to the same trace and frame, the game's own
// messages for a missing and a broken action file, and a quiet console.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const s = require('./support.js');

const { hold } = s;

const web = s.session();

const tmp = () => fs.mkdtempSync(path.join(os.tmpdir(), 'z20-web-'));
const setDir = path.join(s.site, 'set');

// The canvas's own pixels, as RGB.
async function canvasRgb(page) {
  return page.evaluate(() => {
    const c = document.getElementById('screen');
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    const out = [];
    for (let i = 0; i < d.length; i += 4) out.push(d[i], d[i + 1], d[i + 2]);
    return { width: c.width, height: c.height, rgb: out };
  });
}

// A PNG decoded by the browser, as RGB.
async function pngRgb(page, file) {
  const data = fs.readFileSync(file).toString('base64');
  return page.evaluate(async (b64) => {
    const blob = await (await fetch(`data:image/png;base64,${b64}`)).blob();
    const bmp = await createImageBitmap(blob);
    const c = new OffscreenCanvas(bmp.width, bmp.height), g = c.getContext('2d');
    g.drawImage(bmp, 0, 0);
    const d = g.getImageData(0, 0, bmp.width, bmp.height).data;
    const out = [];
    for (let i = 0; i < d.length; i += 4) out.push(d[i], d[i + 1], d[i + 2]);
    return out;
  }, data);
}

const frame = async (page) => Array.from(Object.values(await page.evaluate(() => Array.from(z20.frame()))));
const lastTrace = async (page) => JSON.parse((await page.evaluate(() => z20.trace())).at(-1));

test('the page loads under a sub-path and shows the attract screen through the DAC', async () => {
  const page = await web.open();
  await s.untilPass(page, 10);
  await page.evaluate(() => z20.pause(true));
  const t = await lastTrace(page);
  assert.equal(t.loop, 'attract');
  const shown = await canvasRgb(page);
  assert.deepEqual([shown.width, shown.height], [320, 200]);
  const f = await frame(page);
  assert.deepEqual(shown.rgb, f, 'the canvas shows the frame as it is');
  assert.ok(new Set(f).size > 8, 'the arena is drawn, not a blank screen');
  const size = await page.$eval('#screen', (c) => [c.clientWidth, c.clientHeight]);
  assert.equal(size[0] * 3, size[1] * 4, '4:3');
  assert.equal(size[0] % 320, 0, 'a whole scale');
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('real keys play a match, whose record replays natively to the same trace and frame', async () => {
  const page = await web.open();
  await s.untilMatch(page);
  const before = await lastTrace(page);
  await hold(page, 'KeyV', 8);  // A walks right
  await hold(page, 'Numpad1', 8);  // B walks left
  await hold(page, 'KeyF', 6);  // A strikes
  await hold(page, 'Numpad4', 6);  // B strikes
  await hold(page, 'ArrowLeft', 4);  // the grey key walks B too
  const moved = await lastTrace(page);
  assert.ok(moved.A.x > before.A.x, `A walked right (${before.A.x} -> ${moved.A.x})`);
  assert.ok(moved.B.x < before.B.x, `B walked left (${before.B.x} -> ${moved.B.x})`);

  await page.evaluate(() => z20.pause(true));
  const got = await page.evaluate(() => ({ pass: z20.pass(), ticks: z20.ticks(), record: z20.record(), trace: z20.trace() }));
  const pageFrame = await frame(page);
  for (const bytes of ['39', 'b9', '2f', 'af', '4f', 'cf', '21', 'a1', '4b', 'cb', 'e0 4b', 'e0 cb'])
    assert.match(got.record, new RegExp(`^\\d+ (.* )?${bytes}( |$)`, 'm'), `the record has ${bytes}`);
  assert.equal(got.trace.length, got.pass);

  const dir = tmp();
  fs.writeFileSync(path.join(dir, 'keys'), got.record);
  s.nativeTo(got.ticks, ['--data', setDir, '--keys', path.join(dir, 'keys'), '--trace', path.join(dir, 'trace'),
    '--shot', `${got.pass}:${path.join(dir, 'shot.png')}`]);
  const native = s.lines(path.join(dir, 'trace'));
  assert.deepEqual(native.slice(0, got.pass), got.trace);
  assert.deepEqual(await pngRgb(page, path.join(dir, 'shot.png')), pageFrame, `the frame of pass ${got.pass}`);
  fs.rmSync(dir, { recursive: true, force: true });

  // Esc ends the match: the fades, then the credits on the text screen.
  await page.evaluate(() => z20.pause(false));
  await hold(page, 'Escape');
  await page.waitForFunction(() => !z20.running(), { timeout: 30000, polling: 100 });
  const text = await canvasRgb(page);
  assert.deepEqual([text.width, text.height], [640, 400], 'the text screen');
  assert.ok(text.rgb.filter((v) => v > 128).length > 2000, 'the credits shown on it');
  const said = await page.evaluate(() => z20.messages());
  assert.ok(said.includes('T.A.R.V.E.L.I.N.O.S.K.A.D.U.R.E.M'), `the credits' lines whole: ${said.join('|')}`);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('a missing and a broken action file given to the page bring the game\'s own messages', async () => {
  const cases = [
    { name: 'missing', make: () => {} },
    { name: 'broken', make: (d) => fs.writeFileSync(path.join(d, 'b3.act'), fs.readFileSync(path.join(setDir, 'b3.act')).subarray(0, 100)) },
  ];
  for (const c of cases) {
    const dir = tmp();
    for (const f of fs.readdirSync(setDir)) if (f !== 'b3.act') fs.copyFileSync(path.join(setDir, f), path.join(dir, f));
    c.make(dir);
    const run = spawnSync(s.native, ['--headless', '--data', dir, '--max-ticks', '500']);
    const expected = String(run.stderr) + String(run.stdout);
    const message = expected.split('\n').find((l) => l.includes('ACT file error'));
    assert.ok(message, `${c.name}: the native game names the file (${expected})`);

    const page = await web.open();
    const input = await page.$('#files');
    await input.uploadFile(...fs.readdirSync(dir).map((f) => path.join(dir, f)));
    await page.waitForFunction((m) => z20.messages().includes(m), { timeout: 20000, polling: 50 }, message.trim());
    assert.equal(await page.evaluate(() => z20.running()), false, `${c.name}: the game has ended`);
    assert.deepEqual(page.errors, []);
    await page.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

// The passes the native z20 traces from a state file on, to `ticks`.
function nativeFrom(dir, file, ticks) {
  const trace = path.join(dir, `${path.basename(file)}.jsonl`);
  s.nativeTo(ticks, ['--load-state', file, '--trace', trace]);
  return s.lines(trace);
}

test('a state file saved in the page plays on natively, and one saved natively plays on in the page, the same', async () => {
  const page = await web.open();
  const dir = tmp();
  await s.untilMatch(page);
  await page.click('#pause');
  // Twelve ticks stepped; the passes after `from`.
  const twelve = async (from) => {
    for (let i = 0; i < 12; ++i) await page.click('#step');
    const got = await page.evaluate(() => ({ trace: z20.trace(), ticks: z20.ticks() }));
    return { ticks: got.ticks, trace: got.trace.filter((l) => JSON.parse(l).pass > from) };
  };

  // From the page to the z20 command.
  const saved = await page.evaluate(async () => ({ pass: z20.pass(), bytes: Array.from(await z20.exportState(false)) }));
  const file = path.join(dir, 'page.state');
  fs.writeFileSync(file, Buffer.from(saved.bytes));
  assert.equal(Buffer.from(saved.bytes).subarray(0, 8).toString(), 'Z20STATE');
  const inPage = await twelve(saved.pass);
  const native = nativeFrom(dir, file, inPage.ticks);
  assert.ok(native.length >= 10, `the native run went on from the page's state (${native.length} passes)`);
  assert.deepEqual(native, inPage.trace.slice(0, native.length));

  // From the z20 command to the page, through the page's file control.
  fs.writeFileSync(path.join(dir, 'keys'), '1 39\n3 b9\n');
  const run = spawnSync(s.native, ['--headless', '--data', setDir, '--keys', path.join(dir, 'keys'), '--save-state',
    `40:${path.join(dir, 'native.state')}`, '--max-ticks', '200']);
  assert.ok(fs.existsSync(path.join(dir, 'native.state')), String(run.stderr));
  await (await page.$('#import')).uploadFile(path.join(dir, 'native.state'));
  await page.waitForFunction(() => z20.messages().at(-1).startsWith('state of pass 40 loaded'), { polling: 50 });
  const played = await twelve(40);
  const expected = nativeFrom(dir, path.join(dir, 'native.state'), played.ticks);
  assert.ok(expected.length >= 10, `the native run went on from its state (${expected.length} passes)`);
  assert.deepEqual(played.trace.slice(0, expected.length), expected);

  // A file cut short is refused with the command's own words, and the game goes on.
  const cut = fs.readFileSync(path.join(dir, 'native.state')).subarray(0, 100);
  const said = await page.evaluate(async (b) => { await z20.importState(new Uint8Array(b)); return z20.messages().at(-1); },
    Array.from(cut));
  assert.match(said, /^cannot load the state file: truncated: the compressed body is cut short/);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('pause and one tick, and a state saved to the browser\'s storage and loaded plays on the same', async () => {
  const page = await web.open();
  await s.untilMatch(page);
  await page.keyboard.down('KeyV');  // held across the save: the state keeps it held
  await page.click('#pause');
  assert.equal(await page.evaluate(() => z20.paused()), true);
  const ticks = await page.evaluate(() => z20.ticks());
  await new Promise((r) => setTimeout(r, 300));
  assert.equal(await page.evaluate(() => z20.ticks()), ticks, 'the clock stands still while paused');
  await page.click('#step');
  assert.equal(await page.evaluate(() => z20.ticks()), ticks + 1, 'one tick');

  await page.evaluate(() => z20.save());  // as the button does, waited for
  const saved = await page.evaluate(() => ({ pass: z20.pass(), said: z20.messages().at(-1) }));
  assert.match(saved.said, new RegExp(`^state of pass ${saved.pass} saved`));
  const steps = async () => {
    for (let i = 0; i < 12; ++i) await page.click('#step');
    return page.evaluate(() => z20.trace());
  };
  const first = await steps();
  await page.evaluate(() => z20.load());
  assert.equal(await page.evaluate(() => z20.pass()), saved.pass, 'back at the saved pass');
  const again = await steps();
  assert.deepEqual(again, first);
  assert.ok(first.at(-1).includes('"loop":"match"'));
  await page.keyboard.up('KeyV');
  assert.deepEqual(page.errors, []);
  await page.close();
});
