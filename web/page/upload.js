// Uploading a statement file into the memory panel.

import { $, button, count } from './common.js';
import { BUSY, DONE, FAILED, readFile, withLock, writeFile } from './files.js';
import { checkedName, damageOf, programStarted, surveyOf, wholeRecordsOf } from './commands.js';
import { announceChange, askToKeep, panel, panelStatus, tell } from './panel.js';

// An offer that waits in the panel for the user's answer: a line and the
// button that takes it.
function offer(text, label, take) {
  const answer = button(label, () => {
    answer.remove();
    take();
  });
  panelStatus.replaceChildren(document.createTextNode(`${text}\n`), answer);
  // Typing that was handed back to the program stays there.
  if (panel.contains(document.activeElement)) answer.focus();
}

const CHANGED = 'changed'; // the stored file is not the one the question was about

function sameFile(a, b) {
  if (!(a instanceof Uint8Array) || !(b instanceof Uint8Array)) {
    return a instanceof Uint8Array === b instanceof Uint8Array;
  }
  return a.length === b.length && a.every((byte, i) => byte === b[i]);
}

// Stores `bytes` under `name`. Whether to replace what is stored there is
// asked before the name's lock is taken, so that a conversation under the
// name never waits on the question; under the lock the stored file must
// still be the one the question was about.
async function storeUpload(name, bytes, survey) {
  let asked;
  try {
    asked = await readFile(name);
  } catch (error) {
    tell(`The file could not be stored under ${name}.`);
    return;
  }
  if (asked instanceof Uint8Array &&
    !window.confirm(`Replace the statements stored under ${name}?`)) {
    return;
  }
  const outcome = await withLock(name, async () => {
    if (!sameFile(await readFile(name), asked)) return CHANGED;
    await writeFile(name, bytes);
    return DONE;
  }).catch(() => FAILED);
  if (outcome === DONE) {
    tell(`Stored under ${name}: ${count(survey.whole, 'statement', 'statements')}.` +
      (survey.past > 0 ? ` The ${count(survey.past, 'byte', 'bytes')} after record 32700 ` +
        'were left out: Brintle never reads them.' : ''));
    askToKeep();
    $('upload-file').value = '';
    $('upload-name').value = '';
    announceChange();
  } else if (outcome === CHANGED) {
    tell(`The statements stored under ${name} changed while you were asked, so the file was ` +
      'not stored. Upload it again to replace them as they are now.');
  } else if (outcome === BUSY) {
    tell(`${name} is in use, so the file was not stored.`);
  } else {
    tell(`The file could not be stored under ${name}.`);
  }
}

const UPLOAD_LIMIT = 16 * 1024 * 1024; // bytes; 32700 records take 4,251,000

async function uploadFile() {
  if (!programStarted()) {
    tell('Brintle is still loading: upload the file once it has.');
    return;
  }
  const chosen = $('upload-file').files[0];
  if (!chosen) {
    tell('Choose a statement file first.');
    return;
  }
  // Far past the 32700 records the program ever reads: not read into the
  // page at all, which a file of any size would be otherwise.
  if (chosen.size > UPLOAD_LIMIT) {
    tell(`${chosen.name} is far too large to be a Brintle statement file, so it was not stored.`);
    return;
  }
  let bytes = new Uint8Array(await chosen.arrayBuffer());
  const survey = surveyOf(bytes);
  if (survey.kind === 'none') {
    tell(`${chosen.name} is not a Brintle statement file, so it was not stored.`);
    return;
  }
  const typed = $('upload-name').value.trim();
  const checked = checkedName(typed === '' ? chosen.name : typed);
  if (checked.refusal) {
    tell(typed === ''
      ? `${chosen.name} is a statement file, but its file name cannot be a name: type the ` +
        'name to store it under, then Upload again.'
      : `${typed}: ${checked.refusal}`);
    return;
  }
  const name = checked.name;
  // Only what can be records is stored.
  if (survey.past > 0) bytes = bytes.slice(0, bytes.length - survey.past);
  if (survey.kind === 'damaged') {
    // Nothing of it is stored unless the user takes the whole records.
    offer(`${chosen.name} is a damaged statement file, so it was not stored: ${damageOf(survey)}`,
      `Store its ${count(survey.whole, 'whole record', 'whole records')} under ${name}`,
      () => storeUpload(name, wholeRecordsOf(bytes), { ...survey, damaged: 0 }));
    return;
  }
  await storeUpload(name, bytes, survey);
}

$('upload').addEventListener('click', uploadFile);
