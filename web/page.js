// The browser edition's page: the canvas, the keys, the sound, the statement
// files in IndexedDB under Web Locks, the log for screen readers, the memory
// panel and the end of a session. The program (brintle.js, built from the
// same C++ as the desktop program) calls in through host.js; everything it
// calls is on the `host` object below.
'use strict';

(function () {
  const SCREEN_WIDTH = 640;
  const LOCK_WAIT_MS = 5000; // as long as the desktop program waits for a lock
  const LOG_LINES = 2000; // the log keeps the latest lines of a long session
  const VOLUME = 0.15;
  // Outcomes of the file operations, as the C++ side reads them.
  const DONE = 0;
  const BUSY = 1;
  const FULL = 2;
  const FAILED = 3;
  const DATABASE = 'brintle';
  const FILES = 'statement-files';

  const $ = (id) => document.getElementById(id);
  const canvas = $('screen');
  const painter = canvas.getContext('2d', { alpha: false });
  const cursorMark = $('cursor');
  const keys = $('keys');
  const log = $('log');
  const notice = $('notice');

  // ==========================================================================
  // The address: ?fast, ?seed=N and ?calm as the desktop program's options
  // ==========================================================================

  const CALM_SETTING = 'brintle-calm'; // '1' on, '0' off: the page's own control

  function storedCalm() {
    try {
      return window.localStorage.getItem(CALM_SETTING);
    } catch (error) {
      return null; // no storage for this page: no choice remembered
    }
  }

  // Calm (no flashing colours) as the user wants it: a link may turn it on
  // (?calm, ?calm=1) but never off; the page's control, remembered by the
  // browser, is the user's own word; else the system's reduced motion.
  function calmWanted(query) {
    if (query.has('calm') && ['', '1'].includes(query.get('calm'))) return true;
    const stored = storedCalm();
    if (stored === '1' || stored === '0') return stored === '1';
    return window.matchMedia('(prefers-reduced-motion: reduce)').matches;
  }

  function argumentsOf(search) {
    const query = new URLSearchParams(search);
    const args = [];
    if (query.has('fast')) args.push('--fast');
    if (query.has('seed')) args.push('--seed', query.get('seed'));
    if (calmWanted(query)) args.push('--calm');
    return args;
  }

  // ==========================================================================
  // Waiting: the program sleeps until a key, its deadline, or a stored file
  // ==========================================================================

  let page = 0; // the C++ device, for the key calls
  let sleeper = null;
  let timer = 0;

  function wake() {
    if (sleeper === null) return;
    if (timer !== 0) clearTimeout(timer);
    timer = 0;
    const wakeUp = sleeper;
    sleeper = null;
    wakeUp();
  }

  // ==========================================================================
  // Keys: a hidden input over the screen takes them, so that a tap on a
  // touch screen brings up its keyboard
  // ==========================================================================

  function modifiersOf(event) {
    return (event.ctrlKey ? 1 : 0) | (event.altKey ? 2 : 0) | (event.metaKey ? 4 : 0);
  }

  // Calls the program while it sleeps: straight into its exports, since
  // ccall takes any call made during a sleep for one that started a sleep.
  function withString(text, call) {
    const size = Module.lengthBytesUTF8(text) + 1;
    const address = Module._malloc(size);
    Module.stringToUTF8(text, address, size);
    try {
      return call(address);
    } finally {
      Module._free(address);
    }
  }

  function takeAnswer(address) {
    const text = Module.UTF8ToString(address);
    Module._free(address);
    return text;
  }

  function sendKey(key, modifiers) {
    if (page === 0) return 0;
    return withString(key, (address) => Module._brintle_web_key(page, address, modifiers));
  }

  function sendText(text) {
    if (page === 0 || text === '') return;
    withString(text, (address) => Module._brintle_web_text(page, address));
    wake();
  }

  function keyPressed(event) {
    startSound();
    if (event.isComposing) return;
    const taken = sendKey(event.key, modifiersOf(event));
    if (taken === 0) return;
    event.preventDefault();
    // A key pressed elsewhere on the page brings the typing back here.
    if (document.activeElement !== keys) keys.focus({ preventScroll: true });
    if (taken === 2) toggleFullScreen();
    wake();
  }
  keys.addEventListener('keydown', keyPressed);

  // The memory panel's own controls keep their keys, and so does a button
  // reached with Tab for Enter and Space; every other key pressed anywhere
  // on the page goes to the program, so that nothing typed is lost.
  function keepsItsKeys(event) {
    const target = event.target;
    if (!(target instanceof Element)) return false;
    if (target.closest('#memory') && target.matches('input, button, summary, select, textarea, a[href]')) {
      return true;
    }
    return target.matches('button') && (event.key === 'Enter' || event.key === ' ');
  }
  document.addEventListener('keydown', (event) => {
    if (event.target === keys || keepsItsKeys(event)) return;
    keyPressed(event);
  });
  // A button clicked with a pointer (not one pressed from the keyboard)
  // hands the focus back to the typing.
  function backToTyping(event) {
    if (event.detail > 0) keys.focus({ preventScroll: true });
  }
  // What the keydown did not take: touch keyboards, input methods, paste.
  keys.addEventListener('beforeinput', (event) => {
    switch (event.inputType) {
      case 'insertText':
      case 'insertReplacementText':
        event.preventDefault();
        sendText(event.data || '');
        break;
      case 'insertFromPaste':
      case 'insertFromDrop':
        event.preventDefault();
        sendText(event.dataTransfer ? event.dataTransfer.getData('text/plain') : '');
        break;
      case 'insertLineBreak':
      case 'insertParagraph':
        event.preventDefault();
        if (sendKey('Enter', 0) !== 0) wake();
        break;
      case 'deleteContentBackward':
        event.preventDefault();
        if (sendKey('Backspace', 0) !== 0) wake();
        break;
      default:
        break; // composition goes on in the input; its end is taken below
    }
  });
  keys.addEventListener('compositionend', (event) => {
    sendText(event.data || '');
    keys.value = '';
  });
  keys.addEventListener('input', (event) => {
    if (event.isComposing || keys.value === '') return;
    sendText(keys.value);
    keys.value = '';
  });
  $('screen-box').addEventListener('pointerdown', () => {
    startSound();
    keys.focus();
  });

  // ==========================================================================
  // The screen
  // ==========================================================================

  function draw(buffer, address, top, rows) {
    const bytes = new Uint8ClampedArray(buffer, address, rows * SCREEN_WIDTH * 4);
    painter.putImageData(new ImageData(bytes, SCREEN_WIDTH, rows), 0, top);
  }

  // The underline over cell rows 11 and 12 of 14, blinking eight sixtieths
  // of a second on and eight off from the moment it last moved, as the
  // window blinks it. A timer a half-period, not a CSS animation: the
  // compositor would draw an animation's every frame, 60 a second, where
  // the timer changes the page 7.5 times a second.
  const BLINK_MS = (8 / 60) * 1000;
  let blinkTimer = 0;
  let blinkStart = 0;
  let blinks = 0;

  function blink() {
    blinks += 1;
    cursorMark.classList.toggle('off', blinks % 2 === 1);
    // Each change at its time from the start, so that the rate never drifts.
    blinkTimer = setTimeout(blink, Math.max(0, blinkStart + (blinks + 1) * BLINK_MS - performance.now()));
  }

  function showCursor(visible, row, column, rgb) {
    cursorMark.hidden = !visible;
    clearTimeout(blinkTimer);
    blinkTimer = 0;
    if (!visible) return;
    const style = cursorMark.style;
    style.left = `${((column - 1) / 80) * 100}%`;
    style.top = `${(((row - 1) * 14 + 11) / 350) * 100}%`;
    style.backgroundColor = `#${rgb.toString(16).padStart(6, '0')}`;
    cursorMark.classList.remove('off');
    blinkStart = performance.now();
    blinks = 0;
    blinkTimer = setTimeout(blink, BLINK_MS);
  }

  // Where an on-screen keyboard covers part of the page rather than
  // resizing it, the row being typed is brought into what stays visible.
  if (window.visualViewport) {
    window.visualViewport.addEventListener('resize', () => {
      if (!cursorMark.hidden) cursorMark.scrollIntoView({ block: 'nearest' });
    });
  }

  // The whole page goes full screen, its bar too, so that the button that
  // leaves it stays at hand.
  function toggleFullScreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
    } else {
      document.documentElement.requestFullscreen().catch(() => {});
    }
  }
  // The calm control: pressed while calm is on; a change holds from the
  // next start of the page.
  const calmButton = $('calm');
  calmButton.setAttribute('aria-pressed', String(calmWanted(new URLSearchParams(window.location.search))));
  calmButton.addEventListener('click', (event) => {
    const on = calmButton.getAttribute('aria-pressed') !== 'true';
    calmButton.setAttribute('aria-pressed', String(on));
    try {
      window.localStorage.setItem(CALM_SETTING, on ? '1' : '0');
      say(`Calm is ${on ? 'on' : 'off'} from the next start (reload the page).`);
    } catch (error) {
      say('This browser keeps no settings for this page, so calm cannot be remembered.');
    }
    backToTyping(event);
  });

  $('full-screen').addEventListener('click', (event) => {
    toggleFullScreen();
    backToTyping(event);
  });
  document.addEventListener('fullscreenchange', () => {
    $('full-screen').textContent = document.fullscreenElement ? 'Leave full screen' : 'Full screen';
  });

  // ==========================================================================
  // The log: every finished row as plain mode writes it, and the prompt the
  // program waits at
  // ==========================================================================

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

  // A line of the program's output: finished, or the part of it so far (the
  // rows of a line that wrapped, before its last).
  function rowFinished(text, finished) {
    if (pendingLine === null) {
      pendingLine = addLine(text);
      pendingLine.classList.add('pending');
    } else {
      pendingLine.textContent = text;
    }
    if (finished) {
      pendingLine.classList.remove('pending');
      pendingLine = null;
      log.dataset.prompt = '';
    }
    follow();
  }

  function promptPending(text) {
    if (prompts === 0) performance.mark('brintle-first-question');
    if (pendingLine === null) {
      pendingLine = addLine(text);
      pendingLine.classList.add('pending');
    } else {
      pendingLine.textContent = text;
    }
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

  // ==========================================================================
  // The sound: Web Audio square waves at the times of the program's tone
  // queue. The sound clock is the audio context's clock while it runs, and
  // carries on from performance.now() while it does not (before the first
  // key press, or suspended), so that tones keep their time in silence.
  // ==========================================================================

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

  function soundClock() {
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
  function startSound() {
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

  function play(hz, start, end) {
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

  function silence() {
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

  function mute(on) {
    sound.muted = on;
    if (sound.gain !== null) sound.gain.gain.value = on ? 0 : VOLUME;
    $('muted').hidden = !on;
  }

  // ==========================================================================
  // The statement files: one IndexedDB entry per name, its key the file's
  // name, its value the file's bytes. Each operation of the program holds the
  // name's Web Lock while it reads the file in, works, and writes it back.
  // ==========================================================================

  let database = null;

  function openDatabase() {
    if (database === null) {
      database = new Promise((resolve, reject) => {
        const request = indexedDB.open(DATABASE, 1);
        request.onupgradeneeded = () => request.result.createObjectStore(FILES);
        request.onsuccess = () => resolve(request.result);
        request.onerror = () => reject(request.error);
      });
      database.catch(() => {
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

  const readFile = (name) => onFiles('readonly', (files) => files.get(name));
  const writeFile = (name, bytes) => onFiles('readwrite', (files) => files.put(bytes, name));
  const deleteFile = (name) => onFiles('readwrite', (files) => files.delete(name));
  const storedNames = () => onFiles('readonly', (files) => files.getAllKeys());

  function outcomeOfError(error) {
    return error && error.name === 'QuotaExceededError' ? FULL : FAILED;
  }

  // Runs `work` while this tab holds the exclusive lock of `name`; resolves
  // with BUSY when the lock is not granted within LOCK_WAIT_MS.
  function withLock(name, work) {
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
  let lastUsed = ''; // the name whose file the program last brought in

  function acquire(name) {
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

  async function keep(name) {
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
  function copyOf(path) {
    try {
      return Module.FS.readFile(path).slice();
    } catch (error) {
      return null;
    }
  }

  function removeCopy(name) {
    try {
      Module.FS.unlink(name);
    } catch (error) {
      // no copy here
    }
  }

  function release(name) {
    removeCopy(name);
    const letGo = held.get(name);
    held.delete(name);
    if (letGo) letGo();
  }

  // ==========================================================================
  // The memory panel
  // ==========================================================================

  const changes = typeof BroadcastChannel === 'function' ? new BroadcastChannel('brintle-changes') : null;
  function announceChange() {
    if (changes !== null) changes.postMessage('changed');
    refreshPanel();
  }
  if (changes !== null) changes.onmessage = () => refreshPanel();

  function say(text) {
    notice.textContent = text;
    notice.hidden = text === '';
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
  const panelGuard = {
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
  // `name`; resolves with its answer, or with BUSY when the lock is not
  // granted. A list needs no claim of the name where there are no Web
  // Locks: one read of the database is a whole file.
  function memoryCommand(command, name) {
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
  // file), with the counts of its whole and damaged records.
  function surveyOf(bytes) {
    const text = withBytes(bytes, (address, size) =>
      takeAnswer(Module._brintle_web_survey(address, size))).answer;
    const [kind, whole, damaged, numbers] = text.split('\x1f');
    return { kind, whole: Number(whole), damaged: Number(damaged), numbers: numbers.split(' ') };
  }

  // The file's whole records, as `--repair` keeps them.
  function wholeRecordsOf(bytes) {
    const repaired = withBytes(bytes, (address, size) => Module._brintle_web_whole(address, size));
    return repaired.bytes.slice(0, repaired.answer);
  }

  const count = (n, one, many) => `${n} ${n === 1 ? one : many}`;

  // A damaged file in the page's words: how much of it is damaged and what
  // keeping the whole records would keep.
  function damageOf(survey) {
    const shown = survey.numbers.slice(0, 8).join(', ') + (survey.numbers.length > 8 ? ', ...' : '');
    return `${count(survey.damaged, 'record is', 'records are')} damaged (${shown}); ` +
      `${count(survey.whole, 'whole record', 'whole records')} can be kept.`;
  }

  function checkedName(typed) {
    const text = withString(typed, (address) => takeAnswer(Module._brintle_web_name(address)));
    return text.startsWith('!') ? { refusal: text.slice(1) } : { name: text };
  }

  const panel = $('memory');
  const panelStatus = $('memory-status');

  function tell(text) {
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
    const download = document.createElement('button');
    download.textContent = 'Download';
    download.addEventListener('click', () => downloadFile(name));
    const forget = document.createElement('button');
    forget.textContent = 'Forget';
    forget.addEventListener('click', () => forgetFile(name));
    const repair = document.createElement('button');
    repair.textContent = 'Keep the whole records';
    repair.className = 'repair';
    repair.hidden = true;
    repair.addEventListener('click', () => repairFile(name));
    entry.append(summary, text, download, forget, repair);
    entries.set(name, entry);
    return entry;
  }

  // Persistent storage, asked for once the first statement is stored (so
  // never before the user has typed), and what the browser answered.
  let askedToKeep = false;
  function askToKeep() {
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
        listed = { status: 1, out: '', err: `${name} could not be read.\n` };
      }
      const entry = entryOf(name);
      if (listed === BUSY) {
        // In use by a run that holds it: shown as it was, or anew next time.
        if (entry.querySelector('summary').textContent === '') {
          entry.querySelector('summary').textContent = `${name} (in use)`;
        }
        shown.push(entry);
        continue;
      }
      // As `--list` shows them: a record number, a tab and the text, and the
      // damaged records named after them.
      const count = listed.out === '' ? 0 : listed.out.split('\n').length - 1;
      entry.querySelector('summary').textContent =
        `${name} (${count} statement${count === 1 ? '' : 's'}${listed.err === '' ? '' : ', damaged'})`;
      entry.querySelector('pre').textContent = listed.out + listed.err;
      entry.querySelector('.repair').hidden = listed.err === '';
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
  function refreshPanel() {
    if (panel.hidden || !window.Module || !window.Module.calledRun) return Promise.resolve();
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

  function offerDownload(bytes, name, type) {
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

  // An offer that waits in the panel for the user's answer: a line and the
  // button that takes it.
  function offer(text, label, take) {
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = label;
    button.addEventListener('click', () => {
      button.remove();
      take();
    });
    panelStatus.replaceChildren(document.createTextNode(`${text}\n`), button);
    button.focus();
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
  $('upload').addEventListener('click', uploadFile);

  $('memory-button').addEventListener('click', (event) => {
    panel.hidden = !panel.hidden;
    $('memory-button').setAttribute('aria-expanded', String(!panel.hidden));
    refreshPanel();
    if (panel.hidden) keys.focus();
    backToTyping(event);
  });

  // ==========================================================================
  // The end of a session
  // ==========================================================================

  // How a failure reads on the end page: the program's message, and for a
  // damaged stored file, what the page itself can do about it.
  function inPageWords(failure) {
    if (failure !== 'Bad record length' || lastUsed === '') return failure;
    return `The statements stored under ${lastUsed} are damaged (Bad record length). ` +
      `Open Memory: ${lastUsed}'s entry can keep the whole records and drop the damaged ones, ` +
      'and Download keeps a copy of the file as it is.';
  }

  function ended(status, failure) {
    page = 0;
    showCursor(false);
    $('ended-failure').textContent = inPageWords(failure);
    $('ended-failure').hidden = failure === '';
    $('ended').hidden = false;
    $('restart').focus();
    document.body.dataset.ended = String(status);
  }
  $('restart').addEventListener('click', () => window.location.reload());

  if (!navigator.locks) {
    say('This page is not served over HTTPS or from this computer, so the browser gives it ' +
      'no Web Locks: a second tab under a name already in use is refused.');
  }

  // ==========================================================================
  // The program
  // ==========================================================================

  const host = {
    attach(device) {
      page = device;
      $('loading').hidden = true;
    },
    wait(seconds, wakeUp) {
      sleeper = wakeUp;
      if (seconds >= 0) timer = setTimeout(wake, seconds * 1000);
    },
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

  // ==========================================================================
  // Loading: the page says that it loads from the start (index.html), and
  // what went wrong and what to do when the program cannot be loaded
  // ==========================================================================

  const AGAIN = 'Check the connection, then reload the page. If it keeps failing, the site ' +
    'that serves this page may be missing the file.';

  function loadFailed(what, todo) {
    $('loading-what').textContent = what;
    $('loading-todo').textContent = todo;
    $('loading').hidden = false;
    document.body.dataset.loadFailed = 'true';
  }

  // The program's WebAssembly, fetched here so that a failure is the page's
  // to tell: compiled while it downloads when it comes as application/wasm.
  async function instantiate(url, imports) {
    const response = await fetch(url, { credentials: 'same-origin' });
    if (!response.ok) throw new Error(`the server answered ${response.status} ${response.statusText}`.trim());
    const type = response.headers.get('Content-Type') || '';
    if (typeof WebAssembly.instantiateStreaming === 'function' && type.startsWith('application/wasm')) {
      return WebAssembly.instantiateStreaming(response, imports);
    }
    return WebAssembly.instantiate(await response.arrayBuffer(), imports);
  }

  function loadProgram() {
    if (window.location.protocol === 'file:') {
      loadFailed('This page was opened as a file (file://), and browsers do not let a page opened ' +
        'that way load its program.',
      'Serve the folder instead: run python3 -m http.server in it and open ' +
        'http://localhost:8000/ (or, in a Brintle source tree, run make serve-web).');
      return;
    }
    if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
      loadFailed('This browser cannot run WebAssembly, which Brintle needs.',
        'Brintle runs in current versions of Firefox, Chrome, Edge and Safari (any since ' +
        '2017). If WebAssembly has been switched off in this browser\'s settings, switch it on.');
      return;
    }
    const files = document.querySelector('script[data-program]').dataset;
    window.Module = {
      arguments: argumentsOf(window.location.search),
      brintle: host,
      print: (text) => console.log(text),
      printErr: (text) => console.warn(text),
      locateFile: (path) => (path.endsWith('.wasm') ? files.wasm : path),
      instantiateWasm(imports, receive) {
        instantiate(files.wasm, imports).then((result) => receive(result.instance), (error) => {
          loadFailed(`The program (${files.wasm}) could not be loaded: ${error.message || error}.`,
            AGAIN);
        });
        return {};
      },
      onAbort(what) {
        if (page === 0 && !document.body.dataset.ended && $('loading').hidden === false) {
          loadFailed(`The program stopped while it started: ${what}.`, AGAIN);
        } else {
          ended(1, `The program stopped: ${what}`);
        }
      },
    };
    const script = document.createElement('script');
    script.src = files.program;
    script.onerror = () => loadFailed(`The program (${files.program}) could not be loaded.`, AGAIN);
    document.head.appendChild(script);
  }

  // ==========================================================================
  // The app: the service worker keeps the page for offline use; a new
  // version waits until the user reloads into it
  // ==========================================================================

  const UPDATE_CHECK_MS = 60 * 60 * 1000;
  let reloading = false;

  function keepForOffline() {
    if (!('serviceWorker' in navigator) || window.location.protocol === 'file:') return;
    const workers = navigator.serviceWorker;
    workers.register('sw.js', { scope: './' }).then((registration) => {
      const offer = () => {
        if (registration.waiting && workers.controller) $('update').hidden = false;
      };
      offer();
      registration.addEventListener('updatefound', () => {
        const worker = registration.installing;
        if (worker) worker.addEventListener('statechange', offer);
      });
      setInterval(() => registration.update().catch(() => {}), UPDATE_CHECK_MS);
    }, () => {});
    // The first visit's worker takes the page over too; only a new version
    // the user asked for reloads it.
    workers.addEventListener('controllerchange', () => {
      if (reloading) window.location.reload();
    });
  }
  $('update-reload').addEventListener('click', async () => {
    reloading = true;
    const registration = await navigator.serviceWorker.getRegistration();
    if (registration && registration.waiting) {
      registration.waiting.postMessage('take-over');
    } else {
      window.location.reload();
    }
  });

  loadProgram();
  keepForOffline();
  keys.focus();
})();
