// Waiting: the program sleeps until a key, its deadline, or a stored file.

export let page = 0; // the C++ device, for the key calls; 0 when none runs
let sleeper = null;
let timer = 0;

export function wake() {
  if (sleeper === null) return;
  if (timer !== 0) clearTimeout(timer);
  timer = 0;
  const wakeUp = sleeper;
  sleeper = null;
  wakeUp();
}

// The program waits `seconds` (below zero: until woken) for wakeUp.
export function sleep(seconds, wakeUp) {
  sleeper = wakeUp;
  if (seconds >= 0) timer = setTimeout(wake, seconds * 1000);
}

export function attach(device) {
  page = device;
}
