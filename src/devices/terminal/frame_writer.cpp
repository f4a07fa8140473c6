#include "devices/terminal/frame_writer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

#include "console/codepage.h"
#include "devices/terminal/capabilities.h"
#include "devices/terminal/pictures.h"

namespace devices::terminal {

// ============================================================================
// Colours
// ============================================================================

ColourMode colourModeFor(const char* colorTerm, const char* term) {
  if (isLinuxConsole(term)) return ColourMode::Console16;
  if (colorTerm != nullptr &&
      (std::strcmp(colorTerm, "truecolor") == 0 || std::strcmp(colorTerm, "24bit") == 0)) {
    return ColourMode::TrueColour;
  }
  return ColourMode::Palette256;
}

std::string consolePaletteSequence(int entry, console::Rgb rgb) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string sequence = "\x1b]P";
  sequence += kHex[entry & 15];
  for (std::uint8_t channel : {rgb.r, rgb.g, rgb.b}) {
    sequence += kHex[channel >> 4];
    sequence += kHex[channel & 15];
  }
  return sequence;
}

int nearest256(console::Rgb rgb) {
  // The cube's six levels per channel, and the grey ramp 8, 18, ..., 238.
  static constexpr int kLevels[6] = {0, 95, 135, 175, 215, 255};
  auto nearestLevel = [](int value) {
    int best = 0;
    for (int i = 1; i < 6; ++i) {
      if (std::abs(kLevels[i] - value) < std::abs(kLevels[best] - value)) best = i;
    }
    return best;
  };
  auto distance = [&rgb](int r, int g, int b) {
    int dr = r - rgb.r;
    int dg = g - rgb.g;
    int db = b - rgb.b;
    return dr * dr + dg * dg + db * db;
  };
  int ri = nearestLevel(rgb.r);
  int gi = nearestLevel(rgb.g);
  int bi = nearestLevel(rgb.b);
  int best = 16 + 36 * ri + 6 * gi + bi;
  int bestDistance = distance(kLevels[ri], kLevels[gi], kLevels[bi]);
  for (int i = 0; i < 24; ++i) {
    int grey = 8 + 10 * i;
    int d = distance(grey, grey, grey);
    if (d < bestDistance) {
      bestDistance = d;
      best = 232 + i;
    }
  }
  return best;
}

// ============================================================================
// Frames
// ============================================================================

namespace {

using ColourTable = std::array<std::uint32_t, 16>;
using Palette = std::array<std::uint8_t, 16>;

std::uint32_t packed(console::Rgb rgb) {
  return (std::uint32_t{rgb.r} << 16) | (std::uint32_t{rgb.g} << 8) | rgb.b;
}

// The attribute whose colour in `loaded` is `code`'s, `preferred` where that
// one has it; else the one whose colour is nearest.
std::size_t nearestLoaded(std::uint8_t code, const Palette& loaded, std::size_t preferred) {
  if (loaded[preferred] == code) return preferred;
  console::Rgb want = console::rgbOfColourCode(code);
  std::size_t best = 0;
  int bestDistance = std::numeric_limits<int>::max();
  for (std::size_t j = 0; j < loaded.size(); ++j) {
    console::Rgb have = console::rgbOfColourCode(loaded[j]);
    int dr = have.r - want.r;
    int dg = have.g - want.g;
    int db = have.b - want.b;
    int distance = dr * dr + dg * dg + db * db;
    if (distance < bestDistance) {
      bestDistance = distance;
      best = j;
    }
  }
  return best;
}

// The colours of `palette` in the mode's terms. In Console16 the console's
// entries hold the colours of `loaded` (the screen's palette), and each
// attribute takes the entry that shows its colour, or the nearest one.
ColourTable coloursOf(const Palette& palette, const Palette& loaded, ColourMode mode) {
  ColourTable table{};
  for (std::size_t i = 0; i < table.size(); ++i) {
    console::Rgb rgb = console::rgbOfColourCode(palette[i]);
    switch (mode) {
      case ColourMode::TrueColour:
        table[i] = packed(rgb);
        break;
      case ColourMode::Palette256:
        table[i] = static_cast<std::uint32_t>(nearest256(rgb));
        break;
      case ColourMode::Console16:
        table[i] = static_cast<std::uint32_t>(
            consoleEntryOf(static_cast<int>(nearestLoaded(palette[i], loaded, i))));
        break;
    }
  }
  return table;
}

// `glyphs` colours a printed character; `colours` everything else.
ShownCell lookOf(const console::Cell& cell, const ColourTable& colours, const ColourTable& glyphs,
                 LineStyle style, ColourMode mode) {
  ShownCell look;
  std::uint32_t background = colours[0];
  auto lineColour = [&](std::uint8_t attribute) {
    return attribute != 0 ? colours[attribute & 15] : background;
  };
  if (cell.printed) {
    char32_t glyph = cell.ch == 0 ? U' ' : console::unicodeOf(cell.ch);
    look.glyph = glyph;
    look.fg = glyphs[cell.attribute & 15];
    look.bg = background;
  } else if (style == LineStyle::Halves) {
    std::uint32_t left = lineColour(cell.halfLineAttributes[0]);
    std::uint32_t right = lineColour(cell.halfLineAttributes[1]);
    look.bg = right;
    if (left != right) {
      look.glyph = U'\u258C';  // left half block
      look.fg = left;
    }
  } else {
    look.bg = lineColour(cell.lineAttribute);
  }
  if (look.glyph == U' ') look.fg = look.bg;
  // The Linux console has 8 background colours: a bright one is drawn as
  // the foreground of a block.
  if (mode == ColourMode::Console16 && look.bg >= 8) {
    if (look.glyph == U'\u258C' && look.fg < 8) {
      look.glyph = U'\u2590';  // right half block
      std::swap(look.fg, look.bg);
    } else {
      look.fg = look.glyph == U' ' ? look.bg : lineColour(cell.lineAttribute);
      look.glyph = U'\u2588';  // full block
      look.bg = background;
    }
  }
  return look;
}

void appendNumber(std::string& out, std::uint32_t n) { out += std::to_string(n); }

void appendCursorTo(std::string& out, int row, int column) {
  out += "\x1b[";
  appendNumber(out, static_cast<std::uint32_t>(row));
  out += ';';
  appendNumber(out, static_cast<std::uint32_t>(column));
  out += 'H';
}

void appendColour(std::string& out, bool foreground, std::uint32_t colour, ColourMode mode) {
  if (mode == ColourMode::Console16) {
    // The 16 SGR colours: bold makes the console's foreground bright.
    out += foreground ? (colour >= 8 ? "1;3" : "22;3") : "4";
    appendNumber(out, colour & 7);
    return;
  }
  out += foreground ? "38;" : "48;";
  if (mode == ColourMode::TrueColour) {
    out += "2;";
    appendNumber(out, colour >> 16);
    out += ';';
    appendNumber(out, (colour >> 8) & 0xFF);
    out += ';';
    appendNumber(out, colour & 0xFF);
  } else {
    out += "5;";
    appendNumber(out, colour);
  }
}

}  // namespace

