// The thinking animation: bursts of coloured vertical lines that sweep across
// the upper screen, each line with its tones.
#pragma once

#include "console/console.h"
#include "console/random.h"

namespace effects {

// The thinking-sounds setting, chosen once at the start of a run.
enum class SoundMode {
  On,   // each line of an animation sounds a random tone and a click
  Off,  // each line sounds a quieter click only
};

struct ThinkingDisplay {
  int sweepColumn = 0;  // pixel column of the line drawn last, 0..639
};

// One burst of 1..25 lines. SoundMode::On sounds a random tone and a
// 12000 Hz click per line, SoundMode::Off only a 14000 Hz click. Returns once
// the last tone is queued.
void animateThinking(console::Console& console, console::Random& random, ThinkingDisplay& display,
                     SoundMode soundMode);

}  // namespace effects
