// Text cells written straight into a console::Screen, for the tests of the
// devices that show it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/screen.h"

namespace testing_support {

// The cell at row, column (1-based).
inline console::Cell& cellAt(console::Screen& screen, int row, int column) {
  return screen.cells[static_cast<std::size_t>((row - 1) * console::kTextColumns + column - 1)];
}

// `text` printed from row, column on in `attribute`, the row marked changed.
inline void print(console::Screen& screen, int row, int column, std::string_view text,
                  std::uint8_t attribute) {
  for (char c : text) {
    console::Cell& cell = cellAt(screen, row, column++);
    cell.ch = static_cast<std::uint8_t>(c);
    cell.attribute = attribute;
    cell.printed = true;
  }
  ++screen.rowVersion[static_cast<std::size_t>(row - 1)];
}

}  // namespace testing_support
