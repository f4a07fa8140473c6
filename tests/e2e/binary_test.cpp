// End-to-end: the built program in plain mode, fed a script on standard
// input, as a pipe or a screen reader would drive it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/rig.h"

namespace {

struct RunResult : testing_support::Finished {
  std::vector<std::string> lines() const {
    std::vector<std::string> result;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
  }
  bool has(const std::string& line) const {
    for (const auto& l : lines()) {
      if (l == line) return true;
    }
    return false;
  }
};

std::string binary() { return BRINTLE_BINARY_PATH; }

// Runs the program with `input` on a pipe and both outputs captured apart.
RunResult runProgram(const std::string& input, const std::vector<std::string>& args = {}) {
  testing_support::ChildOptions options;
  options.arguments = args;
  options.separateStandardError = true;
  return {testing_support::runToEnd(binary(), options, input, 300)};
}

TEST(PlainBinary, AScriptedConversationEndsWithStatusZero) {
  testing_support::TempDir dir;
  RunResult run = runProgram("n\n2\nsam\nHELLO.\nI LIKE MY RED CAR VERY MUCH.\nBYE.\nQ\n");
  EXPECT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> expected = {
      "Would you like instructions (Y/N)? n",
      "Thinking sounds:",
      "? 2",
      "Initializing Brintle AI - Mode: TALK/THINK:",
      "Failsafe test passed! Ready to recieve input.",
      "PLEASE ENTER YOUR NAME. <8 DIGITS? sam",
      "HELLO SAM. COULD YOU ENTER A FEW STATEMENTS",
      "HELLO.",
      "HI!",
      "I LIKE MY RED CAR VERY MUCH.",
      "BYE.",
      "IT WAS A PLEASURE HELPING YOU, SAM.",
      "I LOOK FORWARD TO OUR NEXT CHAT.",
      "           Tap Q to Quit >>>",
  };
  for (const auto& line : expected) EXPECT_TRUE(run.has(line)) << line << "\n" << run.out;
  EXPECT_TRUE(std::filesystem::exists("SAM"));
  EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << "no escape sequences in plain mode";
}

TEST(PlainBinary, TheWholeStartUpWalkWithInstructionsAndEveryRefusal) {
  testing_support::TempDir dir;
  RunResult run = runProgram("yes\n\n\n\n0\n3\n-1\n\nON\n1\nabcdefghi\nabcdefgh\nBYE.\nQ\n");
  EXPECT_EQ(run.status, 0) << run.err;
  auto lines = run.lines();
  auto count = [&](const std::string& line) {
    return std::count(lines.begin(), lines.end(), line);
  };
  EXPECT_TRUE(run.has("Would you like instructions (Y/N)? yes")) << run.out;
  EXPECT_TRUE(run.has("  The Brintle was originally concieved as an AI"));
  EXPECT_EQ(count("     Press enter to continue? "), 2);
  EXPECT_TRUE(run.has("  Press enter to start the Brintle? "));
  EXPECT_EQ(count("Thinking sounds:"), 5) << "0, 3, -1 and the empty answer repeat the menu";
  EXPECT_EQ(count("Redo from start"), 1) << "ON is refused by the number question";
  EXPECT_TRUE(run.has("? ON"));
  EXPECT_TRUE(run.has("NAME TOO LONG!"));
  EXPECT_TRUE(run.has("HELLO ABCDEFGH. COULD YOU ENTER A FEW STATEMENTS"));
  EXPECT_TRUE(std::filesystem::exists("ABCDEFGH"));
  EXPECT_TRUE(run.has("           Tap Q to Quit >>>"));
}

TEST(PlainBinary, EndOfInputEndsTheRunAtOnceWithStatusZero) {
  testing_support::TempDir dir;
  RunResult run = runProgram("n\n2\nann\nI AM HAPPY TODAY.\n");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(run.has("I AM HAPPY TODAY.")) << run.out;
}

TEST(PlainBinary, StatementsAreRememberedAcrossRuns) {
  testing_support::TempDir dir;
  std::string script = "n\n2\nkim\n";
  for (int i = 1; i <= 12; ++i) {
    script += "MY BROTHER NUMBER " + std::to_string(i) + " LIKES GREEN APPLES.\n";
  }
  script += "BYE.\nQ\n";
  RunResult first = runProgram(script);
  ASSERT_EQ(first.status, 0) << first.err;
  auto size = std::filesystem::file_size("KIM");
  ASSERT_GE(size, 5u * 130) << "most of twelve statements are stored\n" << first.out;

  RunResult second = runProgram("n\n2\nkim\nBYE.\nQ\n");
  ASSERT_EQ(second.status, 0) << second.err;
  ASSERT_TRUE(second.has("HELLO AGAIN, KIM.")) << second.out;
  std::string remember;
  for (const auto& l : second.lines()) {
    if (l.rfind("REMEMBER SAYING THAT ", 0) == 0) remember = l;
  }
  ASSERT_FALSE(remember.empty()) << second.out;
  std::string recalled = remember.substr(21, remember.size() - 22);
  EXPECT_NE(second.out.find(recalled + ".\n"), std::string::npos)
      << "the recollection above names the same statement\n"
      << second.out;
  EXPECT_EQ(std::filesystem::file_size("KIM"), size) << "nothing stored in the second run";
}

// A line of 100 emoji before an ordinary line: every emoji is refused
// (none reaches the line) with one beep for the lot, so the line costs at
// most one beep (2 ticks, 0.11 s) more than the line alone. The cost is
// the time from the typed line's echo to the reply, which comes after the
// line's tone, and that waits for the beep. Printed as a figure; only what
// the run shows is checked.
TEST(PlainBinary, RefusedCharactersCostOneBeepNotOneEach) {
  testing_support::TempDir dir;
  // A quick reply: nothing is stored, so no disk write adds its time.
  const std::string statement = "HELLO.";
  std::string emoji;
  for (int i = 0; i < 100; ++i) emoji += "\xF0\x9F\x98\x80";
  auto cost = [&](const std::string& typed, std::string& transcript) {
    std::filesystem::remove("SAM");
    testing_support::ChildProcess child(binary(), {});
    child.send("n\n2\nsam\n" + typed + "\n");
    using Clock = std::chrono::steady_clock;
    std::optional<Clock::time_point> echoed;
    std::optional<Clock::time_point> replied;
    child.readUntil(
        [&](const std::vector<std::string>& lines) {
          auto echo = std::find(lines.begin(), lines.end(), statement);
          if (echo != lines.end() && !echoed) echoed = Clock::now();
          if (echo != lines.end() && echo + 1 != lines.end() && !replied) replied = Clock::now();
          return replied.has_value();
        },
        60);
    transcript = child.transcript();
    if (!echoed || !replied) return -1.0;
    return std::chrono::duration<double>(*replied - *echoed).count();
  };
  std::string alone;
  std::string afterEmoji;
  double aloneSeconds = cost(statement, alone);
  double emojiSeconds = cost(emoji + statement, afterEmoji);
  ASSERT_GE(aloneSeconds, 0) << alone;
  ASSERT_GE(emojiSeconds, 0) << "only the statement entered the line\n" << afterEmoji;
  std::printf(
      "from the line to its reply: %.3f s alone, %.3f s after 100 emoji (one beep %.3f s)\n",
      aloneSeconds, emojiSeconds, 2 / 18.2);
  EXPECT_EQ(afterEmoji.find("\xF0\x9F"), std::string::npos) << afterEmoji;
}

// A reader that goes away ends the run at once by SIGPIPE, as it ends the
// other programs of a pipeline; nothing of the run goes on behind it.
TEST(PlainBinary, ClosedPipeEndsTheRunBySigpipe) {
  testing_support::TempDir dir;
  std::ofstream("script") << "n\n2\nsam\nI AM WORRIED ABOUT MY JOB.\nBYE.\nQ\n";
  std::ofstream("pipeline.sh") << "'" << binary()
                               << "' --plain < script | head -1 > first.txt\n"
                                  "exit ${PIPESTATUS[0]}\n";
  int status = std::system("bash pipeline.sh");
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGPIPE);
  std::ifstream first("first.txt");
  std::string line;
  std::getline(first, line);
  EXPECT_EQ(line, "Would you like instructions (Y/N)? n");
  EXPECT_FALSE(std::filesystem::exists("SAM")) << "the run ended before the name";
}

