// The terminal front end: the 80 x 25 text grid in a text terminal, with
// ANSI escapes and termios.
#pragma once

#include <memory>
#include <optional>

#include "console/device.h"
#include "devices/shared/sound_out.h"
#include "devices/terminal/capabilities.h"
#include "devices/terminal/frame_writer.h"

namespace devices {

// Whether standard input and standard output are both terminals (on
// Windows: consoles).
bool stdioIsTerminal();

// Whether this build has the terminal front end (the Windows build has
// none: openTerminal gives nullptr there).
bool terminalFrontEndBuilt();

// A device on the terminal of standard input and output: the alternate
// screen in raw mode, the text grid in its middle in 24-bit colour where
// COLORTERM says the terminal has it (else the nearest of 256 colours), the
// cursor where the user types. On the Linux console (TERM linux or linux-*)
// the console's 16 palette entries take the screen's colours, cells use the
// 16 SGR colours alone, nothing is asked and no image is shown, and on every
// way out its own palette comes back and the screen is cleared (it has no
// alternate screen). The thinking lines are shown as `graphics`
// says; without it the terminal is asked at start (the kitty graphics query,
// the cell size, the device attributes; half a second at most for a terminal
// that answers nothing) and shows kitty or sixel images over the animation
// area where it answers that it can, half cells else. The answers are never
// taken as keys, late ones included; images are deleted on every way out.
//
// F8 mutes and unmutes `sound` (which must outlive the device); Ctrl+C ends
// the run with Quit status 130; Ctrl+Z and SIGTSTP suspend and redraw on
// return. Bracketed paste is on while the device lives: a pasted block is
// taken as typed keys (console::pastedKeys), its control bytes as text, not
// as keys; one whose end never comes ends as input_splitter.h says. The terminal is restored when
// the device is destroyed, and, once the program has called endRunOnSignals()
// (platform/signals.h), by every signal that ends the run.
//
// Returns nullptr when standard input or output is not a terminal, when its
// modes cannot be set, or when another terminal device is already open.
std::unique_ptr<console::Device> openTerminal(
    devices::SoundOut& sound, std::optional<terminal::Graphics> graphics = std::nullopt);

namespace terminal {

// openTerminal on `inFd` (read, and its modes set) and `outFd` (written);
// the descriptors stay open. nullptr when either is not a terminal, the modes
// cannot be set, or another terminal device is open.
// `graphics` forces how the thinking lines are shown; without it the terminal
// is asked at start (see openTerminal).
// `titles`: the terminal has a title (hasTitle), which then shows the
// muted state; the user's own title is saved on the terminal's title stack
// and put back on every way out either way.
std::unique_ptr<console::Device> openTerminalOn(int inFd, int outFd, devices::SoundOut& sound,
                                                ColourMode mode,
                                                std::optional<Graphics> graphics = std::nullopt,
                                                bool titles = true);

}  // namespace terminal

}  // namespace devices
