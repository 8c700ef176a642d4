// The page: loads the module and the set, drives the machine from the
// animation frames against its own clock, draws the screen, plays the
// speaker, feeds the keyboard and the pads, and offers the controls and the
// z20 interface (docs/WEB.md).
(function () {
  'use strict';

  const setNames = ['back.pcx'];
  for (const stem of ['0', '1', '2', '3', '4', '5', '6', '7', '41', '42', '00', '01'])
    setNames.push(`a${stem}.act`, `b${stem}.act`);
  const maxFileBytes = 4 << 20;
  const maxStateBytes = 96 << 20;
  // A tick of the timer: 65536 of the chip's 1193182 Hz clocks, in ms.
  const tickMs = 65536 * 1000 / 1193182;
  // More ticks than this behind (a hidden tab, a long stall): the clock
  // starts again from now instead of catching up in a burst.
  const maxBehind = 4;

  const $ = (id) => document.getElementById(id);
  const canvas = $('screen'), ctx = canvas.getContext('2d', { alpha: false });
  const messages = $('messages');
  let M = null;  // the module
  let paused = false, boxes = false, started = false;
  let clockStart = 0, clockTick = 0;  // tick clockTick fell at clockStart (ms)
  let shownTick = -1, shownMode = -1, image = null;
  const keys = new z20Keyboard.HeldKeys();
  const speaker = new z20Audio.Speaker();
  let pads = null;
  let folder = '/set';  // the game's files of the run: the bundled set or an own one
  let computer = { a: 0, b: 0, seed: '0' };  // its part from the next start

  function say(text, isError) {
    if (!text) return;
    const line = document.createElement('div');
    line.textContent = text;
    if (isError) line.className = 'error';
    messages.appendChild(line);
    messages.scrollTop = messages.scrollHeight;
  }

  const str = (ptr) => M.UTF8ToString(ptr);

  // ---- the machine ------------------------------------------------------------

  function type(bytes) {
    if (!bytes.length || !M) return;
    for (let at = 0; at < bytes.length; at += 64) {
      const part = bytes.slice(at, at + 64);
      const ptr = M._malloc(part.length);
      M.HEAPU8.set(part, ptr);
      M._z20_web_type(ptr, part.length);
      M._free(ptr);
    }
  }

  function start(from) {
    folder = from;
    M.ccall('z20_web_start', null, ['string'], [folder]);
    showComputer();
    restartClock();
    shownTick = -1;
    endSeen = false;
    if (M._z20_web_running()) drainTerminal();
    else ended();
    show();
    poke();
  }

  function restartClock() {
    clockStart = performance.now();
    clockTick = M._z20_web_ticks();
    M._z20_web_sound_resync();
  }

  function advance() {
    M._z20_web_advance();
    playSound();
    drainTerminal();
    if (!M._z20_web_running()) ended();
  }

  let endSeen = false;
  function ended() {
    drainTerminal(true);
    if (endSeen) return;
    endSeen = true;
    const status = M._z20_web_status();
    $('state').textContent = `ended (status ${status})`;
  }

  // What the game printed: its text-mode lines, and its fatal messages, each
  // shown once its line is complete (the credits are typed a letter at a time).
  const pendingText = ['', ''];
  function drainTerminal(flush) {
    for (const errors of [0, 1]) {
      pendingText[errors] += str(M._z20_web_take_terminal(errors));
      const lines = pendingText[errors].split('\n');
      pendingText[errors] = flush ? '' : lines.pop();
      for (const line of lines) if (line.trim()) say(line.trim(), !!errors);
    }
  }

  function playSound() {
    const ptr = M._z20_web_samples(), n = M._z20_web_sample_count();
    if (n > 0) speaker.play(M.HEAPF32.slice(ptr >> 2, (ptr >> 2) + n));
  }

  // Tick k is due at k * tickMs after the clock's start; the animation
  // frame in which it falls delivers it (and any few others due). Between
  // ticks the page asks for no frames.
  let wake = 0;
  function frame(now) {
    wake = 0;
    if (!M) return;
    if (pads && navigator.getGamepads) type(pads.poll(navigator.getGamepads()));
    let due = 0;
    if (!paused && M._z20_web_running()) {
      due = clockTick + Math.floor((now - clockStart) / tickMs);
      let ticks = M._z20_web_ticks();
      if (due - ticks > maxBehind) {
        clockStart = now;
        clockTick = ticks;
        due = ticks;
      }
      while (ticks < due && M._z20_web_running()) {
        advance();
        ticks = M._z20_web_ticks();
      }
    }
    show();
    schedule(now);
  }

  // The next frame: at once while the game is ahead of its clock's wake
  // (or pads are plugged in, which are read every frame), otherwise from a
  // timer a little before the next tick falls due, so that the first frame
  // after it delivers it.
  function schedule(now) {
    if (wake) return;
    const running = !paused && M._z20_web_running();
    const padsIn = pads && pads.slots.some((p) => p);
    const next = clockStart + (M._z20_web_ticks() + 1 - clockTick) * tickMs;
    const lead = next - now - 4;
    if (!running && !padsIn) return;  // woken again by the controls
    if (padsIn || lead <= 0) wake = requestAnimationFrame(frame);
    else wake = setTimeout(() => { wake = requestAnimationFrame(frame); }, lead);
  }
  const poke = () => schedule(performance.now());

  // ---- the screen ---------------------------------------------------------------

  function show() {
    // The screen changes only while the program runs, which it does a tick
    // at a time (the fades and the credits between passes too).
    const pass = M._z20_web_pass(), tick = M._z20_web_ticks(), mode = M._z20_web_mode();
    if (tick === shownTick && mode === shownMode && !forceShow) return;
    forceShow = false;
    shownTick = tick;
    shownMode = mode;
    const ptr = M._z20_web_paint();
    const w = M._z20_web_paint_width(), h = M._z20_web_paint_height();
    const d = M._z20_web_dirty() >> 2, [dx, dy, dw, dh] = M.HEAP32.subarray(d, d + 4);
    if (canvas.width !== w || canvas.height !== h) {
      canvas.width = w;
      canvas.height = h;
    }
    // The module's own pixels, without a copy (a view made again whenever
    // its memory has grown).
    if (!image || image.data.buffer !== M.HEAPU8.buffer || image.data.byteOffset !== ptr || image.width !== w)
      image = new ImageData(new Uint8ClampedArray(M.HEAPU8.buffer, ptr, w * h * 4), w, h);
    if (boxes || boxesShown) ctx.putImageData(image, 0, 0);  // the old boxes painted over
    else if (dw > 0) ctx.putImageData(image, 0, 0, dx, dy, dw, dh);
    boxesShown = boxes && mode === 0x13;
    if (boxes && mode === 0x13) drawBoxes();
    // The pass shown in the bar at most a few times a second (a change of
    // the page's text costs a layout).
    const now = performance.now();
    if (now - passShownAt > 250 || paused) {
      passShownAt = now;
      $('pass').textContent = String(pass);
    }
  }
  let passShownAt = 0;
  let forceShow = false, boxesShown = false;

  // Each fighter's body boxes (A green and blue, B yellow and orange) and
  // its attack point as a cross (A magenta, B red), on the boxes' edges.
  function drawBoxes() {
    const ptr = M._z20_web_overlay() >> 2, o = M.HEAP32.slice(ptr, ptr + 22);
    const colours = [['#00ff00', '#0080ff', '#ff00ff'], ['#ffff00', '#ff8000', '#ff0000']];
    for (let side = 0; side < 2; ++side) {
      const at = side * 11;
      for (let b = 0; b < 2; ++b) {
        const [x1, y1, x2, y2] = o.slice(at + 4 * b, at + 4 * b + 4);
        if (x1 === 0 && y1 === 0 && x2 === 0 && y2 === 0) continue;
        ctx.strokeStyle = colours[side][b];
        ctx.lineWidth = 1;
        ctx.strokeRect(x1 + 0.5, y1 + 0.5, x2 - x1, y2 - y1);
      }
      if (o[at + 8]) {
        const x = o[at + 9], y = o[at + 10];
        ctx.fillStyle = colours[side][2];
        ctx.fillRect(x - 2, y, 5, 1);
        ctx.fillRect(x, y - 2, 1, 5);
      }
    }
  }

  // The largest whole multiple of 320x240 (4:3) that fits the box.
  function fit() {
    const box = $('stage');
    const full = document.fullscreenElement === box;
    const w = full ? window.innerWidth : box.clientWidth;
    const h = full ? window.innerHeight : Math.max(240, window.innerHeight - 40);
    const scale = Math.max(1, Math.floor(Math.min(w / 320, h / 240)));
    canvas.style.width = `${320 * scale}px`;
    canvas.style.height = `${240 * scale}px`;
  }

  // ---- input --------------------------------------------------------------------

  function firstGesture() {
    if (!M) return;
    const rate = speaker.start();
    if (rate && !started) {
      started = true;
      M._z20_web_sound(rate);
    }
    if (speaker.context && speaker.context.state === 'suspended') speaker.context.resume();
  }

  function onKey(e) {
    // The computer's choices keep their keys (the seed is typed in); the
    // start button gives the game the focus again.
    if (e.target && (e.target.tagName === 'SELECT' || (e.target.tagName === 'INPUT' && e.target.type === 'text'))) return;
    if (e.target && (e.target.tagName === 'INPUT' || e.target.tagName === 'BUTTON') && !z20Keyboard.isGameKey(e.code))
      return;
    if (e.ctrlKey || e.metaKey) return;  // the browser's own shortcuts
    firstGesture();
    if (e.type === 'keydown') type(keys.press(e.code));
    else type(keys.release(e.code));
    if (z20Keyboard.isGameKey(e.code)) e.preventDefault();
  }

  function letGo() {
    type(keys.releaseAll());
    if (pads) type(pads.releaseAll());
  }

  // ---- controls -----------------------------------------------------------------

  function setPaused(p) {
    paused = p;
    $('pause').textContent = paused ? 'Go on' : 'Pause';
    $('step').disabled = !paused;
    $('state').textContent = paused ? 'paused' : 'running';
    if (!paused) restartClock();
    poke();
  }

  function step() {
    if (!paused || !M._z20_web_running()) return;
    advance();
    M._z20_web_sound_resync();
    show();
  }

  function frameRgb() {
    const ptr = M._z20_web_frame();
    return M.HEAPU8.slice(ptr, ptr + 64000 * 3);
  }

  // The raw 320x200 frame as a PNG, without the boxes.
  function screenshot() {
    const rgb = frameRgb(), c = document.createElement('canvas');
    c.width = 320;
    c.height = 200;
    const g = c.getContext('2d'), img = g.createImageData(320, 200);
    for (let i = 0; i < 64000; ++i) {
      img.data[4 * i] = rgb[3 * i];
      img.data[4 * i + 1] = rgb[3 * i + 1];
      img.data[4 * i + 2] = rgb[3 * i + 2];
      img.data[4 * i + 3] = 255;
    }
    g.putImageData(img, 0, 0);
    c.toBlob((blob) => download(blob, `z20-pass${M._z20_web_pass()}.png`), 'image/png');
  }

  // The browser's download of `blob` as `name`.
  function download(blob, name) {
    const a = document.createElement('a');
    a.href = URL.createObjectURL(blob);
    a.download = name;
    a.click();
    setTimeout(() => URL.revokeObjectURL(a.href), 1000);
  }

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

  async function saveState() {
    const ptr = M._z20_web_save();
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

  async function loadState() {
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
    const why = str(M._z20_web_why());
    if (why) return say(`cannot load ${what}: ${why}`, true);
    endSeen = false;
    restartClock();
    forceShow = true;
    show();
    poke();
    say(`state of pass ${M._z20_web_pass()} loaded`);
  }

  // State files of the z20 command (docs/STATES.md): the header and payload
  // as the module makes them, the payload packed by the browser's zlib; the
  // file downloaded unless `save` is false. Resolves to the file's bytes.
  const stateHeaderBytes = 48;
  async function exportState(save = true) {
    const ptr = M._z20_web_save();
    if (!ptr) return say(`cannot save the state: ${str(M._z20_web_why())}`, true);
    const pass = M._z20_web_pass();
    const payload = M.HEAPU8.slice(ptr + stateHeaderBytes, ptr + M._z20_web_state_size());
    const packed = await squeeze(payload, 'pack', 'deflate');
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
  async function importState(source) {
    const bytes = source instanceof Uint8Array ? source : new Uint8Array(await new Blob([source]).arrayBuffer());
    if (bytes.length > maxStateBytes + stateHeaderBytes) return say('cannot load the state file: it is far too large', true);
    let payload = new Uint8Array(0);
    if (bytes.length >= stateHeaderBytes) {
      const head = new DataView(bytes.buffer, bytes.byteOffset, stateHeaderBytes);
      const size = Math.min(Number(head.getBigUint64(32, true)), maxStateBytes);
      try { payload = await squeeze(bytes.subarray(stateHeaderBytes), 'unpack', 'deflate', size); } catch {
        // left empty: the module says what is wrong with the file
      }
    }
    const at = M._z20_web_state_buffer(bytes.length), pat = M._z20_web_payload_buffer(payload.length);
    if ((bytes.length && !at) || (payload.length && !pat)) return say('cannot load the state file: it is too large', true);
    if (bytes.length) M.HEAPU8.set(bytes, at);
    if (payload.length) M.HEAPU8.set(payload, pat);
    letGo();
    M._z20_web_load_file();
    loaded('the state file');
  }

  // The computer's part, shown as the window's title says it; pads play
  // the fighters it does not.
  function showComputer() {
    const text = str(M._z20_web_cpu_shown());
    $('cpu-shown').textContent = text || 'two players at the keyboard';
    document.title = text ? `z20 - ${text}` : 'z20';
    if (pads) type(pads.allow([!computer.a, !computer.b]));
  }

  // A choice of the computer's part (z20Computer.choice's) from now on: the
  // machine starts again from power-on with it. Gives what it plays.
  function setComputer(c) {
    if (!M.ccall('z20_web_cpu', 'number', ['number', 'number', 'string'], [c.a, c.b, c.seed]))
      throw new RangeError('the module refused the computer\'s part');
    computer = c;
    letGo();
    start(folder);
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
    canvas.focus();
  }

  // One's own set: back.pcx and the action files, chosen or dropped; other
  // files are left out, and the game says what it misses or refuses.
  async function ownSet(files) {
    const chosen = [...files];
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
    if (!M.FS.readdir('/own').includes('back.pcx') && !M._z20_web_running())
      say('z20: no back.pcx in the files given', true);
  }

  // ---- start-up -----------------------------------------------------------------

  async function boot() {
    fit();
    window.addEventListener('resize', fit);
    document.addEventListener('fullscreenchange', fit);
    window.addEventListener('keydown', onKey);
    window.addEventListener('keyup', onKey);
    window.addEventListener('blur', letGo);
    document.addEventListener('visibilitychange', () => { if (document.hidden) letGo(); });
    window.addEventListener('mousedown', firstGesture);
    $('pause').addEventListener('click', () => setPaused(!paused));
    $('step').addEventListener('click', step);
    $('boxes').addEventListener('change', (e) => { boxes = e.target.checked; forceShow = true; show(); });
    $('shot').addEventListener('click', screenshot);
    $('save').addEventListener('click', saveState);
    $('load').addEventListener('click', loadState);
    $('export').addEventListener('click', () => exportState());
    $('import').addEventListener('change', (e) => { if (e.target.files[0]) importState(e.target.files[0]); e.target.value = ''; });
    $('full').addEventListener('click', () => $('stage').requestFullscreen && $('stage').requestFullscreen());
    $('files').addEventListener('change', (e) => ownSet(e.target.files));
    $('cpu-start').addEventListener('click', computerFromControls);
    document.addEventListener('dragover', (e) => e.preventDefault());
    document.addEventListener('drop', (e) => { e.preventDefault(); ownSet(e.dataTransfer.files); });

    $('state').textContent = 'loading';
    M = await createZ20({ print: (t) => say(t), printErr: (t) => say(t, true) });
    pads = new z20Gamepad.Pads((player, place) => M._z20_web_pad_code(player, place));
    M.FS.mkdir('/set');
    await Promise.all(setNames.map(async (name) => {
      const r = await fetch(`set/${name}`);
      if (!r.ok) throw new Error(`set/${name}: ${r.status}`);
      M.FS.writeFile(`/set/${name}`, new Uint8Array(await r.arrayBuffer()));
    }));
    start('/set');
    setPaused(false);
    window.addEventListener('gamepadconnected', () => { type(pads.poll(navigator.getGamepads())); poke(); });
    window.z20.ready = true;
  }

  // The interface for tests and tools (docs/WEB.md).
  window.z20 = {
    ready: false,
    pass: () => M._z20_web_pass(),
    ticks: () => M._z20_web_ticks(),
    running: () => !!M._z20_web_running(),
    record: () => str(M._z20_web_record()),
    frame: () => frameRgb(),
    trace: () => str(M._z20_web_trace()).split('\n').filter((l) => l),
    paused: () => paused,
    pause: (p) => setPaused(p !== false),
    step,
    messages: () => [...messages.children].map((d) => d.textContent),
    ownSet,
    save: saveState,
    load: loadState,
    exportState,
    importState,
    schedule: (text) => !!M.ccall('z20_web_schedule', 'number', ['string'], [text]),
    // The computer's part: cpu('b'), cpu('b', 5), cpu('both', 2, 7), cpu('none'),
    // cpu({ a: 2, b: 5, seed: 7 }); the game starts again with it. Without
    // arguments: the part now, with what it shows.
    cpu: (...args) => {
      if (!args.length) return { ...computer, shown: str(M._z20_web_cpu_shown()) };
      return setComputer(z20Computer.choice(...args));
    },
    module: () => M,
  };

  boot().catch((err) => {
    say(`z20 could not start: ${err.message}`, true);
    console.error(err);
  });
})();
