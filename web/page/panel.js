// The memory panel: each stored name an entry with its statements,
// Download, Forget and the repair of a damaged file.

import { $, button, count } from './common.js';
import { backToTyping, keys } from './keys.js';
import { BUSY, DONE, FAILED, readFile, storedNames, withLock, writeFile } from './files.js';
import { memoryCommand, programStarted, surveyOf, wholeRecordsOf } from './commands.js';

const changes = typeof BroadcastChannel === 'function' ? new BroadcastChannel('brintle-changes') : null;
export function announceChange() {
  if (changes !== null) changes.postMessage('changed');
  refreshPanel();
}
if (changes !== null) changes.onmessage = () => refreshPanel();

export const panel = $('memory');
export const panelStatus = $('memory-status');

export function tell(text) {
  panelStatus.textContent = text;
}

// One entry a stored name, kept from one refresh to the next so that what
// the user is about to click stays where it is.
const entries = new Map(); // name -> its <details>
let refreshing = null;
let refreshAgain = false;

function entryOf(name) {
  let entry = entries.get(name);
  if (entry) return entry;
  entry = document.createElement('details');
  entry.dataset.name = name;
  const summary = document.createElement('summary');
  const text = document.createElement('pre');
  const download = button('Download', () => downloadFile(name));
  const forget = button('Forget', () => forgetFile(name));
  const repair = button('Keep the whole records', () => repairFile(name));
  repair.className = 'repair';
  repair.hidden = true;
  entry.append(summary, text, download, forget, repair);
  entries.set(name, entry);
  return entry;
}

// Persistent storage, asked for once the first statement is stored (so
// never before the user has typed), and what the browser answered.
let askedToKeep = false;
export function askToKeep() {
  if (askedToKeep || !navigator.storage || !navigator.storage.persist) return;
  askedToKeep = true;
  navigator.storage.persist().then(() => refreshPanel(), () => {});
}

async function showKept() {
  const line = $('memory-kept');
  const kept = navigator.storage && navigator.storage.persisted
    ? await navigator.storage.persisted().catch(() => false) : false;
  line.dataset.kept = String(kept);
  line.textContent = kept
    ? 'This browser has agreed to keep this memory: it will not clear it to make room.'
    : 'This browser has not agreed to keep this memory, so it may clear it when it needs ' +
      'room. Download keeps a copy of a name\'s file.';
}

async function showStoredNames() {
  await showKept();
  const list = $('memory-names');
  let stored;
  try {
    stored = await storedNames();
  } catch (error) {
    tell('This browser keeps no memory for this page.');
    return;
  }
  const shown = [];
  for (const name of stored) {
    let listed;
    try {
      listed = await memoryCommand('list', name);
    } catch (error) {
      listed = { status: 1, out: '', err: `${name} could not be read.\n`, damaged: false };
    }
    const entry = entryOf(name);
    const summary = entry.querySelector('summary');
    if (listed === BUSY) {
      // In use by a run that holds it: shown as it was, or anew next time.
      if (summary.textContent === '') summary.textContent = `${name} (in use)`;
      shown.push(entry);
      continue;
    }
    // As `--list` shows them: a record number, a tab and the text, and the
    // damaged records named after them.
    const count = listed.out === '' ? 0 : listed.out.split('\n').length - 1;
    summary.textContent =
      `${name} (${count} statement${count === 1 ? '' : 's'}${listed.damaged ? ', damaged' : ''})`;
    entry.querySelector('pre').textContent = listed.out + listed.err;
    entry.querySelector('.repair').hidden = !listed.damaged;
    shown.push(entry);
  }
  for (const [name, entry] of entries) {
    if (!shown.includes(entry)) entries.delete(name);
  }
  if (shown.length === 0) {
    const none = document.createElement('p');
    none.textContent = 'No names are stored in this browser.';
    shown.push(none);
  }
  list.replaceChildren(...shown);
}

// Refreshes run one at a time; one asked for meanwhile runs after it.
export function refreshPanel() {
  if (panel.hidden) return Promise.resolve();
  if (!programStarted()) {
    const loading = document.createElement('p');
    loading.textContent = 'Brintle is still loading: the names stored in this browser show ' +
      'here once it has.';
    $('memory-names').replaceChildren(loading);
    return Promise.resolve();
  }
  if (refreshing !== null) {
    refreshAgain = true;
    return refreshing;
  }
  refreshing = (async () => {
    do {
      refreshAgain = false;
      await showStoredNames();
    } while (refreshAgain);
    refreshing = null;
  })();
  return refreshing;
}

export function offerDownload(bytes, name, type) {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([bytes], { type }));
  link.download = name;
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 60000);
}

async function downloadFile(name) {
  let bytes;
  await withLock(name, async () => {
    bytes = await readFile(name);
  });
  if (!(bytes instanceof Uint8Array)) {
    tell(`Nothing is stored under ${name}.`);
    return;
  }
  offerDownload(bytes, name, 'application/octet-stream');
}

async function forgetFile(name) {
  if (!window.confirm(`Forget every statement stored under ${name}?`)) return;
  const answer = await memoryCommand('forget', name).catch(() => FAILED);
  if (answer === BUSY || answer === FAILED) {
    tell(`${name} could not be forgotten${answer === BUSY ? ': it is in use' : ''}.`);
  } else {
    tell(answer.status === 0 ? answer.out : answer.err);
  }
  announceChange();
}

// A stored file found damaged: its whole records kept in its place, as
// the desktop program's repair keeps them.
async function repairFile(name) {
  if (!window.confirm(`Keep the whole records stored under ${name} and drop the damaged ones? ` +
    'Download the file first to keep a copy of it as it is.')) {
    return;
  }
  let kept = null;
  const outcome = await withLock(name, async () => {
    const bytes = await readFile(name);
    if (!(bytes instanceof Uint8Array)) return FAILED;
    kept = surveyOf(bytes);
    await writeFile(name, wholeRecordsOf(bytes));
    return DONE;
  }).catch(() => FAILED);
  if (outcome === DONE) {
    tell(`${name}: kept ${count(kept.whole, 'whole record', 'whole records')}, dropped ` +
      `${count(kept.damaged, 'damaged one', 'damaged ones')}.`);
  } else {
    tell(`${name} could not be repaired${outcome === BUSY ? ': it is in use' : ''}.`);
  }
  announceChange();
}

// A pointer click on one of the panel's buttons or on an entry's summary
// hands the typing back, as the header's buttons do; a control reached
// from the keyboard keeps it.
panel.addEventListener('click', (event) => {
  if (event.target instanceof Element && event.target.closest('button, summary')) {
    backToTyping(event);
  }
});

$('memory-button').addEventListener('click', (event) => {
  panel.hidden = !panel.hidden;
  $('memory-button').setAttribute('aria-expanded', String(!panel.hidden));
  refreshPanel();
  if (panel.hidden) keys.focus();
  backToTyping(event);
});
