// The cursor's blink and colour.

#include "devices/window/cursor.h"

#include <gtest/gtest.h>

#include "console/screen.h"

namespace {

// Checks the cursor's look as a function of the screen and the seconds-like time since the blink
// began. One screen is changed step by step, so the order matters: the blink cases need typing on
// and a cursor inside the grid, and the default colour is read before a cell is marked printed.
TEST(CursorLook, BlinksEveryEightFramesInTheColourTypedBeforeIt) {
  console::Screen screen;
  screen.typing = true;
  screen.cursorRow = 25;
  screen.cursorColumn = 3;
  const double half = devices::window::kBlinkHalfPeriod;
  struct Case {
    const char* label;
    double since;
    bool visible;
  };
  const Case cases[] = {{"at once", 0.0, true},
                        {"just before the half", half * 0.99, true},
                        {"second half", half * 1.01, false},
                        {"next period", half * 2.01, true},
                        // It never stops blinking.
                        {"two hours on, on", 27000 * 2 * half + half * 0.1, true},
                        {"two hours on, off", 27000 * 2 * half + half * 1.5, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(devices::window::cursorLook(screen, c.since).visible, c.visible) << c.label;
  }
  // The result is a point on the same clock as the argument, not a wait: from 0.5 half periods it
  // is 1, from 1.5 it is 2.
  EXPECT_NEAR(devices::window::nextBlink(half * 0.5), half, 1e-12);
  EXPECT_NEAR(devices::window::nextBlink(half * 1.5), 2 * half, 1e-12);

  EXPECT_EQ(devices::window::cursorLook(screen, 0.0).attribute, 7) << "light grey after nothing";
  // Rows and columns count from 1, so this index is row 25, column 2, just left of the cursor.
  console::Cell& before = screen.cells[24 * console::kTextColumns + 1];
  before.printed = true;
  before.attribute = 8;
  EXPECT_EQ(devices::window::cursorLook(screen, 0.0).attribute, 8) << "the typed colour";

  screen.typing = false;
  EXPECT_FALSE(devices::window::cursorLook(screen, 0.0).visible) << "not typing";
  // Typing goes back on so that only the column can hide the cursor.
  screen.typing = true;
  screen.cursorColumn = 81;
  EXPECT_FALSE(devices::window::cursorLook(screen, 0.0).visible) << "outside the grid";
}

}  // namespace