ShownCell cellLook(const console::Screen& screen, int row, int column, ColourMode mode,
                   LineStyle style) {
  return lookOf(screen.cell(row, column), coloursOf(screen.palette, screen.palette, mode),
                coloursOf(row >= console::kTextPaletteRow ? screen.textPalette : screen.palette,
                          screen.palette, mode),
                style, mode);
}

bool needsFrame(const console::Screen& screen, const Shown& shown) {
  if (!shown.valid || shown.paletteVersion != screen.paletteVersion) return true;
  if (shown.rowVersion != screen.rowVersion) return true;
  if (shown.cursorVisible != screen.typing) return true;
  return screen.typing &&
         (shown.cursorRow != screen.cursorRow || shown.cursorColumn != screen.cursorColumn);
}

RowLayout rowLayoutFor(const console::Screen& screen, int terminalRows) {
  RowLayout layout;
  if (terminalRows >= console::kTextRows) return layout;
  layout.rows = kFewestRows;
  constexpr int kArea = RowLayout::kAreaRows;
  if (!areaHoldsText(screen)) {
    // The area in a row less, each row showing the text row under its
    // centre; the text window below moves up a row.
    layout.areaRows = kArea - 1;
    for (int g = 0; g < layout.rows; ++g) {
      int row = g < layout.areaRows ? (2 * g + 1) * kArea / (2 * layout.areaRows) + 1 : g + 2;
      layout.source[static_cast<std::size_t>(g)] = static_cast<std::uint8_t>(row);
    }
    return layout;
  }
  // Text in the area: the row left out is the last one, unless it holds text
  // too (the key list over the conversation); then it is the area's row
  // without text nearest to the one its centres leave out, the middle.
  int left = console::kTextRows;
  if (rowHoldsText(screen, left)) {
    for (int distance = 0; distance < kArea; ++distance) {
      for (int row : {(kArea + 1) / 2 - distance, (kArea + 1) / 2 + distance}) {
        if (left == console::kTextRows && row >= 1 && row <= kArea && !rowHoldsText(screen, row)) {
          left = row;
        }
      }
    }
  }
  for (int g = 0; g < layout.rows; ++g) {
    layout.source[static_cast<std::size_t>(g)] =
        static_cast<std::uint8_t>(g + 1 < left ? g + 1 : g + 2);
  }
  if (left <= kArea) layout.areaRows = kArea - 1;
  return layout;
}

