/*
 * Works out the cursor purely from the screen and the time since it last moved; both functions
 * divide that time into the same half periods.
 */
#include "devices/window/cursor.h"

#include <algorithm>
#include <cmath>

namespace devices::window {

CursorLook cursorLook(const console::Screen& screen, double sinceMoved) {
  CursorLook look;
  int row = screen.cursorRow;
  int column = screen.cursorColumn;
  bool inside =
      row >= 1 && row <= console::kTextRows && column >= 1 && column <= console::kTextColumns;
  double phase = std::fmod(std::max(0.0, sinceMoved), 2.0 * kBlinkHalfPeriod);
  if (!screen.typing || !inside || phase >= kBlinkHalfPeriod) return look;
  look.visible = true;
  look.row = row;
  look.column = column;
  look.attribute = 7;
  if (column > 1 && screen.cell(row, column - 1).printed) {
    // Keeps the character's foreground colour and drops the background bits.
    look.attribute = screen.cell(row, column - 1).attribute & 0x0F;
  }
  return look;
}

double nextBlink(double sinceMoved) {
  // At 0.2 s, 1.5 half periods have passed, so the next turn is at 2, about 0.267 s.
  return (std::floor(std::max(0.0, sinceMoved) / kBlinkHalfPeriod) + 1.0) * kBlinkHalfPeriod;
}

}  // namespace devices::window
