// Touch controls for the fighters people play: a d-pad read by the angle
// from its centre (a thumb slides between walking left and right), the five
// strikes and guard as buttons, Space and Esc small and away from the
// thumbs. Each control is a place (data-touch: 'dpad-left', 'button-1',
// 'top-right') of a fighter's group (data-fighter), bound to the game keys
// it presses as the controls file says (FIGHTER GAME-KEY touch NAME); its
// data-control names the fighter and game key ('a first-strike'), none
// when nothing is bound to it. Several touches at once press and release
// the game's keys as the keyboard does. Shown on a touch screen
// (a coarse pointer) or with #touch in the address; laid out beside the
// picture in landscape and under it in portrait, never over it.
import { $ } from './ui.js';
import { machine, on } from './machine.js';
import { hold, onLetGo } from './input.js';
import { gameCode, onBindings, touchKeys, touchWanted } from './bindings.js';

const settingsKey = 'z20-touch';
export const settings = { shown: null, left: false, two: false, haptics: true };
try { Object.assign(settings, JSON.parse(localStorage.getItem(settingsKey) || '{}')); } catch { /* the defaults */ }
const keep = () => { try { localStorage.setItem(settingsKey, JSON.stringify(settings)); } catch { /* not kept */ } };

// The buttons of a fighter's group, in their order on the screen, and what
// a button shows for the game key bound to it.
const strikes = ['button-1', 'button-2', 'button-3', 'button-4', 'button-5', 'button-6'];
const labels = { 'walk-left': '\u25c0', 'walk-right': '\u25b6', 'first-strike': 'Strike', 'second-strike': 'Strike 2',
  kick: 'Kick', sweep: 'Sweep', 'jump-kick': 'Jump kick', guard: 'Guard', 'depth-down': '1', 'depth-up': '2',
  start: 'Space', end: 'Esc' };

