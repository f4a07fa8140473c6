// The terminal's frames: colours, the cells written, the cursor.
#include "devices/terminal/frame_writer.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/key_help.h"
#include "support/screen_cells.h"
#include "support/sgr.h"
#include "support/test_device.h"

namespace {

namespace term = devices::terminal;
using testing_support::cellAt;
using testing_support::print;

// ============================================================================
// Colours
// ============================================================================

TEST(TerminalColours, NearestOf256) {
  struct Case {
    const char* label;
    console::Rgb rgb;
    int index;
  };
  const Case cases[] = {
      {"black", {0x00, 0x00, 0x00}, 16},
      {"white", {0xFF, 0xFF, 0xFF}, 231},
      {"blue AA", {0x00, 0x00, 0xAA}, 16 + 3},
      {"red AA", {0xAA, 0x00, 0x00}, 16 + 36 * 3},
      {"brown", {0xAA, 0x55, 0x00}, 16 + 36 * 3 + 6 * 1},
      {"light grey is a grey of the ramp", {0xAA, 0xAA, 0xAA}, 248},
      {"dark grey is a grey of the ramp", {0x55, 0x55, 0x55}, 240},
      {"light red", {0xFF, 0x55, 0x55}, 16 + 36 * 5 + 6 * 1 + 1},
      {"yellow", {0xFF, 0xFF, 0x55}, 16 + 36 * 5 + 6 * 5 + 1},
  };
  for (const Case& c : cases) EXPECT_EQ(term::nearest256(c.rgb), c.index) << c.label;
  for (int code = 0; code < 64; ++code) {
    int index = term::nearest256(console::rgbOfColourCode(code));
    EXPECT_GE(index, 16) << "colour code " << code << ": entries 0..15 vary between terminals";
    EXPECT_LE(index, 255) << "colour code " << code;
  }
}

TEST(TerminalColours, ModeFromColorTermAndTerm) {
  using Mode = term::ColourMode;
  struct Case {
    const char* colorTerm;
    const char* term;
    Mode mode;
  };
  const Case cases[] = {
      {"truecolor", "xterm-256color", Mode::TrueColour},
      {"24bit", nullptr, Mode::TrueColour},
      {nullptr, nullptr, Mode::Palette256},
      {"", "xterm", Mode::Palette256},
      {"yes", "tmux-256color", Mode::Palette256},
      // The Linux console, whatever COLORTERM a login shell carried over.
      {nullptr, "linux", Mode::Console16},
      {"truecolor", "linux", Mode::Console16},
      {nullptr, "linux-16color", Mode::Console16},
      {nullptr, "linux-m", Mode::Console16},
      {nullptr, "linuxconsole-not", Mode::Palette256},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(term::colourModeFor(c.colorTerm, c.term), c.mode)
        << (c.colorTerm ? c.colorTerm : "(unset)") << " / " << (c.term ? c.term : "(unset)");
  }
}

TEST(TerminalColours, ConsoleEntriesSwapBlueAndRed) {
  // PC attribute -> the console's SGR-ordered entry.
  const int entries[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int attribute = 0; attribute < 16; ++attribute) {
    EXPECT_EQ(term::consoleEntryOf(attribute), entries[attribute]) << "attribute " << attribute;
  }
  EXPECT_EQ(term::consolePaletteSequence(3, {0xAA, 0x55, 0x00}), "\x1b]P3aa5500");
  EXPECT_EQ(term::consolePaletteSequence(15, {0xFF, 0xFF, 0xFF}), "\x1b]Pfffffff");
}

// ============================================================================
// Frames
// ============================================================================

std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++n;
  }
  return n;
}

// Cursor placements in the output: ESC [ row ; column H.
std::size_t placements(const std::string& text) {
  std::size_t n = 0;
  for (std::size_t at = text.find("\x1B["); at != std::string::npos;
       at = text.find("\x1B[", at + 1)) {
    std::size_t end = text.find_first_not_of("0123456789;", at + 2);
    if (end != std::string::npos && text[end] == 'H' && end > at + 2) ++n;
  }
  return n;
}

class TerminalFrames : public ::testing::Test {
 protected:
  std::string frame(term::ColourMode mode = term::ColourMode::TrueColour) {
    std::string out;
    term::renderFrame(screen, mode, shown, out);
    return out;
  }
  console::Screen screen;
  term::Shown shown;
};

