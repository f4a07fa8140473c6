// The log: every finished row as plain mode writes it, and the prompt the
// program waits at.

import { $, say } from './common.js';
import { backToTyping } from './keys.js';
import { offerDownload } from './panel.js';

const LOG_LINES = 2000; // the log keeps the latest lines of a long session

const log = $('log');

let pendingLine = null; // the prompt's line, finished when its row is
let prompts = 0; // how often the program waited for typing, for scripts

// The log's box follows the newest line unless the user scrolled back.
const transcriptBox = $('transcript');
let following = true;
let followedTo = 0; // where the page itself last scrolled the box
transcriptBox.addEventListener('scroll', () => {
  // The page's own scroll (its event may come after more lines did) is
  // no sign of the user's; the user's scroll follows again at the end.
  if (Math.abs(transcriptBox.scrollTop - followedTo) < 2) return;
  following =
    transcriptBox.scrollTop + transcriptBox.clientHeight >= transcriptBox.scrollHeight - 4;
}, { passive: true });
let followFrame = 0; // once a frame at most, however many rows came
function follow() {
  if (!following || followFrame !== 0) return;
  followFrame = requestAnimationFrame(() => {
    followFrame = 0;
    transcriptBox.scrollTop = transcriptBox.scrollHeight;
    followedTo = transcriptBox.scrollTop;
  });
}

function addLine(text) {
  const line = document.createElement('div');
  line.textContent = text;
  log.appendChild(line);
  while (log.childElementCount > LOG_LINES) log.firstElementChild.remove();
  return line;
}

// The unfinished line at the end of the log, as `text` now reads.
function showPending(text) {
  if (pendingLine === null) {
    pendingLine = addLine(text);
    pendingLine.classList.add('pending');
  } else {
    pendingLine.textContent = text;
  }
}

// A line of the program's output: finished, or the part of it so far (the
// rows of a line that wrapped, before its last).
export function rowFinished(text, finished) {
  showPending(text);
  if (finished) {
    pendingLine.classList.remove('pending');
    pendingLine = null;
    log.dataset.prompt = '';
  }
  follow();
}

export function promptPending(text) {
  if (prompts === 0) performance.mark('brintle-first-question');
  showPending(text);
  log.dataset.prompt = text;
  follow();
  prompts += 1;
  log.dataset.prompts = String(prompts);
}

// The whole conversation so far, as the desktop's --log writes it (the
// program keeps it in its file system), downloaded under the day's date.
function saveTranscript(event) {
  backToTyping(event);
  let bytes;
  try {
    bytes = Module.FS.readFile('/transcript.txt');
  } catch (error) {
    say('There is no conversation to save yet.');
    return;
  }
  const now = new Date();
  const day = [now.getFullYear(), now.getMonth() + 1, now.getDate()]
    .map((n) => String(n).padStart(2, '0')).join('-');
  const time = [now.getHours(), now.getMinutes()].map((n) => String(n).padStart(2, '0')).join('');
  offerDownload(bytes, `brintle-${day}-${time}.txt`, 'text/plain;charset=utf-8');
}
$('save-transcript').addEventListener('click', saveTranscript);