TEST(PlainBinary, FastGivesTheSameRunAsTheSameSeedWithoutIt) {
  // Thirteen lines, a celebration among them, with the thinking sounds on.
  const std::string script =
      "n\n1\nsam\nHELLO.\nI AM WORRIED ABOUT MY JOB.\nMY BOSS IS ANGRY WITH ME.\n"
      "WHY IS HE ANGRY?\nI LOVE MY WORK.\nDO YOU THINK I SHOULD QUIT?\nI FEEL TIRED.\n"
      "MY CAT IS BLACK.\nBYE.\nQ\n";
  // One directory for the three runs (the closing notice names it), each
  // starting without a statement file.
  testing_support::TempDir dir;
  auto timedRun = [&script](const std::vector<std::string>& args, double& seconds) {
    std::remove("SAM");
    auto start = std::chrono::steady_clock::now();
    RunResult run = runProgram(script, args);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::ifstream file("SAM", std::ios::binary);
    run.err += std::string(std::istreambuf_iterator<char>(file), {});  // the statements kept
    return run;
  };
  double slowSeconds = 0;
  double fastSeconds = 0;
  double otherSeconds = 0;
  RunResult slow = timedRun({"--seed", "7"}, slowSeconds);
  RunResult fast = timedRun({"--fast", "--seed", "7"}, fastSeconds);
  RunResult other = timedRun({"--fast", "--seed=8"}, otherSeconds);
  ASSERT_EQ(slow.status, 0);
  ASSERT_EQ(fast.status, 0);
  EXPECT_TRUE(slow.has("WOWZY ZOWZY!")) << slow.out;
  EXPECT_EQ(fast.out, slow.out) << "the same rows in the same order";
  EXPECT_EQ(fast.err, slow.err) << "the same statements stored";
  EXPECT_NE(other.out, slow.out) << "another seed, another run";
  // The figures, printed for the record; no timing is asserted here.
  std::printf("13-line script, --seed 7: %.2f s; with --fast: %.3f s\n", slowSeconds, fastSeconds);
}

