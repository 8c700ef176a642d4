// The computer's part as the page and its interface take it: who it plays,
// at what level, with what seed, checked before the module sees it (the
// module checks again). Loads in a page (as z20Computer) and in node.
(function (root) {
  'use strict';

  const levelMin = 1, levelMax = 5, levelDefault = 3;
  const seedMax = (1n << 64n) - 1n;

  // A level 1..5, true for the default level; with `none` allowed, 0 for
  // undefined, null, false or 0 (a person plays that fighter).
  function level(value, what, none) {
    if (none && (value === undefined || value === null || value === false || value === 0)) return 0;
    if (value === true || (!none && value === undefined)) return levelDefault;
    const n = typeof value === 'string' && /^[0-9]$/.test(value.trim()) ? Number(value) : value;
    if (!Number.isInteger(n) || n < levelMin || n > levelMax)
      throw new RangeError(`${what}: the level is a whole number from ${levelMin} to ${levelMax}, not ${String(value)}`);
    return n;
  }

  // A seed 0..2^64-1 from a whole number, a BigInt or decimal digits, as digits.
  function seed(value) {
    if (value === undefined || value === null || value === '') return '0';
    let n = null;
    if (typeof value === 'bigint') n = value;
    else if (typeof value === 'number' && Number.isSafeInteger(value)) n = BigInt(value);
    else if (typeof value === 'string' && /^[0-9]{1,20}$/.test(value.trim())) n = BigInt(value.trim());
    if (n === null || n < 0n || n > seedMax)
      throw new RangeError(`the seed is a whole number from 0 to ${seedMax}, not ${String(value)}`);
    return n.toString();
  }

  // The choice from the interface's arguments: ('b'), ('b', 5), ('both', 2, 7),
  // ('none'), or ({ a: 2, b: 5, seed: 7 }). Gives { a, b, seed }: each
  // fighter's level (0: a person plays it) and the seed's digits.
  function choice(who, lvl, sd) {
    if (who && typeof who === 'object') {
      for (const key of Object.keys(who))
        if (!['a', 'b', 'seed'].includes(key)) throw new TypeError(`no computer's option ${key} (a, b, seed)`);
      return { a: level(who.a, 'a', true), b: level(who.b, 'b', true), seed: seed(who.seed) };
    }
    const sides = { none: [0, 0], a: [1, 0], b: [0, 1], both: [1, 1], ab: [1, 1] };
    const side = typeof who === 'string' ? who.trim().toLowerCase() : '';
    if (!Object.prototype.hasOwnProperty.call(sides, side))
      throw new TypeError(`the computer plays 'a', 'b', 'both' or 'none', not ${String(who)}`);
    const [a, b] = sides[side];
    const l = side === 'none' ? 0 : level(lvl, side, false);
    return { a: a * l, b: b * l, seed: seed(sd) };
  }

  const api = { choice, levelMin, levelMax, levelDefault };
  if (typeof module === 'object' && module.exports) module.exports = api;
  else root.z20Computer = api;
})(this);
