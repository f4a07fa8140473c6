// The terminal's frames: colours, the cells written, the cursor.
#include "devices/terminal/frame_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "console/console.h"
#include "support/screen_cells.h"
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

TEST(TerminalColours, ModeFromColorTerm) {
  EXPECT_EQ(term::colourModeFor("truecolor"), term::ColourMode::TrueColour);
  EXPECT_EQ(term::colourModeFor("24bit"), term::ColourMode::TrueColour);
  EXPECT_EQ(term::colourModeFor(nullptr), term::ColourMode::Palette256);
  EXPECT_EQ(term::colourModeFor(""), term::ColourMode::Palette256);
  EXPECT_EQ(term::colourModeFor("yes"), term::ColourMode::Palette256);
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
  EXPECT_EQ(term::sizeRequest(60, 20), "Please make the terminal at least 80 x 25 (now 60 x 20).");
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
