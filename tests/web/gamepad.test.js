// The page's pads: players by the order pads come, the window's map handed
// in, the stick's hysteresis, what an unplugged pad or a lost focus lets go,
// and the fighters the computer leaves them.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { Pads } = require('../../platform/web/gamepad.js');

// A stand-in for pc::media::pad_code: player * 16 + place + 1.
const padCode = (player, place) => (player < 2 ? player * 16 + place + 1 : 0);
function pad(index, pressed = [], x = 0) {
  const buttons = Array.from({ length: 17 }, (_, b) => ({ pressed: pressed.includes(b) }));
  return { index, connected: true, buttons, axes: [x, 0, 0, 0] };
}

test('buttons by place, in the order the pads came', () => {
  const pads = new Pads(padCode);
  assert.deepEqual(pads.poll([pad(3, [0]), pad(5, [1])]), [3, 16 + 5]);  // A's south, B's east
  assert.deepEqual(pads.poll([pad(3, [0, 9]), pad(5, [])]), [9, 16 + 5 | 0x80]);  // A's start, B lets go
  assert.deepEqual(pads.poll([pad(3, [14, 15, 2, 3, 4, 5, 8]), pad(5)]),
    [3 | 0x80, 9 | 0x80, 1, 2, 4, 6, 7, 8, 10]);
});

test('the left stick walks with hysteresis', () => {
  const pads = new Pads(padCode);
  const cases = [[0.3, []], [0.6, [2]], [0.4, []], [0.3, [2 | 0x80]], [-0.9, [1]], [-0.2, [1 | 0x80]]];
  for (const [x, bytes] of cases) assert.deepEqual(pads.poll([pad(0, [], x)]), bytes, `x ${x}`);
});

test('an unplugged pad lets go and a waiting pad takes its player; blur lets all go', () => {
  const pads = new Pads(padCode);
  pads.poll([pad(0, [0]), pad(1, [0]), pad(2, [0])]);
  assert.deepEqual(pads.poll([pad(1, [0]), pad(2, [0])]), [3 | 0x80, 3], 'A let go, the third pad plays A');
  assert.deepEqual(pads.releaseAll(), [3 | 0x80, 19 | 0x80]);
  assert.deepEqual(pads.poll([pad(1, [0]), pad(2, [0])]), [3, 19], 'held again after the focus came back');
});

test('pads play only the fighters the computer does not', () => {
  const pads = new Pads(padCode);
  assert.deepEqual(pads.allow([false, true]), []);
  assert.deepEqual(pads.poll([pad(0, [0]), pad(1, [0])]), [19], 'the one pad plays B; the second waits');
  assert.deepEqual(pads.allow([true, false]), [19 | 0x80], 'B is the computer\'s now: its pad lets go');
  assert.deepEqual(pads.poll([pad(0, [0]), pad(1, [0])]), [3], 'a pad plays A, the other waits');
  assert.deepEqual(pads.allow([true, true]), []);
  assert.deepEqual(pads.poll([pad(0, [0]), pad(1, [0])]), [19], 'the waiting pad takes B');
});
