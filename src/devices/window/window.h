// The window front end: the 640 x 350 screen in an SDL2 window, shown at 4:3
// (each pixel 1.37 times as tall as wide), scaled and letterboxed, with the
// keyboard read from the same window.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "console/device.h"
#include "devices/shared/sound_out.h"

namespace devices {

// A window's whole output (letterbox included) as 0xRRGGBB per pixel, row by
// row.
struct Frame {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> rgb;
  std::uint32_t at(int x, int y) const {
    return rgb[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
               static_cast<std::size_t>(x)];
  }
};

// The window is a Device with two more things for tests and screenshots: what
// it shows, and a size set as a user would set it.
class WindowDevice : public console::Device {
 public:
  // What the window shows now, as the last frame left it; empty when it has
  // not been shown yet or the read fails.
  virtual Frame frame() = 0;
  virtual void resize(int width, int height) = 0;
  // Whether the desktop asks for less motion: on X11 the desktop setting
  // Gtk/EnableAnimations is 0, on Windows client area animations are off.
  // Read once, when the window opens.
  virtual bool desktopAsksForLessMotion() = 0;
};

// An SDL2 window titled "Brintle", or nullptr when the SDL2 library cannot
// be loaded (sdl::load() says why), there is no display or SDL video cannot
// start (the caller then falls back to the terminal).
//
// The window opens at the largest 4:3 size that fits the display's usable
// area with its title bar and frame, wholly on it (window::firstWindowPlace),
// and is mapped at once, with its icon and
// size limits set; its first frame follows at the first wait. Its render
// path is chosen before any GL library can load (see render_path.h): the
// window's own surface where there is no GPU or a software rasteriser is
// asked for, an SDL GPU renderer otherwise. Both scale the picture to 4:3 by
// the same rule (window::Scaler: whole factors nearest neighbour, others
// sharp bilinear, letterboxed), at every size and in full screen: our own
// code on the software path, the GPU's linear filtering of a prescaled
// target on the other, the same pixels to within rounding.
//
// Showing: the screen's pixels stay palette indices until they are shown, so
// a palette change recolours everything at once. Only what changed since the
// last frame is composed (by the screen's version counters) and, on the
// software path, sent to the display, at most once per display refresh; a
// wait that lasts longer than a frame always ends up showing the latest
// state. While the screen's `typing` flag is set, an underline cursor blinks
// in the cursor's cell; a blink changes that one cell.
//
// Keys: typed text arrives as code page characters (a character the code
// page cannot hold as its stand-in); Return and keypad Enter give Enter, Backspace
// gives Backspace; keys without a character (arrows, function keys, Home,
// Escape, Tab, ...) give Key with their PC scan code. Ctrl+C ends the run
// with status 130, closing the window ends it with status 0. Alt+Enter and
// F11 switch full screen on and off (where no window manager runs, by the
// window covering its display itself), F8 mutes or unmutes `sound`; these three
// never reach the program. Ctrl+V and Shift+Insert type the clipboard's
// text, the middle mouse button the primary selection, as console::pastedKeys
// makes keys of them.
//
// Waiting sleeps in the SDL event queue until the deadline, the cursor's next
// blink, a frame that is due, or a wake-up from the sound: the window hands
// `sound` its wake callback when it opens (SoundOut::setWake) and takes it
// back before it closes. The callback pushes an SDL_USEREVENT with
// kSoundWakeCode (at most one waits in the queue); a wait may then return
// early without an event, so that the console looks at the sound clock
// again. `sound` must outlive the window.
std::unique_ptr<WindowDevice> openWindow(SoundOut& sound);

// Whether the environment names a display that a window could open on (a
// driver SDL_VIDEODRIVER names, DISPLAY, WAYLAND_DISPLAY, or a Wayland
// compositor's socket), asked without loading SDL2: the automatic choice of
// the front end asks it first, so that a terminal without a display never
// loads the library.
bool displayMayBeHere();

// The code of the SDL user event that wakes a waiting window.
inline constexpr std::int32_t kSoundWakeCode = 0x53574B45;

Frame windowFrame(WindowDevice& window);

// Sets the window's size in pixels, as a user dragging its border would; the
// next wait shows the picture at that size. For tests and screenshots.
void resizeWindow(WindowDevice& window, int width, int height);

}  // namespace devices
