// The window's first size and place on a display.
#pragma once

#include "devices/window/geometry.h"

namespace devices::window {

// The screen at 4:3, the window's first size at 1x.
inline constexpr int kLogicalWidth = 640;
inline constexpr int kLogicalHeight = 480;

// At 1x and above, the window's first size is a whole number of these steps
// of 640 x 480 (80 x 60), so that its factor is a whole number of eighths.
inline constexpr int kSizeSteps = 8;

// The smallest window a user can make; a first size goes below it only on a
// display that cannot hold it whole.
inline constexpr Size kMinimumSize{320, 240};

// What a window manager (or the system) draws around the window's own area:
// its title bar and frame.
struct Borders {
  int top = 0;
  int left = 0;
  int bottom = 0;
  int right = 0;
  bool operator==(const Borders&) const = default;
};

// The borders assumed before the window is framed and its real ones can be
// read: room for a title bar. A window manager's side borders are a few
// pixels at most and many draw none, so the width is not narrowed.
inline constexpr Borders kAssumedBorders{30, 0, 0, 0};

// The window's first place: the area inside its borders, in the same pixels
// as `usable` (the display's usable area, the desktop less its panels) and
// `borders`. Its size is the largest 4:3 size that fits inside `usable` with
// its borders: at 1x or above in steps of 80 x 60 (960 x 720 on 1366 x 768
// with a title bar, 1280 x 960 on 1280 x 1024), below it in whole pixels of
// 4:3 (600 x 450 on 800 x 480), down to kMinimumSize, and below that only as
// far as the display is smaller (264 x 198 on a bare 320 x 200). It is
// centred in `usable` with its borders and lies wholly inside it whenever a
// 4 x 3 window with those borders fits at all.
Rect firstWindowPlace(Rect usable, Borders borders);

// Whether the window at `place` with `borders` lies wholly inside `usable`.
bool liesInside(Rect place, Borders borders, Rect usable);

}  // namespace devices::window
