// The window's first size on a display.

#include "devices/window/window_size.h"

#include <gtest/gtest.h>

namespace {

using devices::window::Size;

TEST(WindowSize, LargestFourToThreeInEighthsThatFitsWithItsTitleBar) {
  struct Case {
    int width, height;
    Size want;
  } cases[] = {
      {1366, 768, {960, 720}},    // a laptop: 1.5x
      {1280, 1024, {1280, 960}},  // 2x, no panel
      {1280, 997, {1280, 960}},   // a 27-pixel panel
      {1280, 980, {1200, 900}},   // no room left for a title bar at 2x
      {1279, 1024, {1200, 900}},  // too narrow for 2x
      {1920, 1080, {1360, 1020}}, {3840, 2160, {2800, 2100}},
      {1024, 768, {960, 720}},    {800, 600, {720, 540}},
      {700, 560, {640, 480}},     {320, 200, {640, 480}},  // not below 1x
  };
  for (const Case& c : cases) {
    EXPECT_EQ(devices::window::windowSize(c.width, c.height), c.want)
        << c.width << " x " << c.height;
  }
}

}  // namespace
