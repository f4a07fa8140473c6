// The terminal's keys: what the bytes of one key, as a terminal in raw mode
// sends it, mean. Pure, so that it is tested without a terminal; the input
// splitter (input_splitter.h) calls it for every byte that is not part of a
// reply or a paste.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "console/device.h"

namespace devices::terminal {

// A CSI sequence longer than this is no key (and no numbered report either):
// it is dropped.
inline constexpr std::size_t kLongestKeySequence = 32;

// What the front of the input bytes means.
struct ParsedInput {
  // Bytes taken from the front; 0 means the bytes begin a sequence that is
  // not complete yet (wait for more, or parse again with noMoreComing).
  std::size_t consumed = 0;
  std::optional<console::InputEvent> event;  // nothing for an ignored sequence
  bool toggleMute = false;                   // F8
  bool suspend = false;                      // Ctrl+Z
  bool pasteStarts = false;                  // ESC [200~: a bracketed paste follows
  // A CSI sequence longer than any key: `consumed` bytes of it are dropped,
  // and so is the rest of it (its parameters and final byte) as it comes.
  bool runaway = false;
};

// Parses one key from the front of `bytes` (not empty), as a terminal in raw
// mode sends it: UTF-8 text mapped to the code page (console::typedByte: the
// stand-in for a character it cannot hold, Refused for a control byte), CR or LF as Enter, DEL or
// BS as Backspace, Tab as a Key, Ctrl+C as Quit with console::keys::kInterruptStatus, Ctrl+Z as
// suspend, the escape sequences of cursor, editing and function keys as Key events (F8 as
// toggleMute instead), unknown sequences ignored (one longer than any key as a runaway, however it
// ends). An ESC that no sequence follows is the Escape key once `noMoreComing` says that no more
// bytes arrived in time.
ParsedInput parseInput(std::string_view bytes, bool noMoreComing);

}  // namespace devices::terminal
