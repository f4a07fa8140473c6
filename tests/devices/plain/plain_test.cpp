// The plain line stream on its own, with pipes for standard input and
// output (and a pseudo-terminal where a terminal must be on the input).
#include "devices/plain/plain.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "console/console.h"
#include "devices/shared/sdl_speaker.h"
#include "support/pseudo_terminal.h"

namespace {

using console::InputEvent;
using console::WaitFor;
using Kind = console::InputEvent::Kind;

constexpr double kForever = 1e300;
constexpr console::RowEnd kClosed = console::RowEnd::Closed;
constexpr console::RowEnd kWrapped = console::RowEnd::Wrapped;

// A pipe for the device's input (already filled and closed) and one for its
// output, read back as a whole.
class Pipes {
 public:
  explicit Pipes(const std::string& input) {
    int in[2];
    int out[2];
    if (pipe(in) != 0 || pipe(out) != 0) ADD_FAILURE() << "pipe";
    if (!input.empty() &&
        write(in[1], input.data(), input.size()) != static_cast<ssize_t>(input.size())) {
      ADD_FAILURE() << "write input";
    }
    close(in[1]);
    inRead_ = in[0];
    outRead_ = out[0];
    outWrite_ = out[1];
  }
  ~Pipes() {
    closeFd(inRead_);
    closeFd(outRead_);
    closeFd(outWrite_);
  }
  Pipes(const Pipes&) = delete;
  Pipes& operator=(const Pipes&) = delete;

  int in() const { return inRead_; }
  int out() const { return outWrite_; }

  // What the device has written so far (never blocks).
  std::string output() {
    std::string text;
    char chunk[4096];
    for (;;) {
      pollfd p{outRead_, POLLIN, 0};
      if (poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) break;
      ssize_t n = read(outRead_, chunk, sizeof chunk);
      if (n <= 0) break;
      text.append(chunk, static_cast<std::size_t>(n));
    }
    return text;
  }

  // The reader goes away: the next write fails with EPIPE.
  void closeReader() { closeFd(outRead_); }