TEST(PlainBinary, LinesLongerThanTheScreenComeOutWhole) {
  // Typed echoes and replies longer than a screen row are one output line
  // each, never broken at column 80.
  testing_support::TempDir dir;
  const std::string tail =
      " ABSOLUTELY ADORES EXTRAORDINARILY EXPENSIVE FOREIGN PINEAPPLES CONSIDERING EVERYTHING "
      "HAPPENING NOW.";
  std::string script = "n\n2\nlen\n";
  std::vector<std::string> typed;
  for (int i = 1; i <= 8; ++i) {
    typed.push_back("MY BROTHER NUMBER " + std::to_string(i) + tail);
    script += typed.back() + "\n";
  }
  script += "BYE.\nQ\n";
  ASSERT_EQ(typed[0].size(), 120u);
  // A fixed seed: which of the eight lines are stored is then the same every
  // time, and enough of them are for the returning greeting.
  RunResult first = runProgram(script, {"--fast", "--seed", "1"});
  ASSERT_EQ(first.status, 0) << first.err;
  for (const std::string& line : typed) EXPECT_TRUE(first.has(line)) << line << "\n" << first.out;

  RunResult second = runProgram("n\n2\nlen\nBYE.\nQ\n", {"--fast", "--seed", "1"});
  ASSERT_EQ(second.status, 0) << second.err;
  std::vector<std::string> lines = second.lines();
  auto remember = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
    return l.rfind("REMEMBER SAYING THAT YOUR BROTHER NUMBER ", 0) == 0;
  });
  ASSERT_NE(remember, lines.end()) << second.out;
  EXPECT_GT(remember->size(), 80u);
  EXPECT_EQ(remember->back(), '?') << *remember;
  ASSERT_NE(remember + 1, lines.end());
  EXPECT_EQ(*(remember + 1), "I THINK WE SHOULD CONTINUE ON THIS POINT.");
}

