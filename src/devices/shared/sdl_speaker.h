// The speakers every desktop front end can use: SDL2 audio where a sound
// device opens, otherwise a silent timer that still takes the tones' time.
#pragma once

#include <memory>

#include "devices/shared/sound_out.h"

namespace devices {

// How long the SDL2 speaker keeps its sound device open after the last tone.
inline constexpr double kCloseAfterSilence = 2.0;

// SDL2 audio, opened in the background when first wanted (a tone,
// prepare(), unmuting), never here; where no sound device opens, the silent
// timer from then on. The device closes `closeAfterSilence` seconds after the
// last tone ended and opens again for the next one; meanwhile, and before
// the first opening, the sound clock runs on the steady clock.
std::unique_ptr<SoundOut> openSpeaker(double closeAfterSilence = kCloseAfterSilence);

// A speaker that sounds nothing and keeps its clock on the steady clock.
std::unique_ptr<SoundOut> silentSpeaker();

}  // namespace devices
