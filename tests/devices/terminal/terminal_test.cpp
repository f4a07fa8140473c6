// The terminal front end: the device itself on a pseudo-terminal.
#include "devices/terminal/terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "console/console.h"
#include "console/keys.h"
#include "devices/shared/sdl_speaker.h"
#include "devices/terminal/pictures.h"
#include "platform/signals.h"
#include "support/pseudo_terminal.h"
#include "support/screen_cells.h"

namespace {

using console::InputEvent;
using console::WaitFor;
using Kind = console::InputEvent::Kind;
namespace term = devices::terminal;
using testing_support::cellAt;
using testing_support::print;
namespace keys = console::keys;

// ============================================================================
// The device on a pseudo-terminal
// ============================================================================

// A pseudo-terminal of a given size (testing_support::PseudoTerminal), with
// everything the device writes to it collected by a thread (or, without one,
// read when asked), and the device attributes request answered as a terminal
// answers it.
class Pty {
 public:
  explicit Pty(int columns = 80, int rows = 25, bool collecting = true) : terminal_(columns, rows) {
    if (!terminal_.opened()) {
      ADD_FAILURE() << "no pseudo-terminal";
      return;
    }
    master_ = terminal_.userSide();
    tcgetattr(terminal_.terminalSide(), &original_);
    if (collecting) reader_ = std::thread([this] { collect(); });
  }
  ~Pty() {
    stop_ = true;
    if (reader_.joinable()) reader_.join();
  }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  int slave() const { return terminal_.terminalSide(); }
  const termios& original() const { return original_; }

  void resize(int columns, int rows) { terminal_.resize(columns, rows); }

  void type(const std::string& bytes) { ASSERT_TRUE(terminal_.type(bytes)); }

  // From now on every device attributes request is answered with `answer`
  // as soon as it is read, as a terminal does.
  void answerAttributes(const std::string& answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    attributesAnswer_ = answer;
  }

  // Without the collecting thread: what is waiting on the master side now.
  std::string drain() { return terminal_.drain(); }

  // What the device has written so far; waits for `part` to show (giving up
  // after long enough that only a device that never writes it gets there).
  // With `from`, `part` must show at or after that offset.
  std::string output(const std::string& part = "", std::size_t from = 0) {
    for (int i = 0; i < 2000; ++i) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (part.empty() || output_.find(part, from) != std::string::npos) return output_;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::lock_guard<std::mutex> lock(mutex_);
    return output_;
  }

 private:
  void collect() {
    char chunk[4096];
    while (!stop_) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0 || !(p.revents & POLLIN)) continue;
      ssize_t n = read(master_, chunk, sizeof chunk);
      if (n <= 0) continue;
      std::lock_guard<std::mutex> lock(mutex_);
      std::size_t from = output_.size() < 2 ? 0 : output_.size() - 2;
      output_.append(chunk, static_cast<std::size_t>(n));
      if (attributesAnswer_.empty()) continue;
      const std::string request(term::kAttributesQuery);
      for (std::size_t at = output_.find(request, from); at != std::string::npos;
           at = output_.find(request, at + request.size())) {
        ssize_t written = write(master_, attributesAnswer_.data(), attributesAnswer_.size());
        (void)written;
      }
    }
  }

  testing_support::PseudoTerminal terminal_;
  int master_ = -1;
  termios original_{};
  std::thread reader_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::string output_;
  std::string attributesAnswer_;
};

constexpr double kForever = 1e300;

std::optional<InputEvent> nextEvent(console::Device& device, const console::Screen& screen) {
  return device.wait(screen, device.now() + 20.0, WaitFor::Line);
}

