// The screen: the canvas, the cursor over it, full screen and the calm
// control.

import { $, say } from './common.js';
import { CALM_SETTING, calmWanted } from './address.js';
import { backToTyping } from './keys.js';

const SCREEN_WIDTH = 640;

const canvas = $('screen');
const painter = canvas.getContext('2d', { alpha: false });
const cursorMark = $('cursor');

export function draw(buffer, address, top, rows) {
  const bytes = new Uint8ClampedArray(buffer, address, rows * SCREEN_WIDTH * 4);
  painter.putImageData(new ImageData(bytes, SCREEN_WIDTH, rows), 0, top);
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
