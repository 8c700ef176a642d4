// The page: its parts (the machine and its clock, the screen, the keyboard
// and pads, the touch controls, the states, the own set, the controls) put together and
// started, and the z20 interface for tests and tools (docs/WEB.md).
import { $, lines, say } from './ui.js';
import * as machine from './machine.js';
import * as screen from './screen.js';
import * as input from './input.js';
import * as states from './states.js';
import * as ownset from './ownset.js';
import * as controls from './controls.js';
import * as touch from './touch.js';
import * as offline from './offline.js';
import * as bindings from './bindings.js';
import * as training from './training.js';
import * as online from './online.js';
import * as onlinePanel from './online-panel.js';
import * as replay from './replay.js';

const M = () => machine.machine.M;

async function boot() {
  screen.fit();
  window.addEventListener('resize', screen.fit);
  document.addEventListener('fullscreenchange', screen.fit);
  input.listen();
  controls.listen();
  training.listen();
  onlinePanel.listen();
  replay.listen();
  $('state').textContent = 'loading';
  await machine.load();
  input.listenPads();
  bindings.listenBindings();
  touch.listen();
  screen.fit();
  await ownset.loadBundled();
  machine.start('/set');
  machine.setPaused(false);
  window.addEventListener('gamepadconnected', input.padPlugged);
  await replay.openFromAddress();
  window.z20.ready = true;
  offline.register();
  onlinePanel.joinFromAddress();
}

window.z20 = {
  ready: false,
  pass: () => M()._z20_web_pass(),
  ticks: () => M()._z20_web_ticks(),
  running: machine.running,
  record: () => machine.str(M()._z20_web_record()),
  frame: () => screen.frameRgb(),
  trace: () => machine.str(M()._z20_web_trace()).split('\n').filter((l) => l),
  paused: () => machine.machine.paused,
  pause: (p) => machine.setPaused(p !== false),
  step: machine.step,
  messages: lines,
  ownSet: ownset.ownSet,
  save: states.saveState,
  load: states.loadState,
  exportState: states.exportState,
  importState: states.importState,
  schedule: (text) => !!M().ccall('z20_web_schedule', 'number', ['string'], [text]),
  // The computer's part: cpu('b'), cpu('b', 5), cpu('both', 2, 7), cpu('none'),
  // cpu({ a: 2, b: 5, seed: 7 }); the game starts again with it. Without
  // arguments: the part now, with what it shows.
  cpu: (...args) => {
    if (!args.length) return { ...machine.machine.computer, shown: machine.str(M()._z20_web_cpu_shown()) };
    return controls.setComputer(z20Computer.choice(...args));
  },
  // The players' bindings as a controls file's text (docs/CONTROLS.md);
  // controls(text) takes them (throws on a bad line) and gives them back.
  controls: (text) => bindings.controls(text),
  // The touch controls' settings: touch({ shown, left, two, haptics }) changes
  // those given (shown: true or false, or null for the device's choice);
  // gives them all.
  touch: (changes = {}) => { touch.choose(changes); return { ...touch.settings, visible: touch.shown() }; },
  // Training mode: training({ on, dummy, side, refill, from }) changes those
  // given (dummy 'person', 'stand' or 'guard'; side 'a' or 'b'; from, where
  // its recording plays from: 'match', 'hit' or 'up') and gives them all;
  // trainingReset('start' | 'saved' | 'save'); meter() the meter's line of
  // the last match pass, as z20 --meter writes it.
  training: (changes) => training.choose(changes),
  trainingReset: (to) => training.reset(to),
  // The dummy's recording ('record': started or ended, when it then plays)
  // and playback ('play': stopped or started again); dummyState() gives
  // { recording, playing, keys: [[offset, byte], ...] }.
  dummy: (what) => training.dummy(what),
  dummyState: () => training.dummyState(),
  meter: () => training.meter(),
  // Online play through the lobby beside the page (docs/WEB.md): create({ listed })
  // resolves to the room's code, join(code), status(), leave(), rooms().
  online: {
    create: online.create,
    join: online.join,
    watch: online.watch,
    status: online.status,
    leave: online.leave,
    rooms: online.list,
  },
  // Replays (docs/WEB.md): replayLink() the link of the match so far;
  // openReplay(link) '' once it plays, else why not; seek(tick), speed(x)
  // 0.25 to 4, takeOver('a' | 'b' | 'both'[, level, seed]); replay() where it stands.
  replayLink: () => replay.link(),
  openReplay: (link) => replay.openLink(link),
  seek: (tick) => replay.seek(tick),
  speed: (x) => replay.speed(x),
  takeOver: (who, level, seed) => replay.takeOver(who, level, seed),
  replay: () => replay.where(),
  module: M,
};

boot().catch((err) => {
  say(`z20 could not start: ${err.message}`, true);
  console.error(err);
});
