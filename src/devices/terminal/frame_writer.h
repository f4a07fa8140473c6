// The terminal's frames: the colours a terminal shows the console's palette
// in, and the escapes that bring the terminal from what it shows to the
// screen, cell by changed cell. Pure, so that it is tested without a
// terminal.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "console/screen.h"

namespace devices::terminal {

// ---- Colours ---------------------------------------------------------------

enum class ColourMode { TrueColour, Palette256 };

// The colour mode a terminal with this COLORTERM value has (may be null).
ColourMode colourModeFor(const char* colorTerm);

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

}  // namespace devices::terminal
