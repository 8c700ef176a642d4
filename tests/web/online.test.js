// Online play in real browsers: two pages meet in a room of the real lobby
// and play a scripted match with rollback, over WebRTC through a real coturn
// on 127.0.0.1 (relay-only ICE, so that no address of the machine's network
// is ever tried) and again through the lobby's relay, with delay, jitter and
// loss put on the way by forwarders of our own. Both pages' confirmed traces
// equal the native replay of the match's record, and no desync is reported.
// Then the ends: a tab closed mid-match, the lobby restarted mid-match.
'use strict';
const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const test = require('node:test');
const support = require('./support.js');
const net = require('./online-support.js');

// Fighter A starts the match and strikes; fighter B walks in and kicks.
const aKeys = '6 39\n8 b9\n40 21\n44 a1\n70 13\n74 93\n100 1f\n104 9f\n130 21\n134 a1\n160 12\n164 92\n';
const bKeys = '30 4f\n50 cf\n60 4d\n66 cd\n90 4f\n110 cf\n120 4d\n125 cd\n150 4b\n156 cb\n';
const secret = 'z20-loopback-secret';
const enough = 200;  // confirmed passes of both pages before their traces are compared

let turn, turnFront;
test.before(async () => {
  turn = await net.startCoturn(secret);
  // The pages reach coturn through a faulty line: 30 ms each way, up to 20 ms
  // of jitter, 3% of the datagrams lost.
  turnFront = await net.udpForwarder(turn.port, { delay: 30, jitter: 20, loss: 0.03 });
});
test.after(() => {
  if (turnFront) turnFront.close();
  if (turn) turn.stop();
});

function turnArgs(port = turnFront.port) {
  return ['--ice', `turn:127.0.0.1:${port}?transport=udp`, '--ice-policy', 'relay', '--turn-secret', secret];
}

// A page of the site the lobby serves (or a forwarder in front of it).
async function openAt(browser, port, hash = '') {
  return support.open(browser, `http://127.0.0.1:${port}/${hash}`);
}

// Creates a room on `a`, joins it from `b`: resolves once both play.
async function meet(a, b, { viaRelay = false } = {}) {
  const code = await a.evaluate((k) => z20.online.create({ keys: k }), aKeys);
  assert.match(code, /^[23456789ABCDEFGHJKLMNPQRSTUVWXYZ]{8}$/);
  await b.evaluate((c, k) => z20.online.join(c, { keys: k }), code, bKeys);
  for (const p of [a, b]) {
    await p.waitForFunction(() => z20.online.status().path !== null, { timeout: 20000, polling: 100 });
    const s = await p.evaluate(() => z20.online.status());
    assert.equal(s.state, 'connected');
    assert.equal(s.path, viaRelay ? 'relay' : 'turn', JSON.stringify(s));
  }
  return code;
}

// Both pages' confirmed traces agree with each other and with the native
// replay of the record, from the first pass.
async function expectSameMatch(a, b) {
  for (const p of [a, b]) {
    await p.waitForFunction((n) => z20.trace().length >= n, { timeout: 90000, polling: 200 }, enough);
  }
  const [ta, tb] = [await a.evaluate(() => z20.trace()), await b.evaluate(() => z20.trace())];
  const record = await a.evaluate(() => z20.record());
  const n = Math.min(ta.length, tb.length);
  assert.deepEqual(ta.slice(0, n), tb.slice(0, n));
  assert.match(record, / 21\b/);  // A's strike
  assert.match(record, / 4f\b/);  // B's walk
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'z20-online-'));
  try {
    fs.writeFileSync(path.join(dir, 'match.keys'), record);
    const last = JSON.parse(ta[n - 1]).tick;  // the confirmed trace's last tick
    support.nativeTo(last, ['--data', path.join(support.site, 'set'), '--keys', 'match.keys', '--trace', 'replay.jsonl'], dir);
    const replay = support.lines(path.join(dir, 'replay.jsonl'));
    const m = Math.min(n, replay.length);
    assert.ok(m >= n - 20, `the replay has ${replay.length} passes`);
    assert.deepEqual(ta.slice(0, m), replay.slice(0, m));
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
  for (const p of [a, b]) {
    const s = await p.evaluate(() => z20.online.status());
    assert.doesNotMatch(s.message, /desync|differ/);
  }
}

async function withBrowsers(kinds, fn) {
  const browsers = [];
  try {
    for (const k of kinds) browsers.push(await net.launchForOnline(k));
    await fn(browsers);
  } finally {
    for (const b of browsers) await support.close(b);
  }
}

