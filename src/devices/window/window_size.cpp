#include "devices/window/window_size.h"

#include <algorithm>

namespace devices::window {

Size windowSize(int usableWidth, int usableHeight) {
  int across = usableWidth * kSizeSteps / kLogicalWidth;
  int down = (usableHeight - kDecorationHeight) * kSizeSteps / kLogicalHeight;
  int steps = std::max(kSizeSteps, std::min(across, down));
  return Size{kLogicalWidth * steps / kSizeSteps, kLogicalHeight * steps / kSizeSteps};
}

}  // namespace devices::window