TEST(TerminalDevice, RunsOnAPseudoTerminalAndRestoresIt) {
  Pty pty;
  std::unique_ptr<devices::SoundOut> sound = devices::silentSpeaker();
  console::Screen screen;
  {
    auto device =
        term::openTerminalOn(pty.slave(), pty.slave(), *sound, term::ColourMode::TrueColour);
    ASSERT_TRUE(device);
    EXPECT_FALSE(
        term::openTerminalOn(pty.slave(), pty.slave(), *sound, term::ColourMode::TrueColour))
        << "one terminal device at a time";
    termios raw{};
    tcgetattr(pty.slave(), &raw);
    EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG), 0u) << "raw mode, Ctrl+C as a byte";
    EXPECT_NE(pty.output("\x1B[?1049h").find("\x1B[?1049h"), std::string::npos)
        << "alternate screen";

    pty.type("h\xC3\xA9\r\x7F\x1B[A\x1B[19~");
    std::string events;
    for (int i = 0; i < 5; ++i) {
      std::optional<InputEvent> e = nextEvent(*device, screen);
      ASSERT_TRUE(e) << "event " << i;
      events += e->kind == Kind::Character ? std::to_string(e->ch) + " "
                : e->kind == Kind::Enter   ? "enter "
                : e->kind == Kind::Key     ? "key" + std::to_string(e->code) + " "
                                           : "other ";
    }
    EXPECT_EQ(events, "104 130 enter other key72 ");
    EXPECT_FALSE(device->wait(screen, device->now() + 0.1, WaitFor::Pause)) << "F8 is no key";
    EXPECT_TRUE(sound->muted()) << "F8 mutes";
    EXPECT_NE(pty.output("Brintle (muted)").find("\x1b]2;Brintle (muted)\x1b\\"), std::string::npos)
        << "and says so in the title";

    // A lone ESC becomes the Escape key once nothing follows it.
    pty.type("\x1B");
    std::optional<InputEvent> escape = nextEvent(*device, screen);
    ASSERT_TRUE(escape);
    EXPECT_EQ(escape->kind, Kind::Key);
    EXPECT_EQ(escape->code, keys::kScanEscape);

    // The screen is drawn, and the typing cursor shown, within a long wait.
    print(screen, 25, 1, "? ", 6);
    screen.typing = true;
    screen.cursorRow = 25;
    screen.cursorColumn = 3;
    ++screen.cursorVersion;
    EXPECT_FALSE(device->wait(screen, device->now() + 0.1, WaitFor::Tone));
    EXPECT_NE(pty.output("\x1B[25;3H\x1B[?25h").find("\x1B[25;3H\x1B[?25h"), std::string::npos);

    pty.type("x\x03y");
    std::optional<InputEvent> quit = device->wait(screen, kForever, WaitFor::Line);
    ASSERT_TRUE(quit);
    EXPECT_EQ(quit->kind, Kind::Quit) << "Ctrl+C goes ahead of the x before it";
    EXPECT_EQ(quit->exitStatus, 130);
    quit = device->wait(screen, 0.0, WaitFor::Poll);
    ASSERT_TRUE(quit);
    EXPECT_EQ(quit->kind, Kind::Quit) << "and stays the answer";
  }
  std::string out = pty.output("\x1B[?1049l");
  EXPECT_NE(out.find("\x1B[0m\x1B[?7h\x1B[?25h\x1B[?1049l\x1B[23;0t"), std::string::npos)
      << "colours reset, cursor shown, alternate screen left, the user's title back";
  EXPECT_LT(out.find("\x1B[22;0t"), out.find("\x1B]2;Brintle")) << "saved before it was set";
  termios after{};
  tcgetattr(pty.slave(), &after);
  EXPECT_EQ(after.c_lflag, pty.original().c_lflag);
  EXPECT_EQ(after.c_iflag, pty.original().c_iflag);
  EXPECT_EQ(after.c_oflag, pty.original().c_oflag);
}

TEST(TerminalDevice, ABracketedPasteIsTakenAsTypedKeys) {
  Pty pty;
  std::unique_ptr<devices::SoundOut> sound = devices::silentSpeaker();
  console::Screen screen;
  {
    auto device =
        term::openTerminalOn(pty.slave(), pty.slave(), *sound, term::ColourMode::TrueColour);
    ASSERT_TRUE(device);
    EXPECT_NE(pty.output("\x1B[?2004h").find("\x1B[?2004h"), std::string::npos)
        << "bracketed paste is on while the program runs";
    // In a paste, Ctrl+C and an arrow's sequence are text, not keys; a line
    // end is Enter; the end mark may come in pieces.
    pty.type("\x1B[200~I LIKE\x03 CATS.\r\n\x1B[A\x1B[2");
    EXPECT_FALSE(device->wait(screen, device->now() + 0.1, WaitFor::Pause))
        << "nothing is typed before the paste ends";
    pty.type("01~x");
    std::string events;
    for (int i = 0; i < 18; ++i) {
      std::optional<InputEvent> e = nextEvent(*device, screen);
      ASSERT_TRUE(e) << "event " << i << " after " << events;
      events += e->kind == Kind::Character ? std::string(1, static_cast<char>(e->ch))
                : e->kind == Kind::Enter   ? "<enter>"
                : e->kind == Kind::Refused ? "<refused>"
                                           : "<other>";
    }
    EXPECT_EQ(events, "I LIKE<refused> CATS.<enter><refused>[Ax");
  }
  EXPECT_NE(pty.output("\x1B[?2004l").find("\x1B[?2004l"), std::string::npos)
      << "and off again on the way out";
}

