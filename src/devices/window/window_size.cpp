#include "devices/window/window_size.h"

#include <algorithm>

namespace devices::window {

// In 64 bits, and no border below 0: a window manager's borders are
// whatever its property says.
Rect firstWindowPlace(Rect usable, Borders borders) {
  using Wide = long long;
  auto side = [](int border) { return Wide{std::max(0, border)}; };
  const Wide left = side(borders.left);
  const Wide top = side(borders.top);
  const Wide outerWidth = left + side(borders.right);
  const Wide outerHeight = top + side(borders.bottom);
  const Wide roomWidth = usable.w - outerWidth;
  const Wide roomHeight = usable.h - outerHeight;
  Wide width = 0;
  Wide height = 0;
  if (roomWidth >= kLogicalWidth && roomHeight >= kLogicalHeight) {
    const Wide steps = std::min(roomWidth / (kLogicalWidth / kSizeSteps),
                                roomHeight / (kLogicalHeight / kSizeSteps));
    width = kLogicalWidth / kSizeSteps * steps;
    height = kLogicalHeight / kSizeSteps * steps;
  } else {
    // Shrunk, the picture is as sharp at any size: every pixel of room is
    // used. 4 x 3 is the least a window can be.
    const Wide units = std::max(Wide{1}, std::min(roomWidth / 4, roomHeight / 3));
    width = 4 * units;
    height = 3 * units;
  }
  const Wide x = usable.x + std::max(Wide{0}, (usable.w - width - outerWidth) / 2) + left;
  const Wide y = usable.y + std::max(Wide{0}, (usable.h - height - outerHeight) / 2) + top;
  auto narrow = [](Wide v) { return static_cast<int>(std::clamp<Wide>(v, -(1 << 30), 1 << 30)); };
  return Rect{narrow(x), narrow(y), narrow(width), narrow(height)};
}

bool liesInside(Rect place, Borders borders, Rect usable) {
  using Wide = long long;
  return Wide{place.x} - borders.left >= usable.x && Wide{place.y} - borders.top >= usable.y &&
         Wide{place.x} + place.w + borders.right <= Wide{usable.x} + usable.w &&
         Wide{place.y} + place.h + borders.bottom <= Wide{usable.y} + usable.h;
}

}  // namespace devices::window
