// The keyboard and the pads: keys by their place and the pads' buttons
// typed into the machine as set-1 bytes; every held key and button let go
// when the page loses the focus or is hidden.
import { machine, on, poke, type, startSound } from './machine.js';

const keys = new z20Keyboard.HeldKeys();
let pads = null;

function onKey(e) {
  // The computer's choices keep their keys (the seed is typed in); the
  // start button gives the game the focus again.
  if (e.target && (e.target.tagName === 'SELECT' || (e.target.tagName === 'INPUT' && e.target.type === 'text'))) return;
  if (e.target && (e.target.tagName === 'INPUT' || e.target.tagName === 'BUTTON') && !z20Keyboard.isGameKey(e.code))
    return;
  if (e.ctrlKey || e.metaKey) return;  // the browser's own shortcuts
  startSound();
  if (e.type === 'keydown') type(keys.press(e.code));
  else type(keys.release(e.code));
  if (z20Keyboard.isGameKey(e.code)) e.preventDefault();
}

export function letGo() {
  type(keys.releaseAll());
  if (pads) type(pads.releaseAll());
}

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
