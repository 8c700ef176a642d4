// The native z20's clips played by the browser, as a player would play them
// in any page: the .mp4 (H.264, AAC) and the .webm (VP9, Opus) in a <video>
// element, the .gif in an <img>. Each opens at 960x720, lasts the run,
// plays to its end, shows a pass's headless shot at that pass's time, and
// its sound, decoded by the browser, holds the hit's tone where the trace
// has a hit and nothing where it has none.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const s = require('./support.js');

const setDir = path.join(s.site, 'set');
const ticks = 150;
const secondsPerTick = 65536 / 1193182;
// Space starts the match; A walks right (V) to within reach of B and holds R.
const keys = '1 39\n3 b9\n10 2f\n30 af\n31 13\n200 93\n';

let dir = null, served = null, browser = null, trace = [];

// The native z20 on the keys, to the last tick, with more options.
function z20(extra) {
  s.nativeTo(ticks, ['--data', setDir, '--keys', path.join(dir, 'keys'), ...extra], dir);
}

test.before(async () => {
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'z20-clips-'));
  fs.writeFileSync(path.join(dir, 'keys'), keys);
  fs.writeFileSync(path.join(dir, 'blank.html'), '<!doctype html><title>clips</title>');
  z20(['--trace', 'trace']);
  trace = s.lines(path.join(dir, 'trace')).map((l) => JSON.parse(l));
  const shown = shownPass();
  z20(['--shot', `${shown.pass}:shown.png`, '--shot', `${shown.pass - 8}:earlier.png`]);
  for (const file of ['clip.mp4', 'clip.webm', 'clip.gif']) z20(['--video', file]);
  served = await s.serve(dir);
  browser = await s.launch();
});

