// The machine's states: kept in the browser's storage and taken back, and
// state files of the z20 command (docs/STATES.md) made and loaded.
import { download, say } from './ui.js';
import { machine, goOn, str } from './machine.js';
import { letGo } from './input.js';

const maxStateBytes = 96 << 20;
const stateHeaderBytes = 48;

// States are kept in the browser's IndexedDB (a state is megabytes: more
// than localStorage holds), one slot per page's origin.
function store(mode, act) {
  return new Promise((resolve, reject) => {
    const open = indexedDB.open('z20', 1);
    open.onupgradeneeded = () => open.result.createObjectStore('states');
    open.onerror = () => reject(open.error);
    open.onsuccess = () => {
      const tx = open.result.transaction('states', mode), req = act(tx.objectStore('states'));
      tx.oncomplete = () => { open.result.close(); resolve(req.result); };
      tx.onerror = () => { open.result.close(); reject(tx.error); };
    };
  });
}

// The module's states are stored uncompressed (it has no zlib): the
// browser's own gzip makes them small for the storage, and its zlib
// ('deflate') packs and unpacks the payload of a state file of the z20
// command. At most `limit` bytes come out.
async function squeeze(bytes, how, format = 'gzip', limit = maxStateBytes) {
  const stream = new Blob([bytes]).stream().pipeThrough(how === 'pack' ? new CompressionStream(format) : new DecompressionStream(format));
  const reader = stream.getReader(), parts = [];
  let total = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    total += value.length;
    if (total > limit) { reader.cancel(); throw new Error('the state is too large'); }
    parts.push(value);
  }
  const out = new Uint8Array(total);
  let at = 0;
  for (const p of parts) { out.set(p, at); at += p.length; }
  return out;
}

export async function saveState() {
  const M = machine.M, ptr = M._z20_web_save();
  if (!ptr) return say(`cannot save the state: ${str(M._z20_web_why())}`, true);
  const bytes = M.HEAPU8.slice(ptr, ptr + M._z20_web_state_size()), pass = M._z20_web_pass();
  try {
    const packed = await squeeze(bytes, 'pack');
    await store('readwrite', (s) => s.put(packed, 'state'));
    say(`state of pass ${pass} saved (${packed.length} bytes)`);
  } catch (err) {
    say(`cannot keep the state in the browser's storage: ${err.message}`, true);
  }
}

export async function loadState() {
  const M = machine.M;
  let bytes;
  try { bytes = await store('readonly', (s) => s.get('state')); } catch (err) {
    return say(`cannot read the browser's storage: ${err.message}`, true);
  }
  if (!(bytes instanceof Uint8Array)) return say('no state saved in this browser', true);
  try { bytes = await squeeze(bytes, 'unpack'); } catch (err) { return say(`cannot load the state: ${err.message}`, true); }
  const ptr = M._z20_web_state_buffer(bytes.length);
  if (!ptr) return say('the saved state is too large', true);
  M.HEAPU8.set(bytes, ptr);
  letGo();
  M._z20_web_load();
  loaded('the state');
}

// After a load: what went wrong, or the game going on from there.
function loaded(what) {
  const M = machine.M, why = str(M._z20_web_why());
  if (why) return say(`cannot load ${what}: ${why}`, true);
  goOn();
  say(`state of pass ${M._z20_web_pass()} loaded`);
}

// A state file's payload packed by the browser's zlib, from the file as the
// module makes it (its payload stored as it is).
export const packPayload = (stored) => squeeze(stored.slice(stateHeaderBytes), 'pack', 'deflate');

// A state file's payload unpacked by the browser's zlib, up to the size its
// header gives; none when it does not unpack.
export async function unpackPayload(file) {
  if (file.length < stateHeaderBytes) return new Uint8Array(0);
  const head = new DataView(file.buffer, file.byteOffset, stateHeaderBytes);
  const size = Math.min(Number(head.getBigUint64(32, true)), maxStateBytes);
  try { return await squeeze(file.subarray(stateHeaderBytes), 'unpack', 'deflate', size); } catch {
    return new Uint8Array(0);
  }
}

// State files of the z20 command: the header and payload as the module
// makes them, the payload packed by the browser's zlib; the file downloaded
// unless `save` is false. Resolves to the file's bytes.
export async function exportState(save = true) {
  const M = machine.M, ptr = M._z20_web_save();
  if (!ptr) return say(`cannot save the state: ${str(M._z20_web_why())}`, true);
  const pass = M._z20_web_pass();
  const packed = await packPayload(M.HEAPU8.subarray(ptr, ptr + M._z20_web_state_size()));
  M.HEAPU8.set(packed, M._z20_web_payload_buffer(packed.length));
  const file = M._z20_web_seal();
  if (!file) return say(`cannot save the state: ${str(M._z20_web_why())}`, true);
  const bytes = M.HEAPU8.slice(file, file + M._z20_web_state_size());
  if (save) download(new Blob([bytes], { type: 'application/octet-stream' }), `z20-pass${pass}.state`);
  say(`state of pass ${pass} saved as a file (${bytes.length} bytes)`);
  return bytes;
}

// A state file of the z20 command (a File, a Blob or bytes) loaded: its
// payload unpacked by the browser's zlib up to the size its header gives.
export async function importState(source) {
  const M = machine.M;
  const bytes = source instanceof Uint8Array ? source : new Uint8Array(await new Blob([source]).arrayBuffer());
  if (bytes.length > maxStateBytes + stateHeaderBytes) return say('cannot load the state file: it is far too large', true);
  // None: the module says what is wrong with the file.
  const payload = await unpackPayload(bytes);
  const at = M._z20_web_state_buffer(bytes.length), pat = M._z20_web_payload_buffer(payload.length);
  if ((bytes.length && !at) || (payload.length && !pat)) return say('cannot load the state file: it is too large', true);
  if (bytes.length) M.HEAPU8.set(bytes, at);
  if (payload.length) M.HEAPU8.set(payload, pat);
  letGo();
  M._z20_web_load_file();
  loaded('the state file');
}
