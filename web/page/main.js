// The browser edition's page: the canvas, the keys, the sound, the statement
// files in IndexedDB under Web Locks, the log for screen readers, the memory
// panel and the end of a session. The program (brintle.js, built from the
// same C++ as the desktop program) calls in through host.js; everything it
// calls is on the `host` object (program.js).
//
// The page is a set of ES modules, one a part, which tools/join_modules.js
// joins into the one script the site serves.

import './address.js';
import './waiting.js';
import './sound.js';
import './screen.js';
import './log.js';
import './files.js';
import './panel.js';
import './upload.js';
import './end.js';
import './program.js';
import { keys } from './keys.js';
import './upload.js';
import { loadProgram } from './loading.js';
import { keepForOffline } from './app.js';

loadProgram();
keepForOffline();
keys.focus();
