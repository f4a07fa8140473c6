// The window's icon as the pixels a window manager is given.
#pragma once

#include <cstdint>
#include <vector>

namespace devices::window {

// The window's icon (window_icon.h, made from the project's icon) at `scale`
// times its size, each pixel repeated: 0xAARRGGBB a pixel, row by row, in
// the default palette's colours, transparent where the drawing is.
std::vector<std::uint32_t> iconPixels(int scale);

// The scale the window's icon is set at: 64 x 64, which window managers and
// task bars take as it is or shrink.
inline constexpr int kIconScale = 4;

}  // namespace devices::window