TEST_F(TerminalFrames, FirstFrameDrawsAllAndAnUnchangedScreenNothing) {
  std::string first = frame();
  EXPECT_NE(first.find("\x1B[2J"), std::string::npos) << "the terminal is cleared first";
  EXPECT_EQ(count(first, " "), 25u * 80u) << "every cell is written";
  EXPECT_EQ(first.find("\x1B[?25h"), std::string::npos) << "no cursor while nobody types";
  EXPECT_FALSE(term::needsFrame(screen, shown));
  EXPECT_EQ(frame(), "");
  // A row whose version moved but whose cells look the same writes nothing.
  ++screen.rowVersion[3];
  EXPECT_TRUE(term::needsFrame(screen, shown));
  EXPECT_EQ(frame(), "");
}

TEST_F(TerminalFrames, OnlyChangedCellsAreWritten) {
  frame();
  print(screen, 20, 5, "HI", 6);
  std::string out = frame();
  EXPECT_EQ(placements(out), 1u) << "one run of cells: " << out;
  EXPECT_NE(out.find("\x1B[20;5H"), std::string::npos) << out;
  EXPECT_NE(out.find("38;2;170;85;0"), std::string::npos) << "brown text: " << out;
  EXPECT_NE(out.find("HI"), std::string::npos) << out;

  // Two changes apart on one row: two placements, the cells between kept.
  print(screen, 20, 5, "H", 7);
  print(screen, 20, 30, "X", 7);
  out = frame();
  EXPECT_EQ(placements(out), 2u) << out;
  EXPECT_EQ(out.find("I"), std::string::npos) << "the unchanged I is not written again";
}

TEST_F(TerminalFrames, CodePageGlyphsComeOutAsUtf8) {
  frame();
  print(screen, 1, 1, "\x82\x01\xDB", 7);
  std::string out = frame();
  EXPECT_NE(out.find("é☺█"), std::string::npos) << out;
}

TEST_F(TerminalFrames, ThinkingLinesShowAsColouredBlanks) {
  frame();
  // Lines in attribute 4 (red) and, later in the next cell, 9 (light blue).
  cellAt(screen, 3, 10).lineAttribute = 4;
  cellAt(screen, 3, 11).lineAttribute = 9;
  ++screen.rowVersion[2];
  std::string out = frame();
  EXPECT_NE(out.find("48;2;170;0;0m "), std::string::npos) << out;
  EXPECT_NE(out.find("48;2;85;85;255m "), std::string::npos) << out;
  // In 256 colours the same cells use the nearest palette entries.
  shown = term::Shown{};
  out = frame(term::ColourMode::Palette256);
  EXPECT_NE(out.find("48;5;124m "), std::string::npos) << out;
  EXPECT_EQ(out.find("38;2"), std::string::npos) << "no 24-bit colour in 256 mode";
  EXPECT_EQ(out.find("48;2"), std::string::npos) << "no 24-bit colour in 256 mode";
}

TEST_F(TerminalFrames, PaletteChangeRecoloursEveryCellOfTheAttribute) {
  print(screen, 19, 1, "ABC", 6);
  print(screen, 25, 1, "DE", 8);
  cellAt(screen, 1, 1).lineAttribute = 6;
  ++screen.rowVersion[0];
  frame();
  screen.palette[6] = 4;  // brown becomes red
  screen.textPalette[6] = 4;
  ++screen.paletteVersion;
  std::string out = frame();
  EXPECT_NE(out.find("ABC"), std::string::npos) << out;
  EXPECT_NE(out.find("48;2;170;0;0m "), std::string::npos) << "the line cell too: " << out;
  EXPECT_EQ(out.find("DE"), std::string::npos) << "text in another colour stays: " << out;
  EXPECT_EQ(placements(out), 2u) << out;

  // A calm run's palettes apart: the text of rows 19..25 follows the text
  // palette alone, the thinking lines the other one.
  screen.palette[6] = 20;
  ++screen.paletteVersion;
  out = frame();
  EXPECT_EQ(out.find("ABC"), std::string::npos) << "the text keeps its colour: " << out;
  EXPECT_NE(out.find("48;2;170;85;0m "), std::string::npos) << "the line cell is brown: " << out;
  screen.textPalette[6] = 20;
  ++screen.paletteVersion;
  out = frame();
  EXPECT_NE(out.find("38;2;170;85;0mABC"), std::string::npos) << "now the text: " << out;
  EXPECT_EQ(placements(out), 1u) << out;

  // The background colour changes every cell.
  screen.palette[0] = 1;
  ++screen.paletteVersion;
  out = frame();
  EXPECT_EQ(placements(out), 25u) << "one run per row: " << out;
  EXPECT_EQ(count(out, " "), 25u * 80u - 5u - 1u) << "all but the text and the line cell";
}

