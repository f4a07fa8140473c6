// Pasted text as typed keys: what the window and the terminal hand the
// console when the user pastes, so that a paste is answered exactly as the
// same keys typed would be.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "console/device.h"

namespace console {

// The most keys the console's key buffer holds.
inline constexpr std::size_t kKeyBufferLimit = 4096;

// The keys that type `utf8`: each character mapped to the code page as a
// line's characters are (lineByte: the stand-in for a character it cannot
// hold or a malformed sequence, a tab kept as a tab, a control character as
// Refused, which the console answers with its beep), each line end (CR LF, CR
// or LF) as Enter. A paste of more keys than the
// key buffer holds is cut there, and one Refused after the cut says so.
std::vector<InputEvent> pastedKeys(std::string_view utf8);

}  // namespace console
