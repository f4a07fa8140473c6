/*
 * Drives a console through a recording test device and compares what the console keeps on its
 * screen with what it hands to the device. Input is queued on the device before the call that
 * reads it, because a read with nothing queued ends in QuitRequested. Printing tests look at two
 * results: the cells and pixels of console.screen(), and the finished rows collected by the
 * device, which outlive scrolling and clearing. Key and tone tests also read the device's clock,
 * which starts at 0.0, so that pauses and tone times can be compared as numbers. Consoles and
 * devices are local to a test, so no state passes between tests.
 */
#include "console/console.h"

#include <gtest/gtest.h>

#include <string>

#include "support/test_device.h"

namespace {

using console::Console;
using testing_support::TestDevice;

// A console on the test device, with the graphics screen set up.
struct ConsoleRig {
  // Must stay declared before console: members are built in this order, and console's initializer
  // already refers to the device.
  TestDevice device;
  // The one device fills both constructor parameters, so rows, keys and tones of a run are all
  // recorded in one place and share one clock.
  Console console{device, device};
  ConsoleRig() {
    console.clearScreen();
    console.setGraphicsScreen();
  }
  std::string row(int r) const { return TestDevice::rowText(console.screen(), r); }
};

// ---- Printing, wrapping, scrolling -------------------------------------------

TEST(ConsolePrinting, EightyCharactersThenLineEndLeaveNoBlankRow) {
  // A character in column 80 leaves the wrap pending: the cursor already reports row 2, column 1,
  // but the row is not finished yet. The line end that follows uses up that wrap instead of adding
  // a second row change, so NEXT lands on row 2 and not on row 3.
  ConsoleRig rig;
  std::string eighty(80, 'X');
  rig.console.printText(eighty);
  EXPECT_EQ(rig.console.cursorColumn(), 1) << "column after a character in column 80";
  EXPECT_EQ(rig.console.cursorRow(), 2) << "row while the wrap is pending";
  rig.console.printLine();
  rig.console.printLine("NEXT");
  EXPECT_EQ(rig.row(1), eighty);
  EXPECT_EQ(rig.row(2), "NEXT");
  // Exactly two rows reach the device; a line end counted on top of the wrap would show up here as
  // an empty row between them.
  ASSERT_EQ(rig.device.rows.size(), 2u) << rig.device.transcript();
  EXPECT_EQ(rig.device.rows[0], eighty);
  EXPECT_EQ(rig.device.rows[1], "NEXT");
}

TEST(ConsolePrinting, HundredCharactersContinueInColumnOneOfTheNextRow) {
  ConsoleRig rig;
  // The repeating alphabet makes a lost or doubled character at the wrap visible, which a run of
  // one letter would hide. Of the 100 characters 80 fill row 1 and 20 go to row 2, so the line end
  // leaves the cursor on row 3.
  std::string text;
  for (int i = 0; i < 100; ++i) text += static_cast<char>('A' + i % 26);
  rig.console.printLine(text);
  EXPECT_EQ(rig.row(1), text.substr(0, 80));
  EXPECT_EQ(rig.row(2), text.substr(80));
  EXPECT_EQ(rig.console.cursorRow(), 3);
  EXPECT_EQ(rig.console.cursorColumn(), 1);
}

TEST(ConsolePrinting, ScrollingStaysInsideTheWindow) {
  ConsoleRig rig;
  rig.console.printLine("ABOVE THE WINDOW");
  // The line shares pixel rows with the text above the window. Cells are 14 pixels high, so window
  // row 19 starts at pixel row 18 * 14 = 252, just below the line's end at 250; a scroll that
  // moved pixels above the window would break the line.
  rig.console.drawLine(5, 0, 5, 250, 9);
  rig.console.setTextWindow(19, 25);
  for (int i = 1; i <= 10; ++i) rig.console.printLine("LINE " + std::to_string(i));
  const console::Screen& screen = rig.console.screen();
  EXPECT_EQ(rig.row(1), "ABOVE THE WINDOW") << "row 1 is outside the window";
  for (int y = 0; y <= 250; ++y) ASSERT_EQ(screen.pixel(5, y), 9) << "line pixel at y " << y;
  EXPECT_EQ(screen.pixel(5, 251), 0) << "the line ends at pixel row 250";
  // Ten lines in a seven-row window: lines 4..10 remain, the cursor on the
  // bottom row below them after a scroll.
  EXPECT_EQ(rig.row(19), "LINE 5");
  EXPECT_EQ(rig.row(24), "LINE 10");
  EXPECT_EQ(rig.row(25), "");
  EXPECT_EQ(rig.console.cursorRow(), 25);
}

TEST(ConsolePrinting, WindowSetUpAndEmptyLineMoveTheCursor) {
  ConsoleRig rig;
  rig.console.setTextWindow(19, 25);
  // Setting the window also moves the cursor to its top row, so callers need no moveCursor before
  // they print.
  EXPECT_EQ(rig.console.cursorRow(), 19);
  rig.console.moveCursor(23, 1);
  // An empty string still ends the row: the cursor goes from row 23 to row 24 although nothing was
  // printed.
  rig.console.printLine("");
  EXPECT_EQ(rig.console.cursorRow(), 24);
  EXPECT_EQ(rig.console.cursorColumn(), 1);
}

TEST(ConsolePrinting, SecondGraphicsScreenChangesNothing) {
  ConsoleRig rig;
  rig.console.setTextWindow(19, 25);
  rig.console.printText("KEEP");
  // Text, cursor, window and palette are all moved off their starting values first, so that a
  // reset of one of them by the second call would be noticed.
  rig.console.setPalette(3, 40);
  rig.console.setGraphicsScreen();
  EXPECT_EQ(rig.row(19), "KEEP");
  EXPECT_EQ(rig.console.cursorRow(), 19);
  EXPECT_EQ(rig.console.cursorColumn(), 5);
  EXPECT_EQ(rig.console.screen().palette[3], 40);
  rig.console.printLine();
  // The line end above leaves the cursor on row 20. Six of the seven lines then fill rows 20 to 25
  // and the last one scrolls; with the first window, rows 1 to 24, the cursor would stop at 24.
  for (int i = 0; i < 7; ++i) rig.console.printLine("X");
  EXPECT_EQ(rig.console.cursorRow(), 25) << "the window is still 19..25";
}

TEST(ConsolePrinting, FirstGraphicsScreenWindowIsRowsOneToTwentyFour) {
  ConsoleRig rig;
  // Thirty lines are more than the 24 rows hold, so the window has to scroll and its bottom edge
  // shows in the cursor row.
  for (int i = 1; i <= 30; ++i) rig.console.printLine("R" + std::to_string(i));
  EXPECT_EQ(rig.console.cursorRow(), 24);
  EXPECT_EQ(rig.row(25), "") << "row 25 lies outside the first window";
}

TEST(ConsolePrinting, ClearScreenClearsTheAnimationAreaToo) {
  ConsoleRig rig;
  rig.console.setTextWindow(19, 25);
  // The line lies above the text window, so a clear limited to rows 19 to 25 would leave its
  // pixels behind.
  rig.console.drawLine(100, 0, 100, 250, 4);
  rig.console.printText("TEXT");
  rig.console.clearScreen();
  const console::Screen& screen = rig.console.screen();
  for (std::uint8_t p : screen.pixels) ASSERT_EQ(p, 0);
  // The cursor goes to the top of the whole screen, not to row 19 where the window begins.
  EXPECT_EQ(rig.console.cursorRow(), 1);
  EXPECT_EQ(rig.console.cursorColumn(), 1);
}

// A console that draws no pixels (a fuzzer's) holds no pixel plane, and
// everything else it keeps, cells, rows, cursor and tones, is what a console
// with pixels keeps for the same run: printing, wrapping, scrolling, the
// animation's lines straight and slanted, and a typed line with Backspace.
TEST(ConsolePrinting, WithoutPixelsEverythingElseIsKeptAsWithThem) {
  // Runs the same script in its constructor, with drawPixels as the only difference, so that the
  // two finished objects can be compared field by field. The device comes first because the
  // console is built on it.
  struct Run {
    TestDevice device;
    Console console;
    explicit Run(bool drawPixels)
        : console(device, device, console::ConsoleSettings{.drawPixels = drawPixels}) {
      console.clearScreen();
      console.setGraphicsScreen();
      console.drawLine(7, 0, 7, 250, 9);
      console.drawLine(0, 3, 300, 200, 12);
      console.setTextWindow(19, 25);
      // Lengths run from 73 to 97, so the first three lines fit in 80 columns and the other six
      // wrap. Together they overfill the seven-row window, which makes the script cover scrolling
      // too.
      for (int i = 1; i <= 9; ++i) console.printLine(std::string(70 + i * 3, 'A' + i));
      // The keys have to be queued before readLine, which would otherwise throw out of the
      // constructor. N, O, Backspace and Enter leave "N" as the line.
      device.answerKeys({console::InputEvent::character('N'), console::InputEvent::character('O'),
                         console::InputEvent::backspace(), console::InputEvent::enter()});
      console.printText("> ");
      console.readLine();
      console.tone(440, 2);
    }
  };
  const Run with(true);
  const Run without(false);
  EXPECT_EQ(with.console.screen().pixels.size(),
            static_cast<std::size_t>(console::kScreenWidth * console::kScreenHeight));
  // Without pixels the plane is empty, so the comparison below keeps to cells, versions, cursor
  // and device records and never calls pixel() on this screen.
  EXPECT_TRUE(without.console.screen().pixels.empty());
  const console::Screen& a = with.console.screen();
  const console::Screen& b = without.console.screen();
  for (std::size_t i = 0; i < a.cells.size(); ++i) {
    ASSERT_EQ(a.cells[i].ch, b.cells[i].ch) << "cell " << i;
    ASSERT_EQ(a.cells[i].attribute, b.cells[i].attribute) << "cell " << i;
    // Line attributes are kept per cell, which is how the drawn lines can be compared even where
    // no pixel was set.
    ASSERT_EQ(a.cells[i].lineAttribute, b.cells[i].lineAttribute) << "cell " << i;
    ASSERT_EQ(a.cells[i].halfLineAttributes, b.cells[i].halfLineAttributes) << "cell " << i;
    ASSERT_EQ(a.cells[i].printed, b.cells[i].printed) << "cell " << i;
  }
  // Equal row versions mean that both consoles marked the same rows as changed equally often.
  EXPECT_EQ(a.rowVersion, b.rowVersion);
  EXPECT_EQ(a.cursorRow, b.cursorRow);
  EXPECT_EQ(a.cursorColumn, b.cursorColumn);
  EXPECT_EQ(with.device.rows, without.device.rows);
  ASSERT_EQ(with.device.tones.size(), without.device.tones.size());
}

TEST(ConsolePrinting, GlyphPixelsUseTheAttributeAndTheRestOfTheCellIsBackground) {
  ConsoleRig rig;
  rig.console.setColor(6);
  rig.console.printText("\xDB");  // the full block
  const console::Screen& screen = rig.console.screen();
  int lit = 0;
  for (int y = 0; y < 14; ++y) {
    for (int x = 0; x < 8; ++x) {
      // pixel() takes x and y counted from 0, while cell() below takes row and column counted from
      // 1: this block of 8 by 14 pixels is cell (1, 1).
      std::uint8_t p = screen.pixel(x, y);
      ASSERT_TRUE(p == 0 || p == 6) << x << "," << y;
      lit += p == 6;
    }
  }
  // The cell has 8 * 14 = 112 pixels. The bound asks for a mostly filled cell and does not tie the
  // test to the exact shape of the glyph.
  EXPECT_GT(lit, 80);
  EXPECT_EQ(screen.cell(1, 1).attribute, 6);
}

TEST(ConsolePrinting, NumbersHaveASignPositionAndATrailingBlank) {
  struct Case {
    long value;
    // The first place holds a blank or the minus sign, so 4711 takes six characters and -5 takes
    // three.
    const char* shown;
  } cases[] = {{4711, " 4711 "}, {1, " 1 "}, {32000, " 32000 "}, {-5, "-5 "}};
  for (const Case& c : cases) {
    ConsoleRig rig;
    rig.console.printNumber(c.value);
    // The bar closes the row, so that the blank after the number stands inside the compared text
    // and can't be lost unnoticed at the row's end.
    rig.console.printLine("|");
    EXPECT_EQ(rig.device.rows.at(0), std::string(c.shown) + "|") << c.value;
  }
}

TEST(ConsolePrinting, RowsAreFinishedByEachWayOfLeavingThem) {
  ConsoleRig rig;
  rig.console.printLine("ENDED");               // a line end
  // 80 characters finish a row by wrapping, and the 81st stays on the next row until the move to
  // row 10 finishes that one as "W".
  rig.console.printText(std::string(81, 'W'));  // a wrap
  rig.console.moveCursor(10, 1);                // a move to another row
  rig.console.printText("MOVED");
  rig.console.moveCursor(12, 1);
  rig.console.printText("CLEARED");
  rig.console.clearScreen();  // a clear
  // In a window of two rows A stands on row 24 and B on row 25, so the end of B's line is the one
  // that scrolls.
  rig.console.setTextWindow(24, 25);
  rig.console.printLine("A");
  rig.console.printLine("B");  // a scroll
  rig.console.printText("LAST");
  // LAST has no line end of its own; without this call its row would still be open and missing
  // from the device's list.
  rig.console.finish();  // the end of the run
  std::vector<std::string> expected = {
      "ENDED", std::string(80, 'W'), "W", "MOVED", "CLEARED", "A", "B", "LAST"};
  EXPECT_EQ(rig.device.rows, expected) << rig.device.transcript();
  // Only the wrap says that the next row continues the line.
  using console::RowEnd;
  // All eight rows start as Closed, and only index 1, the full row of W's, is changed to Wrapped.
  std::vector<RowEnd> ends(expected.size(), RowEnd::Closed);
  ends[1] = RowEnd::Wrapped;
  EXPECT_EQ(rig.device.rowEnds, ends);
}

// A full row is reported as Wrapped only once a further character follows it. With 160 characters
// the second row is full too, but the line end closes it, so there are two entries and no empty
// third one.
TEST(ConsolePrinting, AWrapIsToldApartFromAFullRowThatEnded) {
  using console::RowEnd;
  struct Case {
    const char* label;
    std::size_t length;
    std::vector<RowEnd> ends;
  };
  const Case cases[] = {
      {"79 characters", 79, {RowEnd::Closed}},
      {"exactly 80: the line end, not a wrap", 80, {RowEnd::Closed}},
      {"81", 81, {RowEnd::Wrapped, RowEnd::Closed}},
      {"160: two full rows", 160, {RowEnd::Wrapped, RowEnd::Closed}},
      {"161", 161, {RowEnd::Wrapped, RowEnd::Wrapped, RowEnd::Closed}},
  };
  for (const Case& c : cases) {
    ConsoleRig rig;
    rig.console.setTextWindow(24, 25);  // the wraps scroll as well
    rig.console.printLine(std::string(c.length, 'L'));
    EXPECT_EQ(rig.device.rowEnds, c.ends) << c.label;
    // Joining the rows again must give the printed text, which shows that scrolling neither drops
    // a row nor hands one over twice.
    std::string joined;
    for (const std::string& row : rig.device.rows) joined += row;
    EXPECT_EQ(joined, std::string(c.length, 'L')) << c.label;
  }
}

// ---- Palette -------------------------------------------------------------------

TEST(ConsolePalette, BackgroundTurnsRedAndBackAgain) {
  ConsoleRig rig;
  rig.console.setPalette(0, 4);
  console::Rgb red = console::rgbOfColourCode(rig.console.screen().palette[0]);
  EXPECT_EQ(red.r, 0xAA);
  EXPECT_EQ(red.g, 0);
  EXPECT_EQ(red.b, 0);
  // A second entry is changed as well, so that resetPalette has to restore the whole table and not
  // just the background.
  rig.console.setPalette(7, 0);
  rig.console.resetPalette();
  EXPECT_EQ(rig.console.screen().palette, console::kDefaultPalette);
}

TEST(ConsolePalette, DefaultColoursAreTheClassicOnes) {
  struct Case {
    int attribute;
    std::uint8_t r, g, b;
  } cases[] = {{0, 0, 0, 0},          {6, 0xAA, 0x55, 0},    {7, 0xAA, 0xAA, 0xAA},
               {8, 0x55, 0x55, 0x55}, {9, 0x55, 0x55, 0xFF}, {14, 0xFF, 0xFF, 0x55},
               {15, 0xFF, 0xFF, 0xFF}};
  for (const Case& c : cases) {
    // Two steps lead to a colour: the palette turns an attribute into a colour code, and
    // rgbOfColourCode turns that code into red, green and blue. Attribute 6 comes out brown, its
    // green being half its red.
    console::Rgb rgb = console::rgbOfColourCode(console::kDefaultPalette[c.attribute]);
    EXPECT_EQ(rgb.r, c.r) << "attribute " << c.attribute;
    EXPECT_EQ(rgb.g, c.g) << "attribute " << c.attribute;
    EXPECT_EQ(rgb.b, c.b) << "attribute " << c.attribute;
  }
}

// ---- Reading -------------------------------------------------------------------

TEST(ConsoleReading, ReadLineReturnsTheLineExactlyAsTyped) {
  ConsoleRig rig;
  // The blanks and the comma matter: readLine keeps them, whereas askLine strips outer blanks and
  // refuses an unquoted comma.
  rig.device.answer(" A, B  ");
  EXPECT_EQ(rig.console.readLine(), " A, B  ");
  EXPECT_EQ(rig.console.cursorRow(), 2);
  EXPECT_EQ(rig.console.cursorColumn(), 1);
}

TEST(ConsoleReading, EchoUsesTheCurrentAttribute) {
  ConsoleRig rig;
  rig.console.setColor(8);
  rig.device.answer("HI");
  rig.console.readLine();
  EXPECT_EQ(rig.console.screen().cell(1, 1).attribute, 8);
  EXPECT_EQ(rig.row(1), "HI");
}

TEST(ConsoleReading, BackspaceRemovesTheCharacterBeforeTheCursor) {
  ConsoleRig rig;
  rig.device.answerKeys({console::InputEvent::character('A'), console::InputEvent::character('B'),
                         console::InputEvent::backspace(), console::InputEvent::character('C'),
                         console::InputEvent::enter()});
  EXPECT_EQ(rig.console.readLine(), "AC");
  EXPECT_EQ(rig.row(1), "AC");
}

TEST(ConsoleReading, BackspaceAtTheStartOfAWrappedLineStepsBackARow) {
  ConsoleRig rig;
  std::vector<console::InputEvent> keys;
  // 80 characters fill row 1 and the 81st stands alone on row 2. The first Backspace removes that
  // one, the second has to go back to row 1 and removes its 80th, which leaves 79.
  for (int i = 0; i < 81; ++i) keys.push_back(console::InputEvent::character('K'));
  keys.push_back(console::InputEvent::backspace());
  keys.push_back(console::InputEvent::backspace());
  keys.push_back(console::InputEvent::enter());
  rig.device.answerKeys(keys);
  EXPECT_EQ(rig.console.readLine(), std::string(79, 'K'));
  EXPECT_EQ(rig.row(1), std::string(79, 'K'));
  EXPECT_EQ(rig.row(2), "");
  // The row handed over at the wrap is open again, and finished once more
  // by Enter with what it holds now.
  EXPECT_EQ(rig.device.reopened, 1);
  ASSERT_EQ(rig.device.rows.size(), 2u) << rig.device.transcript();
  EXPECT_EQ(rig.device.rowEnds[0], console::RowEnd::Wrapped);
  EXPECT_EQ(rig.device.rows[1], std::string(79, 'K'));
  EXPECT_EQ(rig.device.rowEnds[1], console::RowEnd::Closed);
}

TEST(ConsoleReading, The256thCharacterIsRefusedWithABeep) {
  ConsoleRig rig;
  // 255 characters are taken and the 256th is refused, yet the Enter that ends the answer still
  // works, so the line comes back without its last character.
  rig.device.answer(std::string(256, 'Z'));
  std::string line = rig.console.readLine();
  EXPECT_EQ(line, std::string(255, 'Z'));
  EXPECT_EQ(rig.device.tones.size(), 1u) << "one beep for the one refused key";
}

TEST(ConsoleReading, CharacterOutsideTheCodePageIsRefusedWithABeep) {
  ConsoleRig rig;
  rig.device.answerKeys({console::InputEvent::character('O'), console::InputEvent::refused(),
                         console::InputEvent::character('K'), console::InputEvent::enter()});
  EXPECT_EQ(rig.console.readLine(), "OK");
  EXPECT_EQ(rig.device.tones.size(), 1u);
}

// A paste of characters the code page cannot hold: every one is refused, but
// one beep answers the burst instead of one queued behind the other for each;
// a refused key once that beep is over gets a beep of its own.
TEST(ConsoleReading, ABurstOfRefusedKeysCostsOneBeep) {
  ConsoleRig rig;
  for (int i = 0; i < 600; ++i) rig.device.pressAt(0.0, console::InputEvent::refused());
  // An accepted key in the middle of the burst does not start a new one: the 300 refusals after it
  // still fall under the first beep.
  rig.device.pressAt(0.0, 'A');
  for (int i = 0; i < 300; ++i) rig.device.pressAt(0.0, console::InputEvent::refused());
  // By 1.0 the first beep, over before 0.2, has long ended, so this refusal counts as a new one.
  rig.device.pressAt(1.0, console::InputEvent::refused());
  rig.device.pressAt(1.5, console::InputEvent::enter());
  EXPECT_EQ(rig.console.readLine(), "A") << "no refused key enters the line";
  ASSERT_EQ(rig.device.tones.size(), 2u) << "one beep for the burst, one for the late key";
  EXPECT_LT(rig.device.tones[0].end, 0.2) << "the burst costs one beep's length";
  EXPECT_GE(rig.device.tones[1].start, 1.0);

  // So does a runaway line beyond the 255 characters a line holds.
  ConsoleRig runaway;
  runaway.device.answer(std::string(900, 'Z'));
  EXPECT_EQ(runaway.console.readLine(), std::string(255, 'Z'));
  EXPECT_EQ(runaway.device.tones.size(), 1u);
}

// Outer blanks are dropped and an unquoted comma refuses the whole line. Quotes protect commas and
// blanks, so the open quote keeps its trailing blank, and only blanks may follow a closing quote.
// A refusal prints "Redo from start" and asks again, which takes the next entry of typed.
TEST(ConsoleReading, AskLineTakesOneValue) {
  struct Case {
    const char* label;
    std::vector<std::string> typed;
    std::string value;
    int redos;
  } cases[] = {
      {"blanks around", {"  JOE  "}, "JOE", 0},
      {"a comma refuses", {"JOE, SMITH", "JOE"}, "JOE", 1},
      {"quoted comma", {"\"JOE, SMITH\""}, "JOE, SMITH", 0},
      {"open quote runs to the end", {"\"JOE, "}, "JOE, ", 0},
      {"text after the closing quote", {"\"JOE\" X", "  \"JOE\"  "}, "JOE", 1},
      {"empty", {""}, "", 0},
  };
  for (const Case& c : cases) {
    ConsoleRig rig;
    for (const auto& t : c.typed) rig.device.answer(t);
    EXPECT_EQ(rig.console.askLine("NAME"), c.value) << c.label;
    int redos = 0;
    for (const auto& r : rig.device.rows) redos += r == "Redo from start";
    EXPECT_EQ(redos, c.redos) << c.label << "\n" << rig.device.transcript();
    // The first row shows the line as it was typed, blanks and quotes included; only the returned
    // value is trimmed.
    EXPECT_EQ(rig.device.rows.at(0), "NAME? " + c.typed[0]) << c.label;
  }
}

TEST(ConsoleReading, AskNumberRefusesWhatIsNotANumber) {
  struct Case {
    const char* label;
    std::string typed;
    bool taken;
    int value;
    bool overflow;
  } cases[] = {
      {"letters", "ABC", false, 0, false},
      {"empty is zero", "", true, 0, false},
      {"blanks are zero", "   ", true, 0, false},
      {"plain", "2", true, 2, false},
      {"signed with blanks", "  -12  ", true, -12, false},
      {"plus sign", "+7", true, 7, false},
      {"fraction rounds up", "2.5", true, 3, false},
      {"fraction rounds down", "2.49", true, 2, false},
      {"negative half away from zero", "-1.5", true, -2, false},
      {"bare fraction", ".7", true, 1, false},
      {"comma", "1,2", false, 0, false},
      {"trailing letter", "2A", false, 0, false},
      {"sign alone", "-", false, 0, false},
      {"largest", "32767", true, 32767, false},
      {"smallest", "-32768", true, -32768, false},
      {"too large", "40000", false, 0, true},
      {"too small", "-32769", false, 0, true},
      {"very long", "99999999999999999999999", false, 0, true},
  };
  for (const Case& c : cases) {
    ConsoleRig rig;
    rig.device.answer(c.typed);
    // This second answer is there for the refused cases. Where the first one is taken it stays
    // unread, and the single finished row proves that.
    rig.device.answer("1");
    int value = rig.console.askNumber("");
    const auto& rows = rig.device.rows;
    if (c.taken) {
      EXPECT_EQ(value, c.value) << c.label;
      EXPECT_EQ(rows.size(), 1u) << c.label << "\n" << rig.device.transcript();
      continue;
    }
    EXPECT_EQ(value, 1) << c.label;
    // The refused line is followed by an empty row, then by the messages, and the question is
    // asked anew. The empty prompt leaves just "? " before the typed text.
    std::vector<std::string> expected = {"? " + c.typed, ""};
    if (c.overflow) expected.push_back("Overflow");
    expected.push_back("Redo from start");
    expected.push_back("? 1");
    EXPECT_EQ(rows, expected) << c.label << "\n" << rig.device.transcript();
  }
}

TEST(ConsoleReading, PromptIsHandedToTheDeviceBeforeWaiting) {
  ConsoleRig rig;
  rig.device.answer("BOB");
  rig.console.askLine("PLEASE ENTER YOUR NAME. <8 DIGITS");
  ASSERT_EQ(rig.device.prompts.size(), 1u);
  EXPECT_EQ(rig.device.prompts[0], "PLEASE ENTER YOUR NAME. <8 DIGITS? ");
}

TEST(ConsoleReading, QuitWhileReadingEndsTheRun) {
  // Nothing is queued, so the wait ends in a quit, which readLine passes on as an exception
  // instead of returning an empty line.
  ConsoleRig rig;
  EXPECT_THROW(rig.console.readLine(), console::QuitRequested);
}

// ---- Keys and pauses --------------------------------------------------------------

TEST(ConsoleKeys, PollKeyWithNothingWaitingReturnsEmptyAtOnce) {
  ConsoleRig rig;
  EXPECT_EQ(rig.console.pollKey(), "");
  // The unmoved clock shows that polling does not wait.
  EXPECT_EQ(rig.device.now(), 0.0);
}

TEST(ConsoleKeys, KeyDuringAPauseEndsItAndStaysInTheBuffer) {
  ConsoleRig rig;
  rig.device.pressAt(1.0, 'K');
  rig.console.sleepSeconds(5);
  EXPECT_DOUBLE_EQ(rig.device.now(), 1.0);
  // The key that ended the pause is returned once; the second poll finds the buffer empty.
  EXPECT_EQ(rig.console.pollKey(), "K");
  EXPECT_EQ(rig.console.pollKey(), "");
}

TEST(ConsoleKeys, KeyPressedBeforeAPauseDoesNotShortenIt) {
  ConsoleRig rig;
  rig.device.pressAt(0.0, 'E');
  rig.console.sleepSeconds(2);
  // Pauses last whole ticks: 2 * 18.2 = 36.4 is cut to 36 ticks, about 1.978 seconds.
  EXPECT_NEAR(rig.device.now(), 36 / 18.2, 1e-9) << "2 seconds are 36 ticks";
  EXPECT_EQ(rig.console.pollKey(), "E");
}

TEST(ConsoleKeys, KeysWithoutACharacterComeAsZeroAndACode) {
  ConsoleRig rig;
  rig.device.pressAt(0.0, console::InputEvent::key(72));
  // The string is built from a list of two characters because a plain literal would end at its
  // leading zero.
  EXPECT_EQ(rig.console.pollKey(), std::string({'\0', static_cast<char>(72)}));
}

// ---- Tones ------------------------------------------------------------------------

TEST(ConsoleTones, TooShortToSoundDoesNothingAtAll) {
  ConsoleRig rig;
  // 0.01 tick is 0.22 of a unit, which rounds to no sound. A duration of exactly 0 is a different
  // request: it silences.
  rig.console.tone(12000, 0.01);
  EXPECT_TRUE(rig.device.tones.empty());
  EXPECT_EQ(rig.device.now(), 0.0);
}

TEST(ConsoleTones, ASecondToneWaitsForTheFirstAndJoinsIt) {
  ConsoleRig rig;
  rig.console.tone(4000, 1);
  EXPECT_EQ(rig.device.now(), 0.0) << "the first call returns at once";
  // One tone may sound while the program goes on; a second call waits until the first is over,
  // then starts its own and returns without waiting for that.
  rig.console.tone(3000, 0.5);
  ASSERT_EQ(rig.device.tones.size(), 2u);
  const auto& first = rig.device.tones[0];
  const auto& second = rig.device.tones[1];
  EXPECT_EQ(first.hz, 4000);
  EXPECT_NEAR(first.ticks(), 1.0, 1e-9);
  EXPECT_EQ(second.hz, 3000);
  EXPECT_NEAR(second.ticks(), 0.5, 1e-9);
  EXPECT_EQ(second.start, first.end) << "no gap and no overlap";
  EXPECT_EQ(rig.device.now(), first.end) << "the second call returns when the first is over";
}

TEST(ConsoleTones, DurationsAreRoundedToUnitsOfOneTwentySecondTick) {
  ConsoleRig rig;
  rig.console.tone(1000, 0.1);  // 2.2 units: 2
  ASSERT_EQ(rig.device.tones.size(), 1u);
  EXPECT_NEAR(rig.device.tones[0].ticks(), 2.0 / 22, 1e-9);
}

TEST(ConsoleTones, ZeroSilencesAndDropsTheQueue) {
  ConsoleRig rig;
  rig.console.tone(4000, 1);
  // The duration of 0 is what silences here, not the frequency, which is an ordinary 500.
  rig.console.tone(0 + 500, 0);
  ASSERT_EQ(rig.device.silences.size(), 1u);
  rig.console.tone(3000, 0.5);
  ASSERT_FALSE(rig.device.tones.empty());
  // Had the first tone still been queued, this one would start a tick later, at its end.
  EXPECT_EQ(rig.device.tones.back().start, 0.0) << "nothing left to wait for";
}

}  // namespace