test('two pages play a match over TURN on a faulty line, through a slow lobby', { timeout: 180000 }, async () => {
  const lobby = await net.startLobby(support.site, turnArgs());
  const slow = await net.tcpForwarder(lobby.port, { delay: 40, jitter: 30 });
  try {
    await withBrowsers(['chromium', 'chromium'], async ([ba, bb]) => {
      const a = await openAt(ba, slow.port), b = await openAt(bb, slow.port);
      await meet(a, b);
      await expectSameMatch(a, b);
      assert.ok(turnFront.counts.dropped > 0, 'the line lost nothing');
    });
  } finally {
    slow.close();
    await lobby.stop();
  }
});

test('two pages play through the lobby\'s relay when no TURN path opens', { timeout: 180000 }, async () => {
  // The TURN server handed out answers nothing: ICE finds no path.
  const lobby = await net.startLobby(support.site, turnArgs(await net.freeUdpPort()));
  const slow = await net.tcpForwarder(lobby.port, { delay: 30, jitter: 40 });
  try {
    await withBrowsers(['chromium', 'chromium'], async ([ba, bb]) => {
      const a = await openAt(ba, slow.port), b = await openAt(bb, slow.port);
      await meet(a, b, { viaRelay: true });
      await expectSameMatch(a, b);
    });
  } finally {
    slow.close();
    await lobby.stop();
  }
});

// A native z20 hosting a room headless, its keys from a file, its game
// files the page's set or those in `data`: resolves to the process and the
// room's code (its first line of output).
function nativeHost(dir, lobbyUrl, data = path.join(support.site, 'set')) {
  fs.writeFileSync(path.join(dir, 'a.keys'), aKeys);
  const args = ['--headless', '--data', data, '--lobby', lobbyUrl, '--host-room',
    '--keys', 'a.keys', '--trace', 'a.jsonl', '--record', 'a.rec'];
  const proc = spawn(support.native, args, { cwd: dir, stdio: ['ignore', 'pipe', 'pipe'] });
  proc.out = '';
  proc.err = '';
  proc.stderr.on('data', (d) => { proc.err += d; });
  proc.ended = new Promise((resolve) => proc.on('exit', (code) => resolve(code)));
  const code = new Promise((resolve, reject) => {
    proc.stdout.on('data', (d) => {
      proc.out += d;
      const m = /^room ([0-9A-Z]+)\n/.exec(proc.out);
      if (m) resolve(m[1]);
    });
    proc.on('exit', (status) => reject(new Error(`the native z20 ended (${status}): ${proc.err}`)));
  });
  return { proc, code };
}

