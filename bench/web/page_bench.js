// The page's figures, in the system's Chromium (headless): the whole
// recorded match run by the z20 command inside the page's module, the
// processor time of the browser while the page plays the scripted match in
// real time (and again with the processor slowed four times: the passes a
// second and the delay of each pass's start), and the site's download size.
// Prints one JSON object.
//
//   node bench/web/page_bench.js MATCH_KEYS SCRIPT_KEYS SECONDS
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');
const s = require('../../tests/web/support.js');

const [matchKeys, scriptKeys, secondsArg] = process.argv.slice(2);
const seconds = Number(secondsArg || 30);

// Processor time of a process and its descendants (all threads), from the
// scheduler's account, in nanoseconds.
function treeNs(pid) {
  let ns = 0;
  const kids = [];
  try {
    for (const t of fs.readdirSync(`/proc/${pid}/task`)) {
      ns += Number(fs.readFileSync(`/proc/${pid}/task/${t}/schedstat`, 'utf8').split(' ')[0]);
      try { kids.push(...fs.readFileSync(`/proc/${pid}/task/${t}/children`, 'utf8').split(' ').filter((x) => x)); } catch { /* gone */ }
    }
  } catch { return 0; }
  for (const k of kids) ns += treeNs(k);
  return ns;
}

function siteBytes() {
  let raw = 0, gz = 0;
  const walk = (dir) => {
    for (const e of fs.readdirSync(dir, { withFileTypes: true })) {
      const f = path.join(dir, e.name);
      if (e.isDirectory()) walk(f);
      else {
        const b = fs.readFileSync(f);
        raw += b.length;
        gz += zlib.gzipSync(b, { level: 9 }).length;
      }
    }
  };
  walk(s.site);
  return { raw, gz };
}

(async () => {
  const served = await s.serve();
  const browser = await s.launch();
  const out = { size: siteBytes() };

  // The whole match, the best of some rounds, in the page's module. The
  // rounds' times vary by half (V8 optimizes hot functions on background
  // threads after many calls, and the machine is shared): here the fast
  // rounds come after twenty to fifty.
  {
    const page = await s.open(browser, served.url);
    await page.evaluate(() => z20.pause(true));
    out.match = await page.evaluate((keys) => {
      const M = z20.module();
      M.FS.writeFile('/match.keys', keys);
      const times = [];
      for (let round = 0; round < 60; ++round) {
        const t0 = performance.now();
        M.ccall('z20_web_run_command', null, ['string', 'string'], ['/set', '/match.keys']);
        times.push(performance.now() - t0);
        if (M.UTF8ToString(M._z20_web_why()) !== '0') return { error: 'the replay failed' };
      }
      return { best_ms: Math.min(...times) };
    }, fs.readFileSync(matchKeys, 'utf8'));
    await page.close();
  }

  // The scripted match played in real time on a fresh page.
  {
    const page = await s.open(browser, served.url);
    const cdp = await page.createCDPSession();
    await cdp.send('Performance.enable');
    await page.evaluate((keys) => z20.schedule(keys), fs.readFileSync(scriptKeys, 'utf8'));
    await new Promise((r) => setTimeout(r, 3000));
    const pid = browser.process().pid;
    const task = async () => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration').value;
    const n0 = treeNs(pid), t0 = await task(), w0 = process.hrtime.bigint(), p0 = await page.evaluate(() => z20.pass());
    await new Promise((r) => setTimeout(r, seconds * 1000));
    const n1 = treeNs(pid), t1 = await task(), w1 = process.hrtime.bigint(), p1 = await page.evaluate(() => z20.pass());
    const wall = Number(w1 - w0) / 1e9;
    out.play = { seconds: wall, browser_share: (n1 - n0) / 1e9 / wall, page_share: (t1 - t0) / wall, passes: p1 - p0,
      errors: page.errors };
    await page.close();
  }
  // The same with the processor slowed four times (DevTools' CPU
  // throttling, a slow phone): the passes a second, and how late each pass
  // starts after its tick fell due (the tick's delivery against the clock
  // of the first one measured).
  {
    const page = await s.open(browser, served.url);
    const cdp = await page.createCDPSession();
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: 4 });
    await page.evaluate((keys) => {
      z20.schedule(keys);
      // Each delivery watched (the loader's first call binds its export
      // over any other, so the watcher is a getter that stays).
      const M = z20.module(), advance = M._z20_web_advance;
      window.passStarts = [];
      const watched = () => {
        const pass = M._z20_web_pass();
        advance();
        if (M._z20_web_pass() !== pass) window.passStarts.push([performance.now(), M._z20_web_ticks()]);
      };
      Object.defineProperty(M, '_z20_web_advance', { configurable: true, get: () => watched, set: () => {} });
    }, fs.readFileSync(scriptKeys, 'utf8'));
    await new Promise((r) => setTimeout(r, Math.min(seconds, 20) * 1000));
    const starts = await page.evaluate(() => window.passStarts);
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: 1 });
    const tickMs = 65536 * 1000 / 1193182;
    const [t0, k0] = starts[0];
    const late = starts.map(([t, k]) => t - (t0 + (k - k0) * tickMs));
    const base = Math.min(...late);
    const sorted = late.map((d) => d - base).sort((a, b) => a - b);
    const wall = (starts.at(-1)[0] - t0) / 1000;
    out.slow = { rate: 4, passes: starts.length, seconds: wall, passes_per_s: (starts.length - 1) / wall,
      p50_ms: sorted[Math.floor(0.5 * sorted.length)], p99_ms: sorted[Math.floor(0.99 * sorted.length)],
      max_ms: sorted.at(-1), errors: page.errors };
    await page.close();
  }
  out.chromium = (await browser.version());
  await s.close(browser);
  served.server.close();
  console.log(JSON.stringify(out));
})().catch((e) => { console.error(e); process.exit(1); });