TEST(PlainBinary, HelpAndVersionInTheirLongAndShortForms) {
  testing_support::TempDir dir;
  for (const char* option : {"--help", "-h"}) {
    RunResult help = runProgram("", {option});
    EXPECT_EQ(help.status, 0) << option;
    EXPECT_NE(help.out.find("--plain"), std::string::npos) << option;
    EXPECT_NE(help.out.find("F8"), std::string::npos) << option;
    EXPECT_EQ(help.err, "") << option;
  }
  for (const char* option : {"--version", "-V"}) {
    RunResult version = runProgram("", {option});
    EXPECT_EQ(version.status, 0) << option;
    auto lines = version.lines();
    ASSERT_GE(lines.size(), 3u) << option << "\n" << version.out;
    EXPECT_EQ(lines[0].rfind("brintle ", 0), 0u) << option;
    EXPECT_EQ(lines[1].rfind("Copyright", 0), 0u) << option;
    EXPECT_EQ(lines[2].rfind("License", 0), 0u) << option;
  }
}

TEST(PlainBinary, MisusedCommandLinesAreReportedAsGnuProgramsDo) {
  testing_support::TempDir dir;
  const std::string kTry = "Try 'brintle --help' for more information.\n";
  const std::string kSeedRange =
      "' for '--seed'; valid arguments are whole numbers from 0 to 18446744073709551615\n";
  struct Case {
    std::vector<std::string> args;
    std::string firstLine;
  };
  const Case cases[] = {
      {{"--bogus"}, "brintle: unrecognized option '--bogus'\n"},
      {{"--plain", "--colour=red"}, "brintle: unrecognized option '--colour=red'\n"},
      {{"-x"}, "brintle: invalid option -- 'x'\n"},
      {{"-hx"}, ""},  // -h acts before the x is looked at
      {{"--window=big"}, "brintle: option '--window' doesn't allow an argument\n"},
      {{"sam"}, "brintle: extra operand 'sam'\n"},
      {{"--", "--plain"}, "brintle: extra operand '--plain'\n"},
      {{"--fast=yes"}, "brintle: option '--fast' doesn't allow an argument\n"},
      {{"--log"}, "brintle: option '--log' requires an argument\n"},
      {{"--plain", "--log", "talk.log"},
       "brintle: --log is for the window and the terminal; plain output already is the log\n"},
      {{"--seed"}, "brintle: option '--seed' requires an argument\n"},
      {{"--seed", "x"}, "brintle: invalid argument 'x" + kSeedRange},
      {{"--seed=-1"}, "brintle: invalid argument '-1" + kSeedRange},
      {{"--seed="}, "brintle: invalid argument '" + kSeedRange},
      {{"--seed", "18446744073709551616"},
       "brintle: invalid argument '18446744073709551616" + kSeedRange},
      // Options that make no sense together, named in the order given.
      {{"--window", "--plain"}, "brintle: cannot combine '--window' and '--plain'\n"},
      {{"--plain", "--fast", "--terminal"}, "brintle: cannot combine '--plain' and '--terminal'\n"},
      {{"--data-dir", ".", "--user-data"},
       "brintle: cannot combine '--data-dir' and '--user-data'\n"},
      {{"--user-data", "--data-dir=."}, "brintle: cannot combine '--user-data' and '--data-dir'\n"},
      {{"--log", "x", "--list", "sam"}, "brintle: cannot combine '--log' and '--list'\n"},
      {{"--fast", "--list", "sam"}, "brintle: cannot combine '--fast' and '--list'\n"},
      {{"--import", "sam", "--calm"}, "brintle: cannot combine '--import' and '--calm'\n"},
      {{"--forget", "sam", "--seed=3"}, "brintle: cannot combine '--forget' and '--seed'\n"},
      {{"--check", "sam", "--plain"}, "brintle: cannot combine '--check' and '--plain'\n"},
      {{"--window", "--plain", "--help"}, ""},  // --help acts where it stands
      {{"--plain", "--plain", "--version"}, ""},
  };
  for (const Case& c : cases) {
    std::string label = testing::PrintToString(c.args);
    RunResult run = runProgram("", c.args);
    if (c.firstLine.empty()) {
      EXPECT_EQ(run.status, 0) << label;
      EXPECT_EQ(run.err, "") << label;
      continue;
    }
    EXPECT_EQ(run.status, 2) << label;
    EXPECT_EQ(run.err, c.firstLine + kTry) << label;
    EXPECT_EQ(run.out, "") << label << ": nothing of a run starts";
  }
}

