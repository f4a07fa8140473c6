// Loading: the page says that it loads from the start (index.html), and
// what went wrong and what to do when the program cannot be loaded.

import { $ } from './common.js';
import { argumentsOf } from './address.js';
import { page } from './waiting.js';
import { ended } from './end.js';
import { host } from './program.js';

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

export function loadProgram() {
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
