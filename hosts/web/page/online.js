// Online play: a room in the lobby (docs/LOBBY.md), the other player
// reached by a pair of WebRTC data channels through the lobby's STUN/TURN
// servers, or by the lobby's relay when no such path opens in time, and the
// module's netplay session stepped from the page's frames (machine.js).
import { say } from './ui.js';
import * as machine from './machine.js';
import { packPayload, unpackPayload } from './states.js';

// No data channel open after this long: the lobby's relay carries the match.
const relayAfterMs = 5000;
// The module's ways to the other player (hosts/web/online/channels.h).
const PATH = { unordered: 1, reliable: 2, relay: 3 };
// The lobby's frame of a room's hello and the lobby's protocol from which it
// takes one (hosts/common/relay_frames.h): an older lobby takes it for a fault.
const HELLO_KIND = 4, HELLO_PROTOCOL = 2;

export const online = {
  state: 'idle',  // idle, waiting, connected, ended
  path: null,     // direct, turn, relay
  side: null,     // a (the room's creator) or b
  code: null,
  link: null,
  rtt_ms: 0,
  rollback: 0,
  message: '',
  policy: 'all',
  settings: { inputDelay: 0, rollback: 8 },
  keys: '',  // the local player's keys at ticks, for tests and tools (the --keys format)
};

let lobby = null;       // the WebSocket, and what waits on its answers
let peer = null;        // the RTCPeerConnection and its channels
let relayTimer = 0, statsTimer = 0, pingTimer = 0;
const listeners = [];
export const onChange = (fn) => listeners.push(fn);
const changed = () => { for (const fn of listeners) fn(online); };

// The lobby's WebSocket beside the page (ws:// or wss:// as the page came),
// or the one given.
export function lobbyAddress(given) {
  const url = new URL(given || 'lobby', location.href);
  if (url.protocol === 'https:') url.protocol = 'wss:';
  else if (url.protocol === 'http:') url.protocol = 'ws:';
  url.hash = '';
  return url.href;
}

function send(message) {
  if (lobby && lobby.ws.readyState === WebSocket.OPEN) lobby.ws.send(JSON.stringify(message));
}

// Opens the lobby's connection; resolves once it has said welcome.
function connect(address) {
  if (lobby) lobby.ws.close(1000);
  return new Promise((resolve, reject) => {
    const ws = new WebSocket(lobbyAddress(address));
    ws.binaryType = 'arraybuffer';
    lobby = { ws, waiting: null };
    ws.onmessage = (e) => {
      if (typeof e.data !== 'string') { toModule(PATH.relay, e.data); return; }
      let m;
      try { m = JSON.parse(e.data); } catch { return; }
      if (m.type === 'welcome') { online.policy = m.ice_policy; lobby.protocol = m.protocol; resolve(); return; }
      onLobby(m);
    };
    ws.onerror = () => reject(new Error('the lobby cannot be reached'));
    ws.onclose = (e) => { if (lobby && lobby.ws === ws) lobbyLost(e.reason); };
  });
}

// The next answer of the lobby to a request: `kinds` resolve, an error rejects.
function answer(kinds) {
  return new Promise((resolve, reject) => { lobby.waiting = { kinds, resolve, reject }; });
}

function onLobby(m) {
  const w = lobby.waiting;
  if (w && (w.kinds.includes(m.type) || (m.type === 'error' && !online.code))) {
    lobby.waiting = null;
    if (m.type === 'error') w.reject(new Error(m.message));
    else w.resolve(m);
  }
  switch (m.type) {
    case 'created': online.code = m.code; online.link = m.link; online.side = 'a'; set('waiting'); break;
    case 'paired': paired(m); break;
    case 'offer': onOffer(m.sdp); break;
    case 'answer': if (peer) peer.pc.setRemoteDescription({ type: 'answer', sdp: m.sdp }).then(addQueued); break;
    case 'candidate': onCandidate(m); break;
    case 'state-wanted': if (machine.machine.M) machine.machine.M._z20_web_net_state_wanted(); break;
    case 'pong': if (lobby.pingAt) relayRtt(performance.now() - lobby.pingAt); break;
    case 'ended':
      // A match over the data channels needs the lobby no more: it plays on
      // when the lobby itself goes.
      if (online.state === 'connected' && online.path && online.path !== 'relay' && /lobby/.test(m.message)) {
        say(`online: ${m.message}; the match plays on`);
        break;
      }
      end(m.message);
      break;
    case 'error': if (m.fatal) end(m.message); else say(`lobby: ${m.message}`, true); break;
    default: break;
  }
}

function set(state, message) {
  online.state = state;
  if (message !== undefined) online.message = message;
  changed();
}

export async function create({ listed = false, lobby: address, keys = '' } = {}) {
  reset();
  online.keys = keys;
  await connect(address);
  send({ type: 'create', listed: !!listed, game: gameName() });
  const m = await answer(['created']);
  return m.code;
}

export async function join(code, { lobby: address, keys = '' } = {}) {
  reset();
  online.keys = keys;
  await connect(address);
  online.code = String(code).toUpperCase();
  send({ type: 'join', code: online.code });
  online.code = null;  // until the lobby says the room is ours
  const m = await answer(['paired']);
  return m.code;
}