TEST(PlainBinary, AContradictoryCommandLineMakesNothing) {
  testing_support::TempDir dir;
  const std::string home = std::filesystem::current_path() / "data-home";
  const char* before = std::getenv("XDG_DATA_HOME");
  const std::optional<std::string> saved =
      before ? std::optional<std::string>(before) : std::nullopt;
  ::setenv("XDG_DATA_HOME", home.c_str(), 1);
  const std::vector<std::string> lines[] = {
      {"--data-dir", ".", "--user-data", "--list", "sam"},
      {"--user-data", "--data-dir", ".", "--import", "sam"},
      {"--log", "talk.log", "--import", "sam"},
      {"--terminal", "--log", "talk.log", "--plain"},
  };
  for (const auto& args : lines) {
    const RunResult run = runProgram("MY DOG IS BROWN\n", args);
    EXPECT_EQ(run.status, 2) << testing::PrintToString(args) << "\n" << run.err;
  }
  if (saved) {
    ::setenv("XDG_DATA_HOME", saved->c_str(), 1);
  } else {
    ::unsetenv("XDG_DATA_HOME");
  }
  EXPECT_TRUE(std::filesystem::is_empty(".")) << "no data directory, log or statement file";
}

// The example of the manual page, taken from it and run by the shell as a
// reader would paste it, reaches the farewell and the end.
TEST(PlainBinary, TheManualPageExampleWorksAsPrinted) {
  testing_support::TempDir dir;
  std::ifstream page(BRINTLE_MANUAL_PATH);
  std::string line;
  std::string command;
  bool inExamples = false;
  while (std::getline(page, line)) {
    if (line.rfind(".SH", 0) == 0) inExamples = line == ".SH EXAMPLES";
    if (inExamples && line.rfind(".B ", 0) == 0) {
      command = line.substr(3);
      break;
    }
  }
  ASSERT_FALSE(command.empty()) << "an example in " << BRINTLE_MANUAL_PATH;
  // roff writes a backslash as \e.
  for (std::size_t at; (at = command.find("\\e")) != std::string::npos;)
    command.replace(at, 2, "\\");
  std::string binDir = std::filesystem::path(binary()).parent_path().string();
  std::string shell = "PATH='" + binDir + "':\"$PATH\"; " + command + " > out.txt";
  ASSERT_EQ(std::system(shell.c_str()), 0) << shell;
  std::ifstream out("out.txt");
  std::string text((std::istreambuf_iterator<char>(out)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("IT WAS A PLEASURE HELPING YOU, SAM."), std::string::npos) << text;
  EXPECT_NE(text.find("Tap Q to Quit >>>"), std::string::npos) << text;
}

}  // namespace

