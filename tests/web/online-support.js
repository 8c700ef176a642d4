// What the online tests share: a coturn on 127.0.0.1 (Debian's, relay-only
// for the pages), the lobby serving the site, forwarders of our own that put
// delay, jitter and loss on the path (UDP in front of coturn, TCP in front
// of the lobby), and browsers allowed to use loopback for WebRTC. All
// traffic stays on 127.0.0.1.
'use strict';
const { spawn } = require('node:child_process');
const dgram = require('node:dgram');
const fs = require('node:fs');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');
const puppeteer = require('puppeteer-core');
const support = require('./support.js');

const lobbyBinary = process.env.Z20_LOBBY || path.join(path.dirname(support.native), '../lobby/z20-lobby');

async function freeUdpPort() {
  const s = dgram.createSocket('udp4');
  await new Promise((resolve) => s.bind(0, '127.0.0.1', resolve));
  const { port } = s.address();
  await new Promise((resolve) => s.close(resolve));
  return port;
}

// Waits until `check` holds, polling; throws with `what` after `ms`.
async function until(check, ms, what) {
  const end = Date.now() + ms;
  for (;;) {
    const v = await check();
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

// A STUN binding request answered: coturn is ready.
function stunAnswers(port) {
  return new Promise((resolve) => {
    const s = dgram.createSocket('udp4');
    const req = Buffer.alloc(20);
    req.writeUInt16BE(0x0001, 0);
    req.writeUInt32BE(0x2112a442, 4);
    for (let i = 8; i < 20; i++) req[i] = i;
    const done = (v) => { clearTimeout(t); s.close(); resolve(v); };
    const t = setTimeout(() => done(false), 300);
    s.on('message', () => done(true));
    s.send(req, port, '127.0.0.1');
  });
}

async function startCoturn(secret) {
  const port = await freeUdpPort();
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'z20-coturn-'));
  const proc = spawn('turnserver', ['-n', '--listening-ip', '127.0.0.1', '--relay-ip', '127.0.0.1',
    '--listening-port', String(port), '--allow-loopback-peers', '--no-cli', '--no-tls', '--no-dtls',
    '--use-auth-secret', `--static-auth-secret=${secret}`, '--realm', 'z20', '--userdb', path.join(dir, 'turndb'),
    '--pidfile', path.join(dir, 'turn.pid'), '--log-file', path.join(dir, 'turn.log'), '--simple-log'],
  { stdio: 'ignore' });
  await until(() => stunAnswers(port), 10000, 'coturn');
  return { port, stop: () => { proc.kill('SIGTERM'); fs.rmSync(dir, { recursive: true, force: true }); } };
}

// The lobby on a free port of 127.0.0.1, serving `site`; resolves once it
// listens. `args` adds options (--ice ...).
function startLobby(site, args = [], port = 0) {
  return new Promise((resolve, reject) => {
    const proc = spawn(lobbyBinary, ['--port', String(port), '--bind', '127.0.0.1', '--site', site, ...args],
      { stdio: ['ignore', 'pipe', 'pipe'] });
    proc.log = '';
    proc.stderr.on('data', (d) => { proc.log += d; });
    let out = '';
    proc.stdout.on('data', (d) => {
      out += d;
      const m = /listening on [^:]+:(\d+)/.exec(out);
      if (m) resolve({ port: Number(m[1]), proc, stop: () => stop(proc) });
    });
    proc.on('exit', (code) => reject(new Error(`the lobby exited (${code}): ${proc.log}`)));
  });
}

function stop(proc) {
  return new Promise((resolve) => {
    if (proc.exitCode !== null) { resolve(); return; }
    proc.on('exit', resolve);
    proc.kill('SIGTERM');
  });
}

// `ms` plus up to `jitter` more.
const later = (ms, jitter, fn) => setTimeout(fn, ms + Math.random() * jitter);