void renderFrame(const console::Screen& screen, ColourMode mode, Shown& shown, std::string& out,
                 LineStyle style, const RowLayout& layout) {
  const ColourTable colours = coloursOf(screen.palette, screen.palette, mode);
  const ColourTable textColours = coloursOf(screen.textPalette, screen.palette, mode);
  const bool margin = shown.originRow > 0 || shown.originColumn > 0;
  // The margin around the grid is the background colour, and follows it;
  // rows laid out anew are all written anew.
  const bool wasValid =
      shown.valid && shown.layout == layout && !(margin && shown.clearedTo != colours[0]);
  shown.layout = layout;
  const bool everyRow = !wasValid || shown.paletteVersion != screen.paletteVersion;

  if (mode == ColourMode::Console16) {
    // The console's entries take the screen's colours first, so that the
    // cells written after them show the right ones; a palette change is
    // then these few bytes and no cell at all.
    for (std::size_t i = 0; i < screen.palette.size(); ++i) {
      console::Rgb rgb = console::rgbOfColourCode(screen.palette[i]);
      int entry = consoleEntryOf(static_cast<int>(i));
      std::uint32_t& loaded = shown.consolePalette[static_cast<std::size_t>(entry)];
      if (wasValid && loaded == packed(rgb)) continue;
      out += consolePaletteSequence(entry, rgb);
      loaded = packed(rgb);
    }
  }
  std::string cells;
  // The terminal is cleared to the grid's background, and every cell is
  // written after it all the same.
  if (!wasValid) {
    cells += "\x1b[0m\x1b[";
    appendColour(cells, false, colours[0], mode);
    cells += "m\x1b[2J";
    shown.clearedTo = colours[0];
    ++shown.clears;
  }
  int atRow = 0;  // where the terminal's cursor stands in the grid; 0: not known
  int atColumn = 0;
  std::optional<std::uint32_t> fg;  // the colours in effect; nothing: not known
  std::optional<std::uint32_t> bg = wasValid ? std::nullopt : std::optional(colours[0]);
  for (int g = 1; g <= layout.rows; ++g) {
    const int r = layout.source[static_cast<std::size_t>(g - 1)];
    auto ri = static_cast<std::size_t>(r - 1);
    if (!everyRow && shown.rowVersion[ri] == screen.rowVersion[ri]) continue;
    auto gi = static_cast<std::size_t>(g - 1);
    for (int c = 1; c <= console::kTextColumns; ++c) {
      ShownCell want = lookOf(screen.cell(r, c), colours,
                              r >= console::kTextPaletteRow ? textColours : colours, style, mode);
      ShownCell& have = shown.cells[gi * console::kTextColumns + static_cast<std::size_t>(c - 1)];
      if (wasValid && have == want) continue;
      have = want;
      if (atRow != g || atColumn != c) {
        appendCursorTo(cells, shown.originRow + g, shown.originColumn + c);
      }
      bool setBg = bg != want.bg;
      bool setFg = want.glyph != U' ' && fg != want.fg;
      if (setBg || setFg) {
        cells += "\x1b[";
        if (setBg) appendColour(cells, false, want.bg, mode);
        if (setBg && setFg) cells += ';';
        if (setFg) appendColour(cells, true, want.fg, mode);
        cells += 'm';
        if (setBg) bg = want.bg;
        if (setFg) fg = want.fg;
      }
      console::appendUtf8(cells, want.glyph);
      atRow = g;
      atColumn = c + 1;
      // After the last column the terminal's cursor position is not to be
      // trusted (autowrap off or pending wrap): place it again.
      if (atColumn > console::kTextColumns) atRow = 0;
    }
  }
  // Rows the layout leaves out are seen all the same: they owe no frame.
  shown.rowVersion = screen.rowVersion;
  shown.paletteVersion = screen.paletteVersion;
  shown.valid = true;

  // The cursor on the grid row that shows its text row, or the last one
  // above it.
  int row = 1;
  for (int g = 1; g <= layout.rows; ++g) {
    if (layout.source[static_cast<std::size_t>(g - 1)] <= screen.cursorRow) row = g;
  }
  int column = std::clamp(screen.cursorColumn, 1, console::kTextColumns);
  bool visible = wasValid && shown.cursorVisible;
  if (!wasValid) {
    out += "\x1b[?25l";
  } else if (visible && !cells.empty()) {
    // A cursor that jumps along with every written cell flickers.
    out += "\x1b[?25l";
    visible = false;
  }
  out += cells;
  if (screen.typing) {
    if (!visible || !cells.empty() || row != shown.cursorRow || column != shown.cursorColumn) {
      appendCursorTo(out, shown.originRow + row, shown.originColumn + column);
    }
    if (!visible) out += "\x1b[?25h";
  } else if (visible) {
    out += "\x1b[?25l";
  }
  shown.cursorVisible = screen.typing;
  shown.cursorRow = row;
  shown.cursorColumn = column;
}

std::string sizeRequest(int columns, int rows) {
  return "Please make the terminal at least " + std::to_string(console::kTextColumns) + " x " +
         std::to_string(kFewestRows) + " (now " + std::to_string(columns) + " x " +
         std::to_string(rows) + "). Ctrl+C quits; --plain works at any size.";
}

}  // namespace devices::terminal
