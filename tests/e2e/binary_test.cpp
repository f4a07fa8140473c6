// End-to-end: the built program in plain mode, fed a script on standard
// input, as a pipe or a screen reader would drive it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/rig.h"

namespace {

struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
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

// Runs the program with `input` on a pipe and both outputs captured to files.
RunResult runProgram(const std::string& input, const std::vector<std::string>& args = {}) {
  std::string exe = binary();
  std::filesystem::path inPath = "stdin.txt";
  std::filesystem::path outPath = "stdout.txt";
  std::filesystem::path errPath = "stderr.txt";
  std::ofstream(inPath) << input;
  pid_t pid = fork();
  if (pid == 0) {
    int in = open(inPath.c_str(), O_RDONLY);
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    std::vector<char*> argv;
    argv.push_back(exe.data());
    std::vector<std::string> copies = args;
    for (auto& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(exe.c_str(), argv.data());
    _exit(127);
  }
  RunResult result;
  int status = 0;
  waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::ifstream o(outPath), e(errPath);
  result.out.assign(std::istreambuf_iterator<char>(o), {});
  result.err.assign(std::istreambuf_iterator<char>(e), {});
  std::filesystem::remove(inPath);
  std::filesystem::remove(outPath);
  std::filesystem::remove(errPath);
  return result;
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

TEST(PlainBinary, OptionsAreFewAndAnythingElseIsAUsageError) {
  testing_support::TempDir dir;
  RunResult help = runProgram("", {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--plain"), std::string::npos);
  EXPECT_NE(help.out.find("F8"), std::string::npos);
  RunResult version = runProgram("", {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("brintle ", 0), 0u) << version.out;
  RunResult bad = runProgram("", {"--colour"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("usage"), std::string::npos);
}

}  // namespace