// A UDP forwarder on 127.0.0.1 in front of `port`: each client gets its own
// socket toward the server; datagrams both ways are delayed, jittered and
// dropped at `loss` (0..1).
async function udpForwarder(port, { delay = 0, jitter = 0, loss = 0 } = {}) {
  const front = dgram.createSocket('udp4');
  const clients = new Map();
  const counts = { forwarded: 0, dropped: 0 };
  const pass = (fn) => {
    if (Math.random() < loss) { counts.dropped++; return; }
    counts.forwarded++;
    later(delay, jitter, fn);
  };
  front.on('message', (msg, from) => {
    const key = `${from.address}:${from.port}`;
    let back = clients.get(key);
    if (!back) {
      back = dgram.createSocket('udp4');
      back.bind(0, '127.0.0.1');
      back.on('message', (reply) => pass(() => front.send(reply, from.port, from.address)));
      clients.set(key, back);
    }
    pass(() => back.send(msg, port, '127.0.0.1'));
  });
  await new Promise((resolve) => front.bind(0, '127.0.0.1', resolve));
  return {
    port: front.address().port, counts,
    close: () => { front.close(); for (const c of clients.values()) c.close(); },
  };
}

// A TCP forwarder on 127.0.0.1 in front of `port` that holds each chunk
// `delay` ms (plus jitter, in order): a slow line to the lobby.
async function tcpForwarder(port, { delay = 0, jitter = 0 } = {}) {
  const sockets = new Set();
  // Each direction a queue in order, drained by one timer: a chunk goes on
  // at its time, never before the one in front of it.
  const slow = (from, to) => {
    const queue = [];
    let timer = null, ended = false;
    const drain = () => {
      timer = null;
      while (queue.length && queue[0].at <= Date.now()) {
        const { chunk } = queue.shift();
        if (!to.destroyed) to.write(chunk);
      }
      if (queue.length) timer = setTimeout(drain, Math.max(1, queue[0].at - Date.now()));
      else if (ended) to.destroy();
    };
    from.on('data', (chunk) => {
      const last = queue.length ? queue[queue.length - 1].at : 0;
      queue.push({ at: Math.max(Date.now() + delay + Math.random() * jitter, last), chunk });
      if (!timer) timer = setTimeout(drain, Math.max(1, queue[0].at - Date.now()));
    });
    from.on('close', () => { ended = true; if (!timer) drain(); });
    from.on('error', () => {});
  };
  const server = net.createServer((client) => {
    const upstream = net.connect(port, '127.0.0.1');
    sockets.add(client);
    sockets.add(upstream);
    slow(client, upstream);
    slow(upstream, client);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    port: server.address().port,
    close: () => { server.close(); for (const s of sockets) s.destroy(); },
  };
}

// A browser that may use loopback for WebRTC (its ICE stays on 127.0.0.1:
// the pages are relay-only), with no throttling of a page in the background.
async function launchForOnline(kind = 'chromium') {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), `z20-online-${kind}-`));
  let browser;
  if (kind === 'firefox') {
    browser = await puppeteer.launch({
      browser: 'firefox', executablePath: process.env.Z20_FIREFOX || '/usr/bin/firefox-esr', headless: true,
      userDataDir: profile,
      extraPrefsFirefox: {
        'media.peerconnection.ice.loopback': true,
        'media.peerconnection.ice.obfuscate_host_addresses': false,
        'media.peerconnection.ice.no_host': true,
        'media.autoplay.default': 0,
      },
    });
  } else {
    const args = ['--headless=new', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
      '--disable-sync', '--no-first-run', `--user-data-dir=${profile}`, '--autoplay-policy=no-user-gesture-required',
      '--allow-loopback-in-peer-connection', '--disable-features=WebRtcHideLocalIpsWithMdns',
      '--disable-background-timer-throttling', '--disable-renderer-backgrounding',
      '--disable-backgrounding-occluded-windows'];
    if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
    browser = await puppeteer.launch({ executablePath: process.env.Z20_CHROMIUM || '/usr/bin/chromium', headless: true, args });
  }
  browser.profile = profile;
  return browser;
}

module.exports = { freeUdpPort, startCoturn, startLobby, udpForwarder, tcpForwarder, launchForOnline, until, lobbyBinary, stop };