// The statement file of a name with a letter beyond ASCII is named in UTF-8,
// as every other program shows it, while its records hold the code page.
TEST(PlainBinary, ANonAsciiNameGivesAUtf8FileNameAndAFileForTheUserAlone) {
  testing_support::TempDir dir;
  // Six times, so that the one in seven lines that is not stored leaves some.
  std::string script = "n\n2\njos\xC3\xA9\n";
  for (int i = 0; i < 6; ++i) script += "MY CAF\xC3\x89 IS COLD.\n";
  RunResult run = runProgram(script + "BYE.\nQ\n", {"--fast", "--seed", "1"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(run.has("HELLO JOS\xC3\x89. COULD YOU ENTER A FEW STATEMENTS")) << run.out;
  const std::filesystem::path file = "JOS\xC3\x89";
  ASSERT_TRUE(std::filesystem::is_regular_file(file));
  EXPECT_EQ(std::filesystem::status(file).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  std::ifstream in(file, std::ios::binary);
  const std::string bytes(std::istreambuf_iterator<char>(in), {});
  // YOUR CAFÉ IS COLD, with É as the code page's byte 0x90.
  EXPECT_NE(bytes.find("YOUR CAF\x90 IS COLD"), std::string::npos) << bytes;
}

namespace {

// The closing screen's line that says where the statement files are, after
// a short conversation run with `options`.
std::string placeLineOf(testing_support::ChildOptions options) {
  options.separateStandardError = true;
  const RunResult run{
      testing_support::runToEnd(binary(), options, "n\n2\nsam\nI LIKE TEA.\nBYE.\nQ\n", 300)};
  EXPECT_EQ(run.status, 0) << run.err;
  for (const std::string& line : run.lines()) {
    if (line.rfind("        in ", 0) == 0) return line;
  }
  ADD_FAILURE() << "no place line in\n" << run.out;
  return {};
}

}  // namespace

// A current directory longer than the 4,096 bytes a first look takes is
// shown as itself, shortened as any long path is, never as ".".
TEST(PlainBinary, ADeepCurrentDirectoryIsShownShortenedAsAnyLongPathIs) {
  testing_support::TempDir dir;
  const std::string top = std::filesystem::current_path().string();
  const std::string step(200, 'd');
  // Taken away from the top down, however the test ends: a path this long
  // is too long for the library's one call.
  struct RemoveDeepTree {
    const std::string& top;
    const std::string& step;
    ~RemoveDeepTree() {
      std::error_code ignored;
      std::filesystem::current_path(top, ignored);
      std::filesystem::rename(step, "gone", ignored);
      if (std::system(("rm -rf '" + top + "/gone'").c_str()) != 0) ADD_FAILURE() << "left behind";
    }
  } removeDeepTree{top, step};
  // One level at a time: the whole path is longer than the system takes.
  for (int level = 0; level < 25; ++level) {
    std::filesystem::create_directory(step);
    std::filesystem::current_path(step);
  }
  testing_support::ChildOptions options;
  options.arguments = {"--plain", "--fast", "--seed", "7"};
  const std::string line = placeLineOf(options);
  const std::string before = "        in the directory ";
  ASSERT_EQ(line.rfind(before, 0), 0u) << line;
  EXPECT_EQ(line.size(), 76u) << line << ": as wide as the notice";
  EXPECT_EQ(line.substr(before.size(), 10), top.substr(0, 10)) << line;
  EXPECT_NE(line.find("...dddd"), std::string::npos) << line;
  EXPECT_EQ(line.back(), '.') << line;
  EXPECT_TRUE(std::filesystem::exists("SAM")) << "the file is in the deep directory";
}

// A data home and a home given with a slash at their end are the same
// directories without it: one slash before "brintle", and "~" for the home.
TEST(PlainBinary, DirectoriesGivenWithATrailingSlashAreShownWithout) {
  testing_support::TempDir dir;
  const std::string top = std::filesystem::current_path().string();
  std::filesystem::create_directory("sub");
  struct Case {
    const char* label;
    std::map<std::string, std::optional<std::string>> environment;
    std::vector<std::string> arguments;
    std::string directory;
    std::string shown;
  };
  const Case cases[] = {
      {"XDG_DATA_HOME with a slash",
       {{"XDG_DATA_HOME", top + "/data/"}, {"HOME", "/nonexistent"}},
       {"--user-data"},
       ".",
       top + "/data/brintle"},
      {"HOME with slashes, no XDG_DATA_HOME",
       {{"XDG_DATA_HOME", std::nullopt}, {"HOME", top + "//"}},
       {"--user-data"},
       ".",
       "~/.local/share/brintle"},
      {"HOME with a slash, the current directory under it",
       {{"HOME", top + "/"}},
       {},
       "sub",
       "~/sub"},
  };
  for (const Case& c : cases) {
    testing_support::ChildOptions options;
    options.arguments = {"--plain", "--fast", "--seed", "7"};
    options.arguments.insert(options.arguments.end(), c.arguments.begin(), c.arguments.end());
    options.environment = c.environment;
    options.directory = c.directory;
    EXPECT_EQ(placeLineOf(options), "        in the directory " + c.shown + ".") << c.label;
  }
  EXPECT_TRUE(std::filesystem::exists("data/brintle/SAM"));
}
