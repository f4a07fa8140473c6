// The window's icon as the pixels it is set with.

#include "devices/window/icon_pixels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// The icon as the window sets it: the drawing's pixels repeated, in the
// default palette's colours, transparent at the rounded corners.
TEST(IconPixels, TheDrawingScaledInTheDefaultColoursWithTransparentCorners) {
  const int scale = devices::window::kIconScale;
  const int size = 16 * scale;
  std::vector<std::uint32_t> icon = devices::window::iconPixels(scale);
  ASSERT_EQ(icon.size(), static_cast<std::size_t>(size * size));
  auto at = [&](int x, int y) { return icon[static_cast<std::size_t>(y * size + x)]; };
  struct Case {
    const char* label;
    int x, y;  // in drawing pixels
    std::uint32_t want;
  } cases[] = {{"the top left corner", 0, 0, 0x00000000u},
               {"the bottom right corner", 15, 15, 0x00000000u},
               {"the black screen", 1, 0, 0xFF000000u},
               {"a light red line", 2, 1, 0xFFFF5555u},
               {"the yellow question mark", 2, 5, 0xFFFFFF55u},
               {"the light grey cursor", 9, 13, 0xFFAAAAAAu}};
  for (const Case& c : cases) {
    for (int dy = 0; dy < scale; ++dy) {
      for (int dx = 0; dx < scale; ++dx) {
        ASSERT_EQ(at(c.x * scale + dx, c.y * scale + dy), c.want) << c.label;
      }
    }
  }
}

}  // namespace