TEST(TerminalDevice, SmallTerminalIsAskedToGrow) {
  Pty pty(60, 20);
  std::unique_ptr<devices::SoundOut> sound = devices::silentSpeaker();
  console::Screen screen;
  print(screen, 1, 1, "TOP", 6);
  auto device =
      term::openTerminalOn(pty.slave(), pty.slave(), *sound, term::ColourMode::TrueColour);
  ASSERT_TRUE(device);
  std::thread grower([&pty] {
    pty.output("(now 60 x 20)");
    // Keys typed at the request are kept for the program.
    pty.type("ok");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    pty.resize(100, 30);
    kill(getpid(), SIGWINCH);
  });
  // The program's wait lasts until the terminal is big enough; then the keys
  // typed meanwhile come, in order.
  std::string typed;
  for (int i = 0; i < 2; ++i) {
    std::optional<InputEvent> key = device->wait(screen, 0.0, WaitFor::Poll);
    ASSERT_TRUE(key) << "key " << i;
    EXPECT_EQ(key->kind, Kind::Character);
    typed += static_cast<char>(key->ch);
  }
  EXPECT_EQ(typed, "ok");
  grower.join();
  EXPECT_NE(pty.output().find("Please make the terminal at least 80 x 25 (now 60 x 20)."),
            std::string::npos);
  EXPECT_FALSE(device->wait(screen, device->now() + 0.1, WaitFor::Tone));
  std::string out = pty.output("TOP");
  EXPECT_NE(out.find("TOP", out.find("(now 60 x 20)")), std::string::npos)
      << "the grid is drawn after the request";
}

TEST(TerminalDevice, CrashSignalRestoresTheTerminalAndStillKills) {
  Pty pty(80, 25, false);  // no second thread across the fork
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    platform::endRunOnSignals();
    std::unique_ptr<devices::SoundOut> sound = devices::silentSpeaker();
    auto device =
        term::openTerminalOn(pty.slave(), pty.slave(), *sound, term::ColourMode::TrueColour);
    if (!device) _exit(3);
    abort();
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGABRT);
  std::string out = pty.drain();
  EXPECT_NE(out.find("\x1B[?1049h"), std::string::npos) << out;
  EXPECT_NE(out.find("\x1B[?1049l", out.find("\x1B[?1049h")), std::string::npos) << out;
  termios after{};
  tcgetattr(pty.slave(), &after);
  EXPECT_EQ(after.c_lflag, pty.original().c_lflag);
}

// ============================================================================
// What the terminal can show, asked at start
// ============================================================================

// A thinking line as the console draws it, straight into the screen.
void drawThinkingLine(console::Screen& screen, int x, std::uint8_t attribute) {
  for (int y = 0; y <= 250; ++y) {
    screen.pixels[static_cast<std::size_t>(y * console::kScreenWidth + x)] = attribute;
  }
  for (int row = 1; row <= 18; ++row) {
    console::Cell& cell = cellAt(screen, row, x / 8 + 1);
    cell.lineAttribute = attribute;
    cell.halfLineAttributes[static_cast<std::size_t>(x % 8 / 4)] = attribute;
    ++screen.rowVersion[static_cast<std::size_t>(row - 1)];
  }
}

// Opens the device on a terminal that, once the device's last query is
// out, sends `reply`.
std::unique_ptr<console::Device> openAnswered(Pty& pty, devices::SoundOut& sound,
                                              const std::string& reply) {
  std::thread terminal([&pty, &reply] {
    pty.output(std::string(term::kAttributesQuery));
    pty.type(reply);
  });
  auto device = term::openTerminalOn(pty.slave(), pty.slave(), sound, term::ColourMode::TrueColour);
  terminal.join();
  return device;
}

