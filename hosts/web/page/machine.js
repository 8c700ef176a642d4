// The machine in the module and its clock: the module loaded, the game
// started from a folder, its keyboard typed into, its ticks delivered by
// timers against the page's own clock, its text and its
// speaker's samples taken after each tick. The other parts of the page hang
// on its events (see `on`).
import { say } from './ui.js';

// A tick of the timer: 65536 of the chip's 1193182 Hz clocks, in ms.
const tickMs = 65536 * 1000 / 1193182;
// More ticks than this behind (a hidden tab, a long stall): the clock
// starts again from now instead of catching up in a burst.
const maxBehind = 4;

export const machine = {
  M: null,  // the module
  paused: false,
  folder: '/set',  // the game's files of the run: the bundled set or an own one
  computer: { a: 0, b: 0, seed: '0' },  // its part from the next start
  online: false,  // an online match: the module's session keeps the clock
  speed: 1,  // machine time for each unit of the page's (a replay's 0.25 to 4)
};

// What the other parts do at the machine's moments:
//   started()     the game started again from power-on
//   ended(status) the game ended
//   paused(p)     the clock stopped or went on
//   poll()        a wake, before its ticks (pads are read)
//   ticked()      a tick delivered
//   show(force)   the screen may have changed (forced: paint it all)
//   awake()       true wakes the page at every animation frame between ticks
//   send(path, bytes)  the online session sends a datagram (online.js)
const hooks = { started: [], ended: [], paused: [], poll: [], ticked: [], show: [], awake: [], send: [], pack: [], unpack: [] };
export const on = (event, fn) => { hooks[event].push(fn); };
const emit = (event, ...args) => { for (const fn of hooks[event]) fn(...args); };

export const str = (ptr) => machine.M.UTF8ToString(ptr);
export const running = () => !!machine.M._z20_web_running();

let clockStart = 0, clockTick = 0;  // tick clockTick fell at clockStart (ms)
const speaker = new z20Audio.Speaker();
let soundOn = false;

export async function load() {
  machine.M = await createZ20({ print: (t) => say(t), printErr: (t) => say(t, true) });
  return machine.M;
}

// Bytes typed on the machine's keyboard as they are (the game's own keys:
// the pads'; the keyboard's and the touches' keys the module types, input.js).
export function type(bytes) {
  const M = machine.M;
  if (!bytes.length || !M) return;
  for (let at = 0; at < bytes.length; at += 64) {
    const part = bytes.slice(at, at + 64);
    const ptr = M._malloc(part.length);
    M.HEAPU8.set(part, ptr);
    M._z20_web_type(ptr, part.length);
    M._free(ptr);
  }
}

export function start(from) {
  const M = machine.M;
  machine.folder = from;
  if (machine.online) { machine.online = false; clearTimeout(wake); wake = 0; }
  M.ccall('z20_web_start', null, ['string'], [from]);
  emit('started');
  restartClock();
  endSeen = false;
  if (running()) drainTerminal();
  else ended();
  emit('show', true);
  poke();
}

// An online match (online.js) from power-on: the module's netplay session
// runs the ticks on its own clock and sends and takes the keys; the page
// steps it when it asks to be and paints what it shows.
export function startOnline({ hosting, code, inputDelay, rollback, keys = '' }) {
  const M = machine.M;
  hookSession(M);
  const why = M.ccall('z20_web_online_start', 'string', ['string', 'number', 'number', 'number', 'string', 'string'],
    [machine.folder, hosting ? 1 : 0, inputDelay, rollback, code, keys]);
  if (why) throw new Error(why);
  runOnline();
}

// What the module's session hands the page: datagrams to send, and state
// files whose payload the browser's zlib packs or unpacks (online.js).
function hookSession(M) {
  M.z20NetSend = (path, bytes) => emit('send', path, bytes);
  M.z20PackState = (file) => emit('pack', file);
  M.z20UnpackState = (file) => emit('unpack', file);
}

// A watcher of a lobby's room (online.js) from power-on: the module plays
// the room's keys as they come, stepped as an online match is.
export function startWatch({ code }) {
  const M = machine.M;
  hookSession(M);
  M.ccall('z20_web_watch_start', null, ['string', 'string'], [machine.folder, code]);
  runOnline();
}