// ---- The Linux console ------------------------------------------------------

TEST_F(TerminalFrames, LinuxConsoleLoadsThePaletteAndUsesItsSixteenColours) {
  using Mode = term::ColourMode;
  print(screen, 19, 1, "A", 6);   // brown: entry 3, not bright
  print(screen, 20, 1, "B", 14);  // yellow: entry 11, bright
  print(screen, 21, 1, "C", 9);   // light blue: entry 12, bright
  std::string first = frame(Mode::Console16);
  for (int entry = 0; entry < 16; ++entry) {
    EXPECT_EQ(count(first, std::string("\x1B]P") + "0123456789abcdef"[entry]), 1u)
        << "entry " << entry << " loaded once";
  }
  for (const char* colour : {"\x1B]P0000000", "\x1B]P40000aa", "\x1B]P1aa0000", "\x1B]P3aa5500",
                             "\x1B]Pc5555ff", "\x1B]Pbffff55"}) {
    EXPECT_NE(first.find(colour), std::string::npos) << colour + 1;
  }
  EXPECT_LT(first.rfind("\x1B]P"), first.find("\x1B[2J")) << "loaded before any cell";
  EXPECT_NE(first.find("\x1B[0m\x1B[40m\x1B[2J"), std::string::npos) << "cleared to entry 0";
  EXPECT_NE(first.find("22;33mA"), std::string::npos) << first;
  EXPECT_NE(first.find("1;33mB"), std::string::npos) << first;
  EXPECT_NE(first.find("1;34mC"), std::string::npos) << first;
  EXPECT_TRUE(testing_support::onlyConsoleColours(testing_support::sgrParameters(first))) << first;

  // The show's palette changes are the changed entries alone: the cells
  // keep their entries, and the console recolours them.
  screen.palette[6] = screen.textPalette[6] = 4;
  screen.palette[0] = screen.textPalette[0] = 1;
  ++screen.paletteVersion;
  EXPECT_EQ(frame(Mode::Console16), "\x1B]P00000aa\x1B]P3aa0000");
  EXPECT_EQ(frame(Mode::Console16), "");

  // Text colours apart from the loaded ones take the entry that shows theirs.
  screen.textPalette[6] = 2;  // green, which attribute 2 has
  ++screen.paletteVersion;
  std::string apart = frame(Mode::Console16);
  EXPECT_NE(apart.find("22;32mA"), std::string::npos) << apart;
  EXPECT_EQ(apart.find("\x1B]P"), std::string::npos) << "nothing to load: " << apart;

  // A redraw of everything loads every entry again (after a suspend the
  // console's own palette is back).
  shown.valid = false;
  EXPECT_EQ(count(frame(Mode::Console16), "\x1B]P"), 16u);
}

TEST(TerminalColours, LinuxConsoleHasNoBrightBackground) {
  // Thinking lines through a cell, shown in half cells (and in whole cells
  // for the last line through it): a bright colour never lands on the
  // background, where the console has only entries 0..7.
  struct Case {
    const char* label;
    std::uint8_t left, right, last;
    term::LineStyle style;
    char32_t glyph;
    std::uint32_t fg, bg;
  };
  using S = term::LineStyle;
  const Case cases[] = {
      {"dark on dark stays a left half", 4, 2, 2, S::Halves, U'\u258C', 1, 2},
      {"bright left on dark", 9, 4, 4, S::Halves, U'\u258C', 12, 1},
      {"dark left on bright: a right half", 4, 9, 9, S::Halves, U'\u2590', 12, 1},
      {"both bright: the last line's colour", 9, 14, 14, S::Halves, U'\u2588', 11, 0},
      {"both bright, the other last", 9, 14, 9, S::Halves, U'\u2588', 12, 0},
      {"one bright colour over the cell", 12, 12, 12, S::Halves, U'\u2588', 9, 0},
      {"bright cell", 0, 0, 13, S::Cells, U'\u2588', 13, 0},
      {"dark cell", 0, 0, 5, S::Cells, U' ', 5, 5},
  };
  for (const Case& c : cases) {
    console::Screen screen;
    console::Cell& cell = cellAt(screen, 5, 5);
    cell.halfLineAttributes = {c.left, c.right};
    cell.lineAttribute = c.last;
    term::ShownCell look = term::cellLook(screen, 5, 5, term::ColourMode::Console16, c.style);
    EXPECT_EQ(look, (term::ShownCell{c.glyph, c.fg, c.bg})) << c.label;
  }
}

