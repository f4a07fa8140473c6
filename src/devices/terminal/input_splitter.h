// The terminal's input, split: the bytes a terminal sends, in whatever
// pieces they are read, turned in one pass into typed keys, the terminal's
// replies to the device's queries and bracketed pastes. Pure (the time is
// passed in), so that it is tested without a terminal.
//
// The same bytes give the same pieces however they are cut into reads, as
// long as no gap between reads is as long as a wait below. No reply that
// comes whole is ever typed, however slowly it comes, and the bytes held
// stay bounded whatever arrives.
#pragma once

#include <cstddef>
#include <deque>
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
// more bytes, an ESC alone is the Escape key, and what has come of a key's
// sequence is taken as keys.
inline constexpr double kEscapeWait = 0.05;
// How long a sequence that has begun as a reply waits for its rest: a
// control string (APC, DCS, OSC) with a byte after its introducer, a CSI
// sequence that no key has (ESC [ ? or ESC [ >), and while a query is
// outstanding any CSI sequence with a number. One whose end has not come by
// then is dropped, never typed.
inline constexpr double kReplyWait = 1.0;
// How long a query counts as outstanding after it was sent, unless the
// device attributes reply (which comes last) arrives before.
inline constexpr double kRepliesExpectedFor = 30.0;
// A paste whose end mark has not come after this long with no more bytes
// ends as if it had.
inline constexpr double kPasteWait = 1.0;

// The most bytes of one paste kept: enough to fill the key buffer with keys
// of four bytes each (console::pastedKeys cuts the rest). A paste that runs
// on past them ends there; the rest of it is dropped up to its end mark, or
// a kPasteWait with no more bytes, apart from Ctrl+C, which ends the run.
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
  // Adds bytes read at `now` (seconds on any steady clock, never going
  // back). Whatever waited for more bytes and was given up before `now` is
  // taken as it was first.
  void add(std::string_view bytes, double now);

  // The device has sent a query at `now`: replies are expected.
  void queriesSent(double now) { queriedAt_ = now; }

  // The next piece of the bytes added so far, at `now`; nothing when they
  // are used up, or when what is left waits for more (until deadline()).
  // Sequences the program has no use for (unknown escapes, the paste's
  // marks) give no piece.
  std::optional<InputPiece> next(double now);

  // When next() can go on without more bytes; infinity when it cannot.
  double deadline() const;

  // Whether anything is held for what comes next: bytes, a paste under way,
  // a sequence being dropped.
  bool holding() const { return at_ < bytes_.size() || mode_ != Mode::Keys || !ready_.empty(); }

  // The bytes held for what comes next, and those of a paste under way; for
  // the tests that hold them to their bound.
  std::size_t heldBytes() const { return bytes_.size() - at_ + pasted_.size(); }

 private:
  enum class Mode {
    Keys,            // keys and replies
    Paste,           // inside a bracketed paste
    PasteOverflow,   // past a paste's kMostPastedBytes: dropped up to its end
    DroppingString,  // a control string longer than any reply: dropped to its end
    DroppingCsi,     // a CSI sequence longer than any key: dropped to its end
  };

  double waitEnds() const;  // deadline(), apart from the pieces ready
  std::optional<InputPiece> take(double now);
  std::optional<InputPiece> takeKeys(double now);
  std::optional<InputPiece> takePaste(double now);
  std::optional<InputPiece> takeDropped(double now);
  bool repliesExpected(double now) const;
  double waitOf(std::string_view bytes, double now) const;
  std::string_view rest() const { return std::string_view(bytes_).substr(at_); }

  std::string bytes_;  // read; those from at_ on are not taken yet
  std::size_t at_ = 0;
  double lastByte_ = 0.0;
  Mode mode_ = Mode::Keys;
  std::string pasted_;  // the paste under way, so far
  // Where in bytes_ a Ctrl+C typed during a paste stands: one that came
  // alone after a pause, as a key does, not in the paste's own burst.
  std::optional<std::size_t> typedInterrupt_;
  bool afterReturn_ = false;      // the last key was a CR with nothing after it yet
  double queriedAt_ = -1.0e300;   // when a query went out; -1e300: none outstanding
  std::deque<InputPiece> ready_;  // taken by add() from what waited in vain
};

}  // namespace devices::terminal
