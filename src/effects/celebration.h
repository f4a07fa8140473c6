// The celebration show: two passes of an animation and 40 palette changes
// with tones, "WOWZY ZOWZY!", then the default palette again.
#pragma once

#include "console/console.h"
#include "console/random.h"
#include "effects/thinking.h"

namespace effects {

void celebrate(console::Console& console, console::Random& random, ThinkingDisplay& display,
               SoundMode soundMode);

}  // namespace effects
