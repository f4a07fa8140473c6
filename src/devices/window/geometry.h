// The rectangles and sizes the window's parts measure in: pixels of the
// 640 x 350 screen or of the window's output.
#pragma once

#include "console/screen.h"

namespace devices::window {

struct Size {
  int width = 0;
  int height = 0;
  bool operator==(const Size&) const = default;
};

struct Rect {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
  bool empty() const { return w <= 0 || h <= 0; }
  bool operator==(const Rect&) const = default;
};

// The screen rectangle of the cell at row, column (1-based).
inline Rect cellRect(int row, int column) {
  return Rect{(column - 1) * console::kCellWidth, (row - 1) * console::kCellHeight,
              console::kCellWidth, console::kCellHeight};
}

}  // namespace devices::window
