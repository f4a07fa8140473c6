// The sound boundary: a single square-wave voice on a clock of its own.
//
// The tone queue (in the console) schedules every tone at absolute times on
// this clock and waits on this clock, so that what the program waits for is
// what is heard. A speaker without a sound device still keeps the clock.
#pragma once

namespace console {

class Speaker {
 public:
  virtual ~Speaker() = default;

  // Seconds on the sound clock (for an audio device: samples rendered so far
  // divided by the sample rate).
  virtual double clock() = 0;

  // How far ahead of clock() a tone must be handed over to join the one
  // before it without a gap (one audio buffer); 0 for a timer.
  virtual double lead() const { return 0.0; }

  // Sounds a square wave of `hz` from `start` to `end` on the sound clock.
  // Calls come in order and never overlap: start >= the previous end. A start
  // already in the past begins at once. A sound device still opening sounds
  // the tones handed over meanwhile from its opening on: only what is left
  // of them then.
  virtual void play(int hz, double start, double end) = 0;

  // Stops the tone that sounds and drops every tone handed over after it.
  virtual void silence() = 0;

  // Tones are about to be wanted: a speaker whose sound device takes time to
  // open begins opening it now, in the background, so that the first of them
  // is heard. Returns at once; never changes the clock. Nothing for a timer.
  virtual void prepare() {}
};

}  // namespace console
