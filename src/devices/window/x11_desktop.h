// What an X desktop says that SDL does not: whether a window manager runs,
// and the desktop's settings. Read through the display connection SDL opened
// for the window, with libX11's functions found in the copy SDL already
// loaded: the program itself never links libX11.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

struct SDL_Window;

namespace devices::window {

class X11Desktop {
 public:
  // The desktop of `window`, or nullptr when the window is not on X11 or
  // libX11 is not loaded.
  static std::unique_ptr<X11Desktop> of(SDL_Window* window);
  virtual ~X11Desktop() = default;

  // Whether a window manager that takes the desktop's requests (full screen,
  // frame extents) runs: the root window names one that exists.
  virtual bool windowManagerRuns() = 0;

  // The integer desktop setting `name` (XSETTINGS), when a settings manager
  // publishes it.
  virtual std::optional<std::int32_t> setting(const char* name) = 0;
};

}  // namespace devices::window
