// The browser front end: the console in a web page, built with emscripten.
// The page (web/) draws, takes the keys and plays the tones; this side is
// the Device and Speaker the console talks to. (The guard that keeps the
// statement files in the browser's storage is the page's entry's: web/files.h.)
#pragma once

#include <memory>

#include "console/device.h"
#include "devices/shared/sound_out.h"

namespace devices {

// Web Audio square waves on the page's sound clock: the audio context's
// clock while it runs; before the first key press (which browsers require
// before sound) and while it is suspended, a clock that carries on from the
// page's steady clock, so that tones are silent but keep their time.
std::unique_ptr<SoundOut> openWebSpeaker();

// The page's canvas and keyboard. Shows only what changed since it last
// showed it, and only when it is about to wait (no frame loop: a prompt
// waits with no timer at all, the cursor blinking by itself). Keys as
// key_map.h maps them; F8 mutes `sound`; Alt+Enter switches full screen.
// Every finished row also goes to the page's log for screen readers. `sound`
// must outlive the device.
std::unique_ptr<console::Device> openWebPage(SoundOut& sound);

// The end of the run, for the page to say so: `failure` is the message of a
// failure that stopped it, or empty.
void webRunEnded(int status, const char* failure);

}  // namespace devices
