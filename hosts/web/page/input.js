// The keyboard and the pads: keys by their place and the pads' buttons
// typed into the machine as set-1 bytes (the module makes the keys' bytes
// and keeps the keyboard's held keys); every held key and button let go
// when the page loses the focus or is hidden.
import { machine, on, poke, type, startSound } from './machine.js';

let pads = null;
// The keys held by other hands than the keyboard's (touches), each by who
// holds it: a key goes down with its first holder and up with its last.
const holders = new Map();
const heldElsewhere = (code) => holders.has(code);

// The keyboard's key at `code` pressed or let go: the module holds it until
// it is let go once and sends its bytes through the players' bindings.
function keyboardKey(code, down) {
  const key = z20Keyboard.pcKey(code);
  if (key && machine.M) machine.M._z20_web_pc_key(key.kind, key.code, down ? 1 : 0, heldElsewhere(code) ? 1 : 0);
}
// Another hand's key (`hold`) down or up: the module types its own bytes.
function handKey(code, down) {
  const key = z20Keyboard.pcKey(code);
  if (key && machine.M) machine.M._z20_web_hand_key(key.kind, key.code, down ? 1 : 0);
}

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
  keyboardKey(e.code, e.type === 'keydown');
  if (z20Keyboard.isGameKey(e.code)) e.preventDefault();
}

// Key `code` held down or let go by `holder`, as the keyboard presses and
// releases it (nothing while the keyboard holds it).
export function hold(holder, code, down) {
  let set = holders.get(code);
  if (down) {
    if (set && set.has(holder)) return;
    if (!set) holders.set(code, set = new Set());
    set.add(holder);
    if (set.size === 1) handKey(code, true);
  } else {
    if (!set || !set.delete(holder) || set.size) return;
    holders.delete(code);
    handKey(code, false);
  }
}

export function letGo() {
  if (machine.M) machine.M._z20_web_let_go();
  for (const code of holders.keys()) handKey(code, false);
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
