// The window's first size on a display.
#pragma once

#include "devices/window/geometry.h"

namespace devices::window {

// The screen at 4:3, the window's first size at 1x.
inline constexpr int kLogicalWidth = 640;
inline constexpr int kLogicalHeight = 480;

// The window's first size is a whole number of these steps of 640 x 480
// (80 x 60), so that its factor is a whole number of eighths.
inline constexpr int kSizeSteps = 8;

// The room kept in a display's usable height for the window's title bar and
// frame. A window manager's side borders are a few pixels at most and many
// draw none, so the width is not narrowed.
inline constexpr int kDecorationHeight = 30;

// The window's first size: the largest 4:3 size in steps of 80 x 60 that
// fits in a display's usable bounds (the desktop less its panels) with room
// for the decorations, and at least 640 x 480. 960 x 720 on 1366 x 768,
// 1280 x 960 on 1280 x 1024.
Size windowSize(int usableWidth, int usableHeight);

}  // namespace devices::window
