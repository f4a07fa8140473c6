// The speakers every front end can use: SDL2 audio where a sound device
// opens, otherwise a silent timer that still takes the tones' time.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "console/speaker.h"

namespace devices {

class SoundOut : public console::Speaker {
 public:
  // Mutes or unmutes what is heard; the timing of the tones never changes.
  virtual void toggleMute() = 0;
  virtual bool muted() const = 0;

  // Hands over the function that wakes a device asleep until the sound clock
  // moves (the window, in its event queue). A speaker with an audio thread
  // calls it from there after every buffer rendered while a tone was queued
  // or sounding; it must not block. An empty function takes it back: this
  // then returns when no call is under way, and no further one follows. A
  // speaker whose clock a sleeping device can follow on its own (the silent
  // timer) never calls it.
  virtual void setWake(std::function<void()> wake) { (void)wake; }

  // Waits up to `seconds` for an opening of the sound device that was asked
  // for (by prepare(), a tone or unmuting) to end; true when the device is
  // open. Unmuting also prepares. For tests and benchmarks.
  virtual bool awaitDevice(double seconds) {
    (void)seconds;
    return false;
  }
};

// The title a front end shows, with the sound's state: "Brintle", or
// "Brintle (muted)" while F8 has muted it.
inline std::string_view titleFor(bool muted) { return muted ? "Brintle (muted)" : "Brintle"; }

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
