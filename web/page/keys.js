// Keys: a hidden input over the screen takes them, so that a tap on a touch
// screen brings up its keyboard.

import { $ } from './common.js';
import { page, wake } from './waiting.js';
import { toggleFullScreen } from './screen.js';
import { startSound } from './sound.js';

export const keys = $('keys');

function modifiersOf(event) {
  return (event.ctrlKey ? 1 : 0) | (event.altKey ? 2 : 0) | (event.metaKey ? 4 : 0);
}

// Calls the program while it sleeps: straight into its exports, since
// ccall takes any call made during a sleep for one that started a sleep.
export function withString(text, call) {
  const size = Module.lengthBytesUTF8(text) + 1;
  const address = Module._malloc(size);
  Module.stringToUTF8(text, address, size);
  try {
    return call(address);
  } finally {
    Module._free(address);
  }
}

export function takeAnswer(address) {
  const text = Module.UTF8ToString(address);
  Module._free(address);
  return text;
}

// Keys and text that come before the program runs (while it loads), in
// order, to be handed over when it starts, as the terminal keeps the keys
// typed while it is too small; null once handed over.
const MOST_EARLY_KEYS = 4096; // as many as the program's key buffer holds
let early = [];

function keptEarly(item) {
  if (early === null || page !== 0) return false;
  if (early.length < MOST_EARLY_KEYS) early.push(item);
  return true;
}

// Hands the keys kept while the program loaded to the program, which has
// just started, as if they had been pressed now.
export function handOverEarlyKeys() {
  const kept = early || [];
  early = null;
  for (const { key, modifiers, text } of kept) {
    if (text !== undefined) {
      sendText(text);
    } else if (sendKey(key, modifiers) === 2) {
      toggleFullScreen();
    }
  }
  wake();
}

// A first visit says where to type, until the program has taken a key.
const TYPED_SETTING = 'brintle-typed';
const hint = $('hint');
try {
  hint.hidden = window.localStorage.getItem(TYPED_SETTING) === '1';
} catch (error) {
  hint.hidden = false; // no storage for this page: every visit is a first
}

function typed() {
  if (hint.hidden) return;
  hint.hidden = true;
  try {
    window.localStorage.setItem(TYPED_SETTING, '1');
  } catch (error) {
    // nothing to remember it in
  }
}

function sendKey(key, modifiers) {
  if (page === 0) return 0;
  const taken = withString(key, (address) => Module._brintle_web_key(page, address, modifiers));
  if (taken !== 0) typed();
  return taken;
}

function sendText(text) {
  if (text === '' || keptEarly({ text })) return;
  if (page === 0) return;
  withString(text, (address) => Module._brintle_web_text(page, address));
  typed();
  wake();
}

function keyPressed(event) {
  startSound();
  if (event.isComposing) return;
  const modifiers = modifiersOf(event);
  if (keptEarly({ key: event.key, modifiers })) {
    // A character, Enter and Backspace are the program's whatever it
    // makes of them; any other key is also the browser's until then.
    if ([...event.key].length === 1 ? (modifiers & 5) === 0 : ['Enter', 'Backspace'].includes(event.key)) {
      event.preventDefault();
    }
    return;
  }
  const taken = sendKey(event.key, modifiers);
  if (taken === 0) return;
  event.preventDefault();
  // A key pressed elsewhere on the page brings the typing back here.
  if (document.activeElement !== keys) keys.focus({ preventScroll: true });
  if (taken === 2) toggleFullScreen();
  wake();
}
keys.addEventListener('keydown', keyPressed);

// The memory panel's own controls keep their keys, and so does a button
// reached with Tab for Enter and Space; every other key pressed anywhere
// on the page goes to the program, so that nothing typed is lost.
// The keys that scroll the log's box while it has the focus.
const SCROLLING = ['ArrowUp', 'ArrowDown', 'PageUp', 'PageDown', 'Home', 'End'];

function keepsItsKeys(event) {
  const target = event.target;
  if (!(target instanceof Element)) return false;
  if (target.closest('#memory') && target.matches('input, button, summary, select, textarea, a[href]')) {
    return true;
  }
  if (target.id === 'transcript' && SCROLLING.includes(event.key)) return true;
  return target.matches('button') && (event.key === 'Enter' || event.key === ' ');
}
document.addEventListener('keydown', (event) => {
  if (event.target === keys || keepsItsKeys(event)) return;
  keyPressed(event);
});
// A button clicked with a pointer (not one pressed from the keyboard)
// hands the focus back to the typing.
export function backToTyping(event) {
  if (event.detail > 0) keys.focus({ preventScroll: true });
}
// What the keydown did not take: touch keyboards, input methods, paste.
keys.addEventListener('beforeinput', (event) => {
  switch (event.inputType) {
    case 'insertText':
    case 'insertReplacementText':
      event.preventDefault();
      sendText(event.data || '');
      break;
    case 'insertFromPaste':
    case 'insertFromDrop':
      event.preventDefault();
      sendText(event.dataTransfer ? event.dataTransfer.getData('text/plain') : '');
      break;
    case 'insertLineBreak':
    case 'insertParagraph':
      event.preventDefault();
      if (sendKey('Enter', 0) !== 0) wake();
      break;
    case 'deleteContentBackward':
      event.preventDefault();
      if (sendKey('Backspace', 0) !== 0) wake();
      break;
    default:
      break; // composition goes on in the input; its end is taken below
  }
});
keys.addEventListener('compositionend', (event) => {
  sendText(event.data || '');
  keys.value = '';
});
keys.addEventListener('input', (event) => {
  if (event.isComposing || keys.value === '') return;
  sendText(keys.value);
  keys.value = '';
});
$('screen-box').addEventListener('pointerdown', () => {
  startSound();
  keys.focus();
});
