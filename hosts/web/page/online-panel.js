// The "Play online" controls: create a room (its code and link shown to
// copy), join one by code, from the list of listed rooms or by the page's
// address (#join=CODE), leave; and what the match's connection is doing.
import { $, say } from './ui.js';
import * as online from './online.js';

function settings() {
  const n = (id, lo, hi, d) => {
    const v = Number.parseInt($(id).value, 10);
    return Number.isFinite(v) ? Math.min(hi, Math.max(lo, v)) : d;
  };
  online.online.settings = { inputDelay: n('online-delay', 0, 8, 0), rollback: n('online-rollback', 1, 30, 8) };
}

function show(o) {
  const s = $('online-status');
  if (o.state === 'idle') s.textContent = 'not in a room';
  else if (o.state === 'waiting') s.textContent = `room ${o.code}: waiting for the other player`;
  else if (o.state === 'connected') {
    const how = o.path ? { direct: 'direct', turn: 'through TURN', relay: 'relayed by the lobby' }[o.path] : 'connecting';
    s.textContent = `room ${o.code}: you play fighter ${o.side.toUpperCase()}, connected (${how}), ` +
      `round trip ${o.rtt_ms} ms, last correction ${o.rollback} ticks`;
  } else s.textContent = `the match ended: ${o.message}`;
  $('online-link').textContent = o.state === 'waiting' && o.link ? `send this link: ${o.link}` : '';
  $('online-leave').disabled = o.state !== 'waiting' && o.state !== 'connected';
  $('online-privacy').hidden = o.policy !== 'relay';
}

async function attempt(what) {
  settings();
  try {
    await what();
  } catch (e) {
    say(`online: ${e.message}`, true);
    show(online.online);
  }
}

async function listRooms() {
  const rooms = await online.list();
  const ul = $('online-rooms');
  ul.replaceChildren();
  if (!rooms.length) say('online: no listed room waits for a player');
  for (const r of rooms) {
    const li = document.createElement('li');
    const b = document.createElement('button');
    b.textContent = `join ${r.code}`;
    b.onclick = () => attempt(() => online.join(r.code));
    li.append(b, ` ${r.game}, open for ${r.age_s} s`);
    ul.append(li);
  }
}

// The room in the page's address, once the page runs: joined, or watched.
export function joinFromAddress() {
  const m = /(?:^#|&)(join|watch)=([^&]+)/.exec(location.hash);
  if (m) attempt(() => online[m[1]](decodeURIComponent(m[2])));
}

export function listen() {
  online.onChange(show);
  $('online-create').onclick = () => attempt(() => online.create({ listed: $('online-listed').checked }));
  $('online-join').onclick = () => attempt(() => online.join($('online-code').value.trim()));
  $('online-list').onclick = () => attempt(listRooms);
  $('online-leave').onclick = () => online.leave();
  setInterval(() => { if (online.online.state === 'connected') { online.status(); show(online.online); } }, 500);
}
