// The page's build of the z20 command, run by node on the real file system,
// plays a whole match from a key schedule exactly as the native command.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const s = require('./support.js');

const nodeBuild = path.resolve(s.site, '../hosts/web/z20_node.js');

test('a match under node gives the native trace, output and exit status', () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'z20-node-'));
  // Space, both fighters walking and striking, fighter A's depth key, Esc.
  fs.writeFileSync(path.join(dir, 'keys'),
    '20 39\n24 b9\n40 2f 4f\n60 af cf\n70 21 4b\n74 a1 cb\n90 03\n92 83\n100 e0 4b\n110 e0 cb\n300 01\n302 81\n');
  const run = (cmd, args, trace) => spawnSync(cmd, [...args, '--headless', '--data', path.join(s.site, 'set'),
    '--keys', path.join(dir, 'keys'), '--trace', path.join(dir, trace)], { encoding: 'utf8' });
  const native = run(s.native, [], 'native');
  const wasm = run(process.execPath, ['--no-experimental-fetch', nodeBuild], 'wasm');
  assert.equal(native.status, 0, native.stderr);
  assert.equal(wasm.status, native.status, wasm.stderr);
  assert.equal(wasm.stdout, native.stdout);
  const trace = (name) => fs.readFileSync(path.join(dir, name), 'utf8');
  assert.ok(trace('native').split('\n').length > 300);
  assert.equal(trace('wasm'), trace('native'));
  fs.rmSync(dir, { recursive: true, force: true });
});
