// The game's files: the bundled set fetched into the module's file system,
// and one's own set (back.pcx and the action files), chosen or dropped;
// other files are left out, and the game says what it misses or refuses.
import { say } from './ui.js';
import { machine, running, start } from './machine.js';
import { letGo } from './input.js';

export const setNames = ['back.pcx'];
for (const stem of ['0', '1', '2', '3', '4', '5', '6', '7', '41', '42', '00', '01'])
  setNames.push(`a${stem}.act`, `b${stem}.act`);
const maxFileBytes = 4 << 20;

// The bundled set, from the site's set/ folder into /set.
export async function loadBundled() {
  const M = machine.M;
  M.FS.mkdir('/set');
  await Promise.all(setNames.map(async (name) => {
    const r = await fetch(`set/${name}`);
    if (!r.ok) throw new Error(`set/${name}: ${r.status}`);
    M.FS.writeFile(`/set/${name}`, new Uint8Array(await r.arrayBuffer()));
  }));
}

export async function ownSet(files) {
  const M = machine.M, chosen = [...files];
  if (!chosen.length) return;
  try { M.FS.mkdir('/own'); } catch (err) { /* there already */ }
  for (const name of M.FS.readdir('/own')) if (name !== '.' && name !== '..') M.FS.unlink(`/own/${name}`);
  let taken = 0;
  for (const f of chosen) {
    const name = f.name.toLowerCase();
    if (!setNames.includes(name)) { say(`${f.name}: not a file of the set; left out`); continue; }
    if (f.size > maxFileBytes) { say(`${f.name}: larger than ${maxFileBytes} bytes; left out`, true); continue; }
    M.FS.writeFile(`/own/${name}`, new Uint8Array(await f.arrayBuffer()));
    ++taken;
  }
  say(`own set: ${taken} of ${setNames.length} files; the game starts again`);
  letGo();
  start('/own');
  if (!M.FS.readdir('/own').includes('back.pcx') && !running())
    say('z20: no back.pcx in the files given', true);
}
