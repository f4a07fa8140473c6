// The terminal's frames: the colours a terminal shows the console's palette
// in, and the escapes that bring the terminal from what it shows to the
// screen, cell by changed cell. Pure, so that it is tested without a
// terminal.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/screen.h"

namespace devices::terminal {

// ---- Colours ---------------------------------------------------------------

// How cells are coloured, and what ShownCell's colours then are:
//   TrueColour  24-bit SGR colours; 0xRRGGBB
//   Palette256  the nearest of xterm's 256 colours; its index 16..255
//   Console16   the Linux console, whose 16 palette entries are loaded with
//               the screen's 16 colours; the entry 0..15 in the console's
//               SGR order (consoleEntryOf), shown with the 16 SGR colours
//               alone, and as a background only entries 0..7
enum class ColourMode { TrueColour, Palette256, Console16 };

// The colour mode of a terminal with these COLORTERM and TERM values (either
// may be null): the Linux console (TERM linux or linux-*) whatever COLORTERM
// says, else true colour where COLORTERM says the terminal has it.
ColourMode colourModeFor(const char* colorTerm, const char* term = nullptr);

// The Linux console's palette entry that shows PC colour `attribute` 0..15:
// the console counts in SGR order, red in bit 0 and blue in bit 2, where the
// PC has blue in bit 0 and red in bit 2; green and bright stay.
constexpr int consoleEntryOf(int attribute) {
  return (attribute & 0b1010) | ((attribute & 1) << 2) | ((attribute >> 2) & 1);
}

// Loads the Linux console's palette entry 0..15 with `rgb`: ESC ] P and
// seven hex digits nrrggbb, with no terminator.
std::string consolePaletteSequence(int entry, console::Rgb rgb);

// Puts the Linux console's own palette back.
inline constexpr std::string_view kConsolePaletteReset = "\x1b]R";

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

// ---- Layout ----------------------------------------------------------------

// The fewest terminal rows the grid is shown in: one less than it has, the
// size most terminals open at. The animation area gives up that row.
inline constexpr int kFewestRows = console::kTextRows - 1;

// Which of the screen's text rows each terminal row of the grid shows.
struct RowLayout {
  int rows = console::kTextRows;  // terminal rows the grid takes
  // source[g]: the text row (1-based) shown on the grid's row g + 1.
  std::array<std::uint8_t, console::kTextRows> source = identity();
  // How many of the grid's rows show the animation area (text rows
  // 1..kAreaRows), which images are scaled to cover.
  int areaRows = kAreaRows;
  bool operator==(const RowLayout&) const = default;

  // The animation area: the rows above the conversation's text window.
  static constexpr int kAreaRows = console::kAnimationTextRows;
  static constexpr std::array<std::uint8_t, console::kTextRows> identity() {
    std::array<std::uint8_t, console::kTextRows> rows{};
    for (int r = 0; r < console::kTextRows; ++r) rows[r] = static_cast<std::uint8_t>(r + 1);
    return rows;
  }
};

// The layout of `screen` on a terminal of `terminalRows` rows (at least
// kFewestRows). With room for every row, each shows itself. One row short:
// where the animation area holds no text (the conversation screen), the
// text window below it is shown exactly and the area is drawn into one row
// less, each terminal row showing the text row under its centre, as images
// and half cells scale; on every other screen (whose text lies in rows
// 1..24: the start questions, the instruction pages, the closing screen)
// rows 1..24 one to one. Where rows 1..18 and row 25 both hold text (the key
// list over the conversation), the area's row without text nearest its
// middle is left out instead; only a screen with text in every row loses
// one, its last.
RowLayout rowLayoutFor(const console::Screen& screen, int terminalRows);

// What the terminal shows now, as far as the device put it there.
struct Shown {
  bool valid = false;  // false: the terminal holds nothing known; redraw all
  // Where the grid's top left cell is, counted from the terminal's (0, 0):
  // a terminal larger than the grid shows it in the middle.
  int originRow = 0;
  int originColumn = 0;
  std::uint32_t clearedTo = 0;  // the background colour of the last clear
  std::uint64_t clears = 0;     // how many times the whole terminal was cleared
  RowLayout layout;             // the rows the cells below were written in
  // By the grid's rows on the terminal, as the layout lays them out.
  std::array<ShownCell, std::size_t{console::kTextRows} * console::kTextColumns> cells{};
  // By the screen's text rows: the version of each that has been seen
  // (shown, or left out by the layout).
  std::array<std::uint64_t, console::kTextRows> rowVersion{};
  std::uint64_t paletteVersion = 0;
  // In Console16: the colour loaded in each of the console's palette
  // entries (0xRRGGBB), valid while `valid` is.
  std::array<std::uint32_t, 16> consolePalette{};
  bool cursorVisible = false;
  int cursorRow = 0;
  int cursorColumn = 0;
};

// The cell at row, column (1-based) as it should look: a printed character
// as its glyph in its attribute's colour on the background colour; an
// unprinted cell that a thinking line passed through as a blank in that
// line's colour; any other cell as a blank in the background colour.
// Console16, which has no bright background: a blank in a bright colour is
// a full block (U+2588) in it; a left half block on a bright colour is a
// right half block (U+2590) on the left half's; where both halves are
// bright the cell is a full block in the colour of the last line through it.
// Glyphs of the text rows whose textPalette colour is in no loaded entry take
// the nearest loaded one.
ShownCell cellLook(const console::Screen& screen, int row, int column, ColourMode mode,
                   LineStyle style = LineStyle::Cells);

// Whether the screen differs from what `shown` says the terminal shows.
bool needsFrame(const console::Screen& screen, const Shown& shown);

// Appends to `out` what brings the terminal from `shown` to `screen`: in
// Console16 first the palette entries whose colour changed (all 16 when
// `shown` is not valid); then only the rows whose version moved (all of
// them after a palette change or when `shown` is not valid), and in them
// only the cells that look different; then the cursor. Every position is
// offset by `shown`'s origin, and the rows are laid out by `layout`; a redraw
// of everything (a new layout too) first clears the whole terminal to the
// background colour. Updates `shown`. Appends nothing when nothing changed.
void renderFrame(const console::Screen& screen, ColourMode mode, Shown& shown, std::string& out,
                 LineStyle style = LineStyle::Cells, const RowLayout& layout = {});

// The request shown instead of the grid in a terminal below 80 x kFewestRows,
// which also says how to get out of it.
std::string sizeRequest(int columns, int rows);

}  // namespace devices::terminal
