// The screen: the canvas, the cursor over it, full screen and the calm
// control.

import { $, say } from './common.js';
import { CALM_SETTING, calmWanted } from './address.js';
import { backToTyping } from './keys.js';

const SCREEN_WIDTH = 640;
const SCREEN_HEIGHT = 350;

const canvas = $('screen');
const painter = canvas.getContext('2d', { alpha: false });
const cursorMark = $('cursor');

// What is shown: the program's 640 x 350 scaled to the box's device
// pixels by the window's rule, axis by axis. An axis whose factor is whole
// repeats each pixel; any other is "sharp bilinear": prescaled by the
// whole number just above the factor with each pixel repeated, then
// smoothed down by linear interpolation, so that no row or column is
// doubled where its neighbours are not and no edge blurs by more than one
// device pixel.
const shown = $('shown');
const shownPainter = shown.getContext('2d', { alpha: false });
const prescaled = document.createElement('canvas');
const prescaledPainter = prescaled.getContext('2d', { alpha: false });
// The screen's rows drawn since they were last shown: [dirtyTop, dirtyEnd).
let dirtyTop = SCREEN_HEIGHT;
let dirtyEnd = 0;

function prescaleFactor(sources, outputs) {
  return outputs <= sources ? 1 : Math.ceil(outputs / sources);
}

// Shows the rows drawn since the last time (all of them when `all`): only
// the prescaled rows and the shown rows that depend on them are drawn
// again, the shown ones by the whole picture's mapping under a clip, so
// that a band is exactly what the whole picture would be there.
function present(all) {
  const top = all ? 0 : dirtyTop;
  const end = all ? SCREEN_HEIGHT : dirtyEnd;
  dirtyTop = SCREEN_HEIGHT;
  dirtyEnd = 0;
  const { width, height } = shown;
  if (width === 0 || height === 0 || end <= top) return;
  const across = prescaleFactor(SCREEN_WIDTH, width);
  const down = prescaleFactor(SCREEN_HEIGHT, height);
  if (prescaled.width !== SCREEN_WIDTH * across || prescaled.height !== SCREEN_HEIGHT * down) {
    prescaled.width = SCREEN_WIDTH * across;
    prescaled.height = SCREEN_HEIGHT * down;
    present(true);
    return;
  }
  prescaledPainter.imageSmoothingEnabled = false;
  prescaledPainter.drawImage(canvas, 0, top, SCREEN_WIDTH, end - top,
    0, top * down, prescaled.width, (end - top) * down);
  // An output row blends the two screen rows about its centre.
  const from = Math.max(0, Math.floor(((top - 1) * height) / SCREEN_HEIGHT));
  const to = Math.min(height, Math.ceil(((end + 1) * height) / SCREEN_HEIGHT));
  shownPainter.save();
  shownPainter.beginPath();
  shownPainter.rect(0, from, width, to - from);
  shownPainter.clip();
  shownPainter.imageSmoothingEnabled = true;
  shownPainter.imageSmoothingQuality = 'low'; // bilinear, no mipmaps
  shownPainter.drawImage(prescaled, 0, 0, width, height);
  shownPainter.restore();
}

// Once for all the rows the program draws in one go.
function presentSoon(top, rows) {
  if (dirtyEnd === 0) queueMicrotask(() => present(false));
  dirtyTop = Math.min(dirtyTop, top);
  dirtyEnd = Math.max(dirtyEnd, top + rows);
}

// The box's size in device pixels: as the layout rounds it where the
// browser says so and agrees with its own pixel ratio (an emulated ratio
// may not reach the first), else from its size in CSS pixels.
function devicePixels(exact, css) {
  const estimate = Math.round(css * devicePixelRatio);
  return exact !== undefined && Math.abs(exact - estimate) <= 1 ? exact : estimate;
}

function fit(width, height) {
  if (width === shown.width && height === shown.height) return;
  shown.width = width;
  shown.height = height;
  present(true);
}

function fitShown(entries) {
  const entry = entries[0];
  const exact = entry.devicePixelContentBoxSize ? entry.devicePixelContentBoxSize[0] : {};
  fit(devicePixels(exact.inlineSize, entry.contentRect.width),
    devicePixels(exact.blockSize, entry.contentRect.height));
}
const sizes = new ResizeObserver(fitShown);
try {
  sizes.observe(shown, { box: 'device-pixel-content-box' });
} catch (error) {
  sizes.observe(shown); // a browser that cannot tell device pixels: from CSS pixels
}

export function draw(buffer, address, top, rows) {
  const bytes = new Uint8ClampedArray(buffer, address, rows * SCREEN_WIDTH * 4);
  painter.putImageData(new ImageData(bytes, SCREEN_WIDTH, rows), 0, top);
  presentSoon(top, rows);
}

// The underline over cell rows 11 and 12 of 14, blinking eight sixtieths
// of a second on and eight off from the moment it last moved, as the
// window blinks it. A timer a half-period, not a CSS animation: the
// compositor would draw an animation's every frame, 60 a second, where
// the timer changes the page 7.5 times a second.
const BLINK_MS = (8 / 60) * 1000;
let blinkTimer = 0;
let blinkStart = 0;
let blinks = 0;

function blink() {
  blinks += 1;
  cursorMark.classList.toggle('off', blinks % 2 === 1);
  // Each change at its time from the start, so that the rate never drifts.
  blinkTimer = setTimeout(blink, Math.max(0, blinkStart + (blinks + 1) * BLINK_MS - performance.now()));
}

export function showCursor(visible, row, column, rgb) {
  cursorMark.hidden = !visible;
  clearTimeout(blinkTimer);
  blinkTimer = 0;
  if (!visible) return;
  const style = cursorMark.style;
  style.left = `${((column - 1) / 80) * 100}%`;
  style.top = `${(((row - 1) * 14 + 11) / 350) * 100}%`;
  style.backgroundColor = `#${rgb.toString(16).padStart(6, '0')}`;
  cursorMark.classList.remove('off');
  blinkStart = performance.now();
  blinks = 0;
  blinkTimer = setTimeout(blink, BLINK_MS);
}

// Where an on-screen keyboard covers part of the page rather than
// resizing it, the row being typed is brought into what stays visible.
if (window.visualViewport) {
  window.visualViewport.addEventListener('resize', () => {
    if (!cursorMark.hidden) cursorMark.scrollIntoView({ block: 'nearest' });
  });
}

// The whole page goes full screen, its bar too, so that the button that
// leaves it stays at hand.
export function toggleFullScreen() {
  if (document.fullscreenElement) {
    document.exitFullscreen().catch(() => {});
  } else {
    document.documentElement.requestFullscreen().catch(() => {});
  }
}
// The calm control: pressed while calm is on; a change holds from the
// next start of the page.
const calmButton = $('calm');
calmButton.setAttribute('aria-pressed', String(calmWanted(new URLSearchParams(window.location.search))));
calmButton.addEventListener('click', (event) => {
  const on = calmButton.getAttribute('aria-pressed') !== 'true';
  calmButton.setAttribute('aria-pressed', String(on));
  try {
    window.localStorage.setItem(CALM_SETTING, on ? '1' : '0');
    say(`Calm is ${on ? 'on' : 'off'} from the next start (reload the page).`);
  } catch (error) {
    say('This browser keeps no settings for this page, so calm cannot be remembered.');
  }
  backToTyping(event);
});

$('full-screen').addEventListener('click', (event) => {
  toggleFullScreen();
  backToTyping(event);
});
document.addEventListener('fullscreenchange', () => {
  $('full-screen').textContent = document.fullscreenElement ? 'Leave full screen' : 'Full screen';
});