 private:
  static void closeFd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  int inRead_ = -1;
  int outRead_ = -1;
  int outWrite_ = -1;
};

// Every event the device delivers for Line waits until it quits.
std::vector<InputEvent> drainLines(console::Device& device, const console::Screen& screen) {
  std::vector<InputEvent> events;
  for (int i = 0; i < 10000; ++i) {
    std::optional<InputEvent> event = device.wait(screen, kForever, WaitFor::Line);
    if (!event) {
      ADD_FAILURE() << "a line wait returned without an event";
      break;
    }
    events.push_back(*event);
    if (event->kind == Kind::Quit) break;
  }
  return events;
}

std::string describe(const std::vector<InputEvent>& events) {
  std::string text;
  for (const InputEvent& e : events) {
    switch (e.kind) {
      case Kind::Character:
        text += static_cast<char>(e.ch);
        break;
      case Kind::Enter:
        text += "<enter>";
        break;
      case Kind::Refused:
        text += "<refused>";
        break;
      case Kind::Quit:
        text += "<quit " + std::to_string(e.exitStatus) + ">";
        break;
      default:
        text += "<other>";
        break;
    }
  }
  return text;
}

TEST(PlainDevice, FinishedRowsAreWrittenAsUtf8Lines) {
  Pipes pipes("");
  auto device = devices::openPlain(pipes.in(), pipes.out());
  EXPECT_FALSE(device->interactive());
  device->rowFinished("HELLO SAM", kClosed);
  device->rowFinished("", kClosed);
  // Code page bytes: 0x82 e acute, 0x01 the smiley, 0xDB the full block.
  device->rowFinished("\x82t\x82 \x01 \xDB", kClosed);
  EXPECT_EQ(pipes.output(), "HELLO SAM\n\nété ☺ █\n");
}

TEST(PlainDevice, PromptIsFlushedBeforeTheWaitAndNotRepeated) {
  Pipes pipes("sam\n");
  auto device = devices::openPlain(pipes.in(), pipes.out());
  console::Screen screen;
  device->promptPending("WHAT IS YOUR NAME");
  EXPECT_EQ(pipes.output(), "WHAT IS YOUR NAME") << "the prompt shows before input is read";
  // A second look at the same row (for instance a key wait, then a line)
  // writes only what was added.
  device->promptPending("WHAT IS YOUR NAME? ");
  EXPECT_EQ(pipes.output(), "? ");
  EXPECT_EQ(describe(drainLines(*device, screen)), "sam<enter><quit 0>");
  // The console echoed the typed line into the row: only it and the line end
  // follow the prompt already written.
  device->rowFinished("WHAT IS YOUR NAME? sam", kClosed);
  device->rowFinished("NEXT", kClosed);
  EXPECT_EQ(pipes.output(), "sam\nNEXT\n");
  // A row that does not go on from the prompt written is not glued to it.
  device->promptPending("OLD? ");
  device->rowFinished("NEW", kClosed);
  EXPECT_EQ(pipes.output(), "OLD? \nNEW\n");
}

TEST(PlainDevice, RowsJoinedByAWrapAreOneOutputLine) {
  Pipes pipes("");
  auto device = devices::openPlain(pipes.in(), pipes.out());
  std::string first = "? " + std::string(78, 'A');
  device->promptPending("? ");
  device->rowFinished(first, kWrapped);
  EXPECT_EQ(pipes.output(), first) << "written at once, the line not ended";
  // A prompt on the continuing row follows on the same output line.
  device->promptPending("BB");
  device->rowFinished("BBB", kClosed);
  device->rowFinished(std::string(80, 'C'), kClosed);
  device->rowFinished("D", kClosed);
  EXPECT_EQ(pipes.output(), "BBB\n" + std::string(80, 'C') + "\nD\n")
      << "a row of 80 that ended by a line end is a line of its own";
}

TEST(PlainDevice, InputLinesBecomeEvents) {
  struct Case {
    const char* label;
    std::string input;
    std::string events;
  };
  const Case cases[] = {
      {"two lines", "ab\ncd\n", "ab<enter>cd<enter><quit 0>"},
      {"empty line", "\n", "<enter><quit 0>"},
      {"CR before LF dropped", "ab\r\n", "ab<enter><quit 0>"},
      {"last line without LF", "xy", "xy<enter><quit 0>"},
      {"no input at all", "", "<quit 0>"},
      {"UTF-8 to the code page", "\xC3\xA9t\xC3\xA9\n", "\x82t\x82<enter><quit 0>"},
      {"outside the code page",
       "a\xE2\x82\xAC"
       "b\n",
       "a<refused>b<enter><quit 0>"},
      {"malformed UTF-8",
       "a\xFF"
       "b\n",
       "a<refused>b<enter><quit 0>"},
      {"control character",
       "a\x01"
       "b\n",
       "a<refused>b<enter><quit 0>"},
      {"a tab is kept", "a\tb\n", "a\tb<enter><quit 0>"},
  };
  for (const Case& c : cases) {
    Pipes pipes(c.input);
    auto device = devices::openPlain(pipes.in(), pipes.out());
    console::Screen screen;
    EXPECT_EQ(describe(drainLines(*device, screen)), c.events) << c.label;
  }
}

TEST(PlainDevice, QuitRepeatsAfterTheEndOfInput) {
  Pipes pipes("");
  auto device = devices::openPlain(pipes.in(), pipes.out());
  console::Screen screen;
  for (WaitFor what : {WaitFor::Line, WaitFor::Key, WaitFor::Line}) {
    std::optional<InputEvent> event = device->wait(screen, kForever, what);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->kind, Kind::Quit);
    EXPECT_EQ(event->exitStatus, 0);
  }
}

TEST(PlainDevice, OverlongLineIsCutAfterOneRefusedCharacter) {
  // 255 characters fit the console's line; the 256th draws its one beep and
  // the rest of the line is dropped instead of beeping key by key.
  Pipes pipes(std::string(5000, 'a') + "\nb\n");
  auto device = devices::openPlain(pipes.in(), pipes.out());
  console::Screen screen;
  std::string events = describe(drainLines(*device, screen));
  EXPECT_EQ(events, std::string(256, 'a') + "<enter>b<enter><quit 0>");
}

TEST(PlainDevice, InputIsTakenOnlyForLinesAndKeys) {
  Pipes pipes("k\nline\n");
  auto device = devices::openPlain(pipes.in(), pipes.out());
  console::Screen screen;
  EXPECT_FALSE(device->wait(screen, 0.0, WaitFor::Poll)) << "a poll finds no waiting key";
  double deadline = device->now() + 0.05;
  EXPECT_FALSE(device->wait(screen, deadline, WaitFor::Pause)) << "a pause is not ended";
  EXPECT_GE(device->now(), deadline) << "a pause lasts its full time";
  deadline = device->now() + 0.02;
  EXPECT_FALSE(device->wait(screen, deadline, WaitFor::Tone));
  EXPECT_GE(device->now(), deadline);

  std::optional<InputEvent> key = device->wait(screen, kForever, WaitFor::Key);
  ASSERT_TRUE(key);
  EXPECT_EQ(key->kind, Kind::Character);
  EXPECT_EQ(key->ch, 'k');
  EXPECT_FALSE(device->wait(screen, 0.0, WaitFor::Poll)) << "the rest of the line waits too";
  EXPECT_EQ(describe(drainLines(*device, screen)), "<enter>line<enter><quit 0>");
}

