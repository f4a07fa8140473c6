#include <array>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "chat/chat.h"
#include "console/codepage.h"
#include "memory/statement_store.h"
#include "platform/directories.h"

namespace chat {

namespace {

constexpr int kTextColour = 7;
constexpr int kHeaderColour = 14;
// Keys dropped before the last instruction prompt: more than anyone types
// while reading a page, so that none typed while the last page was read
// answers its prompt.
constexpr int kKeysTypedWhileReading = 55;
// Keys dropped around each pause of the closing screen, so that only a key
// pressed at its prompt ends it.
constexpr int kKeysTypedMeanwhile = 5;

// The header of the first instruction page: five lines naming the program
// and its makers.
constexpr std::array<std::string_view, 5> kInstructionsHeader = {
    "                                   BRINTLE",
    "                           The thought organizer",
    "",
    "              Made anew by the Brintle project and its developers",
    "",
};

// The array's length must match its rows: with too few, the rest are empty views and print as
// blank lines. A row longer than kTextColumns would wrap onto another.
constexpr std::array<std::string_view, 18> kPage1 = {
    "  The Brintle was originally concieved as an AI",
    "computer-assisted trouble shooting tool for computer",
    "programming and engineering.",
    "",
    "  With new added enhancements, this utility has been greatly",
    "altered to meet the needs of a wide variety of problems",
    "far beyond computers and engineering, ranging from business",
    "applications to teaching to personal problems and more,",
    "using a super user-friendly, plain english interface.",
    "",
    "  The Brintle AI program does not claim to solve",
    "all problems, but acts rather as a thought organizer and",
    "suggestion-maker. It's various inputs and outputs and the",
    "uncanny methods by which it refers to your inputs can",
    "indeed assist you in reaching new trains of thought that",
    "otherwise might have eluded you. Brintle takes an objective",
    "approach by assimilatiing more and more data per session.",
    "",
};

constexpr std::array<std::string_view, 15> kPage2 = {
    "",
    "  Business administrators, professionals and teachers ",
    "will find this tool very useful, as will the home computer",
    "user. It organizes thoughts and ideas much as if you were",
    "speaking with someone through the media of keyboard",
    "and screen, through a series of questions and answers",
    "which you direct.",
    "",
    "  You begin a session by entering your name, or a",
    "psuedonym of the problem at hand. Some examples might",
    "be DAVE, MYCAR1, WORKPRB2, SALLY5 and the like.",
    "  This becomes your 'name' for the session, and a separate",
    "file will be kept for each name, allowing Brintle",
    "to handle a wide variety of troubles on separate files.",
    "",
};

constexpr std::array<std::string_view, 21> kPage3 = {
    "",
    "  Brintle is very easy to use. When you begin a session",
    "simply type in several sentences related to the problem.",
    "You may enter up to twenty words per input, pressing ENTER",
    "to get the response. Contractions should be avoided, for",
    "example use I AM instead of I'M, or YOU ARE in lieu of YOU'RE.",
    "",
    "  This helps Brintle keep track of the many paths it stores.",
    "When beginning a new problem file, it is suggested to enter",
    "at least five inputs before asking questions to give Brintle",
    "a base from which to start.",
    "",
    "  In subsequent sessions, entering the same file name asked",
    "at the beginning will resume the exchange on that problem.",
    "Brintle will not forget your problems!",
    "",
    "  As you continue to chat, Brintle becomes smarter and",
    "smarter, with the suggestions deeper and richer.",
    "  There's little limit to how much it can learn.",
    "To end a session, simply type BYE.",
    "",
};

// The closing notice: 22 lines; lines 13..17 (an empty line, three lines,
// an empty line) stand out in yellow. Line 12, empty here, is the one
// filesPlaceLine makes.
constexpr int kNoticeHighlightFirst = 13;
constexpr int kNoticeHighlightLast = 17;
constexpr std::array<std::string_view, 22> kClosingNotice = {
    "",
    "",
    "",
    "                     Thank you for thinking with Brintle.",
    "",
    "        Brintle is a thought organizer: it listens to what you say about",
    "        a problem, turns your own words back to you, and remembers what",
    "        you told it under each name, so that the next session can build",
    "        on the last.",
    "",
    "        Your statements stay on this computer, one file for each name,",
    "",
    "",
    "                    Brintle, the thought organizer",
    "              Made anew by the Brintle project and its developers",
    "                   Free to use, to share and to improve",
    "",
    "        Come back whenever a problem needs thinking over. Type the same",
    "        name again and Brintle will remember where you left off.",
    "",
    "",
    "",
};

constexpr int kNoticePlaceLine = 12;
constexpr std::string_view kNoticeIndent = "        ";

// A path as the code page shows it: one character a code point, "?" for
// one it cannot show (controls included).
std::string shownPath(std::string_view utf8) {
  std::string shown;
  // decodeUtf8 removes what it read from this function's own view, so the loop ends when that is
  // empty. A malformed byte comes out as U+FFFD, which the code page lacks, and so becomes one
  // "?".
  while (std::optional<char32_t> point = console::decodeUtf8(utf8)) {
    std::optional<std::uint8_t> byte = console::fromUnicode(*point);
    shown += byte ? static_cast<char>(*byte) : '?';
  }
  return shown;
}

std::string currentDirectory() {
  platform::Result<std::string> path = platform::currentDirectory();
  return path ? path.take() : std::string(".");
}

template <std::size_t N>
void printRows(console::Console& console, const std::array<std::string_view, N>& rows) {
  for (std::string_view row : rows) console.printLine(row);
}

void discardKeys(console::Console& console, int count) {
  // pollKey gives an empty string when nothing waits, so turns beyond the last key pass without
  // blocking. A quit event collected here throws QuitRequested.
  for (int i = 0; i < count; ++i) console.pollKey();
}

}  // namespace

std::string filesPlaceLine(const memory::StatementStore& store, const std::string& currentDirectory,
                           const std::string& home) {
  if (store.guard != nullptr) {
    if (std::string place = store.guard->place(); !place.empty()) {
      return std::string(kNoticeIndent) + "in " + shownPath(place) + ".";
    }
  }
  std::string directory = store.directory.empty() ? currentDirectory : store.directory;
  // The home directory as HOME may give it, with slashes at its end.
  std::string_view homePath = home;
  while (homePath.size() > 1 && homePath.back() == '/') homePath.remove_suffix(1);
  if (!homePath.empty() && homePath != "/" &&
      directory.compare(0, homePath.size(), homePath) == 0 &&
      (directory.size() == homePath.size() || directory[homePath.size()] == '/')) {
    directory = "~" + directory.substr(homePath.size());
  }
  const std::string before = std::string(kNoticeIndent) + "in the directory ";
  std::string shown = shownPath(directory);
  const std::size_t room = kNoticeWidth - before.size() - 1;  // and the full stop
  if (shown.size() > room) {
    constexpr std::string_view kGap = "...";
    const std::size_t head = (room - kGap.size()) / 2;
    const std::size_t tail = room - kGap.size() - head;
    shown = shown.substr(0, head) + std::string(kGap) + shown.substr(shown.size() - tail);
  }
  return before + shown + ".";
}

void showInstructions(console::Console& console) {
  console.clearScreen();
  console.setColor(kHeaderColour);
  printRows(console, kInstructionsHeader);
  console.setColor(kTextColour);
  printRows(console, kPage1);
  console.askLine("     Press enter to continue");

  console.clearScreen();
  printRows(console, kPage2);
  console.askLine("     Press enter to continue");

  console.clearScreen();
  printRows(console, kPage3);
  // Keys typed while the last page was read do not answer its prompt.
  discardKeys(console, kKeysTypedWhileReading);
  // A key pressed in this pause ends it and stays in the buffer for askLine below; under the fast
  // setting there is no pause.
  console.sleepSeconds(2);
  console.printText("  Press enter to start the Brintle");
  // The typed text is ignored, but after a line that takeValue refuses, askLine repeats only its
  // own "? ", not the text printed above.
  console.askLine("");
  console.clearScreen();
}

void closingScreen(console::Console& console, memory::StatementStore& store) {
  console.clearScreen();
  console.setGraphicsScreen();
  // Must follow setGraphicsScreen, which on its first call sets a window of its own and would undo
  // this one.
  console.setTextWindow(1, 25);
  console.setColor(kTextColour);

  discardKeys(console, kKeysTypedMeanwhile);
  console.sleepSeconds(1);
  // sleepSeconds ends early at a new key but leaves it in the buffer, so the buffer is drained
  // again after the pause.
  discardKeys(console, kKeysTypedMeanwhile);

  const char* home = std::getenv("HOME");
  // HOME counts only as an absolute path; when it is unset, empty or relative, filesPlaceLine gets
  // an empty home and does not shorten with "~".
  const std::string place =
      filesPlaceLine(store, currentDirectory(), home != nullptr && home[0] == '/' ? home : "");
  int line = 1;
  for (std::string_view row : kClosingNotice) {
    console.setColor(line >= kNoticeHighlightFirst && line <= kNoticeHighlightLast ? kHeaderColour
                                                                                   : kTextColour);
    console.printLine(line == kNoticePlaceLine ? std::string_view(place) : row);
    ++line;
  }
  console.setColor(kTextColour);

  console.sleepSeconds(3);
  discardKeys(console, kKeysTypedMeanwhile);
  console.sleepSeconds(5);
  discardKeys(console, kKeysTypedMeanwhile);

  console.printText("           Tap Q to Quit >>>");
  for (;;) {
    console.waitForKey();
    std::string key = console.pollKey();
    // pollKey does not fold case, so both forms are tested. A key without a character comes as a
    // zero byte and a code, and a refused one can give an empty string; neither ends the loop.
    if (key == "Q" || key == "q") break;
  }
  console.clearScreen();
  memory::closeStatementFile(store);
  // Status 0 with empty texts marks a normal end. The function never returns, so code after a call
  // to it does not run.
  throw EndOfRun{0, {}, {}};
}

}  // namespace chat
