// End-to-end: the built program in the terminal front end on a
// pseudo-terminal, given what a hostile or broken terminal sends (replies no
// terminal gives, replies that come slowly, pastes that never end) and a log
// that cannot be written.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/rig.h"
#include "support/statement_file.h"

namespace {

using testing_support::ChildOptions;
using testing_support::ChildProcess;

// The terminal front end, quick, with the statement files in `dir` and
// `more` arguments.
std::unique_ptr<ChildProcess> startTerminalRun(const std::filesystem::path& dir,
                                               const std::vector<std::string>& more = {},
                                               ChildOptions options = {}) {
  options.arguments = {"--terminal", "--fast", "--seed", "7"};
  options.arguments.insert(options.arguments.end(), more.begin(), more.end());
  options.directory = dir.string();
  return testing_support::startOnTerminal(BRINTLE_BINARY_PATH, options);
}

// Words, not phrases: the terminal is sent only the cells that change, so
// the blanks between words are often not written.
void waitFor(ChildProcess& run, const std::string& word) {
  ASSERT_TRUE(run.waitForText(word, 30)) << "no \"" << word << "\" in:\n" << run.output();
}

// Through the start to the name question: no instructions, no sounds.
void toTheName(ChildProcess& run) {
  waitFor(run, "instructions");
  run.send("n\r");
  waitFor(run, "sounds:");
  run.send("2\r");
  waitFor(run, "NAME.");
}

// From the greeting to the closing screen's end; the status.
int toTheEnd(ChildProcess& run) {
  waitFor(run, "HELLO");
  run.send("BYE.\r");
  waitFor(run, "Quit");
  run.send("q");
  return run.wait(30);
}

// The statement files the run left.
std::vector<std::string> filesIn(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

const std::vector<std::string> kOnlySam = {"SAM"};

// A terminal that reports a cell size no terminal has, in the middle of a
// conversation and with the device attributes that offer sixel, gets the
// pictures of a terminal that gave no size; a real size gets sixel images.
TEST(TerminalRun, ACellSizeNoTerminalHasIsIgnored) {
  struct Case {
    const char* label;
    std::string cellSize;
    bool sixel;
  };
  const Case cases[] = {
      {"10 x 20, as terminals have", "\x1b[6;20;10t", true},
      {"30000 x 30000", "\x1b[6;30000;30000t", false},
      {"257 x 257", "\x1b[6;257;257t", false},
      {"99999 x 1", "\x1b[6;1;99999t", false},
  };
  for (const Case& c : cases) {
    testing_support::TempDir dir;
    auto run = startTerminalRun(dir.path());
    toTheName(*run);
    run->send(c.cellSize + "\x1b[?62;4c");
    run->send("sam\r");
    waitFor(*run, "HELLO");
    run->send("I AM WORRIED ABOUT MY JOB.\r");
    waitFor(*run, "RETAIN");
    EXPECT_EQ(toTheEnd(*run), 0) << c.label << "\n" << run->output();
    EXPECT_EQ(run->output().find("\x1bP9;1q") != std::string::npos, c.sixel) << c.label;
    EXPECT_EQ(filesIn(dir.path()), kOnlySam) << c.label;
  }
}

void pause(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

// Replies that come in two pieces, further apart than a key's sequence ever
// is, and a control string that never ends: none of it is typed. (The
// start's queries are still outstanding: the pseudo-terminal answers none.)
TEST(TerminalRun, RepliesThatComeSlowlyAreNeverTyped) {
  struct Case {
    const char* label;
    std::string first;
    std::string second;  // 0.1 s later
  };
  const Case cases[] = {
      {"device attributes", "\x1b[?62;", "4c"},
      {"device attributes cut after the escape", "\x1b", "[?62;4c"},
      {"device attributes cut after the bracket", "\x1b[", "?62;4c"},
      {"the kitty answer cut after the escape", "\x1b", "_Gi=31;OK\x1b\\"},
      {"a cell size", "\x1b[6;14", "t"},
      {"the kitty answer", "\x1b_Gi=31;O", "K\x1b\\"},
      {"an APC that never ends, past any reply's length", "\x1b_G" + std::string(5000, 'X'), ""},
      {"a DCS that never ends", "\x1bP1$r", "0m"},
  };
  for (const Case& c : cases) {
    testing_support::TempDir dir;
    auto run = startTerminalRun(dir.path());
    toTheName(*run);
    run->send(c.first);
    pause(0.1);
    run->send(c.second);
    pause(1.5);  // longer than any reply waits for its rest
    run->send("sam\r");
    EXPECT_EQ(toTheEnd(*run), 0) << c.label << "\n" << run->output();
    EXPECT_EQ(filesIn(dir.path()), kOnlySam) << c.label << ": the name typed is sam alone";
  }
}

// A paste whose end mark never comes ends after a second with no more bytes,
// so that the keys after it are keys; Ctrl+C ends the run even in a paste
// that runs on past the key buffer, or typed while a paste is open.
TEST(TerminalRun, APasteThatNeverEndsHoldsNoKeys) {
  {
    testing_support::TempDir dir;
    auto run = startTerminalRun(dir.path());
    toTheName(*run);
    run->send("\x1b[200~sam");
    pause(1.5);
    run->send("\r");
    EXPECT_EQ(toTheEnd(*run), 0) << run->output();
    EXPECT_EQ(filesIn(dir.path()), kOnlySam);
  }
  {
    testing_support::TempDir dir;
    auto run = startTerminalRun(dir.path());
    toTheName(*run);
    run->send("\x1b[200~" + std::string(40000, 'a') + "\x03");
    EXPECT_EQ(run->wait(30), 130) << run->output();
  }
  {
    // Typed while the paste is still open, before its second of silence.
    testing_support::TempDir dir;
    auto run = startTerminalRun(dir.path());
    toTheName(*run);
    run->send("\x1b[200~I LIKE");
    pause(0.2);
    run->send("\x03");
    EXPECT_EQ(run->wait(30), 130) << run->output();
  }
}

// In the terminal, an emoji typed in one go and a letter of another script
// pasted are each one black square on the screen and in the file, and the
// lines are answered, not refused.
TEST(TerminalRun, ACharacterTheCodePageCannotHoldIsOneStandIn) {
  testing_support::TempDir dir;
  auto run = startTerminalRun(dir.path());
  toTheName(*run);
  run->send("sam\r");
  waitFor(*run, "HELLO");
  run->send("I like \xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD a lot.\r");
  waitFor(*run, "\xE2\x96\xA0");  // the square is shown
  run->send("\x1b[200~I am \xE4\xB8\xAD.\x1b[201~\r");
  EXPECT_EQ(toTheEnd(*run), 0) << run->output();
  EXPECT_EQ(run->output().find("SPACES"), std::string::npos) << run->output();
  std::string file;
  for (const std::string& text : testing_support::readStatementFile(dir.path() / "SAM").records) {
    file += text + "|";
  }
  EXPECT_EQ(file, "YOU LIKE \xFE A LOT|YOU ARE \xFE|");
}

// A log that cannot be written to the end (here: past the file size limit,
// as on a full disk) makes the run's status 1, after the line that says so.
TEST(TerminalRun, ALogThatCannotBeWrittenEndsTheRunWithStatusOne) {
  testing_support::TempDir dir;
  ChildOptions options;
  options.fileSizeLimit = 100;
  auto run = startTerminalRun(dir.path(), {"--log", "talk.log"}, options);
  toTheName(*run);
  run->send("sam\r");
  EXPECT_EQ(toTheEnd(*run), 1) << run->output();
  EXPECT_NE(run->output().find("could not be written"), std::string::npos) << run->output();
  // A device is never taken as a log: the run does not start, with status 1.
  testing_support::TempDir deviceDir;
  auto refused = startTerminalRun(deviceDir.path(), {"--log", "/dev/full"});
  EXPECT_EQ(refused->wait(30), 1) << refused->output();
  EXPECT_NE(refused->output().find("it is a device"), std::string::npos) << refused->output();
}

}  // namespace
