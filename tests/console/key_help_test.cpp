// F1's list of keys, on the test device: shown over the screen until a key
// is pressed, the screen under it back exactly, and neither key ever seen
// by the program.
#include "console/key_help.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "support/test_device.h"

namespace {

using console::InputEvent;
using console::WaitFor;
using testing_support::TestDevice;

const InputEvent kF1 = InputEvent::key(console::keys::kScanF1);

// The test device, also keeping what its waits were shown while the list
// was on the screen.
class WatchingDevice : public TestDevice {
 public:
  std::optional<InputEvent> wait(const console::Screen& screen, double deadline,
                                 WaitFor what) override {
    if (rowText(screen, console::keyhelp::kTop + 1).find("Keys") != std::string::npos) {
      listShown.clear();
      for (int r = 1; r <= console::kTextRows; ++r) listShown.push_back(rowText(screen, r));
      listPalette = screen.palette;
      listTyping = screen.typing;
    }
    return TestDevice::wait(screen, deadline, what);
  }
  std::vector<std::string> listShown;  // every row, the last time the list showed
  std::array<std::uint8_t, 16> listPalette{};
  bool listTyping = true;
};

// A screen with something in every part of it: thinking lines, text in the
// conversation's window, colours the celebration set, a line being typed.
void fill(console::Console& console) {
  console.clearScreen();
  console.setGraphicsScreen();
  for (int x = 0; x < console::kScreenWidth; x += 3) console.drawLine(x, 0, x, 250, 1 + x % 15);
  console.setTextWindow(19, 25);
  console.setColor(6);
  for (int i = 0; i < 9; ++i) console.printLine("LINE " + std::to_string(i));
  console.printText("? ");
  console.setPalette(0, 4);
  console.setPalette(6, 62);
}

void expectSameScreen(const console::Screen& a, const console::Screen& b, const char* label) {
  EXPECT_TRUE(a.pixels == b.pixels) << label << ": the pixels";
  for (std::size_t i = 0; i < a.cells.size(); ++i) {
    const console::Cell& x = a.cells[i];
    const console::Cell& y = b.cells[i];
    ASSERT_TRUE(x.ch == y.ch && x.attribute == y.attribute && x.printed == y.printed &&
                x.lineAttribute == y.lineAttribute && x.halfLineAttributes == y.halfLineAttributes)
        << label << ": cell " << i;
  }
  EXPECT_EQ(a.palette, b.palette) << label;
  EXPECT_EQ(a.textPalette, b.textPalette) << label;
  EXPECT_EQ(a.cursorRow, b.cursorRow) << label;
  EXPECT_EQ(a.cursorColumn, b.cursorColumn) << label;
  EXPECT_EQ(a.typing, b.typing) << label;
}

TEST(KeyList, ShowsOverTheScreenAndLeavesItAsItWas) {
  WatchingDevice device;
  console::Console console(device, device);
  fill(console);
  const console::Screen before = console.screen();
  device.pressAt(1.0, kF1);
  device.pressAt(2.0, 'x');
  console.sleepSeconds(5);
  ASSERT_FALSE(device.listShown.empty()) << "the list was shown";
  const std::string shown = [&] {
    std::string all;
    for (const std::string& row : device.listShown) all += row + "\n";
    return all;
  }();
  for (const char* key : {"F1", "F11, Alt+Enter", "F8", "Ctrl+V, Shift+Insert",
                          "Middle mouse button", "Ctrl+C", "Press any key"}) {
    EXPECT_NE(shown.find(key), std::string::npos) << key << " in\n" << shown;
  }
  EXPECT_EQ(device.listShown[23], "LINE 8") << "the rows below the list are not covered";
  EXPECT_EQ(device.listShown[24], "?");
  EXPECT_EQ(device.listPalette, console::kDefaultPalette) << "readable whatever the colours";
  EXPECT_FALSE(device.listTyping) << "no cursor over the list";
  expectSameScreen(console.screen(), before, "after the list");
  EXPECT_EQ(console.pollKey(), "") << "neither F1 nor the key that closed the list";
}

// A pause goes on through the list to its own end, or to the list's end
// when that comes later; a key pressed afterwards ends it as always.
TEST(KeyList, CutsNoPauseShort) {
  struct Case {
    const char* label;
    double closeAt;
    std::optional<double> keyAt;
    double endsAt;
    std::string key;
  } cases[] = {
      {"closed within the pause", 2.0, std::nullopt, 5.0, ""},
      {"closed after the pause", 8.0, std::nullopt, 8.0, ""},
      {"a key after the list", 2.0, 3.0, 3.0, "k"},
  };
  for (const Case& c : cases) {
    TestDevice device;
    console::Console console(device, device);
    console.clearScreen();
    console.setGraphicsScreen();
    device.pressAt(1.0, kF1);
    device.pressAt(c.closeAt, 'x');
    if (c.keyAt) device.pressAt(*c.keyAt, 'k');
    console.sleepSeconds(5);
    EXPECT_DOUBLE_EQ(device.now(), c.endsAt) << c.label;
    EXPECT_EQ(console.pollKey(), c.key) << c.label;
  }
}

// F1 and the key that closes the list, in the middle of a typed line: the
// line is what was typed around them, echoed as typed.
TEST(KeyList, EntersNothingInALine) {
  for (const InputEvent& closing :
       {InputEvent::character('x'), InputEvent::enter(), InputEvent::backspace(), kF1}) {
    TestDevice device;
    console::Console console(device, device);
    console.clearScreen();
    console.setGraphicsScreen();
    device.answerKeys({InputEvent::character('A'), InputEvent::character('B'), kF1, closing,
                       InputEvent::character('C'), InputEvent::enter()});
    EXPECT_EQ(console.askLine("NAME"), "ABC");
    EXPECT_EQ(device.rows.back(), "NAME? ABC");
  }
}

// Ending the run while the list shows ends it.
TEST(KeyList, QuitWhileShownEndsTheRun) {
  TestDevice device;
  console::Console console(device, device);
  console.clearScreen();
  console.setGraphicsScreen();
  device.pressAt(1.0, kF1);
  device.pressAt(2.0, InputEvent::quit(130));
  try {
    console.sleepSeconds(5);
    FAIL() << "the run went on";
  } catch (const console::QuitRequested& quit) {
    EXPECT_EQ(quit.exitStatus, 130);
  }
}

// The manual's KEYS names every key the list names (where the build knows
// the manual's place: the Windows build's tests, under wine, do not).
#ifdef BRINTLE_MANUAL_PATH
TEST(KeyList, TheManualNamesEveryKey) {
  std::ifstream page(BRINTLE_MANUAL_PATH);
  ASSERT_TRUE(page) << BRINTLE_MANUAL_PATH;
  std::string keys;
  bool inKeys = false;
  for (std::string line; std::getline(page, line);) {
    if (line.rfind(".SH", 0) == 0) inKeys = line == ".SH KEYS";
    if (inKeys) keys += line + "\n";
  }
  auto lower = [](std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  };
  keys = lower(keys);
  int named = 0;
  for (std::string_view line : console::keyhelp::kLines) {
    // A key's line: its keys, blanks up to the column, then what they do.
    const std::size_t at = console::keyhelp::kKeyColumn;
    if (line.size() <= at || line[at - 1] != ' ' || line[at] == ' ') continue;
    std::string column(line.substr(0, console::keyhelp::kKeyColumn));
    column = column.substr(0, column.find_last_not_of(' ') + 1);
    for (std::size_t from = 0; from < column.size();) {
      const std::size_t comma = column.find(", ", from);
      const std::string key = column.substr(from, comma - from);
      EXPECT_NE(keys.find(lower(key)), std::string::npos) << key << " is not in KEYS";
      ++named;
      from = comma == std::string::npos ? column.size() : comma + 2;
    }
  }
  EXPECT_GE(named, 11);
}
#endif

}  // namespace