// The keys typed: the first `expected` however long a loaded machine takes
// to pass them on, then any more that follow within a moment.
std::string typedCharacters(console::Device& device, const console::Screen& screen,
                            std::size_t expected) {
  std::string typed;
  for (std::size_t keys = 0;; ++keys) {
    const double wait = keys < expected ? 20.0 : 0.3;
    std::optional<InputEvent> e = device.wait(screen, device.now() + wait, WaitFor::Line);
    if (!e) return typed;
    typed += e->kind == Kind::Character ? std::string(1, static_cast<char>(e->ch)) : "<other>";
  }
}

TEST(TerminalGraphics, AnswersAreTakenAndKeysKept) {
  Pty pty;
  std::unique_ptr<devices::SoundOut> sound = devices::silentSpeaker();
  console::Screen screen;
  // A key typed before the answers, one between them, one after.
  auto device = openAnswered(pty, *sound, "a\x1b[6;20;10tb\x1b[?63;1;2;4;6;9;15;16;22;28cc");
  ASSERT_TRUE(device);
  std::string out = pty.output();
  std::size_t kitty = out.find(std::string(term::kKittyQuery));
  std::size_t cell = out.find(std::string(term::kCellSizeQuery));
  std::size_t attributes = out.find(std::string(term::kAttributesQuery));
  ASSERT_NE(kitty, std::string::npos) << "the kitty query";
  EXPECT_LT(kitty, cell) << "then the cell size";
  EXPECT_LT(cell, attributes) << "and the attributes last";
  EXPECT_EQ(typedCharacters(*device, screen, 3), "abc") << "no answer is typed";

  // The answers said sixel: a line comes out as a sixel image.
  drawThinkingLine(screen, 100, 12);
  EXPECT_FALSE(device->wait(screen, device->now() + 0.1, WaitFor::Tone));
  out = pty.output("\x1bP9;1q");
  EXPECT_NE(out.find("\x1bP9;1q\"1;1;10;360"), std::string::npos) << "one cell of 10 x 20 pixels";

  // An answer that comes late is taken too.
  pty.type("\x1b[?63;1;2;4c\x1b_Gi=31;OK\x1b\\d");
  EXPECT_EQ(typedCharacters(*device, screen, 1), "d");
}

TEST(TerminalGraphics, TerminalThatAnswersLateGetsHalvesAfterTheTimeOutThenPictures) {
  Pty pty;
  std::unique_ptr<devices::SoundOut> sound = devices::silentSpeaker();
  console::Screen screen;
  auto start = std::chrono::steady_clock::now();
  auto device =
      term::openTerminalOn(pty.slave(), pty.slave(), *sound, term::ColourMode::TrueColour);
  double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_TRUE(device);
  EXPECT_GE(waited, 0.25) << "it waits a moment for the answers";
  EXPECT_LT(waited, 2.0) << "and then starts";
  drawThinkingLine(screen, 100, 12);
  EXPECT_FALSE(device->wait(screen, device->now() + 0.1, WaitFor::Tone));
  std::string out = pty.output("\u258C");
  EXPECT_NE(out.find("\u258C"), std::string::npos) << "a half block";
  EXPECT_EQ(out.find("\x1bP9"), std::string::npos) << "no sixel";
  EXPECT_EQ(out.find("\x1b_Ga=T"), std::string::npos) << "no kitty image";

  // Answers that come late (a slow link) still bring the pictures.
  pty.type("\x1b[6;20;10t\x1b[?63;1;2;4;6;9;15;16;22;28c");
  EXPECT_FALSE(device->wait(screen, device->now() + 0.2, WaitFor::Tone));
  out = pty.output("\x1bP9;1q");
  EXPECT_NE(out.find("\x1bP9;1q\"1;1;10;360"), std::string::npos) << "sixel after all";
}