// Watches the room `code`: its match from the confirmed keys its creator
// hands the lobby, about a second behind the players (docs/LOBBY.md).
export async function watch(code, { lobby: address } = {}) {
  reset();
  await connect(address);
  online.code = String(code).toUpperCase();
  // Mid-match, a state of a confirmed tick first (one the creator sends).
  send({ type: 'watch', code: online.code, state: true });
  online.code = null;  // until the lobby gives the seat
  const m = await answer(['watching']);
  online.code = m.code;
  online.side = 'watcher';
  online.path = 'relay';
  set('connected');
  machine.startWatch({ code: m.code });
  pingTimer = setInterval(ping, 1000);
  return m.code;
}

export async function list({ lobby: address } = {}) {
  if (!lobby || lobby.ws.readyState !== WebSocket.OPEN) await connect(address);
  send({ type: 'list' });
  const m = await answer(['rooms']);
  return m.rooms;
}

export function leave() {
  send({ type: 'leave' });
  end('you left the match');
}

export function status() {
  const s = machine.machine.M ? JSON.parse(machine.str(machine.machine.M._z20_web_online_status())) : {};
  if (s.rollback !== undefined) online.rollback = s.rollback;
  if (s.message && !online.message) online.message = s.message;
  if (s.ended && online.state !== 'ended') {
    // A watch the module ended (a room of other game files) gives its seat back.
    if (online.side === 'watcher' && online.state === 'connected') { send({ type: 'leave' }); clearTimers(); }
    set('ended');
  }
  return { state: online.state, path: online.path, side: online.side, rtt_ms: online.rtt_ms,
    rollback: online.rollback, message: online.message, code: online.code };
}

const gameName = () => `z20 ${machine.str(machine.machine.M._z20_web_version())}`;

// The two players met: both machines start from power-on with the session,
// and the creator offers the data channels.
function paired(m) {
  online.code = m.code;
  online.side = m.side;
  set('connected');
  machine.startOnline({ hosting: m.side === 'a', code: m.code, keys: online.keys, ...online.settings });
  // A native z20 has no WebRTC: the relay at once.
  if (m.relay) { useRelay(); pingTimer = setInterval(ping, 1000); return; }
  openPeer(m.ice, m.side === 'a');
  relayTimer = setTimeout(() => { if (!online.path) useRelay(); }, relayAfterMs);
  pingTimer = setInterval(ping, 1000);
}

function openPeer(ice, offering) {
  const pc = new RTCPeerConnection({
    iceServers: (ice && ice.servers) || [],
    iceTransportPolicy: ice && ice.policy === 'relay' ? 'relay' : 'all',
  });
  const channel = (label, id, options) => {
    const c = pc.createDataChannel(label, { negotiated: true, id, ...options });
    c.binaryType = 'arraybuffer';
    c.onmessage = (e) => toModule(id === 0 ? PATH.unordered : PATH.reliable, e.data);
    c.onopen = channelsOpen;
    c.onclose = () => { if (peer && peer.keys === c && online.path !== 'relay') end('the other player left'); };
    return c;
  };
  peer = { pc, queued: [], remoteSet: false };
  peer.keys = channel('keys', 0, { ordered: false, maxRetransmits: 0 });
  peer.sure = channel('sure', 1, { ordered: true });
  pc.onicecandidate = (e) => {
    const c = e.candidate;
    send(c ? { type: 'candidate', candidate: c.candidate, mid: c.sdpMid || undefined,
      mline: c.sdpMLineIndex === null ? undefined : c.sdpMLineIndex } : { type: 'candidate', candidate: '' });
  };
  if (offering) {
    pc.createOffer().then((o) => pc.setLocalDescription(o)).then(() => {
      send({ type: 'offer', sdp: pc.localDescription.sdp });
    }).catch((e) => say(`online: ${e.message}`, true));
  }
}

function onOffer(sdp) {
  if (!peer) return;
  const pc = peer.pc;
  pc.setRemoteDescription({ type: 'offer', sdp }).then(addQueued).then(() => pc.createAnswer())
    .then((a) => pc.setLocalDescription(a)).then(() => send({ type: 'answer', sdp: pc.localDescription.sdp }))
    .catch((e) => say(`online: ${e.message}`, true));
}

// Candidates that come before the other side's description wait for it.
function onCandidate(m) {
  if (!peer) return;
  const c = m.candidate ? { candidate: m.candidate, sdpMid: m.mid, sdpMLineIndex: m.mline } : null;
  if (!peer.remoteSet) { peer.queued.push(c); return; }
  peer.pc.addIceCandidate(c).catch(() => {});
}

function addQueued() {
  peer.remoteSet = true;
  for (const c of peer.queued) peer.pc.addIceCandidate(c).catch(() => {});
  peer.queued = [];
}

async function channelsOpen() {
  if (!peer || peer.keys.readyState !== 'open' || peer.sure.readyState !== 'open' || online.path) return;
  clearTimeout(relayTimer);
  online.path = (await pairKind()) || 'direct';
  machine.machine.M._z20_web_net_path(1);
  send({ type: 'path', path: online.path });
  statsTimer = setInterval(readRtt, 1000);
  changed();
}

