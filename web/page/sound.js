// The sound: Web Audio square waves at the times of the program's tone
// queue. The sound clock is the audio context's clock while it runs, and
// carries on from performance.now() while it does not (before the first
// key press, or suspended), so that tones keep their time in silence.

import { $ } from './common.js';

const VOLUME = 0.15;

const sound = {
  context: null,
  gain: null,
  running: false,
  offset: 0, // sound clock minus the context's clock while it runs
  stoppedClock: 0, // the sound clock when the context last stopped
  stoppedAt: performance.now() / 1000,
  last: 0,
  voices: new Set(),
  lastEnd: 0, // the context time when the last tone handed over ends
  muted: false,
  rested: false, // suspended by the page while no tone sounds
};

function contextTime() {
  const context = sound.context;
  // The context's clock moves in steps of an audio buffer; its output
  // timestamp places it between them.
  if (typeof context.getOutputTimestamp === 'function') {
    const stamp = context.getOutputTimestamp();
    if (stamp.contextTime > 0 && stamp.performanceTime > 0) {
      return stamp.contextTime + (performance.now() - stamp.performanceTime) / 1000;
    }
  }
  return context.currentTime;
}

export function soundClock() {
  let t = sound.running
    ? contextTime() + sound.offset
    : sound.stoppedClock + (performance.now() / 1000 - sound.stoppedAt);
  if (t < sound.last) t = sound.last;
  sound.last = t;
  return t;
}

function followSoundState() {
  const clock = soundClock();
  const running = sound.context.state === 'running';
  if (running && !sound.running) {
    sound.offset = clock - contextTime();
  } else if (!running && sound.running) {
    sound.stoppedClock = clock;
    sound.stoppedAt = performance.now() / 1000;
    sound.voices.clear();
  }
  sound.running = running;
}

// Browsers let a page sound only after the user did something in it.
export function startSound() {
  if (sound.context === null) {
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) return;
    sound.context = new Context({ latencyHint: 'interactive' });
    sound.gain = sound.context.createGain();
    sound.gain.gain.value = sound.muted ? 0 : VOLUME;
    sound.gain.connect(sound.context.destination);
    sound.context.addEventListener('statechange', followSoundState);
  }
  sound.rested = false;
  if (sound.context.state !== 'running') sound.context.resume().catch(() => {});
  restSoundWhenIdle();
}

// The built-in square wave is band-limited by the browser: it holds only
// the harmonics below the Nyquist frequency.
// A running audio context renders silence all the while it runs, which
// costs the computer more than the page's whole wait at a prompt; so it is
// suspended once no tone has sounded for a while, and resumed by the next
// key or tap (startSound), or by the next tone.
const SOUND_IDLE_MS = 3000;
let idleTimer = 0;

function restSoundWhenIdle() {
  clearTimeout(idleTimer);
  idleTimer = setTimeout(() => {
    idleTimer = 0;
    if (sound.context !== null && sound.voices.size === 0 && sound.context.state === 'running') {
      sound.rested = true;
      sound.context.suspend().catch(() => {});
    }
  }, SOUND_IDLE_MS);
}

export function play(hz, start, end) {
  if (sound.rested) {
    // Rested by the page (not suspended by the browser): silent until it
    // runs again, and on time all the same.
    sound.rested = false;
    sound.context.resume().catch(() => {});
  }
  if (!sound.running) return;
  restSoundWhenIdle();
  const context = sound.context;
  if (!(hz > 0) || hz >= context.sampleRate / 2) return;
  // A tone handed over late begins at once and keeps its length; one that
  // follows it begins after it, never over it.
  const length = end - start;
  const from = Math.max(start - sound.offset, context.currentTime, sound.lastEnd);
  const to = from + length;
  if (!(length > 0)) return;
  sound.lastEnd = to;
  const voice = context.createOscillator();
  voice.type = 'square';
  voice.frequency.value = hz;
  voice.connect(sound.gain);
  voice.start(from);
  voice.stop(to);
  sound.voices.add(voice);
  voice.onended = () => {
    sound.voices.delete(voice);
    voice.disconnect();
  };
}

export function silence() {
  for (const voice of sound.voices) {
    try {
      voice.stop();
    } catch (error) {
      // not started yet in some browsers: it goes with the disconnect
    }
    voice.disconnect();
  }
  sound.voices.clear();
  sound.lastEnd = 0;
}

export function mute(on) {
  sound.muted = on;
  if (sound.gain !== null) sound.gain.gain.value = on ? 0 : VOLUME;
  $('muted').hidden = !on;
}
