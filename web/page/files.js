// The statement files: one IndexedDB entry per name, its key the file's
// name, its value the file's bytes. Each operation of the program holds the
// name's Web Lock while it reads the file in, works, and writes it back.

import { say } from './common.js';
import { announceChange, askToKeep } from './panel.js';

const LOCK_WAIT_MS = 5000; // as long as the desktop program waits for a lock

// Outcomes of the file operations, as the C++ side reads them.
export const DONE = 0;
export const BUSY = 1;
export const FULL = 2;
export const FAILED = 3;
const DATABASE = 'brintle';
const FILES = 'statement-files';

let database = null;

// Whether the database could not be opened the last time it was tried: a
// browser that keeps no storage for the page (some private windows).
export let noStorage = false;

function openDatabase() {
  if (database === null) {
    database = new Promise((resolve, reject) => {
      const request = indexedDB.open(DATABASE, 1);
      request.onupgradeneeded = () => request.result.createObjectStore(FILES);
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error);
    });
    database.then(() => {
      noStorage = false;
    }, () => {
      noStorage = true;
      database = null;
    });
  }
  return database;
}

// One transaction on the files; resolves with the request's result once
// the transaction has committed (for a write: once it lasts).
async function onFiles(mode, work) {
  const db = await openDatabase();
  return new Promise((resolve, reject) => {
    const transaction = mode === 'readwrite'
      ? db.transaction(FILES, mode, { durability: 'strict' })
      : db.transaction(FILES, mode);
    const request = work(transaction.objectStore(FILES));
    transaction.oncomplete = () => resolve(request.result);
    transaction.onabort = () => reject(transaction.error || request.error);
    transaction.onerror = () => {};
  });
}

export const readFile = (name) => onFiles('readonly', (files) => files.get(name));
export const writeFile = (name, bytes) => onFiles('readwrite', (files) => files.put(bytes, name));
export const deleteFile = (name) => onFiles('readwrite', (files) => files.delete(name));
export const storedNames = () => onFiles('readonly', (files) => files.getAllKeys());

function outcomeOfError(error) {
  return error && error.name === 'QuotaExceededError' ? FULL : FAILED;
}

// Runs `work` while this tab holds the exclusive lock of `name`; resolves
// with BUSY when the lock is not granted within LOCK_WAIT_MS.
export function withLock(name, work) {
  if (!navigator.locks) return withClaim(name, work);
  const abort = new AbortController();
  const timeout = setTimeout(() => abort.abort(), LOCK_WAIT_MS);
  return navigator.locks
    .request(`brintle-file:${name}`, { mode: 'exclusive', signal: abort.signal }, () => {
      clearTimeout(timeout);
      return work();
    })
    .catch((error) => {
      clearTimeout(timeout);
      if (error && error.name === 'AbortError') return BUSY;
      throw error;
    });
}

// Without Web Locks (outside a secure context) nothing can keep two tabs
// from writing one file at once, so a tab claims each name it uses, and a
// name another tab has claimed is refused here.
const claimed = new Set();
const claiming = new Map(); // name -> this tab's claim id
const names = typeof BroadcastChannel === 'function' ? new BroadcastChannel('brintle-names') : null;
const tabId = `${Date.now()}-${Math.random()}`;
if (names !== null) {
  names.onmessage = (message) => {
    const { type, name, id } = message.data || {};
    if (type !== 'claim') return;
    // Of two tabs claiming one name at once, the one with the smaller id
    // keeps it.
    if (claimed.has(name) || (claiming.has(name) && claiming.get(name) < id)) {
      names.postMessage({ type: 'taken', name, to: id });
    }
  };
}

function claim(name) {
  if (claimed.has(name)) return Promise.resolve(true);
  if (names === null) return Promise.resolve(true);
  const id = `${tabId}-${name}`;
  claiming.set(name, id);
  return new Promise((resolve) => {
    let taken = false;
    const listen = (message) => {
      const data = message.data || {};
      if (data.type === 'taken' && data.to === id) taken = true;
    };
    names.addEventListener('message', listen);
    names.postMessage({ type: 'claim', name, id });
    setTimeout(() => {
      names.removeEventListener('message', listen);
      claiming.delete(name);
      if (!taken) claimed.add(name);
      resolve(!taken);
    }, 300);
  });
}

async function withClaim(name, work) {
  if (!(await claim(name))) {
    say(`Another tab is using the name ${name}. Without Web Locks two tabs under one ` +
      'name could lose statements, so this tab does not use it.');
    return BUSY;
  }
  return work();
}

const held = new Map(); // name -> lets go of its lock

// Brings the stored file of `name` into the program's current directory
// and holds the lock until release().
export let lastUsed = ''; // the name whose file the program last brought in

export function acquire(name) {
  lastUsed = name;
  return new Promise((resolve) => {
    withLock(name, async () => {
      try {
        const bytes = await readFile(name);
        if (bytes instanceof Uint8Array) {
          Module.FS.writeFile(name, bytes);
        } else {
          removeCopy(name);
        }
      } catch (error) {
        resolve(FAILED);
        return FAILED;
      }
      await new Promise((letGo) => {
        held.set(name, letGo);
        resolve(DONE);
      });
      return DONE;
    }).then((outcome) => {
      if (outcome === BUSY) resolve(BUSY);
    }, () => resolve(FAILED));
  });
}

export async function keep(name) {
  try {
    const bytes = copyOf(name);
    await (bytes === null ? deleteFile(name) : writeFile(name, bytes));
    if (bytes !== null && bytes.length > 0) askToKeep(); // a statement is stored
    announceChange();
    return DONE;
  } catch (error) {
    return outcomeOfError(error);
  }
}

// The bytes of the program's copy at `path`, or null when there is none.
export function copyOf(path) {
  try {
    return Module.FS.readFile(path).slice();
  } catch (error) {
    return null;
  }
}

export function removeCopy(name) {
  try {
    Module.FS.unlink(name);
  } catch (error) {
    // no copy here
  }
}

export function release(name) {
  removeCopy(name);
  const letGo = held.get(name);
  held.delete(name);
  if (letGo) letGo();
}
