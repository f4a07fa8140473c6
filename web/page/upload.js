// Uploading a statement file into the memory panel.

import { $, button, count } from './common.js';
import { BUSY, DONE, FAILED, readFile, withLock, writeFile } from './files.js';
import { checkedName, damageOf, surveyOf, wholeRecordsOf } from './commands.js';
import { announceChange, askToKeep, panelStatus, tell } from './panel.js';

// An offer that waits in the panel for the user's answer: a line and the
// button that takes it.
function offer(text, label, take) {
  const answer = button(label, () => {
    answer.remove();
    take();
  });
  panelStatus.replaceChildren(document.createTextNode(`${text}\n`), answer);
  answer.focus();
}

async function storeUpload(name, bytes, survey) {
  const outcome = await withLock(name, async () => {
    const old = await readFile(name);
    if (old instanceof Uint8Array &&
      !window.confirm(`Replace the statements stored under ${name}?`)) {
      return BUSY;
    }
    await writeFile(name, bytes);
    return DONE;
  }).catch(() => FAILED);
  if (outcome === DONE) {
    tell(`Stored under ${name}: ${count(survey.whole, 'statement', 'statements')}.`);
    askToKeep();
    $('upload-file').value = '';
    $('upload-name').value = '';
    announceChange();
  } else if (outcome === FAILED) {
    tell(`The file could not be stored under ${name}.`);
  }
}

const UPLOAD_LIMIT = 16 * 1024 * 1024; // bytes; 32700 records take 4,251,000

async function uploadFile() {
  const chosen = $('upload-file').files[0];
  if (!chosen) {
    tell('Choose a statement file first.');
    return;
  }
  const typed = $('upload-name').value.trim();
  const checked = checkedName(typed === '' ? chosen.name : typed);
  if (checked.refusal) {
    tell(`${typed === '' ? chosen.name : typed}: ${checked.refusal}`);
    return;
  }
  const name = checked.name;
  // Far past the 32700 records the program ever reads: not read into the
  // page at all, which a file of any size would be otherwise.
  if (chosen.size > UPLOAD_LIMIT) {
    tell(`${chosen.name} is far too large to be a Brintle statement file, so it was not stored.`);
    return;
  }
  const bytes = new Uint8Array(await chosen.arrayBuffer());
  const survey = surveyOf(bytes);
  if (survey.kind === 'none') {
    tell(`${chosen.name} is not a Brintle statement file, so it was not stored.`);
    return;
  }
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