TEST(TerminalGraphics, KittyImagesAreDeletedOnTheWayOut) {
  Pty pty;
  std::unique_ptr<devices::SoundOut> sound = devices::silentSpeaker();
  console::Screen screen;
  {
    auto device = openAnswered(pty, *sound, "\x1b_Gi=31;OK\x1b\\\x1b[?62;22c");
    ASSERT_TRUE(device);
    pty.answerAttributes("\x1b[?62;22c");
    drawThinkingLine(screen, 7, 3);
    EXPECT_FALSE(device->wait(screen, device->now() + 0.1, WaitFor::Tone));
    EXPECT_NE(pty.output("\x1b_Ga=T").find("\x1b_Ga=T"), std::string::npos);

    // Too small a terminal shows the request alone, and the images come back
    // once it has grown again.
    std::thread shrinkAndGrow([&pty] {
      pty.resize(60, 20);
      kill(getpid(), SIGWINCH);
      pty.output("(now 60 x 20)");
      pty.resize(80, 25);
      kill(getpid(), SIGWINCH);
    });
    EXPECT_FALSE(device->wait(screen, device->now() + 0.3, WaitFor::Tone));
    shrinkAndGrow.join();
    EXPECT_FALSE(device->wait(screen, device->now() + 0.1, WaitFor::Tone));
    std::string out = pty.output("(now 60 x 20)");
    std::size_t request = out.find("(now 60 x 20)");
    ASSERT_NE(request, std::string::npos);
    out = pty.output("\x1b_Ga=T", request);
    std::size_t deleted = out.rfind(std::string(term::kKittyDeleteAll), request);
    EXPECT_NE(deleted, std::string::npos) << "deleted before the request";
    EXPECT_LT(out.rfind("\x1b_Ga=T", request), deleted) << "and none sent after it";
    EXPECT_NE(out.find("\x1b_Ga=T", request), std::string::npos) << "sent again after it";
  }
  std::string out = pty.output("\x1b[?1049l");
  std::size_t image = out.find("\x1b_Ga=T");
  std::size_t deleted = out.find(std::string(term::kKittyDeleteAll), image);
  ASSERT_NE(deleted, std::string::npos) << "the images are deleted";
  EXPECT_LT(deleted, out.find("\x1b[?1049l", image)) << "before the screen is left";
}

// The device in sixel mode, with lines everywhere on the screen: more image
// bytes than one frame takes.
std::unique_ptr<console::Device> openSixelFullOfLines(Pty& pty, devices::SoundOut& sound,
                                                      console::Screen& screen) {
  auto device = term::openTerminalOn(pty.slave(), pty.slave(), sound, term::ColourMode::TrueColour,
                                     term::Graphics::Sixel);
  for (int x = 0; x < 640; ++x) drawThinkingLine(screen, x, static_cast<std::uint8_t>(1 + x % 15));
  return device;
}

TEST(TerminalGraphics, ImagesLeftForLaterFramesGoOutWhileNothingElseHappens) {
  Pty pty;
  pty.answerAttributes("\x1b[?63;1;2;4c");
  std::unique_ptr<devices::SoundOut> sound = devices::silentSpeaker();
  console::Screen screen;
  auto device = openSixelFullOfLines(pty, *sound, screen);
  ASSERT_TRUE(device);
  // Every image: placed at row 1, column C, W pixels (cells of 8) wide. The
  // device sends them while it waits, however long a loaded machine takes.
  const std::regex image("\x1b\\[1;([0-9]+)H\x1bP9;1q\"1;1;([0-9]+);");
  std::vector<bool> covered(81, false);
  int widest = 0;
  for (int round = 0; round < 200; ++round) {
    EXPECT_FALSE(device->wait(screen, device->now() + 0.1, WaitFor::Line));
    const std::string out = pty.output();
    for (auto it = std::sregex_iterator(out.begin(), out.end(), image);
         it != std::sregex_iterator(); ++it) {
      int column = std::stoi((*it)[1]);
      int cells = std::stoi((*it)[2]) / 8;
      widest = std::max(widest, cells);
      for (int c = column; c < column + cells && c <= 80; ++c)
        covered[static_cast<std::size_t>(c)] = true;
    }
    if (std::count(covered.begin() + 1, covered.end(), true) == 80) break;
  }
  EXPECT_LE(widest, 10) << "ten cells an image at most";
  EXPECT_EQ(std::count(covered.begin() + 1, covered.end(), true), 80) << "all 80 columns";
}

// A slow link: the images wait for the terminal to have read the ones
// before, so that a key's echo never queues behind more than one batch.
TEST(TerminalGraphics, ImagesWaitForTheTerminalToAnswerTheBatchBefore) {
  Pty pty;
  std::unique_ptr<devices::SoundOut> sound = devices::silentSpeaker();
  console::Screen screen;
  auto device = openSixelFullOfLines(pty, *sound, screen);
  ASSERT_TRUE(device);
  EXPECT_FALSE(device->wait(screen, device->now() + 0.3, WaitFor::Line));
  std::string out = pty.output("\x1bP9;1q");
  std::size_t first = out.find("\x1bP9;1q");
  ASSERT_NE(first, std::string::npos);
  out = pty.output(std::string(term::kAttributesQuery), first);
  std::size_t asked = out.find(std::string(term::kAttributesQuery), first);
  ASSERT_NE(asked, std::string::npos) << "the batch ends with the request";
  EXPECT_EQ(out.find("\x1bP9;1q", asked), std::string::npos) << "and nothing follows unanswered";
  std::size_t sent = out.size();

  pty.type("\x1b[?63;1;2;4cx");
  EXPECT_EQ(typedCharacters(*device, screen, 1), "x") << "the answer is no key";
  EXPECT_NE(pty.output("\x1bP9;1q", sent).find("\x1bP9;1q", sent), std::string::npos)
      << "the next batch";
}