TEST_F(TerminalFrames, CursorShowsWhereTheUserTypes) {
  frame();
  screen.typing = true;
  screen.cursorRow = 25;
  screen.cursorColumn = 7;
  std::string out = frame();
  EXPECT_EQ(out, "\x1B[25;7H\x1B[?25h");
  EXPECT_EQ(frame(), "");
  // Typing a character: hidden while the cell is written, then shown again
  // after it.
  print(screen, 25, 7, "A", 8);
  screen.cursorColumn = 8;
  out = frame();
  EXPECT_EQ(out.rfind("\x1B[?25l", 0), 0u) << out;
  EXPECT_NE(out.find("\x1B[25;8H\x1B[?25h"), std::string::npos) << out;
  screen.typing = false;
  EXPECT_EQ(frame(), "\x1B[?25l");
}

TEST(TerminalText, SizeRequest) {
  EXPECT_EQ(term::sizeRequest(60, 20),
            "Please make the terminal at least 80 x 24 (now 60 x 20). Ctrl+C quits; --plain works "
            "at any size.");
}

// ============================================================================
// One row short
// ============================================================================

// What a terminal of `rows` x 80 shows of the frames written to it: the
// glyph of every cell, colours left out, and whether anything was written
// outside it (which a real terminal would lose or scroll away).
class TextTerminal {
 public:
  explicit TextTerminal(int rows)
      : rows_(rows), cells_(static_cast<std::size_t>(rows), std::vector<std::string>(80, " ")) {}

  void apply(const std::string& out) {
    for (std::size_t i = 0; i < out.size();) {
      if (out[i] == '\x1b') {
        ASSERT_EQ(out[i + 1], '[') << "only CSI in the cells' frames";
        std::size_t end = out.find_first_not_of("0123456789;?", i + 2);
        ASSERT_NE(end, std::string::npos);
        const std::string parameters = out.substr(i + 2, end - i - 2);
        if (out[end] == 'H') {
          row_ = std::stoi(parameters);
          column_ = std::stoi(parameters.substr(parameters.find(';') + 1));
        } else if (out[end] == 'J') {
          for (auto& row : cells_) row.assign(80, " ");
        }
        i = end + 1;
        continue;
      }
      const auto lead = static_cast<unsigned char>(out[i]);
      const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
      if (row_ < 1 || row_ > rows_ || column_ < 1 || column_ > 80) {
        outside = true;
      } else {
        cells_[static_cast<std::size_t>(row_ - 1)][static_cast<std::size_t>(column_ - 1)] =
            out.substr(i, length);
      }
      ++column_;
      i += length;
    }
  }

  // Row r's text: its glyphs with the block elements (the thinking lines)
  // as blanks, trailing blanks removed.
  std::string text(int r) const {
    std::string line;
    for (const std::string& glyph : cells_[static_cast<std::size_t>(r - 1)]) {
      line += glyph.size() == 3 && glyph[0] == '\xE2' && glyph[1] == '\x96' ? " " : glyph;
    }
    return line.substr(0, line.find_last_not_of(' ') + 1);
  }
  // Row r's glyphs as they are.
  std::string glyphs(int r) const {
    std::string line;
    for (const std::string& glyph : cells_[static_cast<std::size_t>(r - 1)]) line += glyph;
    return line;
  }
  int rows() const { return rows_; }
  bool outside = false;

 private:
  int rows_;
  std::vector<std::vector<std::string>> cells_;
  int row_ = 1;
  int column_ = 1;
};

