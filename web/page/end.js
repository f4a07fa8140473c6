// The end of a session.

import { $, say } from './common.js';
import { attach } from './waiting.js';
import { showCursor } from './screen.js';
import { lastUsed, noStorage } from './files.js';

// How a failure reads on the end page: the program's message, and for a
// damaged stored file, what the page itself can do about it; a browser with
// no storage for the page is named as the cause.
function inPageWords(failure) {
  if (failure === 'Path/File access error' && noStorage) {
    return 'This browser keeps no storage for this page (a private window may keep none), so ' +
      'statements cannot be kept here. Open the page in an ordinary window to keep them.';
  }
  if (failure !== 'Bad record length' || lastUsed === '') return failure;
  return `The statements stored under ${lastUsed} are damaged (Bad record length). ` +
    `Open Memory: ${lastUsed}'s entry can keep the whole records and drop the damaged ones, ` +
    'and Download keeps a copy of the file as it is.';
}

export function ended(status, failure) {
  attach(0);
  showCursor(false);
  $('ended-failure').textContent = inPageWords(failure);
  $('ended-failure').hidden = failure === '';
  $('ended').hidden = false;
  document.body.dataset.ended = String(status);
  // The closing screen stays in view, the notice under it.
  $('restart').focus({ preventScroll: true });
  $('ended').scrollIntoView({ block: 'nearest' });
}
$('restart').addEventListener('click', () => window.location.reload());

if (!navigator.locks) {
  say('This page is not served over HTTPS or from this computer, so the browser gives it ' +
    'no Web Locks: a second tab under a name already in use is refused.');
}