TEST(TerminalGraphics, GivenModeAsksNothingAndGridIsCentred) {
  Pty pty(100, 31);
  std::unique_ptr<devices::SoundOut> sound = devices::silentSpeaker();
  console::Screen screen;
  auto start = std::chrono::steady_clock::now();
  auto device = term::openTerminalOn(pty.slave(), pty.slave(), *sound, term::ColourMode::TrueColour,
                                     term::Graphics::Cells);
  ASSERT_TRUE(device);
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 0.3)
      << "no wait for answers";
  print(screen, 1, 1, "TOP", 6);
  drawThinkingLine(screen, 100, 12);
  EXPECT_FALSE(device->wait(screen, device->now() + 0.1, WaitFor::Tone));
  std::string out = pty.output("TOP");
  EXPECT_EQ(out.find(std::string(term::kAttributesQuery)), std::string::npos) << "no query";
  // 100 x 31 leaves 10 columns and 3 rows on each side.
  const std::string brown = "\x1b[38;2;170;85;0m";
  EXPECT_NE(out.find("\x1b[4;11H" + brown + "TOP"), std::string::npos) << out;
  EXPECT_EQ(out.find("\u258C"), std::string::npos) << "cells: no half blocks";

  // After a resize the grid moves to the new middle.
  pty.resize(120, 41);
  kill(getpid(), SIGWINCH);
  EXPECT_FALSE(device->wait(screen, device->now() + 0.2, WaitFor::Tone));
  const std::string moved = "\x1b[9;21H" + brown + "TOP";
  EXPECT_NE(pty.output(moved).find(moved), std::string::npos);
}

TEST(TerminalGraphics, TheLinuxConsoleIsAskedNothingAndGetsNoImagesWhateverTheOption) {
  struct Case {
    const char* label;
    std::optional<term::Graphics> given;
    const char* block;  // a cell of the bright line on the background
  };
  const Case cases[] = {
      {"asked for nothing", std::nullopt, "\u2590"},
      {"asked for sixel", term::Graphics::Sixel, "\u2590"},
      {"asked for kitty", term::Graphics::Kitty, "\u2590"},
      {"asked for cells", term::Graphics::Cells, "\u2588"},
  };
  for (const Case& c : cases) {
    Pty pty;
    pty.answerAttributes("\x1b[?6c");  // as the console answers, were it asked
    std::unique_ptr<devices::SoundOut> sound = devices::silentSpeaker();
    console::Screen screen;
    auto device = term::openTerminalOn(pty.slave(), pty.slave(), *sound,
                                       term::ColourMode::Console16, c.given, false);
    ASSERT_TRUE(device) << c.label;
    drawThinkingLine(screen, 100, 12);  // light red, in the right half of column 13
    print(screen, 20, 1, "END", 7);
    EXPECT_FALSE(device->wait(screen, device->now() + 0.1, WaitFor::Tone)) << c.label;
    std::string out = pty.output("END");
    EXPECT_NE(out.find(c.block), std::string::npos) << c.label;
    for (std::string_view unknown : {term::kKittyQuery, term::kCellSizeQuery,
                                     term::kAttributesQuery, std::string_view("\x1bP")}) {
      EXPECT_EQ(out.find(unknown), std::string::npos) << c.label << ": " << unknown.substr(1);
    }
    EXPECT_EQ(out.find("\x1b_"), std::string::npos) << c.label << ": no APC";
    device.reset();
    out = pty.output("\x1b]R");
    EXPECT_NE(out.find("\x1b]R\x1b[H\x1b[2J"), std::string::npos) << c.label;
  }
}

TEST(TerminalDevice, NotATerminalGivesNothing) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::unique_ptr<devices::SoundOut> sound = devices::silentSpeaker();
  EXPECT_FALSE(term::openTerminalOn(fds[0], fds[1], *sound, term::ColourMode::TrueColour));
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
