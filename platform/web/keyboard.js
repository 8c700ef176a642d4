// The page's keyboard: keys by their place (KeyboardEvent.code) to the keys
// of the PC's keyboard, as the window's table has them
// (platform/window/keyboard.cpp): the grey keys apart, the keypad whatever
// NumLock says, Print Screen and Pause keys of their own. The module sends
// their set-1 bytes (pc::media's encoder, as every host's). Loads in a page
// (as z20Keyboard) and in node (as a module).
(function (root) {
  'use strict';

  const plain = {
    Escape: 0x01, Digit1: 0x02, Digit2: 0x03, Digit3: 0x04, Digit4: 0x05, Digit5: 0x06, Digit6: 0x07,
    Digit7: 0x08, Digit8: 0x09, Digit9: 0x0A, Digit0: 0x0B, Minus: 0x0C, Equal: 0x0D, Backspace: 0x0E,
    Tab: 0x0F, KeyQ: 0x10, KeyW: 0x11, KeyE: 0x12, KeyR: 0x13, KeyT: 0x14, KeyY: 0x15, KeyU: 0x16,
    KeyI: 0x17, KeyO: 0x18, KeyP: 0x19, BracketLeft: 0x1A, BracketRight: 0x1B, Enter: 0x1C,
    ControlLeft: 0x1D, KeyA: 0x1E, KeyS: 0x1F, KeyD: 0x20, KeyF: 0x21, KeyG: 0x22, KeyH: 0x23,
    KeyJ: 0x24, KeyK: 0x25, KeyL: 0x26, Semicolon: 0x27, Quote: 0x28, Backquote: 0x29,
    ShiftLeft: 0x2A, Backslash: 0x2B, IntlHash: 0x2B, KeyZ: 0x2C, KeyX: 0x2D, KeyC: 0x2E, KeyV: 0x2F,
    KeyB: 0x30, KeyN: 0x31, KeyM: 0x32, Comma: 0x33, Period: 0x34, Slash: 0x35, ShiftRight: 0x36,
    NumpadMultiply: 0x37, AltLeft: 0x38, Space: 0x39, CapsLock: 0x3A, F1: 0x3B, F2: 0x3C, F3: 0x3D,
    F4: 0x3E, F5: 0x3F, F6: 0x40, F7: 0x41, F8: 0x42, F9: 0x43, F10: 0x44, NumLock: 0x45,
    ScrollLock: 0x46,
    Numpad7: 0x47, Numpad8: 0x48, Numpad9: 0x49, NumpadSubtract: 0x4A, Numpad4: 0x4B, Numpad5: 0x4C,
    Numpad6: 0x4D, NumpadAdd: 0x4E, Numpad1: 0x4F, Numpad2: 0x50, Numpad3: 0x51, Numpad0: 0x52,
    NumpadDecimal: 0x53, IntlBackslash: 0x56, F11: 0x57, F12: 0x58, IntlRo: 0x73, IntlYen: 0x7D,
  };
  // The grey keys of the enhanced keyboard.
  const grey = {
    NumpadEnter: 0x1C, ControlRight: 0x1D, NumpadDivide: 0x35, AltRight: 0x38, Home: 0x47,
    ArrowUp: 0x48, PageUp: 0x49, ArrowLeft: 0x4B, ArrowRight: 0x4D, End: 0x4F, ArrowDown: 0x50,
    PageDown: 0x51, Insert: 0x52, Delete: 0x53, MetaLeft: 0x5B, MetaRight: 0x5C, ContextMenu: 0x5D,
  };
  const has = (table, code) => Object.prototype.hasOwnProperty.call(table, code);
  // What a key sends, as the module's encoder knows the kinds
  // (pc::media::KeyKind): one code, a grey key's after E0h, Print Screen's
  // and Pause's sequences of their own.
  const kinds = { plain: 1, grey: 2, printScreen: 3, pause: 4 };

  // The PC's key at a place, { kind, code } (its make code); null for a key
  // the PC keyboard has not. The module makes its bytes.
  function pcKey(code) {
    if (has(plain, code)) return { kind: kinds.plain, code: plain[code] };
    if (has(grey, code)) return { kind: kinds.grey, code: grey[code] };
    if (code === 'PrintScreen') return { kind: kinds.printScreen, code: 0x37 };
    if (code === 'Pause') return { kind: kinds.pause, code: 0x45 };
    return null;
  }

  // The keys that play the game, whose browser defaults (scrolling, the
  // page's find, ...) the page holds back: both fighters' keys, Space, Esc,
  // the depth keys 1 and 2, the keypad and the grey cursor keys.
  const gameCodes = new Set([
    'KeyX', 'KeyV', 'KeyF', 'KeyR', 'KeyS', 'KeyE', 'KeyD', 'KeyC', 'Digit1', 'Digit2', 'Space',
    'Escape', 'Numpad1', 'Numpad2', 'Numpad3', 'Numpad4', 'Numpad5', 'Numpad6', 'Numpad7', 'Numpad8',
    'Numpad9', 'Numpad0', 'NumpadDecimal', 'Home', 'End', 'PageUp', 'PageDown', 'ArrowUp', 'ArrowDown',
    'ArrowLeft', 'ArrowRight', 'Insert', 'Delete',
  ]);
  const isGameKey = (code) => gameCodes.has(code);

  const api = { kinds, pcKey, isGameKey };
  if (typeof module === 'object' && module.exports) module.exports = api;
  else root.z20Keyboard = api;
})(this);
