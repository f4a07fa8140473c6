// The functions the C++ side of the browser front end calls (src/devices/
// web/web.cpp), linked in by emscripten as a JavaScript library. Each passes its
// call on to the page (web/page/program.js), which sets up `Module.brintle`
// before the program starts. Those that wait unwind the program through Asyncify and
// wind it back when the page calls wakeUp.
mergeInto(LibraryManager.library, {
  brintle_host_now: function () {
    return performance.now() / 1000;
  },
  brintle_host_wait__deps: ['$Asyncify'],
  brintle_host_wait: function (seconds) {
    return Asyncify.handleSleep(function (wakeUp) {
      Module.brintle.wait(seconds, wakeUp);
    });
  },
  brintle_host_attach: function (page) {
    Module.brintle.attach(page);
  },
  brintle_host_draw: function (rgba, top, rows) {
    Module.brintle.draw(HEAPU8.buffer, rgba, top, rows);
  },
  brintle_host_cursor: function (visible, row, column, rgb) {
    Module.brintle.cursor(visible !== 0, row, column, rgb);
  },
  brintle_host_row: function (text, length, finished) {
    Module.brintle.row(UTF8ToString(text, length), finished !== 0);
  },
  brintle_host_prompt: function (text, length) {
    Module.brintle.prompt(UTF8ToString(text, length));
  },
  brintle_host_sound_clock: function () {
    return Module.brintle.soundClock();
  },
  brintle_host_sound_play: function (hz, start, end) {
    Module.brintle.play(hz, start, end);
  },
  brintle_host_sound_silence: function () {
    Module.brintle.silence();
  },
  brintle_host_sound_mute: function (on) {
    Module.brintle.mute(on !== 0);
  },
  brintle_host_file_acquire__deps: ['$Asyncify'],
  brintle_host_file_acquire: function (name) {
    var fileName = UTF8ToString(name);
    return Asyncify.handleSleep(function (wakeUp) {
      Module.brintle.acquire(fileName).then(wakeUp);
    });
  },
  brintle_host_file_keep__deps: ['$Asyncify'],
  brintle_host_file_keep: function (name) {
    var fileName = UTF8ToString(name);
    return Asyncify.handleSleep(function (wakeUp) {
      Module.brintle.keep(fileName).then(wakeUp);
    });
  },
  brintle_host_file_release: function (name) {
    Module.brintle.release(UTF8ToString(name));
  },
  brintle_host_panel_acquire: function (path) {
    Module.brintle.panelAcquire(UTF8ToString(path));
  },
  brintle_host_panel_keep: function (path) {
    Module.brintle.panelKeep(UTF8ToString(path));
  },
  brintle_host_panel_release: function (path) {
    Module.brintle.panelRelease(UTF8ToString(path));
  },
  brintle_host_ended: function (status, failure) {
    Module.brintle.ended(status, UTF8ToString(failure));
  },
});