// The candidate pair the channels run on: through TURN or not.
async function pairKind() {
  const pair = await selectedPair();
  if (!pair) return null;
  return pair.local.candidateType === 'relay' || pair.remote.candidateType === 'relay' ? 'turn' : 'direct';
}

async function selectedPair() {
  if (!peer) return null;
  const stats = await peer.pc.getStats();
  let pair = null;
  stats.forEach((s) => {
    if (s.type === 'transport' && s.selectedCandidatePairId) pair = stats.get(s.selectedCandidatePairId);
  });
  if (!pair) stats.forEach((s) => { if (s.type === 'candidate-pair' && s.state === 'succeeded' && (s.nominated || s.selected)) pair = s; });
  if (!pair) return null;
  return { pair, local: stats.get(pair.localCandidateId) || {}, remote: stats.get(pair.remoteCandidateId) || {} };
}

async function readRtt() {
  const p = await selectedPair();
  if (p && p.pair.currentRoundTripTime !== undefined) rtt(Math.round(p.pair.currentRoundTripTime * 1000));
}

function rtt(ms) {
  online.rtt_ms = ms;
  if (machine.machine.M) machine.machine.M._z20_web_net_rtt(ms);
}

// Over the relay both players' packets pass the lobby: about twice this
// side's round trip to it.
function relayRtt(ms) { if (online.path === 'relay') rtt(Math.round(2 * ms)); }

function ping() {
  if (!lobby) return;
  lobby.pingAt = performance.now();
  send({ type: 'ping', id: 1 });
}

function useRelay() {
  online.path = 'relay';
  machine.machine.M._z20_web_net_path(2);
  send({ type: 'path', path: 'relay' });
  say('online: no direct or TURN path to the other player; the lobby relays the match');
  changed();
}

// A datagram from the other player, by the data channels or the relay.
function toModule(path, data) {
  const M = machine.machine.M;
  if (!M || !(data instanceof ArrayBuffer) || online.state !== 'connected') return;
  const bytes = new Uint8Array(data);
  const ptr = M._malloc(bytes.length || 1);
  M.HEAPU8.set(bytes, ptr);
  if (online.side === 'watcher') M._z20_web_watch_in(ptr, bytes.length);
  else M._z20_web_net_in(path, ptr, bytes.length);
  M._free(ptr);
}

// What the module's session sends (called from the module).
export function fromModule(path, bytes) {
  const copy = bytes.slice();
  if (path === PATH.relay) {
    if (copy[0] === HELLO_KIND && !(lobby && lobby.protocol >= HELLO_PROTOCOL)) return;
    if (lobby && lobby.ws.readyState === WebSocket.OPEN) lobby.ws.send(copy);
  } else if (peer) {
    const c = path === PATH.unordered ? peer.keys : peer.sure;
    if (c.readyState === 'open') c.send(copy);
  }
}

function lobbyLost(reason) {
  lobby = null;
  if (online.state === 'connected' && online.path !== 'relay' && online.path) return;  // plays on
  end(online.state === 'connected' ? "the lobby's connection was lost" : (reason || 'the lobby closed the connection'));
}

// The match ends: the module's session is told the connection is gone.
function end(message) {
  if (online.state === 'ended' || online.state === 'idle') {
    if (online.state === 'idle') set('ended', message);
    return;
  }
  if (!online.message) online.message = message;
  if (machine.machine.M) machine.machine.M._z20_web_net_close();
  clearTimers();
  set('ended');
  if (peer) { peer.pc.close(); peer = null; }
}

function clearTimers() {
  clearTimeout(relayTimer);
  clearInterval(statsTimer);
  clearInterval(pingTimer);
}

function reset() {
  clearTimers();
  if (peer) { peer.pc.close(); peer = null; }
  Object.assign(online, { state: 'idle', path: null, side: null, code: null, link: null, rtt_ms: 0, rollback: 0, message: '' });
}

machine.on('send', fromModule);

// A state for the room's watchers who came late: the module's session makes
// it at the lobby's asking (state-wanted) and seals it with the payload the
// browser packed; a watcher's the module loads with the payload unpacked.
machine.on('pack', async (stored) => {
  const packed = await packPayload(stored).catch(() => null);
  const M = machine.machine.M, at = M && packed && M._z20_web_net_state_buffer(packed.length);
  if (!at) return;
  M.HEAPU8.set(packed, at);
  M._z20_web_net_state_sealed();
});
machine.on('unpack', async (file) => {
  const payload = await unpackPayload(file), M = machine.machine.M;
  if (!M) return;
  const at = payload.length ? M._z20_web_net_state_buffer(payload.length) : 0;
  if (at) M.HEAPU8.set(payload, at);
  M._z20_web_watch_state(at ? payload.length : 0);
});

// The module's session said it ended (the other player left, silence, the
// program's own end).
machine.on('ended', () => { if (online.state === 'connected') { status(); end(online.message || 'the match ended'); } });