// A closed reader ends the run by SIGPIPE, as it ends the other programs
// of a pipeline, also where the parent left SIGPIPE ignored.
TEST(PlainDeviceDeathTest, ClosedReaderEndsTheRunBySigpipe) {
  for (bool ignored : {false, true}) {
    EXPECT_EXIT(
        {
          signal(SIGPIPE, ignored ? SIG_IGN : SIG_DFL);
          Pipes pipes("more\n");
          auto device = devices::openPlain(pipes.in(), pipes.out());
          pipes.closeReader();
          device->rowFinished("NOBODY READS THIS", kClosed);
          _exit(0);
        },
        ::testing::KilledBySignal(SIGPIPE), "")
        << (ignored ? "SIGPIPE ignored" : "SIGPIPE default");
  }
}

TEST(PlainDevice, OtherWriteFailureEndsTheRunWithStatusOne) {
  int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  Pipes pipes("more\n");
  auto device = devices::openPlain(pipes.in(), full);
  console::Screen screen;
  device->rowFinished("NO ROOM FOR THIS", kClosed);
  for (WaitFor what : {WaitFor::Poll, WaitFor::Line}) {
    std::optional<InputEvent> event = device->wait(screen, 0.0, what);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->kind, Kind::Quit);
    EXPECT_EQ(event->exitStatus, 1) << "a failure is not a normal end";
  }
  close(full);
}

TEST(PlainDevice, TerminalOnTheInputHasAlreadyShownTheTypedLine) {
  // A pseudo-terminal in its usual canonical mode stands for a person typing
  // at a terminal. When the output goes to that same terminal, the terminal
  // has shown the typed line and its newline already; when it goes
  // elsewhere (a log file), the row is written whole.
  for (bool sameTerminal : {true, false}) {
    testing_support::PseudoTerminal terminal;
    ASSERT_TRUE(terminal.opened());
    const int master = terminal.userSide();
    const int slave = terminal.terminalSide();
    Pipes pipes("");
    {
      auto device = devices::openPlain(slave, sameTerminal ? slave : pipes.out());
      console::Screen screen;
      ASSERT_EQ(write(master, "sam\n", 4), 4);
      device->promptPending("NAME? ");
      std::string events;
      for (int i = 0; i < 4; ++i) {
        std::optional<InputEvent> e = device->wait(screen, kForever, WaitFor::Line);
        ASSERT_TRUE(e);
        events += describe({*e});
      }
      EXPECT_EQ(events, "sam<enter>");
      device->rowFinished("NAME? sam", kClosed);
      device->rowFinished("HELLO SAM", kClosed);
    }
    if (sameTerminal) {
      const std::string shown = terminal.drain();
      // The terminal's own echo shows "sam" once; ours would show it twice.
      std::size_t first = shown.find("sam");
      ASSERT_NE(first, std::string::npos) << shown;
      EXPECT_EQ(shown.find("sam", first + 1), std::string::npos)
          << "neither the echo nor the newline of the typed line: " << shown;
      EXPECT_NE(shown.find("HELLO SAM"), std::string::npos) << shown;
    } else {
      EXPECT_EQ(pipes.output(), "NAME? sam\nHELLO SAM\n");
    }
  }
}

TEST(PlainDevice, ConsoleDialogueReadsAsATranscript) {
  const std::string typedLong(100, 'y');
  Pipes pipes("  joe  \n40000\n7\n" + typedLong + "\n");
  std::unique_ptr<devices::SoundOut> sound = devices::silentSpeaker();
  auto device = devices::openPlain(pipes.in(), pipes.out());
  console::Console console(*device, *sound);
  console.printLine("HELLO");
  const std::string longLine = "A SENTENCE OF 120 CHARACTERS " + std::string(91, 'X');
  console.printLine(longLine);
  EXPECT_EQ(console.askLine("NAME"), "joe");
  EXPECT_EQ(console.askNumber("AGE"), 7);
  console.printText("MORE? ");
  EXPECT_EQ(console.readLine(), typedLong);
  console.printText("BYE");
  try {
    console.readLine();
    ADD_FAILURE() << "the end of input ends the run";
  } catch (const console::QuitRequested& quit) {
    EXPECT_EQ(quit.exitStatus, 0);
  }
  console.finish();
  EXPECT_EQ(pipes.output(), "HELLO\n" + longLine +
                                "\n"
                                "NAME?   joe  \n"
                                "AGE? 40000\n"
                                "\n"
                                "Overflow\n"
                                "Redo from start\n"
                                "AGE? 7\n"
                                "MORE? " +
                                typedLong + "\nBYE\n");
}

}  // namespace
