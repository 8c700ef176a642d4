// Replays in the page, in the system's Chromium (and Firefox): the link of a match against
// the computer played natively by --replay to the same trace, the native
// record's link opened with the page to the same trace, a seek and a tick
// giving the frame of the native shot of that pass, bad links refused with
// their message, and a replay taken over at a tick with real key events.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');
const s = require('./support.js');

const web = s.session();
const setDir = path.join(s.site, 'set');

const tmp = () => fs.mkdtempSync(path.join(os.tmpdir(), 'z20-web-replay-'));
const dataOf = (record) => zlib.deflateSync(Buffer.from(record)).toString('base64url');

// The native z20 headless on the bundled set up to tick `ticks`: its trace,
// record and status.
function native(args, ticks) {
  const dir = tmp();
  try {
    const run = spawnSync(s.native, ['--headless', '--data', setDir, ...args, '--trace', path.join(dir, 'trace'),
      '--record', path.join(dir, 'record'), '--max-ticks', String(ticks)], { cwd: dir });
    return {
      status: run.status, err: String(run.stderr), trace: s.lines(path.join(dir, 'trace')),
      record: fs.readFileSync(path.join(dir, 'record'), 'utf8'),
    };
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// The computer against itself for 1200 ticks, natively: its record and trace.
let computerMatch = null;
function computerRecord() {
  if (!computerMatch) {
    computerMatch = native(['--cpu', 'a:3', '--cpu', 'b:4', '--cpu-seed', '7'], 1200);
    assert.equal(computerMatch.status, 3, computerMatch.err);
  }
  return computerMatch;
}

// A record's lines as [tick, [bytes]].
const linesOf = (record) => record.split('\n').filter((l) => /^\d/.test(l)).map((l) => {
  const [tick, ...bytes] = l.trim().split(/\s+/);
  return [Number(tick), bytes.map((b) => parseInt(b, 16))];
});
const aKeys = new Set([0x13, 0x21, 0x12, 0x20, 0x2E, 0x1F, 0x2D, 0x2F, 0x02, 0x03]);
const bKeys = new Set([0x47, 0x4B, 0x48, 0x4C, 0x50, 0x4D, 0x4F, 0x51]);
// The bytes of one fighter's keys after `tick` (the grey keys' E0h left out).
const fighterBytes = (record, keys, after) => linesOf(record).filter(([t]) => t > after)
  .flatMap(([, bytes]) => bytes.filter((b) => keys.has(b & 0x7F)));

async function played(page) {
  await page.evaluate(() => z20.pause(true));
  return page.evaluate(() => ({ pass: z20.pass(), ticks: z20.ticks(), record: z20.record(), trace: z20.trace() }));
}

// A PNG decoded by the browser, as RGB.
async function pngRgb(page, file) {
  return page.evaluate(async (b64) => {
    const bmp = await createImageBitmap(await (await fetch(`data:image/png;base64,${b64}`)).blob());
    const c = new OffscreenCanvas(bmp.width, bmp.height), g = c.getContext('2d');
    g.drawImage(bmp, 0, 0);
    const d = g.getImageData(0, 0, bmp.width, bmp.height).data, out = [];
    for (let i = 0; i < d.length; i += 4) out.push(d[i], d[i + 1], d[i + 2]);
    return out;
  }, fs.readFileSync(file).toString('base64'));
}

test('the page\'s link of a match against the computer plays natively; the native record\'s link plays in the page', async () => {
  const page = await web.open();
  await page.evaluate(() => z20.cpu('b', 4, 11));
  await s.untilMatch(page);
  for (const [key, ticks] of [['KeyV', 20], ['KeyF', 8], ['KeyS', 10], ['KeyD', 12], ['KeyX', 6], ['KeyR', 8]])
    await s.hold(page, key, ticks);
  const got = await played(page);
  assert.match(got.record, /^# made by z20 \S+ with the game files [0-9a-f]{8}$/m);
  // The "Share replay" button gives the link that the interface gives.
  await page.click('#replay-share');
  await page.waitForFunction(() => document.querySelector('#replay-link').value !== '');
  const link = await page.$eval('#replay-link', (e) => e.value);
  assert.equal(link, await page.evaluate(() => z20.replayLink()));
  assert.ok(link.startsWith(`${web.url()}#replay=`), link);
  assert.ok(link.length < 4096, `a few kilobytes: ${link.length}`);

  const replayed = native(['--replay', link], got.ticks);
  assert.equal(replayed.status, 3, replayed.err);
  assert.deepEqual(replayed.trace.slice(0, got.pass), got.trace, 'the page\'s link natively');
  await page.close();

  // The native record's link, opened with the page: the same trace.
  const m = computerRecord();
  const watcher = await web.open(`#replay=${dataOf(m.record)}`);
  assert.deepEqual(await watcher.evaluate(() => z20.replay()), { mode: 'watched', end: linesOf(m.record).at(-1)[0], taken: 0, speed: 1 });
  assert.equal(await watcher.evaluate(() => z20.seek(1200)), 1200);
  assert.deepEqual(await watcher.evaluate(() => z20.trace()), m.trace, 'the native record\'s link in the page');
  assert.deepEqual(watcher.errors, []);
  await watcher.close();
});

test('a seek and a tick show that tick\'s frame, the native shot of its pass, from either way', async () => {
  const m = computerRecord();
  const page = await web.open();
  assert.equal(await page.evaluate((l) => z20.openReplay(l), `#replay=${dataOf(m.record)}`), '');
  const at = async (tick) => page.evaluate((t) => { z20.seek(t); z20.step(); return { pass: z20.pass(), ticks: z20.ticks(), trace: z20.trace() }; }, tick);
  const frame = async () => page.evaluate(() => Array.from(z20.frame()));
  const first = await at(700);
  assert.equal(first.ticks, 701);
  const shown = await frame();
  assert.deepEqual(first.trace, m.trace.slice(0, first.pass));
  // Back to near the start and forward past it, then to it again: the same.
  await at(150);
  await at(1100);
  const again = await at(700);
  assert.deepEqual(again, first);
  assert.deepEqual(await frame(), shown);

  const dir = tmp();
  const shot = path.join(dir, 'shot.png');
  s.nativeTo(first.ticks, ['--data', setDir, '--replay', dataOf(m.record), '--shot', `${first.pass}:${shot}`]);
  assert.deepEqual(await pngRgb(page, shot), shown, `the frame of pass ${first.pass}`);
  fs.rmSync(dir, { recursive: true, force: true });

  // The speeds, and the replay's bar.
  assert.equal(await page.evaluate(() => z20.speed(4)), 4);
  assert.equal(await page.$eval('#replay-speed', (e) => e.value), '4');
  await assert.rejects(page.evaluate(() => z20.speed(8)), /no speed 8/);
  assert.equal(await page.$eval('#replay-seek', (e) => [e.max, e.value, e.disabled].join()), `${linesOf(m.record).at(-1)[0]},701,false`);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('links cut short, altered, of another version or set, or a broken record, are refused and the game plays on', async () => {
  const m = computerRecord();
  const data = dataOf(m.record);
  const altered = data.slice(0, 40) + (data[40] === 'A' ? 'B' : 'A') + data.slice(41);
  const body = m.record.split('\n').filter((l) => !l.startsWith('#')).join('\n');
  const cases = [
    [data.slice(0, data.length >> 1), 'the replay link is cut short: its data end before the record does'],
    [`#replay=${data.slice(0, -1)}`, 'the replay link is cut short: its data end before the record does'],
    [`#replay=${altered}`, /^the replay link was altered: its data do not unpack \(/],
    [`#replay=${data}AAAA`, 'the replay link was altered: it goes on after the record\'s end'],
    [`#replay=${data.slice(0, 7)}*${data.slice(8)}`, 'the replay link was altered: character 8 of its data is not base64url'],
    ['https://example.org/z20/#join=K7M2', 'the replay link has no #replay=DATA in it'],
    ['https://example.org/z20/#replay=', 'the replay link holds no replay: nothing after #replay='],
    [dataOf(`# made by z20 0.0.1 with the game files 00000001\n${body}`),
      /^this replay does not play: it was made by z20 0\.0\.1; this is z20 \S+, which does not play it$/],
    [dataOf(m.record.replace(/game files [0-9a-f]{8}/, 'game files 0badf11e')),
      /^this replay does not play: it was made with other game files \(fingerprint 0badf11e, here [0-9a-f]{8}\)/],
    [dataOf(body), /^this replay does not play: it names no z20 version or game files/],
    [dataOf('1 39\n0 13\n'), 'the replay\'s record:2: \'0\' is not a tick (a decimal number, 1 or more)'],
  ];
  const page = await web.open();
  await s.untilPass(page, 5);
  for (const [link, why] of cases) {
    const said = await page.evaluate((l) => z20.openReplay(l), link);
    if (why instanceof RegExp) assert.match(said, why, link); else assert.equal(said, why, link);
    assert.equal((await page.evaluate(() => z20.messages())).at(-1), said);
    assert.equal((await page.evaluate(() => z20.replay())).mode, 'none');
  }
  // The game played on meanwhile; the record opened as a .keys file plays.
  const before = await page.evaluate(() => z20.pass());
  await s.untilPass(page, before + 3);
  const dir = tmp();
  fs.writeFileSync(path.join(dir, 'match.keys'), m.record);
  const input = await page.$('#replay-open');
  await input.uploadFile(path.join(dir, 'match.keys'));
  await page.waitForFunction(() => z20.replay().mode === 'watched', { polling: 50 });
  fs.rmSync(dir, { recursive: true, force: true });
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('taken over at a tick: the replay\'s trace up to it, then fighter A on the viewer\'s real keys and B on the record\'s', async () => {
  const m = computerRecord();
  const page = await web.open(`#replay=${dataOf(m.record)}`);
  const tick = 600;
  await page.evaluate((t) => z20.seek(t), tick);
  assert.equal(await page.evaluate(() => z20.takeOver('a')), tick);
  assert.deepEqual(await page.evaluate(() => z20.replay()), { mode: 'taken', end: linesOf(m.record).at(-1)[0], taken: tick, speed: 1 });
  await assert.rejects(page.evaluate(() => z20.seek(10)), /the replay was taken over/);
  await s.hold(page, 'KeyX', 10);  // A walks left
  await s.hold(page, 'KeyF', 6);   // and strikes
  await s.hold(page, 'Numpad1', 6);  // the viewer's B keys do nothing: B is the record's
  const got = await played(page);
  assert.ok(got.ticks < 1200, `within the record: ${got.ticks}`);

  const upTo = got.trace.filter((l) => JSON.parse(l).tick <= tick);
  assert.deepEqual(upTo, m.trace.slice(0, upTo.length), 'the replay\'s trace up to the tick');
  assert.deepEqual(linesOf(got.record).filter(([t]) => t <= tick), linesOf(m.record).filter(([t]) => t <= tick));
  // After the tick: A's keys are the releases of those the record held, then
  // the viewer's; B's are the record's.
  const held = new Map();
  for (const [t, bytes] of linesOf(m.record)) if (t <= tick) for (const b of bytes) if (aKeys.has(b & 0x7F)) held.set(b & 0x7F, b < 0x80);
  const releases = [...held].filter(([, down]) => down).map(([code]) => code | 0x80).sort((x, y) => x - y);
  assert.deepEqual(fighterBytes(got.record, aKeys, tick), [...releases, 0x2D, 0xAD, 0x21, 0xA1]);
  const recordB = linesOf(m.record).filter(([t]) => t > tick && t <= got.ticks).flatMap(([, b]) => b.filter((x) => bKeys.has(x & 0x7F)));
  assert.deepEqual(fighterBytes(got.record, bKeys, tick), recordB);

  // The taken-over match's record is its own replay, natively and by its link.
  const again = native(['--replay', await page.evaluate(() => z20.replayLink())], got.ticks);
  assert.deepEqual(again.trace.slice(0, got.pass), got.trace);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('both fighters taken over by the computer at a level play on from the tick; the record is its own replay', async () => {
  const m = computerRecord();
  const page = await web.open(`#replay=${dataOf(m.record)}`);
  const tick = 400;
  await page.evaluate((t) => z20.seek(t), tick);
  assert.equal(await page.evaluate(() => z20.takeOver('both', 2, '5')), tick);
  await page.waitForFunction((t) => z20.ticks() >= t + 150, { polling: 50 }, tick);
  const got = await played(page);
  const upTo = got.trace.filter((l) => JSON.parse(l).tick <= tick);
  assert.deepEqual(upTo, m.trace.slice(0, upTo.length));
  const after = (record) => linesOf(record).filter(([t]) => t > tick + 1 && t <= got.ticks);
  assert.ok(after(got.record).length > 0, 'the computer typed keys');
  assert.notDeepEqual(after(got.record), after(m.record), 'not the record\'s keys');
  const again = native(['--replay', await page.evaluate(() => z20.replayLink())], got.ticks);
  assert.deepEqual(again.trace.slice(0, got.pass), got.trace);
  assert.deepEqual(page.errors, []);
  await page.close();
});
