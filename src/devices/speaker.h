// The speakers every front end can use: SDL2 audio where a sound device
// opens, otherwise a silent timer that still takes the tones' time.
#pragma once

#include <memory>

#include "console/speaker.h"

namespace devices {

class SoundOut : public console::Speaker {
 public:
  // Mutes or unmutes what is heard; the timing of the tones never changes.
  virtual void toggleMute() = 0;
  virtual bool muted() const = 0;
};

// How long the SDL2 speaker keeps its sound device open after the last tone.
inline constexpr double kCloseAfterSilence = 2.0;

// SDL2 audio when a sound device opens; otherwise the silent timer. The
// device closes `closeAfterSilence` seconds after the last tone ended and
// opens again for the next one; meanwhile the sound clock runs on the steady
// clock.
std::unique_ptr<SoundOut> openSpeaker(double closeAfterSilence = kCloseAfterSilence);

// A speaker that sounds nothing and keeps its clock on the steady clock.
std::unique_ptr<SoundOut> silentSpeaker();

}  // namespace devices
