// The page's keyboard against the window's: every key of the window's table
// (platform/window/keyboard.cpp, read here) is the same PC key in the page's
// table under its KeyboardEvent.code; and in the system's Chromium, real key
// events give the machine (the page's record of every byte it got) the
// window's bytes for every key, made by the module's encoder: the special
// keys, repeats, each held key let go once, all at once when the page loses
// the focus, and a key held by the keyboard and a touch at once.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const kb = require('../../platform/web/keyboard.js');
const s = require('./support.js');

// SDL's scancode names whose KeyboardEvent.code does not follow from the name.
const named = {
  ESCAPE: 'Escape', MINUS: 'Minus', EQUALS: 'Equal', BACKSPACE: 'Backspace', TAB: 'Tab',
  LEFTBRACKET: 'BracketLeft', RIGHTBRACKET: 'BracketRight', RETURN: 'Enter', LCTRL: 'ControlLeft',
  SEMICOLON: 'Semicolon', APOSTROPHE: 'Quote', GRAVE: 'Backquote', LSHIFT: 'ShiftLeft', BACKSLASH: 'Backslash',
  NONUSHASH: 'IntlHash', COMMA: 'Comma', PERIOD: 'Period', SLASH: 'Slash', RSHIFT: 'ShiftRight',
  KP_MULTIPLY: 'NumpadMultiply', LALT: 'AltLeft', SPACE: 'Space', CAPSLOCK: 'CapsLock', NUMLOCKCLEAR: 'NumLock',
  SCROLLLOCK: 'ScrollLock', KP_MINUS: 'NumpadSubtract', KP_PLUS: 'NumpadAdd', KP_PERIOD: 'NumpadDecimal',
  NONUSBACKSLASH: 'IntlBackslash', INTERNATIONAL1: 'IntlRo', INTERNATIONAL3: 'IntlYen', KP_ENTER: 'NumpadEnter',
  RCTRL: 'ControlRight', KP_DIVIDE: 'NumpadDivide', RALT: 'AltRight', HOME: 'Home', UP: 'ArrowUp',
  PAGEUP: 'PageUp', LEFT: 'ArrowLeft', RIGHT: 'ArrowRight', END: 'End', DOWN: 'ArrowDown', PAGEDOWN: 'PageDown',
  INSERT: 'Insert', DELETE: 'Delete', LGUI: 'MetaLeft', RGUI: 'MetaRight', APPLICATION: 'ContextMenu',
};
function domCode(sdl) {
  if (named[sdl]) return named[sdl];
  if (/^[A-Z]$/.test(sdl)) return `Key${sdl}`;
  if (/^[0-9]$/.test(sdl)) return `Digit${sdl}`;
  if (/^KP_[0-9]$/.test(sdl)) return `Numpad${sdl.slice(3)}`;
  if (/^F[0-9]+$/.test(sdl)) return sdl;
  throw new Error(`no KeyboardEvent.code for SDL_SCANCODE_${sdl}`);
}

const source = fs.readFileSync(path.resolve(__dirname, '../../platform/window/keyboard.cpp'), 'utf8');
const windowKeys = [...source.matchAll(/\b(plain|grey)\(SDL_SCANCODE_(\w+), 0x([0-9A-Fa-f]{2})\)/g)].map((m) => ({
  code: domCode(m[2]), grey: m[1] === 'grey', byte: parseInt(m[3], 16),
}));

test('every key of the window is the same PC key in the page; the special keys; keys the PC has not', () => {
  assert.ok(windowKeys.length > 100, `the window's table was read (${windowKeys.length} keys)`);
  for (const k of windowKeys)
    assert.deepEqual(kb.pcKey(k.code), { kind: k.grey ? kb.kinds.grey : kb.kinds.plain, code: k.byte }, k.code);
  assert.deepEqual(kb.pcKey('PrintScreen'), { kind: kb.kinds.printScreen, code: 0x37 });
  assert.deepEqual(kb.pcKey('Pause'), { kind: kb.kinds.pause, code: 0x45 });
  assert.deepEqual(kb.pcKey('Numpad4'), { kind: kb.kinds.plain, code: 0x4B }, 'fighter B\'s first strike, never the grey Left');
  // No inherited property ('constructor') is taken for a key.
  for (const code of ['AudioVolumeUp', '', 'constructor']) assert.equal(kb.pcKey(code), null, code);
});

test('the game keys keep their browser defaults back, the others do not', () => {
  for (const code of ['Space', 'Escape', 'KeyF', 'Numpad4', 'ArrowDown', 'Digit1']) assert.ok(kb.isGameKey(code), code);
  for (const code of ['F5', 'F12', 'Tab', 'KeyQ']) assert.ok(!kb.isGameKey(code), code);
});

// ---- in Chromium, with real key events --------------------------------------

const web = s.session();

// Keys puppeteer's keyboard has no name for, typed by their place over the
// DevTools protocol as it types the others.
const byPlace = { IntlBackslash: '\\', IntlRo: '\\', IntlYen: '\u00a5' };

// The page paused in the attract loop (on a phone's screen, with touch, if
// `phone`), and its key events: the browser's own reaction to a key (Tab's
// focus move) held back by a listener of the test's before the page's own
// sees the key, so that every key reaches the body.
async function paused(phone = false) {
  const page = await web.open();
  if (phone) {
    await page.setViewport({ width: 844, height: 390, isMobile: true, hasTouch: true });  // loads the page again
    await page.waitForFunction(() => window.z20 && window.z20.ready && document.body.classList.contains('touch'));
  }
  await page.evaluate(() => {
    z20.pause(true);
    for (const type of ['keydown', 'keyup']) document.addEventListener(type, (e) => e.preventDefault());
  });
  const cdp = await page.createCDPSession();
  page.key = async (code, down) => {
    if (!byPlace[code]) await (down ? page.keyboard.down(code) : page.keyboard.up(code));
    else await cdp.send('Input.dispatchKeyEvent', { type: down ? 'rawKeyDown' : 'keyUp', code, key: byPlace[code] });
  };
  return page;
}

