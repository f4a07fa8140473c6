// The terminal's input, split: the bytes a terminal sends, in whatever
// pieces they are read, turned in one pass into typed keys, the terminal's
// replies to the device's queries and bracketed pastes. Pure (the time is
// passed in), so that it is tested without a terminal.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "console/device.h"
#include "console/paste.h"
#include "devices/terminal/capabilities.h"

namespace devices::terminal {

// The start and the end of a bracketed paste.
inline constexpr std::string_view kPasteStart = "\x1b[200~";
inline constexpr std::string_view kPasteEnd = "\x1b[201~";

// How long a sequence that has begun waits for its rest: after this with no
// more bytes, an ESC alone is the Escape key, and what has come of a reply is
// taken as keys.
inline constexpr double kEscapeWait = 0.05;

// The most bytes of one paste kept: enough to fill the key buffer with keys
// of four bytes each (console::pastedKeys cuts the rest).
inline constexpr std::size_t kMostPastedBytes = (console::kKeyBufferLimit + 1) * 4;

// One thing the terminal sent.
struct InputPiece {
  enum class Kind {
    Key,         // `event`: a typed key; Ctrl+C is Quit with kInterruptStatus
    ToggleMute,  // F8
    Suspend,     // Ctrl+Z
    Reply,       // `reply`: an answer to a query, never a key
    Paste,       // `pasted`: the bytes between the paste's marks, control bytes
                 // included, at most kMostPastedBytes of them
  };
  Kind kind = Kind::Key;
  console::InputEvent event;
  TerminalReply reply;
  std::string pasted;
};

class InputSplitter {
 public:
  // Adds bytes read at `now` (seconds on any steady clock).
  void add(std::string_view bytes, double now);

  // The next piece of the bytes added so far, at `now`; nothing when they
  // are used up, or when what is left may be the front of a sequence whose
  // rest has not come (until deadline()). Sequences the program has no use
  // for (unknown escapes, the paste's marks) give no piece.
  std::optional<InputPiece> next(double now);

  // When next() can take the bytes it holds without more of them coming;
  // infinity while it holds none, or while they wait for a paste's end.
  double deadline() const;

  // Whether bytes are held for what comes next.
  bool holding() const { return at_ < bytes_.size(); }

 private:
  std::optional<InputPiece> nextOfPaste();
  std::string_view rest() const { return std::string_view(bytes_).substr(at_); }

  std::string bytes_;  // read; those from at_ on are not taken yet
  std::size_t at_ = 0;
  double lastByte_ = 0.0;
  bool pasting_ = false;  // inside a bracketed paste
  std::string pasted_;    // its text so far
};

}  // namespace devices::terminal
