// The program: what it calls in the page, through host.js.

import { $ } from './common.js';
import { attach, sleep } from './waiting.js';
import { handOverEarlyKeys } from './keys.js';
import { draw, showCursor } from './screen.js';
import { promptPending, rowFinished } from './log.js';
import { mute, play, silence, soundClock } from './sound.js';
import { acquire, keep, release } from './files.js';
import { panelGuard } from './commands.js';
import { refreshPanel } from './panel.js';
import { ended } from './end.js';

export const host = {
  attach(device) {
    attach(device);
    $('loading').hidden = true;
    handOverEarlyKeys();
    refreshPanel(); // a panel opened while the program loaded
  },
  wait: sleep,
  draw,
  cursor: showCursor,
  row: rowFinished,
  prompt: promptPending,
  soundClock,
  play,
  silence,
  mute,
  acquire,
  keep,
  release,
  ...panelGuard,
  ended,
};
