// The keyboard and the pads: keys by their place and the pads' buttons
// typed into the machine as set-1 bytes; every held key and button let go
// when the page loses the focus or is hidden.
import { machine, on, poke, type, typeKeys, startSound } from './machine.js';

const keys = new z20Keyboard.HeldKeys();
let pads = null;
// The keys held by other hands than the keyboard's (touches), each by who
// holds it: a key goes down with its first holder and up with its last.
const holders = new Map();
const heldElsewhere = (code) => holders.has(code);

// Something else takes the next key instead of the game (the controls
// panel waiting for the key to bind): gets the event; true takes it.
let taker = null;
export const takeKeys = (fn) => { taker = fn; };

function onKey(e) {
  if (taker && e.type === 'keydown' && taker(e)) {
    e.preventDefault();
    return;
  }
  // The computer's choices keep their keys (the seed is typed in); the
  // start button gives the game the focus again.
  if (e.target && (e.target.tagName === 'SELECT' || (e.target.tagName === 'INPUT' && e.target.type === 'text'))) return;
  if (e.target && (e.target.tagName === 'INPUT' || e.target.tagName === 'BUTTON') && !z20Keyboard.isGameKey(e.code))
    return;
  if (e.ctrlKey || e.metaKey) return;  // the browser's own shortcuts
  startSound();
  if (e.type === 'keydown') {
    if (!heldElsewhere(e.code)) typeKeys(keys.press(e.code));
  } else {
    const bytes = keys.release(e.code);
    if (!heldElsewhere(e.code)) typeKeys(bytes);
  }
  if (z20Keyboard.isGameKey(e.code)) e.preventDefault();
}

// Key `code` held down or let go by `holder`, as the keyboard presses and
// releases it.
export function hold(holder, code, down) {
  let set = holders.get(code);
  if (down) {
    if (set && set.has(holder)) return;
    if (!set) holders.set(code, set = new Set());
    set.add(holder);
    if (set.size === 1 && !keys.held.includes(code)) type(z20Keyboard.makeBytes(code));
  } else {
    if (!set || !set.delete(holder) || set.size) return;
    holders.delete(code);
    if (!keys.held.includes(code)) type(z20Keyboard.breakBytes(code));
  }
}

export function letGo() {
  typeKeys(keys.releaseAll());
  for (const code of holders.keys()) type(z20Keyboard.breakBytes(code));
  holders.clear();
  if (pads) type(pads.releaseAll());
  for (const fn of letGoHooks) fn();
}
// What else lets go with the keys (the touch controls forget their touches).
const letGoHooks = [];
export const onLetGo = (fn) => { letGoHooks.push(fn); };

// The players pads may take: those the computer does not play.
export function allowPads(players) {
  if (pads) type(pads.allow(players));
}

const readPads = () => { if (pads && navigator.getGamepads) type(pads.poll(navigator.getGamepads())); };

// The keyboard's events from the start; the pads once the module is there.
export function listen() {
  window.addEventListener('keydown', onKey);
  window.addEventListener('keyup', onKey);
  window.addEventListener('blur', letGo);
  document.addEventListener('visibilitychange', () => { if (document.hidden) letGo(); });
  window.addEventListener('mousedown', startSound);
}

export function listenPads() {
  pads = new z20Gamepad.Pads((player, place) => machine.M._z20_web_pad_code(player, place));
  on('poll', readPads);
  on('awake', () => pads.slots.some((p) => p));
}

// A pad plugged in: read at once, and the frames kept coming.
export function padPlugged() {
  readPads();
  poke();
}
