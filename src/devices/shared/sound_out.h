// The speaker a desktop front end sounds with: the console's Speaker, with
// muting and the wake of a device asleep until the sound clock moves. The
// speakers themselves are sdl_speaker.h's (and the browser's, web.h's).
#pragma once

#include <functional>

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
  virtual void setWake(const std::function<void()>& /*wake*/) {}

  // Waits up to `seconds` for an opening of the sound device that was asked
  // for (by prepare(), a tone or unmuting) to end; true when the device is
  // open. Unmuting also prepares. For tests and benchmarks.
  virtual bool awaitDevice(double seconds) {
    (void)seconds;
    return false;
  }
};

}  // namespace devices
