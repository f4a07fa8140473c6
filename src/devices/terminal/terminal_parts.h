// The pure parts of the terminal front end, apart from the device so that
// they can be tested without a terminal: the key parser, the colour mapping
// and the frame renderer. Only terminal.cpp and its tests include this.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "console/device.h"
#include "console/screen.h"
#include "devices/shared/sound_out.h"
#include "devices/terminal/terminal_graphics.h"

namespace devices::terminal {

// ---- Keys ------------------------------------------------------------------

// What the front of the input bytes means.
struct ParsedInput {
  // Bytes taken from the front; 0 means the bytes begin a sequence that is
  // not complete yet (wait for more, or parse again with noMoreComing).
  std::size_t consumed = 0;
  std::optional<console::InputEvent> event;  // nothing for an ignored sequence
  bool toggleMute = false;                   // F8
  bool suspend = false;                      // Ctrl+Z
  bool pasteStarts = false;                  // ESC [200~: a bracketed paste follows
};

// The end of a bracketed paste.
inline constexpr std::string_view kPasteEnd = "\x1b[201~";

// Parses one key from the front of `bytes` (not empty), as a terminal in raw
// mode sends it: UTF-8 text mapped to the code page (Refused where it cannot
// be), CR or LF as Enter, DEL or BS as Backspace, Tab as a Key, Ctrl+C as
// Quit with console::keys::kInterruptStatus, Ctrl+Z as suspend, the escape sequences of cursor,
// editing and function keys as Key events (F8 as toggleMute instead), unknown sequences ignored. An
// ESC that no sequence follows is the Escape key once `noMoreComing` says that no more bytes
// arrived in time.
ParsedInput parseInput(std::string_view bytes, bool noMoreComing);

// ---- Colours ---------------------------------------------------------------

enum class ColourMode { TrueColour, Palette256 };

// The colour mode a terminal with this COLORTERM value has (may be null).
ColourMode colourModeFor(const char* colorTerm);

// ---- The title ---------------------------------------------------------------

// Whether the terminal named by TERM (null when unset) has a title that an
// OSC 2 sequence sets: every one but the Linux console, which has none and
// would show the rest of such a sequence as text, and a dumb terminal.
bool hasTitle(const char* term);

// The sequence that shows titleFor(muted) as the terminal's title.
std::string titleSequence(bool muted);

// The index 16..255 of the xterm 256-colour palette nearest to `rgb` (the
// 6 x 6 x 6 cube and the grey ramp; entries 0..15 differ between terminals).
int nearest256(console::Rgb rgb);

// ---- Frames ----------------------------------------------------------------

// One cell as the terminal shows it. Colours are 0xRRGGBB in true colour,
// the palette index in 256 colours. A blank has fg == bg: its foreground
// cannot be seen.
struct ShownCell {
  char32_t glyph = U' ';
  std::uint32_t fg = 0;
  std::uint32_t bg = 0;
  bool operator==(const ShownCell&) const = default;
};

// How a cell that thinking lines passed through, and nothing was printed in,
// is shown: in the colour of the last line through it, or as a left half
// block (U+258C) in the colour of the last line through its left four pixel
// columns on that of its right four.
enum class LineStyle { Cells, Halves };

// What the terminal shows now, as far as the device put it there.
struct Shown {
  bool valid = false;  // false: the terminal holds nothing known; redraw all
  // Where the grid's top left cell is, counted from the terminal's (0, 0):
  // a terminal larger than the grid shows it in the middle.
  int originRow = 0;
  int originColumn = 0;
  std::uint32_t clearedTo = 0;  // the background colour of the last clear
  std::uint64_t clears = 0;     // how many times the whole terminal was cleared
  std::array<ShownCell, console::kTextRows * console::kTextColumns> cells{};
  std::array<std::uint64_t, console::kTextRows> rowVersion{};
  std::uint64_t paletteVersion = 0;
  bool cursorVisible = false;
  int cursorRow = 0;
  int cursorColumn = 0;
};

// The cell at row, column (1-based) as it should look: a printed character
// as its glyph in its attribute's colour on the background colour; an
// unprinted cell that a thinking line passed through as a blank in that
// line's colour; any other cell as a blank in the background colour.
ShownCell cellLook(const console::Screen& screen, int row, int column, ColourMode mode,
                   LineStyle style = LineStyle::Cells);

// Whether the screen differs from what `shown` says the terminal shows.
bool needsFrame(const console::Screen& screen, const Shown& shown);

// Appends to `out` what brings the terminal from `shown` to `screen`: only
// the rows whose version moved (all of them after a palette change or when
// `shown` is not valid), and in them only the cells that look different;
// then the cursor. Every position is offset by `shown`'s origin; a redraw of
// everything first clears the whole terminal to the background colour.
// Updates `shown`. Appends nothing when nothing changed.
void renderFrame(const console::Screen& screen, ColourMode mode, Shown& shown, std::string& out,
                 LineStyle style = LineStyle::Cells);

// The request shown instead of the grid in a terminal below 80 x 25.
std::string sizeRequest(int columns, int rows);

// ---- The device on given descriptors ---------------------------------------

// openTerminal on `inFd` (read, and its modes set) and `outFd` (written);
// the descriptors stay open. nullptr when either is not a terminal, the modes
// cannot be set, or another terminal device is open.
// `graphics` forces how the thinking lines are shown; without it the terminal
// is asked at start (see openTerminal).
// `titles`: the terminal has a title (hasTitle), which then shows the
// muted state; the user's own title is saved on the terminal's title stack
// and put back on every way out either way.
std::unique_ptr<console::Device> openTerminalOn(int inFd, int outFd, devices::SoundOut& sound,
                                                ColourMode mode,
                                                std::optional<Graphics> graphics = std::nullopt,
                                                bool titles = true);

}  // namespace devices::terminal
