// The keys a user can find without leaving the program: F1 shows this list
// in a box over the screen until any key is pressed, and the screen under it
// comes back as it was. The console draws it (Console::showKeys), the same
// in every front end; a device only delivers F1 as the key it is. Neither F1
// nor the key that closes the box reaches the program.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/keys.h"

namespace console::keyhelp {

// The key that shows the list.
inline constexpr std::uint8_t kShowKey = keys::kScanF1;

// The box's lines, inside its frame: the first is its header. A key's line
// names it in its first kKeyColumn characters (several keys apart by ", ",
// then blanks), then what it does from that column on and, in brackets, the
// one front end it is for where it is not for all.
// clang-format off
inline constexpr std::array<std::string_view, 14> kLines = {
    "Keys",
    "",
    "F1                    this list of keys",
    "F11, Alt+Enter        full screen on and off (window)",
    "F8                    sound off and on",
    "Ctrl+V, Shift+Insert  paste the clipboard (window)",
    "Middle mouse button   paste the selection (window)",
    "Ctrl+C                end the program at once",
    "Ctrl+Z                stop it for now (terminal)",
    "Backspace             take back the last character",
    "Enter                 end the line",
    "",
    "A terminal pastes as it always does.",
    "Press any key to go back.",
};
// clang-format on

// The box: its first text row and its inside's width; it is centred across
// the 80 columns, a blank column inside the frame on either side. Its rows
// stay inside rows 1..24, which every terminal the program runs in shows.
inline constexpr int kTop = 4;
inline constexpr std::size_t kKeyColumn = 22;
inline constexpr int kInsideWidth = 56;
inline constexpr int kHeaderAttribute = 14;  // yellow
inline constexpr int kTextAttribute = 7;     // light grey

constexpr bool linesFit() {
  for (std::string_view line : kLines) {
    if (static_cast<int>(line.size()) > kInsideWidth) return false;
  }
  return true;
}
static_assert(linesFit(), "a line of the key list is wider than its box");
static_assert(kTop + static_cast<int>(kLines.size()) + 1 <= 24, "the key list reaches row 25");

}  // namespace console::keyhelp
