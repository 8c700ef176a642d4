// Training mode in the page: its controls (on or off, the dummy and its
// fighter, the refill, the reset to the match's start, the position saved
// and gone back to, the dummy's recording from the keyboard and its
// playback from the chosen pass), and the meter's panel drawn over the
// picture after each frame, never into the game's frame (the screenshot and
// the states stay the game's).
import { $, say } from './ui.js';
import { machine, on, str } from './machine.js';
import { focus, setLayer, show } from './screen.js';

export const settings = { on: false, dummy: 'person', side: 'b', refill: true, from: 'match' };
const dummies = { person: 0, stand: 1, guard: 2 };
const froms = { match: 0, hit: 1, up: 2 };

// The module's panel: its rectangles in the frame's 320x200 coordinates.
function drawPanel(ctx) {
  const M = machine.M, at = M._z20_web_panel() >> 2, n = M.HEAP32[at];
  const r = M.HEAP32.subarray(at + 1, at + 1 + 5 * n);
  for (let i = 0; i < n; ++i) {
    ctx.fillStyle = `#${(r[5 * i + 4] >>> 0).toString(16).padStart(6, '0')}`;
    ctx.fillRect(r[5 * i], r[5 * i + 1], r[5 * i + 2], r[5 * i + 3]);
  }
}

// Changes those of the settings given; gives them all.
export function choose(changes = {}) {
  for (const key of Object.keys(changes)) {
    if (!(key in settings)) throw new RangeError(`no training setting ${key}`);
    if (key === 'dummy' && !(changes.dummy in dummies)) throw new RangeError(`no dummy ${changes.dummy}`);
    if (key === 'side' && !['a', 'b'].includes(changes.side)) throw new RangeError(`no fighter ${changes.side}`);
    if (key === 'from' && !(changes.from in froms)) throw new RangeError(`no pass to play from: ${changes.from}`);
  }
  Object.assign(settings, changes);
  machine.M._z20_web_training(settings.on ? 1 : 0, dummies[settings.dummy], settings.side === 'a' ? 0 : 1,
    settings.refill ? 1 : 0, froms[settings.from]);
  setLayer(settings.on ? drawPanel : null);
  $('training-on').checked = settings.on;
  $('training-dummy').value = settings.dummy;
  $('training-side').value = settings.side;
  $('training-refill').checked = settings.refill;
  $('training-from').value = settings.from;
  showDummy();
  return { ...settings };
}

// The dummy's recording and playback now: { recording, playing, keys },
// keys the recording's [offset, byte] from its start (in ticks, from 1).
export const dummyState = () => JSON.parse(str(machine.M._z20_web_dummy_state()));

function showDummy() {
  const d = dummyState();
  $('training-record').textContent = d.recording ? 'Stop recording' : 'Record the dummy';
  $('training-play').textContent = d.playing ? 'Stop the playback' : 'Play the recording';
}

// 'record': the dummy's recording started, or ended (it then plays it);
// 'play': its playback stopped or started again. What the page says.
export function dummy(what) {
  if (what !== 'record' && what !== 'play') throw new RangeError(`no dummy action ${what}`);
  const said = str(machine.M._z20_web_dummy(what === 'record' ? 0 : 1));
  say(said);
  showDummy();
  return said;
}

// 'start' back to the match's first pass, 'saved' to the saved position,
// 'save' the position now; true when done.
export function reset(to = 'start') {
  const M = machine.M, which = { start: 0, saved: 1, save: 2 }[to];
  if (which === undefined) throw new RangeError(`no reset to ${to}`);
  M._z20_web_training_reset(which);
  const why = str(M._z20_web_why());
  if (why) say(why, true);
  show(true);
  return !why;
}

export const meter = () => str(machine.M._z20_web_meter());

export function listen() {
  const fromControls = () => {
    choose({ on: $('training-on').checked, dummy: $('training-dummy').value, side: $('training-side').value,
      refill: $('training-refill').checked, from: $('training-from').value });
    focus();
  };
  for (const id of ['training-on', 'training-dummy', 'training-side', 'training-refill', 'training-from'])
    $(id).addEventListener('change', fromControls);
  $('training-record').addEventListener('click', () => { dummy('record'); focus(); });
  $('training-play').addEventListener('click', () => { dummy('play'); focus(); });
  $('training-reset').addEventListener('click', () => { reset('start'); focus(); });
  $('training-save').addEventListener('click', () => { if (reset('save')) say('position saved'); focus(); });
  $('training-back').addEventListener('click', () => { reset('saved'); focus(); });
}

// A new start keeps the choice.
on('started', () => { if (machine.M) choose(); });
