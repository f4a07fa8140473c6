/*
 * Turns the icon's rows of characters into 32-bit pixels, reading each character as a palette
 * index or as transparent.
 */
#include "devices/window/icon_pixels.h"

#include <algorithm>

#include "console/screen.h"
#include "devices/window/window_icon.h"

namespace devices::window {

std::vector<std::uint32_t> iconPixels(int scale) {
  scale = std::max(1, scale);
  const int width = kIconWidth * scale;
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * kIconHeight * scale);
  for (int y = 0; y < kIconHeight * scale; ++y) {
    for (int x = 0; x < width; ++x) {
      // Integer division repeats each character: at scale 4, x from 0 to 3 reads character 0 and x
      // = 4 reads character 1.
      char c = kIconRows[y / scale][x / scale];
      std::uint32_t pixel = 0;  // transparent
      if (c != '.') {
        // Digits give 0 to 9 and letters go on from 'A' as 10, so 'C' is 12.
        int attribute = c <= '9' ? c - '0' : c - 'A' + 10;
        console::Rgb rgb = console::rgbOfColourCode(
            console::kDefaultPalette[static_cast<std::size_t>(attribute & 0x0F)]);
        pixel = 0xFF000000u | static_cast<std::uint32_t>(rgb.r) << 16 |
                static_cast<std::uint32_t>(rgb.g) << 8 | rgb.b;
      }
      pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
             static_cast<std::size_t>(x)] = pixel;
    }
  }
  return pixels;
}

}  // namespace devices::window
