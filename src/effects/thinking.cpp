#include "effects/thinking.h"

namespace effects {

namespace {

// Lines fill the animation area's pixel rows, top to bottom.
constexpr int kMostSteps = 25;
constexpr int kLastColumn = console::kScreenWidth - 1;
constexpr int kTopRow = console::kAnimationTopPixelRow;
constexpr int kBottomRow = console::kAnimationBottomPixelRow;
constexpr int kLowestHz = 45;
constexpr int kHzSpan = 8000;
constexpr int kClickOnHz = 12000;
constexpr int kClickOffHz = 14000;
constexpr double kClickTicks = 0.1;

}  // namespace

void animateThinking(console::Console& console, console::Random& random, ThinkingDisplay& display,
                     SoundMode soundMode) {
  int steps = random.oneOf(kMostSteps);
  for (int step = 0; step < steps; ++step) {
    int attribute = random.oneOf(15);  // 1..15: never the background
    display.sweepColumn = display.sweepColumn + 1 > kLastColumn ? 0 : display.sweepColumn + 1;
    console.drawLine(display.sweepColumn, kTopRow, display.sweepColumn, kBottomRow, attribute);
    // One number gives both the pitch and the length of the random tone, and
    // it is drawn whether or not the tone is heard.
    double u = random.uniform();
    if (soundMode == SoundMode::On) {
      console.tone(static_cast<int>(u * kHzSpan) + kLowestHz, u);
      console.tone(kClickOnHz, kClickTicks);
    } else {
      console.tone(kClickOffHz, kClickTicks);
    }
  }
}

}  // namespace effects
