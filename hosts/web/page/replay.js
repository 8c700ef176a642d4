// Replays: a match as a link (SITE/#replay=DATA, DATA its key record deflated
// by the browser's zlib and written in base64url), the record saved and
// opened as a .keys file, and a replay watched from power-on: the seek bar
// over its ticks (the module keeps a state every so many ticks), its speed,
// and taking it over at the tick shown for fighter A, B or both, by the
// viewer's keys, pads and touches or by the computer.
import { $, download, say } from './ui.js';
import { machine, goOn, on, setPaused, setSpeed, str } from './machine.js';
import { letGo } from './input.js';
import { focus } from './screen.js';

const key = '#replay=';
const maxRecordBytes = 16 << 20;
export const speeds = [0.25, 0.5, 1, 2, 4];

const record = () => str(machine.M._z20_web_record());
const mode = () => machine.M._z20_web_replay_mode();  // 0 none, 1 watched, 2 taken over

// ---- the link's data ------------------------------------------------------------

function base64url(bytes) {
  let s = '';
  for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(s).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

// The bytes of base64url text; an Error saying what is wrong with the link.
function fromBase64url(data) {
  const bad = data.search(/[^A-Za-z0-9_-]/);
  if (bad >= 0) throw new Error(`the replay link was altered: character ${bad + 1} of its data is not base64url`);
  // A character left over (a link cut inside a byte) holds no byte.
  const whole = data.length % 4 === 1 ? data.slice(0, -1) : data;
  const plain = atob(whole.replace(/-/g, '+').replace(/_/g, '/') + '='.repeat((4 - (whole.length % 4)) % 4));
  return Uint8Array.from(plain, (c) => c.charCodeAt(0));
}

async function through(bytes, stream, limit = Infinity) {
  const reader = new Blob([bytes]).stream().pipeThrough(stream).getReader(), parts = [];
  let total = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    total += value.length;
    if (total > limit) { reader.cancel(); throw new Error(`the replay link holds more than ${limit >> 20} MB: no match's record`); }
    parts.push(value);
  }
  const out = new Uint8Array(total);
  let at = 0;
  for (const p of parts) { out.set(p, at); at += p.length; }
  return out;
}

// The record deflated: what the browser's zlib says of bytes that do not
// unpack, in the words the z20 command uses.
async function inflate(bytes) {
  try {
    return new TextDecoder().decode(await through(bytes, new DecompressionStream('deflate'), maxRecordBytes));
  } catch (err) {
    if (err.message.startsWith('the replay link')) throw err;
    // Chromium's, Firefox's and zlib's own words.
    if (/truncat|unexpected end|incomplete|premature|without reaching the stream end/i.test(err.message))
      throw new Error('the replay link is cut short: its data end before the record does');
    if (/junk|after the end|after the stream end|trailing|extra/i.test(err.message))
      throw new Error('the replay link was altered: it goes on after the record\'s end');
    throw new Error(`the replay link was altered: its data do not unpack (${err.message})`);
  }
}

// The record in a whole link, in "#replay=DATA" or in DATA alone.
export async function recordOf(link) {
  let data = String(link).trim();
  const at = data.indexOf(key);
  if (at >= 0) data = data.slice(at + key.length);
  else if (data.includes('#') || data.includes('://')) throw new Error(`the replay link has no ${key}DATA in it`);
  data = data.replace(/={1,2}$/, '');
  if (!data) throw new Error(`the replay link holds no replay: nothing after ${key}`);
  return inflate(fromBase64url(data));
}

// The link of the match so far, on this page's address.
export async function link() {
  const packed = await through(new TextEncoder().encode(record()), new CompressionStream('deflate'));
  return `${location.origin}${location.pathname}${location.search}${key}${base64url(packed)}`;
}

// ---- a replay watched -----------------------------------------------------------------

// Plays `text` (a key record) from power-on; '' when it plays, else why not
// (said on the page too).
export function openRecord(text) {
  const M = machine.M;
  if (machine.online) {
    const why = 'a replay opens once the online match is left';
    say(why, true);
    return why;
  }
  M.ccall('z20_web_replay_open', null, ['string', 'string'], [text, machine.folder]);
  const why = str(M._z20_web_replay_why());
  if (why) {
    say(why, true);
    return why;
  }
  letGo();
  setSpeed(1);
  goOn();
  setPaused(false);
  shown();
  say(`a replay of ${M._z20_web_replay_end()} ticks plays from power-on`);
  return '';
}

export async function openLink(link) {
  let text;
  try { text = await recordOf(link); } catch (err) {
    say(err.message, true);
    return err.message;
  }
  return openRecord(text);
}

// The replay at `tick`, shown paused there.
export function seek(tick) {
  const M = machine.M;
  if (!Number.isInteger(tick) || tick < 0) throw new RangeError(`no tick ${tick}`);
  M._z20_web_replay_seek(tick);
  const why = str(M._z20_web_replay_why());
  if (why) throw new Error(why);
  setPaused(true);
  goOn();
  shown();
  return M._z20_web_ticks();
}

