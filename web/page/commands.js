// The program's memory commands and file checks, run on a stored file's
// bytes.

import { count } from './common.js';
import { takeAnswer, withString } from './keys.js';
import { copyOf, deleteFile, readFile, removeCopy, withLock, writeFile } from './files.js';

// Whether the program has started, so that the page may call into it.
export function programStarted() {
  return Boolean(window.Module && window.Module.calledRun);
}

// A memory command's answer: its status, its output and its errors.
function commandAnswer(text) {
  const [status, out, err] = text.split('\x1f');
  return { status: Number(status), out, err };
}

// The panel's commands run on the stored file of a name inside the
// panel's guard (web/panel.cpp): the name's lock is held and its file read
// before the call, the guard puts it in place and hands back what the
// command left, and that is stored before the lock is let go.
const panelFile = { stored: null, kept: undefined };
export const panelGuard = {
  panelAcquire(path) {
    if (panelFile.stored !== null) {
      Module.FS.writeFile(path, panelFile.stored);
    } else {
      removeCopy(path);
    }
  },
  panelKeep(path) {
    panelFile.kept = copyOf(path);
  },
  panelRelease(path) {
    removeCopy(path);
  },
};

// Runs the memory command `command` ("list" or "forget") on the file of
// `name`; resolves with its answer (and whether some record of the file
// is damaged), or with BUSY when the lock is not granted. A list needs no
// claim of the name where there are no Web Locks: one read of the
// database is a whole file.
export function memoryCommand(command, name) {
  const run = async () => {
    const bytes = await readFile(name);
    panelFile.stored = bytes instanceof Uint8Array ? bytes : null;
    panelFile.kept = undefined;
    let answer;
    try {
      answer = commandAnswer(withString(command, (c) => withString(name, (n) =>
        takeAnswer(Module._brintle_web_memory(c, n)))));
    } finally {
      panelFile.stored = null;
    }
    const kept = panelFile.kept;
    if (kept !== undefined) await (kept === null ? deleteFile(name) : writeFile(name, kept));
    answer.damaged = bytes instanceof Uint8Array && surveyOf(bytes).damaged > 0;
    return answer;
  };
  return !navigator.locks && command === 'list' ? run() : withLock(name, run);
}

// Calls `call(address, size)` with a copy of `bytes` in the program's
// memory; returns what it returns and the copy's first `size` bytes as
// the call left them.
function withBytes(bytes, call) {
  const address = Module._malloc(Math.max(bytes.length, 1));
  try {
    Module.HEAPU8.set(bytes, address);
    const answer = call(address, bytes.length);
    return { answer, bytes: Module.HEAPU8.slice(address, address + bytes.length) };
  } finally {
    Module._free(address);
  }
}

// What a file's bytes are: "whole", "damaged" or "none" (no statement
// file), with the counts of its whole and damaged records and of the bytes
// after record 32700.
export function surveyOf(bytes) {
  const text = withBytes(bytes, (address, size) =>
    takeAnswer(Module._brintle_web_survey(address, size))).answer;
  const [kind, whole, damaged, numbers, past] = text.split('\x1f');
  return {
    kind, whole: Number(whole), damaged: Number(damaged), numbers: numbers.split(' '), past: Number(past),
  };
}

// The file's whole records, as `--repair` keeps them.
export function wholeRecordsOf(bytes) {
  const repaired = withBytes(bytes, (address, size) => Module._brintle_web_whole(address, size));
  return repaired.bytes.slice(0, repaired.answer);
}

// A damaged file in the page's words: how much of it is damaged and what
// keeping the whole records would keep.
export function damageOf(survey) {
  const shown = survey.numbers.slice(0, 8).join(', ') + (survey.numbers.length > 8 ? ', ...' : '');
  return `${count(survey.damaged, 'record is', 'records are')} damaged (${shown}); ` +
    `${count(survey.whole, 'whole record', 'whole records')} can be kept.`;
}

export function checkedName(typed) {
  const text = withString(typed, (address) => takeAnswer(Module._brintle_web_name(address)));
  return text.startsWith('!') ? { refusal: text.slice(1) } : { name: text };
}
