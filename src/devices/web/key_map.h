// The browser front end's key map, apart from the page so that it can be
// tested without a browser: what a key press in the page means, and typed
// text as input events. Only web.cpp and its tests include this.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "console/device.h"

namespace devices::web {

// Modifier bits of a key press, as the page passes them.
inline constexpr int kCtrl = 1;
inline constexpr int kAlt = 2;
inline constexpr int kMeta = 4;

// What the page does with one key press.
struct KeyAction {
  enum class Kind {
    Browser,     // not ours: the browser does what it does with the key
    Event,       // `event` goes to the program
    Mute,        // F8: mute or unmute the sound
    FullScreen,  // Alt+Enter: full screen on or off
  };
  Kind kind = Kind::Browser;
  console::InputEvent event{};
};

// `key` is the key press's key value ("a", "É", "Enter", "ArrowUp", "F8").
// A single character without Ctrl or Meta is typed (the stand-in when the
// code page cannot hold it); Enter and Backspace edit; the keys without a
// character give their PC scan code. The browser keeps what people use it
// for: Ctrl and Meta combinations (copy, paste, new tab), Tab (moving the
// focus), F5 (reload), F11 (full screen), F12 (its tools), and the keys an
// input method sends while it composes ("Process", "Dead", "Unidentified"),
// whose text arrives through textEvents instead.
KeyAction actionOfKey(std::string_view key, int modifiers);

// Text the page's input took (typed on a touch keyboard, composed, pasted),
// as UTF-8: one Character event per character (console::typedByte; Refused
// for a control character); a line end
// (CR LF, CR or LF) is Enter.
std::vector<console::InputEvent> textEvents(std::string_view utf8);

}  // namespace devices::web
