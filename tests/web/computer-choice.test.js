// The computer's part as the page's interface takes it from a caller: the
// forms it understands, and everything else refused before the module sees it.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { choice } = require('../../hosts/web/computer.js');

test('who, level and seed in each form', () => {
  const cases = [
    [['b'], { a: 0, b: 3, seed: '0' }],
    [['B', 5], { a: 0, b: 5, seed: '0' }],
    [['a', '1', '42'], { a: 1, b: 0, seed: '42' }],
    [['both', 2, 7], { a: 2, b: 2, seed: '7' }],
    [['none', undefined, 9], { a: 0, b: 0, seed: '9' }],
    [[{ a: 2, b: 5, seed: 7n }], { a: 2, b: 5, seed: '7' }],
    [[{ b: true }], { a: 0, b: 3, seed: '0' }],
    [[{ a: 0, b: null, seed: '18446744073709551615' }], { a: 0, b: 0, seed: '18446744073709551615' }],
    [[{ a: 4, seed: ' 12 ' }], { a: 4, b: 0, seed: '12' }],
  ];
  for (const [args, want] of cases) assert.deepEqual(choice(...args), want, JSON.stringify(args, (k, v) => (typeof v === 'bigint' ? `${v}n` : v)));
});

test('sides, levels, seeds and options it does not know are refused', () => {
  const refused = [
    ['c'], [''], [undefined], [3], [['b']], ['b', 0], ['b', 6], ['b', 2.5], ['b', '3x'], ['b', '10'], ['b', -1],
    ['b', NaN], ['b', 3, -1], ['b', 3, 1.5], ['b', 3, 2 ** 60], ['b', 3, '18446744073709551616'], ['b', 3, '0x10'],
    ['b', 3, '1e3'], ['b', 3, -1n], ['b', 3, {}], [{ b: 6 }], [{ a: '' }], [{ a: 'x' }], [{ b: 3, level: 5 }],
    [{ b: 3, seed: 'seven' }], [{ toString: () => 'b' }],
  ];
  for (const args of refused) assert.throws(() => choice(...args), /level|seed|plays|option/, String(args));
});