test('a page plays a native z20 through the lobby\'s relay, and a page watches it from mid-match', { timeout: 180000 }, async () => {
  const lobby = await net.startLobby(support.site, turnArgs());
  const slow = await net.tcpForwarder(lobby.port, { delay: 30, jitter: 40 });
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'z20-online-native-'));
  const host = nativeHost(dir, `ws://127.0.0.1:${slow.port}/lobby`);
  try {
    const code = await host.code;
    await withBrowsers(['chromium', 'chromium'], async ([browser, other]) => {
      const b = await openAt(browser, slow.port);
      await b.evaluate((c, k) => z20.online.join(c, { keys: k }), code, bKeys);
      await b.waitForFunction(() => z20.online.status().path !== null, { timeout: 20000, polling: 100 });
      assert.equal((await b.evaluate(() => z20.online.status())).path, 'relay');
      // A page that watches from mid-match starts from the native z20's state.
      await support.untilPass(b, 80, 60000);
      const late = await openAt(other, slow.port);
      await late.evaluate((c) => z20.online.watch(c), code);
      await b.waitForFunction((n) => z20.trace().length >= n, { timeout: 90000, polling: 200 }, enough);
      await late.waitForFunction((n) => z20.trace().length >= n, { timeout: 60000, polling: 200 }, enough / 2);
      const watched = await late.evaluate(() => z20.trace());
      await b.evaluate(() => z20.online.leave());
      const status = await host.proc.ended;
      assert.equal(status, 4, host.proc.err);  // the other player left
      assert.match(host.proc.err, /other player/);
      const page = await b.evaluate(() => z20.trace());
      const native = support.lines(path.join(dir, 'a.jsonl'));
      const n = Math.min(page.length, native.length);
      assert.ok(n >= enough - 20, `the native trace has ${native.length} passes`);
      assert.deepEqual(page.slice(0, n), native.slice(0, n));
      expectWatched(watched, native, { from: 40, least: enough / 2 });
      assert.match(fs.readFileSync(path.join(dir, 'a.rec'), 'utf8'), / 4f\b/);  // B's walk, from the page
    });
  } finally {
    host.proc.kill();
    slow.close();
    await lobby.stop();
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

// A native z20 watching the room `code` headless: the process and its end.
function nativeWatcher(dir, port, code, trace) {
  const proc = spawn(support.native, ['--headless', '--data', path.join(support.site, 'set'), '--lobby',
    `ws://127.0.0.1:${port}/lobby`, '--watch-room', code, '--trace', trace], { cwd: dir, stdio: ['ignore', 'ignore', 'pipe'] });
  proc.err = '';
  proc.stderr.on('data', (d) => { proc.err += d; });
  proc.ended = new Promise((resolve) => proc.on('exit', (status) => resolve(status)));
  return proc;
}

// The watcher's trace is the players' from its first tick; `from` passes
// at least lie before that tick. Resolves to where it began in `played`.
function expectWatched(watched, played, { from = 0, least = enough } = {}) {
  const tick = JSON.parse(watched[0]).tick;
  const at = played.findIndex((line) => JSON.parse(line).tick === tick);
  assert.ok(at >= from, `the watcher began at tick ${tick}, pass ${at} of the players'`);
  const n = Math.min(watched.length, played.length - at);
  assert.ok(n >= least, `the watcher has ${watched.length} passes`);
  assert.deepEqual(watched.slice(0, n), played.slice(at, at + n));
}

// One from the start; one who comes mid-match and starts from the state the
// creating page packed.
test('native z20s watch a room two pages play over TURN: one from the start, one from mid-match', { timeout: 180000 }, async () => {
  const lobby = await net.startLobby(support.site, turnArgs());
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'z20-online-watch-'));
  const watchers = [];
  try {
    await withBrowsers(['chromium', 'chromium'], async ([ba, bb]) => {
      const a = await openAt(ba, lobby.port), b = await openAt(bb, lobby.port);
      const code = await a.evaluate((k) => z20.online.create({ keys: k }), aKeys);
      watchers.push(nativeWatcher(dir, lobby.port, code, 'w.jsonl'));
      await b.evaluate((c, k) => z20.online.join(c, { keys: k }), code, bKeys);
      await support.untilPass(a, 80, 60000);
      watchers.push(nativeWatcher(dir, lobby.port, code, 'l.jsonl'));
      await expectSameMatch(a, b);
      // The watchers, about a second behind, have the same passes.
      const files = ['w.jsonl', 'l.jsonl'].map((f) => path.join(dir, f));
      const deadline = Date.now() + 30000;
      const ready = (f, n) => fs.existsSync(f) && support.lines(f).length >= n;
      while (!(ready(files[0], enough) && ready(files[1], enough / 2)) && Date.now() < deadline) {
        await new Promise((r) => setTimeout(r, 200));
      }
      await a.evaluate(() => z20.online.leave());
      for (const w of watchers) {
        assert.equal(await w.ended, 4, w.err);  // the room ended under it
        assert.match(w.err, /a player left/);
      }
      const page = await a.evaluate(() => z20.trace());
      expectWatched(support.lines(files[0]), page);
      expectWatched(support.lines(files[1]), page, { from: 40, least: enough / 2 });
    });
  } finally {
    for (const w of watchers) w.kill();
    await lobby.stop();
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

// The late one starts from the state the creating page packed and its own unpacks.
test('pages watch a room two pages play: one from the start (by its link), one joining mid-match',
  { timeout: 180000 }, async () => {
    const lobby = await net.startLobby(support.site, turnArgs());
    try {
      await withBrowsers(['chromium', 'chromium', 'chromium', 'chromium'], async ([ba, bb, bw, bl]) => {
        const a = await openAt(ba, lobby.port), b = await openAt(bb, lobby.port);
        const code = await a.evaluate((k) => z20.online.create({ keys: k }), aKeys);
        const first = await openAt(bw, lobby.port, `#watch=${code}`);
        await first.waitForFunction(() => z20.online.status().side === 'watcher', { timeout: 20000, polling: 100 });
        await b.evaluate((c, k) => z20.online.join(c, { keys: k }), code, bKeys);
        await support.untilPass(a, 80, 60000);
        const late = await openAt(bl, lobby.port);
        await late.evaluate((c) => z20.online.watch(c), code);
        await expectSameMatch(a, b);
        for (const w of [first, late]) {
          await w.waitForFunction((n) => z20.trace().length >= n, { timeout: 60000, polling: 200 }, enough / 2);
        }
        const played = await a.evaluate(() => z20.trace());
        expectWatched(await first.evaluate(() => z20.trace()), played, { least: enough / 2 });
        expectWatched(await late.evaluate(() => z20.trace()), played, { from: 40, least: enough / 2 });
        for (const w of [first, late]) assert.equal((await w.evaluate(() => z20.online.status())).state, 'connected');
      });
    } finally {
      await lobby.stop();
    }
  });

// The room's host plays on a copy of the page's set with one fighter's move
// changed; a page and a native z20 that watch it with the set as it was end
// their watch with the players' own words before a tick, and give their
// seats back, and the host waits on for its joiner.
test('a page and a native z20 watching a room of other game files are told so and shown nothing', { timeout: 120000 }, async () => {
  const lobby = await net.startLobby(support.site, turnArgs());
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'z20-online-other-'));
  const other = path.join(dir, 'other');
  fs.cpSync(path.join(support.site, 'set'), other, { recursive: true });
  fs.copyFileSync(path.join(other, 'a3.act'), path.join(other, 'a2.act'));
  const host = nativeHost(dir, `ws://127.0.0.1:${lobby.port}/lobby`, other);
  let watcher = null;
  const told = /^the room's game files differ from these \(fingerprint [0-9a-f]+, here [0-9a-f]+\); both need the same set$/;
  try {
    const code = await host.code;
    watcher = nativeWatcher(dir, lobby.port, code, 'w.jsonl');
    await withBrowsers(['chromium'], async ([browser]) => {
      const page = await openAt(browser, lobby.port);
      await page.evaluate((c) => z20.online.watch(c), code);
      await page.waitForFunction(() => z20.online.status().state === 'ended', { timeout: 20000, polling: 100 });
      assert.match((await page.evaluate(() => z20.online.status())).message, told);
      assert.deepEqual(await page.evaluate(() => z20.trace()), [], 'no pass shown');
      assert.equal(await watcher.ended, 5, watcher.err);
      const [first] = watcher.err.split('\n');
      assert.ok(first.startsWith('z20: '), watcher.err);
      assert.match(first.slice(5), told);
      const trace = path.join(dir, 'w.jsonl');
      assert.ok(!fs.existsSync(trace) || support.lines(trace).length === 0, 'no pass shown natively');
      let status = null;
      await net.until(async () => {
        status = await (await fetch(`http://127.0.0.1:${lobby.port}/status`)).json();
        return status.watchers === 0;
      }, 10000, 'the watchers\' seats given back').catch((e) => {
        throw new Error(`${e.message}: ${JSON.stringify(status)}\n${lobby.proc.log}`);
      });
    });
    assert.equal(host.proc.exitCode, null, `the host waits on for its joiner: ${host.proc.err}`);
  } finally {
    if (watcher) watcher.kill();
    host.proc.kill();
    await lobby.stop();
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('a page in Firefox plays a page in Chromium over TURN', { timeout: 180000 }, async () => {
  const lobby = await net.startLobby(support.site, turnArgs());
  try {
    await withBrowsers(['firefox', 'chromium'], async ([bf, bc]) => {
      const a = await openAt(bf, lobby.port), b = await openAt(bc, lobby.port);
      await meet(a, b);
      await expectSameMatch(a, b);
    });
  } finally {
    await lobby.stop();
  }
});

test('a tab closed mid-match ends the other side within 3 s; a lobby restarted leaves a TURN match playing',
  { timeout: 180000 }, async () => {
    let lobby = await net.startLobby(support.site, turnArgs());
    const port = lobby.port;
    try {
      await withBrowsers(['chromium', 'chromium'], async ([ba, bb]) => {
        const a = await openAt(ba, port), b = await openAt(bb, port);
        await meet(a, b);
        await support.untilPass(a, 60, 30000);
        await lobby.stop();
        lobby = await net.startLobby(support.site, turnArgs(), port);
        const at = await a.evaluate(() => z20.pass());
        await support.untilPass(a, at + 40, 30000);
        await support.untilPass(b, at + 40, 30000);
        assert.equal((await a.evaluate(() => z20.online.status())).state, 'connected');
        await b.close();
        const closed = Date.now();
        await a.waitForFunction(() => z20.online.status().state === 'ended', { timeout: 5000, polling: 50 });
        assert.ok(Date.now() - closed <= 3500, `ended after ${Date.now() - closed} ms`);
        const s = await a.evaluate(() => z20.online.status());
        assert.match(s.message, /other player|connection/);
      });
    } finally {
      await lobby.stop();
    }
  });

test('a relayed match ends with a message when the lobby goes', { timeout: 120000 }, async () => {
  const lobby = await net.startLobby(support.site, turnArgs(await net.freeUdpPort()));
  try {
    await withBrowsers(['chromium', 'chromium'], async ([ba, bb]) => {
      const a = await openAt(ba, lobby.port), b = await openAt(bb, lobby.port);
      await meet(a, b, { viaRelay: true });
      await support.untilPass(a, 40, 30000);
      await lobby.stop();
      for (const p of [a, b]) {
        await p.waitForFunction(() => z20.online.status().state === 'ended', { timeout: 10000, polling: 50 });
        assert.match((await p.evaluate(() => z20.online.status())).message, /lobby/);
      }
    });
  } finally {
    await lobby.stop();
  }
});
