// The window's cursor: an underline that blinks in the cell where the line
// is typed.
#pragma once

#include "console/screen.h"

namespace devices::window {

// An underline over cell rows 11 and 12 of 14, on for 8 frames and off for 8
// at 60 Hz, like a PC's; it blinks for as long as the line is typed.
inline constexpr int kCursorTop = 11;
inline constexpr int kCursorLines = 2;
inline constexpr double kBlinkHalfPeriod = 8.0 / 60.0;

// What the cursor looks like in one frame.
struct CursorLook {
  bool visible = false;
  int row = 0;
  int column = 0;
  int attribute = 0;  // its colour
  bool operator==(const CursorLook&) const = default;
};

// The cursor `sinceMoved` seconds after it last moved (or the line began):
// shown on the first half period, in the colour of the character typed just
// before it (light grey after none), while the screen's `typing` is set and
// the cursor lies inside the grid.
CursorLook cursorLook(const console::Screen& screen, double sinceMoved);

// When, counted from the same moment, the cursor next turns on or off.
double nextBlink(double sinceMoved);

}  // namespace devices::window