// Whether the controls are shown: the person's choice, else a touch screen
// or #touch asks for them.
export function wanted() {
  if (settings.shown !== null) return settings.shown;
  return /(^|[#&])touch($|&)/.test(location.hash.slice(1)) || matchMedia('(pointer: coarse)').matches;
}

// The fighters people play: both when two share the screen, else the first
// the computer leaves.
function players() {
  const free = ['a', 'b'].filter((f) => !machine.computer[f]);
  return settings.two ? free : free.slice(0, 1);
}

function element(tag, className, control, text) {
  const e = document.createElement(tag);
  e.className = className;
  if (control) e.dataset.control = control;
  if (text) e.textContent = text;
  return e;
}

// A touch button of `fighter`'s group at place `name`, named and labelled
// by the first game key bound to it.
function place(className, fighter, name) {
  const [key] = touchKeys(fighter, name);
  const e = element('div', key ? className : `${className} unbound`, key && `${fighter} ${key}`, key ? labels[key] : '\u00b7');
  e.dataset.fighter = fighter;
  e.dataset.touch = name;
  return e;
}

// A small button of the page's own (hide the controls, leave the filled
// window), not a game key.
function action(name, text) {
  const e = element('div', `small action ${name}`, null, text);
  e.dataset.action = name;
  return e;
}

function dpad(fighter) {
  const d = element('div', 'dpad');
  d.dataset.fighter = fighter;
  d.append(place('walk', fighter, 'dpad-left'), place('walk', fighter, 'dpad-right'));
  return d;
}

function buttons(fighter) {
  const g = element('div', 'strikes');
  for (const name of strikes) g.append(place('button', fighter, name));
  return g;
}

// The groups made again for the fighters played: one player's d-pad on the
// left and buttons on the right (mirrored when left-handed); two players
// each on their own side, A on the left.
export function build() {
  const left = $('touch-left'), right = $('touch-right');
  left.replaceChildren();
  right.replaceChildren();
  const who = players(), first = who[0] || 'a';
  const top = (...items) => { const row = element('div', 'smalls'); row.append(...items); return row; };
  left.append(top(place('small', first, 'top-left'), action('hide', 'Hide')));
  right.append(top(action('window', 'Exit'), place('small', first, 'top-right')));
  if (who.length === 1) {
    const [pad, strike] = [dpad(who[0]), buttons(who[0])];
    (settings.left ? right : left).append(pad);
    (settings.left ? left : right).append(strike);
  } else {
    for (const [side, f] of [[left, who[0]], [right, who[1]]]) {
      const group = element('div', 'pair');
      group.append(...(settings.left ? [buttons(f), dpad(f)] : [dpad(f), buttons(f)]));
      side.append(group);
    }
  }
  release();
}

// ---- touches ------------------------------------------------------------------

const touches = new Map();  // touch id -> { controls: [...] }: the places it holds down, 'a button-1'

// What a touch on the d-pad presses: the side it lies on by its angle from
// the centre; within a small circle at the centre, or straight up or down,
// nothing.
function walks(pad, x, y) {
  const r = pad.getBoundingClientRect(), dx = x - (r.left + r.width / 2), dy = y - (r.top + r.height / 2);
  if (Math.hypot(dx, dy) < r.width * 0.12) return [];
  const angle = Math.abs(Math.atan2(dy, dx) * 180 / Math.PI);  // 0 right, 180 left
  const f = pad.dataset.fighter;
  if (angle < 67.5) return [`${f} dpad-right`];
  if (angle > 112.5) return [`${f} dpad-left`];
  return [];
}

// A place held down or let go: every game key bound to it.
function press(at, down) {
  const [fighter, name] = at.split(' ');
  for (const key of touchKeys(fighter, name))
    hold('touch', gameCode(fighter, key), down);  // one holder for every touch: held while any holds
  const e = document.querySelector(`#stage [data-fighter="${fighter}"][data-touch="${name}"]`);
  if (e) e.classList.toggle('down', down);
}

// The place an element of the controls stands for, 'a button-1'.
const placeOf = (e) => `${e.dataset.fighter} ${e.dataset.touch}`;

// A touch's controls now: those it held let go, those it holds pressed.
function change(id, controls) {
  const before = touches.has(id) ? touches.get(id).controls : [];
  touches.set(id, { ...touches.get(id), controls });
  for (const c of before) if (!controls.includes(c) && !heldByOther(id, c)) press(c, false);
  for (const c of controls) if (!before.includes(c) && !heldByOther(id, c)) press(c, true);
}
const heldByOther = (id, c) => [...touches].some(([other, t]) => other !== id && t.controls.includes(c));

function started(e) {
  if (!shown()) return;
  e.preventDefault();
  for (const t of e.changedTouches) {
    const target = document.elementFromPoint(t.clientX, t.clientY);
    const act = target && target.closest('[data-action]');
    if (act) { actions[act.dataset.action](); continue; }
    const pad = target && target.closest('.dpad');
    const button = target && target.closest('[data-touch]');
    // The controls panel waits for a touch button: this one is bound.
    const taker = touchWanted();
    if (taker && (button || pad)) {
      const [at] = pad ? walks(pad, t.clientX, t.clientY) : [placeOf(button)];
      if (at) taker(at.split(' ')[1]);
      continue;
    }
    touches.set(t.identifier, { pad, controls: [] });
    if (pad) change(t.identifier, walks(pad, t.clientX, t.clientY));
    else if (button) change(t.identifier, [placeOf(button)]);
  }
}

function moved(e) {
  if (!shown()) return;
  e.preventDefault();
  for (const t of e.changedTouches) {
    const held = touches.get(t.identifier);
    if (held && held.pad) change(t.identifier, walks(held.pad, t.clientX, t.clientY));
  }
}

function ended(e) {
  if (!touches.size) return;
  e.preventDefault();
  for (const t of e.changedTouches) {
    if (!touches.has(t.identifier)) continue;
    change(t.identifier, []);
    touches.delete(t.identifier);
  }
}

// Every touch forgotten and its keys let go (the page lost the focus).
function release() {
  for (const id of [...touches.keys()]) change(id, []);
  touches.clear();
}

// ---- haptics ------------------------------------------------------------------

// A short vibration when a fighter a person plays lands a hit or takes
// one: when either fighter's power drops.
let powers = [0, 0];
function feel() {
  const M = machine.M, now = [M._z20_web_power(0), M._z20_web_power(1)];
  const hit = now.some((p, i) => p < powers[i]);
  powers = now;
  if (hit && settings.haptics && shown() && players().length && navigator.vibrate) navigator.vibrate(30);
}

// ---- showing ------------------------------------------------------------------

export const shown = () => document.body.classList.contains('touch');

export function show(on) {
  document.body.classList.toggle('touch', on);
  $('touch-shown').textContent = on ? 'Hide touch controls' : 'Touch controls';
  if (!on) release();
}

export function choose(changes) {
  Object.assign(settings, changes);
  keep();
  if ('shown' in changes) show(wanted());
  build();
  window.dispatchEvent(new Event('resize'));
}

const actions = {
  hide: () => choose({ shown: false }),
  window: () => fill(false),
};

// Full screen: the Fullscreen API where the browser has it; where it has
// not (iPhone), the stage fills the window instead.
export function fill(on) {
  const stage = $('stage');
  if (on && stage.requestFullscreen) return stage.requestFullscreen();
  if (!on && document.fullscreenElement) return document.exitFullscreen();
  document.body.classList.toggle('filled', on);
  window.dispatchEvent(new Event('resize'));
  return Promise.resolve();
}

export function listen() {
  const stage = $('stage');
  for (const [type, fn] of [['touchstart', started], ['touchmove', moved], ['touchend', ended], ['touchcancel', ended]])
    stage.addEventListener(type, fn, { passive: false });
  stage.addEventListener('click', (e) => {
    const act = e.target.closest && e.target.closest('[data-action]');
    if (act) actions[act.dataset.action]();
    const button = e.target.closest && e.target.closest('[data-touch]');
    if (button && touchWanted()) touchWanted()(button.dataset.touch);
  });
  onLetGo(release);
  onBindings(build);
  on('started', build);
  on('ticked', feel);
  $('touch-shown').addEventListener('click', () => choose({ shown: !shown() }));
  for (const [id, key] of [['touch-left-handed', 'left'], ['touch-two', 'two'], ['touch-haptics', 'haptics']]) {
    $(id).checked = settings[key];
    $(id).addEventListener('change', (e) => choose({ [key]: e.target.checked }));
  }
  show(wanted());
  build();
}
