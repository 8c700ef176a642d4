// The fighters' game keys and the keys of the keyboard the game knows them
// by (a touch button presses a game key by typing its key's bytes); the
// players' bindings of keys, pad buttons and touch buttons, with the page's
// panel for them.
import { $, download, say } from './ui.js';
import { machine, str } from './machine.js';
import { letGo, takeKeys } from './input.js';
export const gameKeys = ['walk-left', 'walk-right', 'first-strike', 'second-strike', 'kick', 'sweep',
  'jump-kick', 'guard', 'depth-down', 'depth-up', 'start', 'end'];
const gameCodes = {
  a: ['KeyX', 'KeyV', 'KeyF', 'KeyR', 'KeyS', 'KeyC', 'KeyE', 'KeyD', 'Digit1', 'Digit2', 'Space', 'Escape'],
  b: ['Numpad1', 'Numpad3', 'Numpad4', 'Numpad7', 'Numpad6', 'Numpad2', 'Numpad8', 'Numpad5', 'Digit1', 'Digit2',
    'Space', 'Escape'],
};

// The key (KeyboardEvent.code) whose bytes press `key` of `fighter` ('a', 'b').
export const gameCode = (fighter, key) => gameCodes[fighter][gameKeys.indexOf(key)];

// ---- the players' bindings (docs/CONTROLS.md) --------------------------------


const storeKey = 'z20-controls';
// The standard layout's buttons by the controls file's names.
const padButtons = { 0: 'a', 1: 'b', 2: 'x', 3: 'y', 4: 'leftshoulder', 5: 'rightshoulder', 8: 'back', 9: 'start',
  14: 'dpleft', 15: 'dpright' };
const labels = ['walk left', 'walk right', 'first strike', 'second strike', 'kick', 'low sweep', 'jump kick',
  'guard', 'depth down (3..5)', 'depth up', 'start (Space)', 'end (Esc)'];

// What else follows the bindings (the touch controls' labels).
const changeHooks = [];
export const onBindings = (fn) => { changeHooks.push(fn); };

// The bindings as a controls file's text; or, given a text, those bindings
// taken (every key let go first) and kept in the browser. A text that does
// not read throws (SyntaxError, 'line N: ...') and changes nothing.
export function controls(text) {
  const M = machine.M;
  if (text === undefined) return str(M._z20_web_controls_text());
  if (typeof text !== 'string') throw new TypeError('the controls are a controls file\'s text');
  letGo();
  const error = str(M.ccall('z20_web_controls', 'number', ['string'], [text]));
  if (error) throw new SyntaxError(error);
  try { localStorage.setItem(storeKey, text); } catch { /* not kept */ }
  touches = null;
  showBindings();
  for (const fn of changeHooks) fn();
  return controls();
}

// The game keys a touch button (by its name, 'button-1') presses for
// `fighter`, in the game keys' order.
let touches = null;  // 'a button-1' -> ['first-strike'], made again after each change
export function touchKeys(fighter, name) {
  if (!touches) {
    touches = new Map();
    for (const [binding, value] of Object.entries(current())) {
      const [f, key, kind] = binding.split(' ');
      if (kind !== 'touch' || value === 'none') continue;
      const at = `${f} ${value}`;
      touches.set(at, [...(touches.get(at) || []), key]);
    }
  }
  return touches.get(`${fighter} ${name}`) || [];
}

// While the panel waits for a touch button: the function that takes the
// name of the one touched (or clicked).
let touchTaker = null;
export const touchWanted = () => touchTaker;

// The bindings now, by fighter, game key and kind: { 'a kick key': 'KeyS', ... }.
function current() {
  const out = {};
  for (const line of controls().split('\n')) {
    const w = line.trim().split(/\s+/);
    if (w.length === 4 && !w[0].startsWith('#')) out[w.slice(0, 3).join(' ')] = w[3];
  }
  return out;
}

// One binding changed, the key or button taken from any other that had it
// (keys from both fighters, a pad's button from its own fighter).
function rebind(fighter, key, kind, value) {
  const all = current();
  for (const name of Object.keys(all)) {
    const [f, , k] = name.split(' ');
    if (k === kind && all[name] === value && (kind === 'key' || f === fighter)) all[name] = 'none';
  }
  all[`${fighter} ${key} ${kind}`] = value;
  controls(Object.entries(all).map(([n, v]) => `${n} ${v}`).join('\n') + '\n');
}

let waiting = null;  // the cell waiting for a key or a button, and its pads' poll
function stopWaiting() {
  if (!waiting) return;
  clearInterval(waiting.timer);
  takeKeys(null);
  touchTaker = null;
  waiting = null;
  showBindings();
}

function wait(cell, fighter, key, kind) {
  stopWaiting();
  cell.textContent = { key: 'press a key…', pad: 'press a pad button…', touch: 'touch a button…' }[kind];
  waiting = { cell };
  if (kind === 'touch') {
    touchTaker = (name) => {
      stopWaiting();
      rebind(fighter, key, 'touch', name);
    };
  } else if (kind === 'key') {
    takeKeys((e) => {
      stopWaiting();
      rebind(fighter, key, 'key', e.code);
      return true;
    });
  } else {
    waiting.timer = setInterval(() => {
      for (const pad of (navigator.getGamepads && navigator.getGamepads()) || []) {
        if (!pad) continue;
        const at = Object.keys(padButtons).find((b) => pad.buttons[b] && pad.buttons[b].pressed);
        if (at !== undefined) {
          stopWaiting();
          rebind(fighter, key, 'pad', padButtons[at]);
          return;
        }
      }
    }, 30);
  }
}

function showBindings() {
  const table = $('bindings');
  if (!table || !machine.M) return;
  const all = current();
  const head = document.createElement('tr');
  for (const text of ['', 'A: key', 'A: pad', 'A: touch', 'B: key', 'B: pad', 'B: touch']) {
    const th = document.createElement('th');
    th.textContent = text;
    head.append(th);
  }
  const rows = [head];
  gameKeys.forEach((key, i) => {
    const tr = document.createElement('tr');
    const th = document.createElement('td');
    th.textContent = labels[i];
    tr.append(th);
    for (const fighter of ['a', 'b']) {
      for (const kind of ['key', 'pad', 'touch']) {
        const td = document.createElement('td'), b = document.createElement('button');
        b.dataset.binding = `${fighter} ${key} ${kind}`;
        b.textContent = all[b.dataset.binding] || 'none';
        b.addEventListener('click', () => wait(b, fighter, key, kind));
        td.append(b);
        tr.append(td);
      }
    }
    rows.push(tr);
  });
  table.replaceChildren(...rows);
}

// The bindings kept in the browser taken up; the panel's buttons.
export function listenBindings() {
  let kept = null;
  try { kept = localStorage.getItem(storeKey); } catch { /* none */ }
  if (kept) {
    try { controls(kept); } catch (err) { say(`the controls kept in this browser are refused (${err.message}); the defaults play`, true); }
  }
  showBindings();
  $('controls-reset').addEventListener('click', () => {
    stopWaiting();
    controls('');
    say('the controls are the defaults again');
  });
  $('controls-export').addEventListener('click', () => download(new Blob([controls()], { type: 'text/plain' }), 'controls.conf'));
  $('controls-import').addEventListener('change', async (e) => {
    const file = e.target.files[0];
    e.target.value = '';
    if (!file) return;
    try {
      controls(await file.text());
      say(`controls from ${file.name}`);
    } catch (err) {
      say(`${file.name}: ${err.message}`, true);
    }
  });
}