export function speed(x) {
  if (typeof x !== 'number' || !(x >= 0.25 && x <= 4)) throw new RangeError(`no speed ${x} (0.25 to 4)`);
  setSpeed(x);
  $('replay-speed').value = String(x);
  return x;
}

// Fighter `who` ('a', 'b' or 'both') taken over at the tick now, by the
// viewer or (`computer`: a level 1 to 5) the computer; the record's keys
// play on for a fighter not taken.
export function takeOver(who, computer = 0, seed = '0') {
  const M = machine.M;
  if (!['a', 'b', 'both'].includes(who)) throw new RangeError(`no fighter ${who} (a, b or both)`);
  if (!Number.isInteger(computer) || computer < 0 || computer > 5) throw new RangeError(`no level ${computer}`);
  const by = computer || 0;
  letGo();
  M.ccall('z20_web_replay_take', null, ['number', 'number', 'string'],
    [who === 'b' ? -1 : by, who === 'a' ? -1 : by, String(seed)]);
  const why = str(M._z20_web_replay_why());
  if (why) throw new Error(why);
  const tick = M._z20_web_replay_taken();
  say(`taken over at tick ${tick}: ${who === 'both' ? 'both fighters' : `fighter ${who.toUpperCase()}`}`
    + ` ${computer ? `by the computer at level ${computer}` : 'yours'}`);
  shown();
  setPaused(false);
  focus();
  return tick;
}

// Where the replay stands: its mode ('none', 'watched', 'taken'), its
// record's last tick, the tick it was taken over at, the speed.
export function where() {
  const M = machine.M;
  return { mode: ['none', 'watched', 'taken'][mode()], end: M._z20_web_replay_end(), taken: M._z20_web_replay_taken(),
    speed: machine.speed };
}

// ---- the controls -----------------------------------------------------------------------

// The replay's bar as it stands: shown while a replay is open, the seek
// bar and the take-over while it is watched.
function shown() {
  const M = machine.M, m = mode();
  $('replay-watch').hidden = m === 0;
  const end = M._z20_web_replay_end();
  const bar = $('replay-seek');
  bar.max = String(end);
  bar.value = String(Math.min(M._z20_web_ticks(), end));
  bar.disabled = m !== 1;
  $('replay-take').disabled = m !== 1;
  $('replay-tick').textContent = m === 2 ? `taken over at tick ${M._z20_web_replay_taken()}` : `tick ${M._z20_web_ticks()} of ${end}`;
}

async function share() {
  const l = await link();
  $('replay-link').value = l;
  $('replay-link').hidden = false;
  $('replay-link').select();
  if (navigator.clipboard) navigator.clipboard.writeText(l).catch(() => {});
  say(`the replay's link (${l.length - l.indexOf(key) - key.length} characters of data) is in the field`);
}

function takeFromControls() {
  const by = $('replay-by').value;
  try { takeOver($('replay-who').value, by === 'you' ? 0 : Number(by)); } catch (err) { say(err.message, true); }
}

export function listen() {
  $('replay-share').addEventListener('click', () => { share(); });
  $('replay-save').addEventListener('click', () => {
    download(new Blob([record()], { type: 'text/plain' }), `z20-tick${machine.M._z20_web_ticks()}.keys`);
  });
  $('replay-open').addEventListener('change', async (e) => {
    const f = e.target.files[0];
    e.target.value = '';
    if (!f) return;
    if (f.size > maxRecordBytes) return say(`${f.name}: larger than ${maxRecordBytes} bytes; not a match's record`, true);
    openRecord(await f.text());
    focus();
  });
  let seeking = 0;
  $('replay-seek').addEventListener('input', (e) => {
    if (seeking) return;
    seeking = requestAnimationFrame(() => {
      seeking = 0;
      try { seek(Number(e.target.value)); } catch (err) { say(err.message, true); }
    });
  });
  $('replay-speed').addEventListener('change', (e) => { speed(Number(e.target.value)); focus(); });
  $('replay-take').addEventListener('click', takeFromControls);
  $('replay-close').addEventListener('click', () => {
    machine.M._z20_web_replay_close();
    setSpeed(1);
    shown();
    say('the replay is left: the game plays on live from here');
    focus();
  });
  window.addEventListener('hashchange', () => { if (location.hash.startsWith(key)) openLink(location.hash); });
}

// Opens the link the page was opened with, if it is a replay's.
export function openFromAddress() {
  if (location.hash.startsWith(key)) return openLink(location.hash);
  return Promise.resolve('');
}

let shownAt = 0;
on('ticked', () => {
  if (!mode()) return;
  const now = performance.now();
  if (now - shownAt > 200 || machine.paused) {
    shownAt = now;
    shown();
  }
});
on('started', () => { if (machine.M && !mode()) { setSpeed(1); shown(); } });
