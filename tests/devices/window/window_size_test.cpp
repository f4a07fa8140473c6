// The window's first size and place on a display.

#include "devices/window/window_size.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

using devices::window::Borders;
using devices::window::firstWindowPlace;
using devices::window::kAssumedBorders;
using devices::window::liesInside;
using devices::window::Rect;

std::string text(const Rect& r) {
  return std::to_string(r.w) + "x" + std::to_string(r.h) + "+" + std::to_string(r.x) + "+" +
         std::to_string(r.y);
}

TEST(WindowSize, LargestFourToThreeInEighthsThatFitsWithItsTitleBar) {
  // On a display at (0, 0) with the title bar assumed before the window is
  // framed.
  struct Case {
    int width, height;
    int wantWidth, wantHeight;
  } cases[] = {
      {1366, 768, 960, 720},    // a laptop: 1.5x
      {1280, 1024, 1280, 960},  // 2x, no panel
      {1280, 997, 1280, 960},   // a 27-pixel panel
      {1280, 980, 1200, 900},   // no room left for a title bar at 2x
      {1279, 1024, 1200, 900},  // too narrow for 2x
      {1920, 1080, 1360, 1020},
      {3840, 2160, 2800, 2100},
      {1024, 768, 960, 720},
      {800, 600, 720, 540},
      {700, 560, 640, 480},
      {640, 510, 640, 480},
      // Below 1x, every pixel of room in 4:3.
      {800, 480, 600, 450},  // a small tablet's screen
      {639, 510, 636, 477},
      {640, 509, 636, 477},
      {640, 350, 424, 318},
      {350, 270, 320, 240},  // the least a user can drag it to
      {320, 200, 224, 168},  // a display smaller than that still holds it whole
  };
  for (const Case& c : cases) {
    Rect place = firstWindowPlace(Rect{0, 0, c.width, c.height}, kAssumedBorders);
    EXPECT_EQ(place.w, c.wantWidth) << c.width << " x " << c.height;
    EXPECT_EQ(place.h, c.wantHeight) << c.width << " x " << c.height;
  }
}

TEST(WindowSize, CentredInTheUsableAreaWithTheRealBorders) {
  struct Case {
    const char* label;
    Rect usable;
    Borders borders;
    Rect want;
  } cases[] = {
      {"800 x 480 with a window manager's title bar and frame",
       {0, 0, 800, 480},
       {20, 1, 5, 1},
       {98, 21, 604, 453}},
      {"640 x 350 without a window manager", {0, 0, 640, 350}, {}, {88, 1, 464, 348}},
      {"320 x 200 without a window manager", {0, 0, 320, 200}, {}, {28, 1, 264, 198}},
      {"below a top panel", {0, 27, 1280, 997}, kAssumedBorders, {0, 60, 1280, 960}},
      {"on a second display", {1920, 0, 1366, 768}, {}, {2123, 24, 960, 720}},
      {"a side panel and borders all round",
       {64, 0, 1216, 1024},
       {24, 4, 4, 4},
       {72, 72, 1200, 900}},
  };
  for (const Case& c : cases) {
    Rect place = firstWindowPlace(c.usable, c.borders);
    EXPECT_EQ(place, c.want) << c.label << ": " << text(place);
    EXPECT_TRUE(liesInside(place, c.borders, c.usable)) << c.label;
  }
}

// Over many displays and borders: the window is 4:3, lies wholly inside the
// usable area whenever a 4 x 3 window with its borders can, and is never
// smaller on a larger display; absurd borders still give a window.
TEST(WindowSize, AlwaysFourToThreeWhollyOnTheDisplayAndNeverSmallerOnALargerOne) {
  const Borders bordersTried[] = {{}, kAssumedBorders, {20, 1, 5, 1}, {40, 8, 8, 8}};
  for (const Borders& borders : bordersTried) {
    for (int height = 100; height <= 1200; height += 7) {
      Rect last;
      for (int width = 100; width <= 2000; width += 13) {
        Rect usable{10, 20, width, height};
        Rect place = firstWindowPlace(usable, borders);
        std::string label = std::to_string(width) + "x" + std::to_string(height) + " top " +
                            std::to_string(borders.top) + ": " + text(place);
        ASSERT_EQ(place.w * 3, place.h * 4) << label;
        ASSERT_TRUE(liesInside(place, borders, usable)) << label;
        ASSERT_GE(place.w, last.w) << label;
        last = place;
      }
    }
  }
  const Borders absurd[] = {
      {INT_MAX, INT_MAX, INT_MAX, INT_MAX}, {INT_MIN, INT_MIN, INT_MIN, INT_MIN}, {-5, 0, 0, 0}};
  for (const Borders& borders : absurd) {
    Rect place = firstWindowPlace(Rect{0, 0, 1366, 768}, borders);
    EXPECT_GT(place.w, 0);
    EXPECT_EQ(place.w * 3, place.h * 4);
  }
}

}  // namespace