// Every screen the program shows, at 80 x 24 and at 80 x 25: the one row
// that a terminal one row short leaves out holds no text, and every other row
// shows the same text, on the same row above the one left out and one row up
// below it; nothing is written below row 24. On the conversation screen the
// row left out is the area's middle one, so that its seven rows are the
// terminal's last, and the thinking lines above them keep their columns.
TEST(TerminalLayout, EveryTextRowOfEveryScreenShowsInTwentyFourRows) {
  struct Case {
    const char* label;
    std::function<void(console::Console&)> draw;
    int leftOut;           // the row a terminal of 24 rows does not show
    bool keyList = false;  // the key list over the screen, as F1 shows it
  };
  auto lines = [](console::Console& console, int count, const char* what) {
    for (int i = 1; i <= count; ++i) console.printLine(what + std::to_string(i));
  };
  auto conversation = [&](console::Console& console) {
    for (int x = 0; x < console::kScreenWidth; x += 7) console.drawLine(x, 0, x, 250, 1 + x % 15);
    console.setTextWindow(19, 25);
    lines(console, 9, "DIALOGUE LINE ");
    console.printText("? ");
  };
  const Case cases[] = {
      {"the first question",
       [](console::Console& console) { console.printText("Would you like instructions (Y/N)? "); },
       25},
      {"an instruction page: rows 1..24",
       [&](console::Console& console) {
         lines(console, 23, "PAGE LINE ");
         console.printText("     Press enter to continue? ");
       },
       25},
      {"the closing screen: rows 1..23, its window 1..25",
       [&](console::Console& console) {
         console.setTextWindow(1, 25);
         lines(console, 22, "NOTICE LINE ");
         console.printText("           Tap Q to Quit >>>");
       },
       25},
      {"the conversation: lines above, seven rows of text", conversation, 9},
      {"the conversation, its rows still partly blank",
       [&](console::Console& console) {
         console.drawLine(300, 0, 300, 250, 4);
         console.setTextWindow(19, 25);
         console.moveCursor(23, 1);
         console.printLine("");
         console.printLine("HELLO.");
       },
       9},
      {"the key list over the conversation", conversation, 3, true},
      {"the key list over a page", [&](console::Console& console) { lines(console, 23, "L "); }, 25,
       true},
  };
  for (const Case& c : cases) {
    testing_support::TestDevice device;
    console::Console console(device, device);
    console.clearScreen();
    console.setGraphicsScreen();
    console.setColor(6);
    c.draw(console);
    console::Screen screen = console.screen();
    if (c.keyList) {
      // Its rows, as the console paints them.
      for (int r = console::keyhelp::kTop;
           r <= console::keyhelp::kTop + static_cast<int>(console::keyhelp::kLines.size()) + 1;
           ++r) {
        print(screen, r, 11, "| KEY LIST |", 7);
      }
    }
    TextTerminal full(25);
    TextTerminal short24(24);
    term::Shown shownFull;
    term::Shown shown24;
    std::string out;
    term::renderFrame(screen, term::ColourMode::TrueColour, shownFull, out, term::LineStyle::Halves,
                      term::rowLayoutFor(screen, 25));
    full.apply(out);
    out.clear();
    const term::RowLayout layout = term::rowLayoutFor(screen, 24);
    term::renderFrame(screen, term::ColourMode::TrueColour, shown24, out, term::LineStyle::Halves,
                      layout);
    short24.apply(out);
    EXPECT_FALSE(short24.outside) << c.label << ": written below row 24";
    EXPECT_FALSE(term::needsFrame(screen, shown24)) << c.label << ": no frame owed after one";
    EXPECT_EQ(full.text(c.leftOut), "") << c.label << ": the row left out holds text";
    for (int r = 1; r <= 25; ++r) {
      if (r == c.leftOut) continue;
      EXPECT_EQ(short24.text(r < c.leftOut ? r : r - 1), full.text(r)) << c.label << ": row " << r;
    }
    if (c.leftOut == 9) {
      EXPECT_EQ(layout.areaRows, 17) << c.label;
      for (int r = 1; r <= 17; ++r) {
        EXPECT_EQ(short24.glyphs(r), full.glyphs(r)) << c.label << ": the lines in row " << r;
      }
    }
  }
}

