// The page's controls: the bar under the screen (pause and one tick, the
// hit boxes, the screenshot, the states, full screen, the own set) and the
// computer's part, with what each shows.
import { $, say } from './ui.js';
import { machine, on, setPaused, start, step, str } from './machine.js';
import { focus, screenshot, showBoxes } from './screen.js';
import { allowPads, letGo } from './input.js';
import { exportState, importState, loadState, saveState } from './states.js';
import { ownSet } from './ownset.js';
import { fill } from './touch.js';

on('paused', (paused) => {
  $('pause').textContent = paused ? 'Go on' : 'Pause';
  $('step').disabled = !paused;
  $('state').textContent = paused ? 'paused' : 'running';
});
on('ended', (status) => { $('state').textContent = `ended (status ${status})`; });

// The computer's part, shown as the window's title says it; pads play
// the fighters it does not.
on('started', () => {
  const text = str(machine.M._z20_web_cpu_shown());
  $('cpu-shown').textContent = text || 'two players at the keyboard';
  document.title = text ? `z20 - ${text}` : 'z20';
  allowPads([!machine.computer.a, !machine.computer.b]);
});

// A choice of the computer's part (z20Computer.choice's) from now on: the
// machine starts again from power-on with it. Gives what it plays.
export function setComputer(c) {
  const M = machine.M;
  if (!M.ccall('z20_web_cpu', 'number', ['number', 'number', 'string'], [c.a, c.b, c.seed]))
    throw new RangeError('the module refused the computer\'s part');
  machine.computer = c;
  letGo();
  start(machine.folder);
  return str(M._z20_web_cpu_shown());
}

// The controls' choice, started by their button.
function computerFromControls() {
  try {
    const side = $('cpu-side').value;
    setComputer(z20Computer.choice(side, side === 'none' ? undefined : $('cpu-level').value, $('cpu-seed').value));
    say(`the game starts again: ${$('cpu-shown').textContent}`);
  } catch (err) {
    say(err.message, true);
  }
  focus();
}

export function listen() {
  $('pause').addEventListener('click', () => setPaused(!machine.paused));
  $('step').addEventListener('click', step);
  $('boxes').addEventListener('change', (e) => showBoxes(e.target.checked));
  $('shot').addEventListener('click', screenshot);
  $('save').addEventListener('click', saveState);
  $('load').addEventListener('click', loadState);
  $('export').addEventListener('click', () => exportState());
  $('import').addEventListener('change', (e) => { if (e.target.files[0]) importState(e.target.files[0]); e.target.value = ''; });
  $('full').addEventListener('click', () => fill(true));
  $('files').addEventListener('change', (e) => ownSet(e.target.files));
  $('cpu-start').addEventListener('click', computerFromControls);
  document.addEventListener('dragover', (e) => e.preventDefault());
  document.addEventListener('drop', (e) => { e.preventDefault(); ownSet(e.dataTransfer.files); });
}