// The bytes the machine got at each tick, by the page's record.
async function recorded(page) {
  const record = await page.evaluate(() => z20.record());
  return record.split('\n').filter((l) => /^\d+ /.test(l)).map((l) => l.split(' ').slice(1).map((b) => parseInt(b, 16)));
}

// What the events of `act` send: one tick stepped after them, the bytes the
// machine got at it.
async function sent(page, act) {
  const before = (await recorded(page)).length;
  await act();
  await page.evaluate(() => z20.step());
  const after = await recorded(page);
  assert.ok(after.length <= before + 1, 'one tick stepped');
  return after.length > before ? after[before] : [];
}

const hex = (bytes) => bytes.map((b) => b.toString(16).padStart(2, '0')).join(' ');

test('every key of the window, pressed and let go in the page, sends the window\'s make and break bytes', async () => {
  const page = await paused();
  // The page leaves Ctrl and the Windows keys to the browser's shortcuts
  // (their events come with ctrlKey or metaKey); Chromium knows the key
  // beside Enter of ISO keyboards by one place, Backslash, never IntlHash.
  // Esc ends the game: last.
  const aside = new Set(['ControlLeft', 'ControlRight', 'MetaLeft', 'MetaRight', 'IntlHash']);
  const keys = windowKeys.filter((k) => !aside.has(k.code)).sort((a, b) => (a.code === 'Escape') - (b.code === 'Escape'));
  const got = {}, want = {};
  for (const k of keys) {
    const prefix = k.grey ? [0xE0] : [];
    want[k.code] = hex([...prefix, k.byte, ...prefix, k.byte | 0x80]);
    got[k.code] = hex(await sent(page, async () => { await page.key(k.code, true); await page.key(k.code, false); }));
  }
  assert.deepEqual(got, want);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('the special keys, the keypad whatever NumLock says, and keys the PC has not', async () => {
  const page = await paused();
  const cases = [
    ['PrintScreen', [0xE0, 0x2A, 0xE0, 0x37], [0xE0, 0xB7, 0xE0, 0xAA]],
    ['Pause', [0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5], []],
    ['Numpad4', [0x4B], [0xCB]],  // fighter B's first strike, never the grey Left
    ['ArrowLeft', [0xE0, 0x4B], [0xE0, 0xCB]],
    ['NumpadEnter', [0xE0, 0x1C], [0xE0, 0x9C]],
    ['AudioVolumeUp', [], []],
  ];
  for (const [code, make, brk] of cases) {
    assert.deepEqual(await sent(page, () => page.key(code, true)), make, `${code} make`);
    assert.deepEqual(await sent(page, () => page.key(code, false)), brk, `${code} break`);
  }
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('held keys: repeats send the make again, each key is let go once, all at once on blur', async () => {
  const page = await paused();
  // Another tab brought to the front and closed: the page is hidden and
  // loses the focus meanwhile.
  const leave = async () => {
    const other = await page.browser().newPage();
    await other.bringToFront();
    await page.waitForFunction(() => document.hidden, { polling: 20 });
    await other.close();
    await page.bringToFront();
  };
  const events = async () => {
    await page.key('KeyF', true);
    await page.key('KeyF', true);  // the typematic repeat
    await page.key('ArrowUp', true);
    await page.key('Pause', true);
    await page.key('Pause', false);
    await page.key('KeyV', false);  // a key never pressed sends nothing
    await leave();
    await page.key('KeyF', false);  // let go already
    await page.key('ArrowUp', false);
  };
  assert.equal(hex(await sent(page, events)), '21 21 e0 48 e1 1d 45 e1 9d c5 a1 e0 c8', 'Pause is not held');
  assert.deepEqual(await sent(page, leave), [], 'nothing left to let go');
  assert.deepEqual(page.errors, []);
  await page.close();
});

// A game key of fighter A held by the keyboard and by a touch on its touch
// button: down with its first holder, up with its last, whichever it is.
test('a key held by the keyboard and a touch goes down with the first and up with the last', async () => {
  const page = await paused(true);
  const cdp = await page.createCDPSession();
  const r = await page.$eval('[data-control="a first-strike"]', (e) => { const b = e.getBoundingClientRect(); return [b.x + b.width / 2, b.y + b.height / 2]; });
  const touch = (down) => cdp.send('Input.dispatchTouchEvent', { type: down ? 'touchStart' : 'touchEnd', touchPoints: [{ x: r[0], y: r[1], id: 1 }] });
  const steps = [
    ['the keyboard presses F', () => page.key('KeyF', true), '21'],
    ['a touch holds it too', () => touch(true), ''],
    ['the keyboard lets go', () => page.key('KeyF', false), ''],
    ['the touch lets go', () => touch(false), 'a1'],
    ['a touch holds it', () => touch(true), '21'],
    ['the keyboard presses it too', () => page.key('KeyF', true), ''],
    ['the keyboard lets go', () => page.key('KeyF', false), ''],
    ['the touch lets go', () => touch(false), 'a1'],
  ];
  for (const [what, act, bytes] of steps) assert.equal(hex(await sent(page, act)), bytes, what);
  assert.deepEqual(page.errors, []);
  await page.close();
});
