// The page's game controllers through the Gamepad API, with the window's map
// (pc::media::pad_code, handed in as padCode(player, place)): the first pad
// plays fighter A, the second fighter B (of those the computer does not
// play), a third waits for a free player; a pad unplugged lets go of what it
// held. Pads in the standard layout name their buttons by place, as the
// window's controllers do.
(function (root) {
  'use strict';

  // PadButton's places (platform/media/controls.h) and the standard
  // layout's buttons at them.
  const places = [
    { place: 0, buttons: [14] },  // left: the d-pad's left
    { place: 1, buttons: [15] },  // right
    { place: 2, buttons: [0] },   // south
    { place: 3, buttons: [2] },   // west
    { place: 4, buttons: [1] },   // east
    { place: 5, buttons: [3] },   // north
    { place: 6, buttons: [4] },   // left shoulder
    { place: 7, buttons: [5] },   // right shoulder
    { place: 8, buttons: [9] },   // start
    { place: 9, buttons: [8] },   // back
  ];
  // The left stick pushed past half way walks, and stops once back within
  // about a third, as in the window.
  const stickOn = 16384 / 32768, stickOff = 11000 / 32768;

  class Pads {
    constructor(padCode) {
      this.padCode = padCode;
      this.slots = [null, null];  // { index, codes: Set, stick }
      this.allowed = [true, true];
    }

    // The players pads may take (those the computer does not play); a pad
    // on a player no longer allowed lets go and waits. Gives the bytes.
    allow(players) {
      const out = [];
      this.allowed = [!!players[0], !!players[1]];
      for (let p = 0; p < 2; ++p) {
        const s = this.slots[p];
        if (s && !this.allowed[p]) {
          out.push(...this.changes(s.codes, new Set()));
          this.slots[p] = null;
        }
      }
      return out;
    }

    // The bytes that the pads' changes since the last poll send.
    poll(gamepads) {
      const out = [];
      const present = new Map();
      for (const g of gamepads || []) if (g && g.connected) present.set(g.index, g);
      for (let p = 0; p < 2; ++p) {
        const s = this.slots[p];
        if (s && !present.has(s.index)) {
          out.push(...this.changes(s.codes, new Set()));
          this.slots[p] = null;
        }
      }
      for (const g of present.values()) {
        if (this.slots.some((s) => s && s.index === g.index)) continue;
        const free = this.slots.findIndex((s, p) => !s && this.allowed[p]);
        if (free >= 0) this.slots[free] = { index: g.index, codes: new Set(), stick: 0 };
      }
      for (let p = 0; p < 2; ++p) {
        const s = this.slots[p];
        if (!s) continue;
        const after = this.down(p, s, present.get(s.index));
        out.push(...this.changes(s.codes, after));
        s.codes = after;
      }
      return out;
    }

    down(player, slot, pad) {
      const codes = new Set();
      const pressed = (b) => pad.buttons[b] && pad.buttons[b].pressed;
      for (const { place, buttons } of places) {
        if (buttons.some(pressed)) {
          const code = this.padCode(player, place);
          if (code) codes.add(code);
        }
      }
      const x = pad.axes && pad.axes.length ? pad.axes[0] : 0;
      if (x <= -stickOn) slot.stick = -1;
      else if (x >= stickOn) slot.stick = 1;
      else if (x > -stickOff && x < stickOff) slot.stick = 0;
      if (slot.stick) {
        const code = this.padCode(player, slot.stick < 0 ? 0 : 1);
        if (code) codes.add(code);
      }
      return codes;
    }

    // Breaks first, then makes, each in the order of the codes.
    changes(before, after) {
      const out = [];
      for (const c of [...before].sort((a, b) => a - b)) if (!after.has(c)) out.push(c | 0x80);
      for (const c of [...after].sort((a, b) => a - b)) if (!before.has(c)) out.push(c);
      return out;
    }

    // Every pad lets go of what it holds (the page lost the focus).
    releaseAll() {
      const out = [];
      for (const s of this.slots) if (s) { out.push(...this.changes(s.codes, new Set())); s.codes = new Set(); s.stick = 0; }
      return out;
    }
  }

  const api = { Pads };
  if (typeof module === 'object' && module.exports) module.exports = api;
  else root.z20Gamepad = api;
})(this);
