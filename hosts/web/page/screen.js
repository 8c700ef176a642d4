// The screen: the module's picture (mode 13h through the DAC, or the text
// screen) painted into the canvas, only its changed rectangle, with the hit
// boxes over it when asked; the canvas fitted 4:3 at the largest whole
// scale; the raw frame and its PNG.
import { $, download } from './ui.js';
import { machine, on } from './machine.js';

// Desynchronized: the canvas hands each picture to the compositor itself,
// without a frame of the whole page for each tick.
const canvas = $('screen'), ctx = canvas.getContext('2d', { alpha: false, desynchronized: true });
let shownTick = -1, shownMode = -1, image = null;
let boxes = false, boxesShown = false;
let layer = null;  // a part's own drawing over the picture (training's panel)
let passShownAt = 0;

export function show(force) {
  const M = machine.M;
  // The screen changes only while the program runs, which it does a tick
  // at a time (the fades and the credits between passes too).
  const pass = M._z20_web_pass(), tick = M._z20_web_ticks(), mode = M._z20_web_mode();
  if (tick === shownTick && mode === shownMode && !force) return;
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
  boxesShown = (boxes || layer) && mode === 0x13;
  if (boxes && mode === 0x13) drawBoxes();
  if (layer && mode === 0x13) layer(ctx);
  // The pass shown in the bar once a second while the game runs (a change
  // of the page's text costs a frame of the whole page: the canvas alone
  // costs none).
  const now = performance.now();
  if (now - passShownAt > 1000 || machine.paused) {
    passShownAt = now;
    $('pass').textContent = String(pass);
  }
}
on('show', show);

export function showBoxes(on) {
  boxes = on;
  show(true);
}

// `draw(ctx)` after each picture, over it (null: none).
export function setLayer(draw) {
  layer = draw;
  boxesShown = true;  // what the last one drew painted over
  show(true);
}

// Each fighter's body boxes (A green and blue, B yellow and orange) and
// its attack point as a cross (A magenta, B red), on the boxes' edges.
function drawBoxes() {
  const M = machine.M, ptr = M._z20_web_overlay() >> 2, o = M.HEAP32.slice(ptr, ptr + 22);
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

// The largest whole multiple of 320x240 (4:3) that fits the box; with the
// touch controls, as large as fits beside them (landscape) or above them
// (portrait), in any size.
export function fit() {
  const box = $('stage');
  if (document.body.classList.contains('touch')) return fitTouch(box);
  const full = document.fullscreenElement === box || document.body.classList.contains('filled');
  const w = full ? window.innerWidth : box.clientWidth;
  const h = full ? window.innerHeight : Math.max(240, window.innerHeight - 40);
  const scale = Math.max(1, Math.floor(Math.min(w / 320, h / 240)));
  size(320 * scale, 240 * scale);
}

function fitTouch(box) {
  const pad = getComputedStyle(box);
  const w = box.clientWidth - parseFloat(pad.paddingLeft) - parseFloat(pad.paddingRight);
  const h = box.clientHeight - parseFloat(pad.paddingTop) - parseFloat(pad.paddingBottom);
  let height;
  if (w >= h) height = Math.min(h, (w - 2 * Math.min(260, Math.max(130, 0.17 * w))) * 3 / 4);
  else height = Math.min(w * 3 / 4, h - Math.max(200, 0.35 * h));
  height = Math.max(60, Math.floor(height));
  const width = Math.floor(height * 4 / 3);
  size(width, height);
  // The controls' room: each side's width, and its height.
  box.style.setProperty('--side', `${w >= h ? (w - width) / 2 : w / 2}px`);
  box.style.setProperty('--room', `${w >= h ? h : h - height}px`);
}

function size(w, h) {
  canvas.style.width = `${w}px`;
  canvas.style.height = `${h}px`;
}

// The mode-13h frame through the DAC, 320x200 RGB bytes.
export function frameRgb() {
  const M = machine.M, ptr = M._z20_web_frame();
  return M.HEAPU8.slice(ptr, ptr + 64000 * 3);
}

// The raw 320x200 frame as a PNG, without the boxes.
export function screenshot() {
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
  c.toBlob((blob) => download(blob, `z20-pass${machine.M._z20_web_pass()}.png`), 'image/png');
}

export const focus = () => canvas.focus();
