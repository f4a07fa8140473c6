// The device boundary: the few things a front end does that the console
// cannot do for it. Everything else (printing, wrapping, scrolling, line
// editing, the key buffer, the tone queue) lives in the console and is the
// same on every device.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "console/screen.h"

namespace console {

// One input event. Characters arrive already mapped to the code page, one
// the code page cannot hold as its stand-in (see codepage.h); a typed control
// character, which is no text, is delivered as `Refused`, which the console
// answers with its beep.
struct InputEvent {
  enum class Kind {
    Character,  // `ch` holds the code page byte
    Enter,
    Backspace,
    Key,      // a key without a character; `code` holds its scan code
    Refused,  // a control character, or a key the line cannot take
    Quit,     // the user ended the run (window closed, end of input, Ctrl+C)
  };
  Kind kind = Kind::Character;
  std::uint8_t ch = 0;
  std::uint8_t code = 0;
  int exitStatus = 0;  // for Quit

  // One event of each kind, for the devices to deliver.
  static InputEvent character(std::uint8_t ch) { return {Kind::Character, ch, 0, 0}; }
  static InputEvent enter() { return {Kind::Enter, 0, 0, 0}; }
  static InputEvent backspace() { return {Kind::Backspace, 0, 0, 0}; }
  static InputEvent key(std::uint8_t code) { return {Kind::Key, 0, code, 0}; }
  static InputEvent refused() { return {Kind::Refused, 0, 0, 0}; }
  static InputEvent quit(int exitStatus) { return {Kind::Quit, 0, 0, exitStatus}; }
};

// What the console is waiting for. Devices that take input only when the
// program asks for it (the plain line stream) look at this; the others use it
// to decide whether a cursor blinks.
enum class WaitFor {
  Poll,   // a look at waiting input, never blocks
  Tone,   // a queued tone sounds
  Pause,  // a timed pause that a key may end
  Line,   // the user types a line
  Key,    // any single key, no time-out
};

// How a finished text row ended.
enum class RowEnd {
  Closed,   // a line end, or the cursor left the row (a move, a clear, the end of the run)
  Wrapped,  // the text went on past column 80: the next row continues the same line
};

class Device {
 public:
  virtual ~Device() = default;

  // Seconds on a steady clock.
  virtual double now() = 0;

  // Shows what changed on the screen since the device last showed it (at
  // most at the device's frame rate) and waits until now() >= deadline or an
  // input event arrives, whichever comes first; returns the event, if any.
  // A deadline at or before now() only looks. Never busy-waits. The screen
  // reference is valid for the whole run.
  virtual std::optional<InputEvent> wait(const Screen& screen, double deadline, WaitFor what) = 0;

  // A text row is finished: the cursor left it (line end, wrap, a move to
  // another row, a clear or a scroll). `text` holds its characters up to its
  // last printed cell, as code page bytes; `end` says whether the row ended
  // by a wrap, so that a device writing lines can join the rows of one
  // printed line. Devices that show the grid can ignore this; the line
  // stream writes it out.
  virtual void rowFinished(std::string_view text, RowEnd end) {
    (void)text;
    (void)end;
  }

  // Backspace went back over a wrap: the row finished last (which ended by
  // a wrap) is open again and will be finished once more.
  virtual void rowReopened() {}

  // The program is about to wait for typed input; `partial` is the unfinished
  // row so far (a prompt), code page bytes.
  virtual void promptPending(std::string_view partial) { (void)partial; }

  // Whether a person is watching this device (a window or terminal), as
  // opposed to a line stream.
  virtual bool interactive() const { return true; }
};

}  // namespace console