// The module's session started (a match or a watch): the page's own clock
// stops and the session is stepped from now on.
function runOnline() {
  machine.online = true;
  machine.paused = false;
  emit('started');
  endSeen = false;
  drainTerminal();
  emit('show', true);
  clearTimeout(wake);
  wake = 0;
  stepOnline();
}

function stepOnline() {
  wake = 0;
  const M = machine.M;
  emit('poll');
  const wait = M._z20_web_online_step();
  emit('ticked');
  playSound();
  drainTerminal();
  emit('show', false);
  if (wait < 0) {
    machine.online = false;
    ended();
    return;
  }
  wake = setTimeout(stepOnline, Math.max(0, wait));
}

// The game goes on from a state just loaded into the machine.
export function goOn() {
  endSeen = false;
  restartClock();
  emit('show', true);
  poke();
}

function restartClock() {
  clockStart = performance.now();
  clockTick = machine.M._z20_web_ticks();
  machine.M._z20_web_sound_resync();
}

function advance() {
  machine.M._z20_web_advance();
  emit('ticked');
  playSound();
  drainTerminal();
  if (!running()) ended();
}

let endSeen = false;
function ended() {
  drainTerminal(true);
  if (endSeen) return;
  endSeen = true;
  emit('ended', machine.M._z20_web_status());
}

// What the game printed: its text-mode lines, and its fatal messages, each
// shown once its line is complete (the credits are typed a letter at a time).
const pendingText = ['', ''];
function drainTerminal(flush) {
  for (const errors of [0, 1]) {
    pendingText[errors] += str(machine.M._z20_web_take_terminal(errors));
    const lines = pendingText[errors].split('\n');
    pendingText[errors] = flush ? '' : lines.pop();
    for (const line of lines) if (line.trim()) say(line.trim(), !!errors);
  }
}

// Sound starts at the person's first key or click, as browsers require.
export function startSound() {
  if (!machine.M) return;
  const rate = speaker.start();
  if (rate && !soundOn) {
    soundOn = true;
    machine.M._z20_web_sound(rate);
  }
  if (speaker.context && speaker.context.state === 'suspended') speaker.context.resume();
}

// Sound plays at the game's own speed only (the samples of other speeds are dropped).
function playSound() {
  const M = machine.M, ptr = M._z20_web_samples(), n = M._z20_web_sample_count();
  if (n > 0 && machine.speed === 1) speaker.play(M.HEAPF32.slice(ptr >> 2, (ptr >> 2) + n));
}

// The clock's speed from now on.
export function setSpeed(x) {
  machine.speed = x;
  restartClock();
  poke();
}

export function setPaused(p) {
  if (machine.online) return;  // the other player's clock does not stop
  machine.paused = p;
  if (!p) restartClock();
  emit('paused', p);
  poke();
}

// One tick while paused.
export function step() {
  if (!machine.paused || !running()) return;
  advance();
  machine.M._z20_web_sound_resync();
  emit('show', false);
}

// Tick k is due at k * tickMs after the clock's start; a timer at that
// moment delivers it (and any few others due), and the canvas shows it in
// the browser's next frame. The page asks for no frames of its own.
let wake = 0;
function frame() {
  const now = performance.now();
  wake = 0;
  const M = machine.M;
  if (!M) return;
  emit('poll');
  let due = 0;
  if (!machine.paused && running()) {
    due = clockTick + Math.floor((now - clockStart) * machine.speed / tickMs);
    let ticks = M._z20_web_ticks();
    if (due - ticks > maxBehind * Math.max(1, machine.speed)) {
      clockStart = now;
      clockTick = ticks;
      due = ticks;
    }
    while (ticks < due && running()) {
      advance();
      ticks = M._z20_web_ticks();
    }
  }
  emit('show', false);
  schedule(now);
}

// The next wake: a timer when the next tick falls due; every animation
// frame while something asks to stay awake (pads plugged in, read every
// frame), and the next one in a hidden page, which has none until it shows
// again (its timers would come late, and the clock starts again then).
function schedule(now) {
  if (wake || machine.online) return;
  const isRunning = !machine.paused && running();
  const awake = hooks.awake.some((fn) => fn());
  const next = clockStart + (machine.M._z20_web_ticks() + 1 - clockTick) * tickMs / machine.speed;
  if (!isRunning && !awake) return;  // woken again by the controls
  if (awake || document.hidden) wake = requestAnimationFrame(frame);
  else wake = setTimeout(frame, Math.max(0, next - now));
}
export const poke = () => schedule(performance.now());