// The area's 18 rows in 17: each terminal row shows the text row under its
// centre, in order, from the first to the last; the text window below moves
// up one row; a terminal with room shows every row as itself.
TEST(TerminalLayout, TheAreaGivesUpOneRowAndOnlyOnTheConversationScreen) {
  console::Screen screen;  // nothing printed in the area
  const term::RowLayout conversation = term::rowLayoutFor(screen, 24);
  ASSERT_EQ(conversation.rows, 24);
  EXPECT_EQ(conversation.source[0], 1);
  EXPECT_EQ(conversation.source[16], 18);
  for (int g = 1; g < 17; ++g) {
    EXPECT_GT(conversation.source[static_cast<std::size_t>(g)],
              conversation.source[static_cast<std::size_t>(g - 1)])
        << "grid row " << g + 1;
  }
  for (int g = 17; g < 24; ++g) {
    EXPECT_EQ(conversation.source[static_cast<std::size_t>(g)], g + 2) << "grid row " << g + 1;
  }
  for (int rows : {25, 26, 60}) {
    EXPECT_EQ(term::rowLayoutFor(screen, rows), term::RowLayout{}) << rows << " rows";
  }
  print(screen, 18, 1, "X", 7);
  const term::RowLayout text = term::rowLayoutFor(screen, 24);
  EXPECT_EQ(text.rows, 24);
  for (int g = 0; g < 24; ++g) EXPECT_EQ(text.source[static_cast<std::size_t>(g)], g + 1);
}

// Text coming into the area changes the layout: everything is drawn anew,
// rather than leaving the rows of the old layout where they were.
TEST_F(TerminalFrames, ANewLayoutRedrawsEverything) {
  std::string out;
  term::renderFrame(screen, term::ColourMode::TrueColour, shown, out, term::LineStyle::Cells,
                    term::rowLayoutFor(screen, 24));
  print(screen, 1, 1, "TOP", 7);
  out.clear();
  term::renderFrame(screen, term::ColourMode::TrueColour, shown, out, term::LineStyle::Cells,
                    term::rowLayoutFor(screen, 24));
  EXPECT_NE(out.find("\x1B[2J"), std::string::npos) << out;
  EXPECT_EQ(count(out, " "), 24u * 80u - 3u) << "every cell of the 24 rows written";
}

// ============================================================================
// Half blocks
// ============================================================================

TEST(HalfBlocks, EachHalfTakesTheLastLineThroughItsFourColumns) {
  testing_support::TestDevice device;
  console::Console console(device, device);
  console.clearScreen();
  console.setGraphicsScreen();
  console.drawLine(8, 0, 8, 250, 4);         // cell 2, left half
  console.drawLine(11, 0, 11, 250, 2);       // cell 2, left half, drawn last
  console.drawLine(12, 0, 12, 250, 9);       // cell 2, right half
  console.drawLine(16 + 5, 0, 21, 250, 14);  // cell 3, right half only
  console.drawLine(24, 0, 24, 250, 1);       // cell 4, left half only
  console.drawLine(32, 0, 32, 250, 3);       // cell 5, both halves the same
  console.drawLine(39, 0, 39, 250, 3);
  const console::Screen& screen = console.screen();
  using term::LineStyle;
  auto look = [&](int column) {
    return term::cellLook(screen, 5, column, term::ColourMode::TrueColour, LineStyle::Halves);
  };
  struct Case {
    const char* label;
    int column;
    term::ShownCell want;
  };
  const Case cases[] = {
      {"two lines in one half: the last counts", 2, {U'\u258C', 0x00AA00, 0x5555FF}},
      {"right half only: left is background", 3, {U'\u258C', 0x000000, 0xFFFF55}},
      {"left half only", 4, {U'\u258C', 0x0000AA, 0x000000}},
      {"both halves alike: a blank", 5, {U' ', 0x00AAAA, 0x00AAAA}},
      {"no line: a background blank", 6, {U' ', 0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(look(c.column), c.want) << c.label;
  // Cells keep one colour a cell: the last line through the whole cell.
  EXPECT_EQ(term::cellLook(screen, 5, 2, term::ColourMode::TrueColour, LineStyle::Cells),
            (term::ShownCell{U' ', 0x5555FF, 0x5555FF}));

  // The frame writes the half block with its two colours; text stays text.
  console.setColor(6);
  console.setTextWindow(19, 25);
  console.printText("HI");
  term::Shown shown;
  std::string out;
  term::renderFrame(screen, term::ColourMode::TrueColour, shown, out, LineStyle::Halves);
  EXPECT_NE(out.find("48;2;85;85;255;38;2;0;170;0m\u258C"), std::string::npos) << out;
  EXPECT_NE(out.find("HI"), std::string::npos);
  // Printing over a cell drops its halves with its line.
  console.clearScreen();
  EXPECT_EQ(look(2), (term::ShownCell{U' ', 0, 0}));
}

}  // namespace
