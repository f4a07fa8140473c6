/*
 * Feeds argument lists to chat::parseCommandLine and compares the action, status, text and refused
 * argument that come back. The accepted, help and misuse cases are tables, so a new case is one
 * more row; an accepted run is first flattened to a single string by describe. The last two tests
 * take the lists the chat code exports, its graphics modes and long option names, and hold them
 * against the terminal code, the help text and the manual page read from BRINTLE_MANUAL_PATH.
 */
#include "chat/command_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "devices/terminal/capabilities.h"

namespace {

using chat::CommandLine;
using chat::FrontEnd;
using chat::MemoryCommandKind;
using Args = std::vector<std::string>;

// Ends with its own newline because the misuse test compares the whole text, byte for byte.
const std::string kTry = "Try 'brintle --help' for more information.\n";

// What a run's outcome holds, in the few words a case needs.
std::string describe(const CommandLine& line) {
  std::ostringstream out;
  const chat::CommandLineOptions& o = line.options;
  // The front end and the command kind are written as their enumerators' numbers, so reordering
  // either enum changes the strings the cases expect.
  out << "front=" << static_cast<int>(o.frontEnd);
  if (o.run.console.fast) out << " fast";
  if (o.run.console.calm) out << " calm";
  // Tells a choice from a default: --no-calm gives "chosen" without "calm", while no option at all
  // gives neither.
  if (o.calmChosen) out << " chosen";
  // Asks whether a seed was given, not whether it is nonzero, so a seed of 0 would still be
  // written as seed=0.
  if (o.run.seed) out << " seed=" << *o.run.seed;
  if (o.logPath) out << " log=" << *o.logPath;
  if (o.terminalGraphics) out << " graphics=" << *o.terminalGraphics;
  if (o.dataDirectory) out << " dir=" << *o.dataDirectory;
  if (o.userData) out << " user-data";
  if (o.command) {
    out << " command=" << static_cast<int>(o.command->kind) << ":" << o.command->name;
    // An operand that is present but empty still adds its colon: "command=2:bob:" for an empty
    // file name, "command=2:bob" for none.
    if (o.command->operand) out << ":" << *o.command->operand;
  }
  return out.str();
}

// The expected strings follow describe's fixed order, not that of the arguments: --import bob
// --data-dir d reads "dir=d command=2:bob". Repeating an option is no misuse, and for --data-dir
// the last value wins.
TEST(CommandLine, RunsTakeEveryOptionInEitherSpelling) {
  struct Case {
    Args args;
    std::string run;
  } const cases[] = {
      {{}, "front=0"},
      {{"--window"}, "front=1"},
      {{"--terminal"}, "front=2"},
      {{"--plain"}, "front=3"},
      {{"--fast", "--calm"}, "front=0 fast calm chosen"},
      {{"--no-calm"}, "front=0 chosen"},
      {{"--calm", "--calm"}, "front=0 calm chosen"},
      {{"--seed", "7"}, "front=0 seed=7"},
      {{"--seed=0007"}, "front=0 seed=7"},
      {{"--seed", "18446744073709551615"}, "front=0 seed=18446744073709551615"},
      {{"--log", "talk.log"}, "front=0 log=talk.log"},
      {{"--log=-"}, "front=0 log=-"},
      {{"--log", "--plain"}, "front=0 log=--plain"},  // an argument is taken as it is
      {{"--terminal-graphics=sixel"}, "front=0 graphics=sixel"},
      {{"--terminal-graphics", "kitty"}, "front=0 graphics=kitty"},
      {{"--data-dir", "d"}, "front=0 dir=d"},
      {{"--user-data"}, "front=0 user-data"},
      {{"--list", "sam"}, "front=0 command=0:sam"},
      {{"--export", "--plain"}, "front=0 command=1:--plain"},  // the name is the next word
      {{"--import", "bob"}, "front=0 command=2:bob"},
      {{"--import", "bob", "in.txt"}, "front=0 command=2:bob:in.txt"},
      {{"--import", "bob", "-"}, "front=0 command=2:bob:-"},
      {{"--import", "bob", ""}, "front=0 command=2:bob:"},
      {{"--import", "bob", "--data-dir", "d"}, "front=0 dir=d command=2:bob"},
      {{"--forget", "sam", "3"}, "front=0 command=3:sam:3"},
      {{"--check", "sam"}, "front=0 command=4:sam"},
      {{"--repair", "sam", "--data-dir", "d"}, "front=0 dir=d command=5:sam"},
      {{"--user-data", "--check", "sam"}, "front=0 user-data command=4:sam"},
      {{"--plain", "--plain"}, "front=3"},
      {{"--data-dir", "a", "--data-dir", "b"}, "front=0 dir=b"},
  };
  for (const Case& c : cases) {
    const std::string label = testing::PrintToString(c.args);
    const CommandLine line = chat::parseCommandLine(c.args);
    // Adds the parser's text to the message, so that a run wrongly refused shows the reason it was
    // given.
    EXPECT_EQ(line.action, CommandLine::Action::Run) << label << ": " << line.text;
    EXPECT_EQ(line.status, 0) << label;
    EXPECT_EQ(line.text, "") << label;
    EXPECT_EQ(describe(line), c.run) << label;
  }
}

TEST(CommandLine, HelpAndVersionActWhereTheyStand) {
  // These two results are the reference texts for the table below, which is how -h is held to the
  // same words as --help and --version to those of -V. The assertions stop the test before
  // anything is compared with a wrong reference.
  const CommandLine help = chat::parseCommandLine({"--help"});
  const CommandLine version = chat::parseCommandLine({"-V"});
  ASSERT_EQ(help.action, CommandLine::Action::Help);
  ASSERT_EQ(version.action, CommandLine::Action::Version);
  // Looking backwards from position 0 can match only at the start, so this checks the prefix and
  // leaves the version itself open.
  EXPECT_EQ(version.text.rfind("brintle ", 0), 0u) << version.text;
  struct Case {
    Args args;
    CommandLine::Action action;
  } const cases[] = {
      {{"-h"}, CommandLine::Action::Help},
      {{"-hV"}, CommandLine::Action::Help},
      {{"-Vh"}, CommandLine::Action::Version},
      {{"-hx"}, CommandLine::Action::Help},  // the x is never looked at
      {{"--help", "--bogus"}, CommandLine::Action::Help},
      {{"--plain", "--version", "extra"}, CommandLine::Action::Version},
      {{"--bogus", "--help"}, CommandLine::Action::Misuse},  // read in order
      {{"--", "--help"}, CommandLine::Action::Misuse},
  };
  for (const Case& c : cases) {
    const std::string label = testing::PrintToString(c.args);
    const CommandLine line = chat::parseCommandLine(c.args);
    EXPECT_EQ(line.action, c.action) << label;
    if (c.action == CommandLine::Action::Help) {
      EXPECT_EQ(line.text, help.text) << label;
    } else if (c.action == CommandLine::Action::Version) {
      EXPECT_EQ(line.text, version.text) << label;
    }
    EXPECT_EQ(line.status, c.action == CommandLine::Action::Misuse ? 2 : 0) << label;
  }
}

TEST(CommandLine, MisusesAreOneLineOfReasonAndTheHintWithStatus2) {
  // Starts with the quote that closes the refused value, so a case writes "invalid argument 'x"
  // and appends this. The upper limit is 2^64 - 1; the case ending in 616 is one more and must be
  // refused, not wrapped round to 0.
  const std::string kSeedRange =
      "' for '--seed'; valid arguments are whole numbers from 0 to 18446744073709551615";
  struct Case {
    Args args;
    std::string reason;
    std::string refusedArgument;
  } const cases[] = {
      {{"--bogus"}, "unrecognized option '--bogus'", ""},
      {{"--plain", "--colour=red"}, "unrecognized option '--colour=red'", ""},
      {{"--list=sam"}, "unrecognized option '--list=sam'", ""},
      {{"-x"}, "invalid option -- 'x'", ""},
      {{"-"}, "extra operand '-'", ""},
      {{"sam"}, "extra operand 'sam'", ""},
      {{"--", "--plain"}, "extra operand '--plain'", ""},
      {{"--window=big"}, "option '--window' doesn't allow an argument", ""},
      {{"--log"}, "option '--log' requires an argument", ""},
      {{"--seed"}, "option '--seed' requires an argument", ""},
      {{"--seed", "x"}, "invalid argument 'x" + kSeedRange, "x"},
      {{"--seed="}, "invalid argument '" + kSeedRange, ""},
      {{"--seed", "-1"}, "invalid argument '-1" + kSeedRange, "-1"},
      {{"--seed", "18446744073709551616"},
       "invalid argument '18446744073709551616" + kSeedRange,
       "18446744073709551616"},
      {{"--terminal-graphics=ascii"},
       "invalid argument 'ascii' for '--terminal-graphics'; valid arguments are cells, halves, "
       "sixel, kitty",
       "ascii"},
      {{"--list"}, "option '--list' requires a name", ""},
      {{"--list", "sam", "--check", "bob"}, "one memory command at a time", ""},
      {{"--forget", "sam", "3", "4"}, "extra operand '4'", ""},
      {{"--list", "sam", "bob"}, "extra operand 'bob'", ""},
      {{"--window", "--terminal"}, "cannot combine '--window' and '--terminal'", ""},
      {{"--calm", "--no-calm"}, "cannot combine '--calm' and '--no-calm'", ""},
      {{"--no-calm", "--fast", "--calm"}, "cannot combine '--no-calm' and '--calm'", ""},
      {{"--no-calm", "--list", "sam"}, "cannot combine '--no-calm' and '--list'", ""},
      {{"--no-calm=1"}, "option '--no-calm' doesn't allow an argument", ""},
      {{"--plain", "--plain", "--window"}, "cannot combine '--plain' and '--window'", ""},
      {{"--data-dir=d", "--user-data"}, "cannot combine '--data-dir' and '--user-data'", ""},
      {{"--log", "x", "--export", "sam"}, "cannot combine '--log' and '--export'", ""},
      {{"--repair", "sam", "--terminal-graphics=cells"},
       "cannot combine '--repair' and '--terminal-graphics'",
       ""},
      // An earlier misuse is named first; a contradiction only once all is read.
      {{"--window", "--plain", "--bogus"}, "unrecognized option '--bogus'", ""},
  };
  for (const Case& c : cases) {
    const std::string label = testing::PrintToString(c.args);
    const CommandLine line = chat::parseCommandLine(c.args);
    EXPECT_EQ(line.action, CommandLine::Action::Misuse) << label;
    EXPECT_EQ(line.status, 2) << label;
    // Comparing the whole text also proves that one reason is given and nothing follows the hint.
    EXPECT_EQ(line.text, "brintle: " + c.reason + "\n" + kTry) << label;
    // Empty in the cases that refuse no value, and also for "--seed=", where the refused value is
    // itself empty.
    EXPECT_EQ(line.refusedArgument, c.refusedArgument) << label;
  }
}

TEST(CommandLine, EveryTerminalGraphicsModeIsOneTheTerminalKnows) {
  for (std::string_view mode : chat::kTerminalGraphicsModes) {
    EXPECT_TRUE(devices::terminal::graphicsNamed(mode).has_value()) << mode;
  }
}

// The text with roff's escaped hyphens as hyphens.
std::string unescaped(std::string text) {
  // Each replacement shortens the text by one character, so searching again from the start must
  // end: "\-\-seed" becomes "-\-seed", then "--seed".
  for (std::size_t at; (at = text.find("\\-")) != std::string::npos;) text.replace(at, 2, "-");
  return text;
}

// True when `text` has `option` as a word of its own (not the start of a
// longer option, as --terminal is of --terminal-graphics).
bool hasOption(std::string_view text, std::string_view option) {
  // A hit inside a longer option doesn't settle it; the search goes on one character further,
  // since the option may stand alone later in the text.
  for (std::size_t at = text.find(option); at != std::string::npos;
       at = text.find(option, at + 1)) {
    const std::size_t end = at + option.size();
    // The tests for the two ends of the text come first, which keeps the indexing after them in
    // range.
    const bool startsWord = at == 0 || text[at - 1] == ' ';
    const bool endsWord = end == text.size() || text[end] == ' ' || text[end] == '=';
    if (startsWord && endsWord) return true;
  }
  return false;
}

TEST(CommandLine, EveryLongOptionHasAnEntryInTheHelpAndTheManualPage) {
  const std::string help = chat::parseCommandLine({"--help"}).text;
  // The help's entries: the lines that start with two blanks and an option,
  // its short form first where it has one ("  -h, --help").
  std::vector<std::string> helpEntries;
  std::istringstream helpLines(help);
  for (std::string line; std::getline(helpLines, line);) {
    if (line.rfind("  -", 0) != 0) continue;
    line = line.substr(2);
    // For "  -h, --help" the blanks are already gone, and dropping "-h, " leaves "--help". The
    // size check comes first so that the indexes and the cut stay within a short line.
    if (line.size() > 4 && line[1] != '-' && line[2] == ',') line = line.substr(4);
    // Cuts off an argument or description; with neither a blank nor an equals sign the whole line
    // is kept.
    helpEntries.push_back(line.substr(0, line.find_first_of(" =")));
  }
  // The manual page's entries: the line after each .TP.
  std::ifstream page(BRINTLE_MANUAL_PATH);
  // Without this stop an unopened page would read as empty, and each option would be reported as
  // missing from it.
  ASSERT_TRUE(page) << BRINTLE_MANUAL_PATH;
  std::vector<std::string> pageEntries;
  bool afterTp = false;
  for (std::string line; std::getline(page, line);) {
    // Uses the flag before the next line sets it anew, so it speaks of the line before. The match
    // is exact: a .TP with an indent after it would not count.
    if (afterTp) pageEntries.push_back(unescaped(line));
    afterTp = line == ".TP";
  }
  for (std::string_view option : chat::longOptionNames()) {
    // Help entries were cut down to the bare option, so equality will do; a manual entry may also
    // hold a short form or an argument and needs hasOption.
    EXPECT_NE(std::find(helpEntries.begin(), helpEntries.end(), option), helpEntries.end())
        << option << " has no entry in --help:\n"
        << help;
    EXPECT_TRUE(std::any_of(pageEntries.begin(), pageEntries.end(),
                            [&](const std::string& entry) { return hasOption(entry, option); }))
        << option << " has no entry in " << BRINTLE_MANUAL_PATH;
  }
}

}  // namespace
