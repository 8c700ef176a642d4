// The page's keyboard against the window's: every key of the window's table
// (platform/window/keyboard.cpp, read here) sends the same bytes in the page
// under its KeyboardEvent.code, and the held keys are let go once each.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const kb = require('../../platform/web/keyboard.js');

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

test('every key of the window sends the same make and break bytes in the page', () => {
  assert.ok(windowKeys.length > 100, `the window's table was read (${windowKeys.length} keys)`);
  for (const k of windowKeys) {
    const prefix = k.grey ? [0xE0] : [];
    assert.deepEqual(kb.makeBytes(k.code), [...prefix, k.byte], k.code);
    assert.deepEqual(kb.breakBytes(k.code), [...prefix, k.byte | 0x80], k.code);
  }
});

test('the special keys, the keypad whatever NumLock says, and keys the PC has not', () => {
  const cases = [
    ['PrintScreen', [0xE0, 0x2A, 0xE0, 0x37], [0xE0, 0xB7, 0xE0, 0xAA]],
    ['Pause', [0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5], []],
    ['Numpad4', [0x4B], [0xCB]],  // fighter B's first strike, never the grey Left
    ['ArrowLeft', [0xE0, 0x4B], [0xE0, 0xCB]],
    ['NumpadEnter', [0xE0, 0x1C], [0xE0, 0x9C]],
    ['AudioVolumeUp', [], []],
    ['', [], []],
    ['constructor', [], []],  // no inherited property is taken for a key
  ];
  for (const [code, make, brk] of cases) {
    assert.deepEqual(kb.makeBytes(code), make, `${code} make`);
    assert.deepEqual(kb.breakBytes(code), brk, `${code} break`);
  }
});

test('held keys: repeats send the make again, each key is let go once, all at once on blur', () => {
  const held = new kb.HeldKeys();
  assert.deepEqual(held.press('KeyF'), [0x21]);
  assert.deepEqual(held.press('KeyF'), [0x21]);  // the typematic repeat
  assert.deepEqual(held.press('ArrowUp'), [0xE0, 0x48]);
  assert.deepEqual(held.press('Pause'), [0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5]);
  assert.deepEqual(held.release('KeyV'), [], 'a key never pressed sends nothing');
  assert.deepEqual(held.releaseAll(), [0xA1, 0xE0, 0xC8], 'Pause is not held');
  assert.deepEqual(held.release('KeyF'), [], 'already let go');
  assert.deepEqual(held.releaseAll(), []);
});

test('the game keys keep their browser defaults back, the others do not', () => {
  for (const code of ['Space', 'Escape', 'KeyF', 'Numpad4', 'ArrowDown', 'Digit1']) assert.ok(kb.isGameKey(code), code);
  for (const code of ['F5', 'F12', 'Tab', 'KeyQ']) assert.ok(!kb.isGameKey(code), code);
});