test.after(async () => {
  if (browser) await s.close(browser);
  if (served) served.server.close();
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

// A match pass that began at the tick after the one before it, once the
// fighters have moved: its picture is on screen from that tick on.
function shownPass() {
  const i = trace.findIndex((t, k) => k > 0 && t.loop === 'match' && t.tick >= 40 && t.tick === trace[k - 1].tick + 1);
  return trace[i];
}

async function page() {
  const p = await browser.newPage();
  p.errors = [];
  p.on('pageerror', (e) => p.errors.push(String(e)));
  await p.goto(served.url + 'blank.html', { waitUntil: 'load' });
  return p;
}

// The clip in a <video>: its size, its length, the picture at `at` seconds
// against the two shots scaled the same way (mean difference per channel),
// and whether it played to its end.
async function watch(p, file, at) {
  return p.evaluate(async (file, at) => {
    const loaded = (el, event) => new Promise((resolve, reject) => {
      el.addEventListener(event, resolve, { once: true });
      el.addEventListener('error', () => reject(new Error(`${file}: ${el.error ? el.error.message || el.error.code : 'error'}`)), { once: true });
    });
    const image = async (name) => {
      const img = new Image();
      img.src = name;
      await img.decode();
      return img;
    };
    const pixels = (source, w, h) => {
      const c = document.createElement('canvas');
      c.width = w;
      c.height = h;
      const g = c.getContext('2d');
      g.imageSmoothingEnabled = false;
      g.drawImage(source, 0, 0, w, h);
      return g.getImageData(0, 0, w, h).data;
    };
    const difference = (a, b) => {
      let sum = 0;
      for (let i = 0; i < a.length; i += 4) sum += Math.abs(a[i] - b[i]) + Math.abs(a[i + 1] - b[i + 1]) + Math.abs(a[i + 2] - b[i + 2]);
      return sum / (a.length / 4 * 3);
    };
    const v = document.createElement('video');
    v.muted = true;
    v.preload = 'auto';
    v.src = URL.createObjectURL(await (await fetch(file)).blob());
    document.body.append(v);
    await loaded(v, 'loadeddata');
    const seen = { width: v.videoWidth, height: v.videoHeight, duration: v.duration };
    v.currentTime = at;
    await loaded(v, 'seeked');
    const frame = pixels(v, v.videoWidth, v.videoHeight);
    seen.shown = difference(frame, pixels(await image('shown.png'), v.videoWidth, v.videoHeight));
    seen.earlier = difference(frame, pixels(await image('earlier.png'), v.videoWidth, v.videoHeight));
    v.currentTime = 0;
    await loaded(v, 'seeked');
    v.playbackRate = 4;
    const ended = loaded(v, 'ended');
    await v.play();
    await ended;
    seen.ended = v.ended;
    return seen;
  }, file, at);
}

// The clip's sound decoded by the browser: its length, and for each window
// (start and length in seconds) its loudness and the 1000 Hz share of it.
async function listen(p, file, windows) {
  return p.evaluate(async (file, windows) => {
    const context = new OfflineAudioContext(1, 1, 48000);
    const sound = await context.decodeAudioData(await (await fetch(file)).arrayBuffer());
    const s = sound.getChannelData(0);
    const heard = windows.map(([from, length]) => {
      const a = Math.round(from * sound.sampleRate), n = Math.round(length * sound.sampleRate);
      let re = 0, im = 0, all = 0;
      for (let i = 0; i < n; ++i) {
        const v = s[a + i] || 0, angle = 2 * Math.PI * 1000 * i / sound.sampleRate;
        re += v * Math.cos(angle);
        im += v * Math.sin(angle);
        all += v * v;
      }
      return { rms: Math.sqrt(all / n), share: all > 0 ? 2 * (re * re + im * im) / (n * all) : 0 };
    });
    return { duration: sound.duration, heard };
  }, file, windows);
}

for (const file of ['clip.mp4', 'clip.webm']) {
  test(`${file} plays in the browser: its size, its length, the pass shown at its time, to its end`, async () => {
    const p = await page();
    const shown = shownPass();
    const seen = await watch(p, file, (shown.tick + 0.5) * secondsPerTick);
    assert.equal(seen.width, 960);
    assert.equal(seen.height, 720);
    assert.ok(Math.abs(seen.duration - ticks * secondsPerTick) < 0.1, `lasts ${seen.duration} s`);
    assert.ok(seen.shown < 4, `the pass shown differs from its shot by ${seen.shown}`);
    assert.ok(seen.earlier > 2 * seen.shown, `an earlier pass's shot differs by ${seen.earlier} only`);
    assert.ok(seen.ended);
    assert.deepEqual(p.errors, []);
    await p.close();
  });

  test(`${file}'s sound, decoded by the browser, has the hit's tone at the hit and silence before the match`, async () => {
    const p = await page();
    const hits = trace.filter((t) => t.loop === 'match' && t.tone === 1000);
    assert.ok(hits.length > 0, 'the keys strike B');
    const quiet = trace.find((t) => t.loop === 'match' && t.tick === 20);
    // 25 ms from an eighth of a tick in: inside the tick the tone lasts.
    const at = (t) => [(t.tick + 0.125) * secondsPerTick, 0.025];
    const { duration, heard } = await listen(p, file, [...hits.map(at), at(quiet)]);
    assert.ok(Math.abs(duration - ticks * secondsPerTick) < 0.1, `the sound lasts ${duration} s`);
    for (const h of heard.slice(0, -1)) {
      assert.ok(h.rms > 0.02, `a hit at ${h.rms} rms`);
      assert.ok(h.share > 0.7, `a hit's 1000 Hz share ${h.share}`);
    }
    assert.ok(heard.at(-1).rms < 0.002, `a quiet tick at ${heard.at(-1).rms} rms`);
    await p.close();
  });
}

test('clip.gif shows in an <img> at 960x720', async () => {
  const p = await page();
  const size = await p.evaluate(async () => {
    const img = new Image();
    img.src = 'clip.gif';
    await img.decode();
    return [img.naturalWidth, img.naturalHeight];
  });
  assert.deepEqual(size, [960, 720]);
  await p.close();
});
