#include "effects/celebration.h"

namespace effects {

namespace {

constexpr int kPasses = 2;
constexpr int kChangesPerPass = 40;
constexpr int kAttributes = 16;   // 0..15, the background included
constexpr int kColourCodes = 63;  // 0..62: white is never chosen
constexpr int kLowestHz = 1000;
constexpr int kHzSpan = 3000;
constexpr double kToneTicks = 1.0;

}  // namespace

void celebrate(console::Console& console, console::Random& random, ThinkingDisplay& display,
               SoundMode soundMode) {
  for (int pass = 0; pass < kPasses; ++pass) {
    animateThinking(console, random, display, soundMode);
    for (int change = 0; change < kChangesPerPass; ++change) {
      int attribute = static_cast<int>(random.uniform() * kAttributes);
      int colour = static_cast<int>(random.uniform() * kColourCodes);
      console.setPalette(attribute, colour);
      // The show's tones sound whatever the thinking-sound setting; they set
      // its pace, one colour change per tick.
      console.tone(static_cast<int>(random.uniform() * kHzSpan) + kLowestHz, kToneTicks);
    }
  }
  // Printed while the palette still holds the show's colours.
  console.printLine("WOWZY ZOWZY!");
  console.resetPalette();
}

}  // namespace effects
