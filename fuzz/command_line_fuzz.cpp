// Fuzzes the command line's parser: the input is the arguments, split at
// NUL bytes. Whatever they are, the outcome is one of the four with its own
// status and text, a run's options hold nothing that contradicts itself,
// and a run's options written out again as arguments read back the same.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "chat/command_line.h"
#include "fuzz_check.h"

namespace {

using chat::CommandLine;
using fuzz_support::require;

// The most arguments taken from one input: more only repeats the same paths.
constexpr std::size_t kMostArguments = 64;

// The arguments, for a failure's message.
std::string shown(const std::vector<std::string>& args) {
  std::string text;
  // Brackets keep empty arguments and blanks visible in the message: "--fast" and an empty
  // argument show as "[--fast] [] ".
  for (const std::string& arg : args) text += "[" + arg + "] ";
  return text;
}

// A run's options as arguments that ask for exactly them.
std::vector<std::string> argumentsOf(const chat::CommandLineOptions& o) {
  std::vector<std::string> args;
  // Automatic has no option of its own here, so it is written as nothing and the parser has to
  // arrive at it by default.
  switch (o.frontEnd) {
    case chat::FrontEnd::Automatic:
      break;
    case chat::FrontEnd::Window:
      args.push_back("--window");
      break;
    case chat::FrontEnd::Terminal:
      args.push_back("--terminal");
      break;
    case chat::FrontEnd::Plain:
      args.push_back("--plain");
      break;
  }
  if (o.run.console.fast) args.push_back("--fast");
  if (o.run.console.calm) args.push_back("--calm");
  // Presence is tested, not the value, so a seed of 0 is still written, as "--seed=0". Likewise an
  // empty log path gives "--log=", with name and value in one argument.
  if (o.run.seed) args.push_back("--seed=" + std::to_string(*o.run.seed));
  if (o.logPath) args.push_back("--log=" + *o.logPath);
  if (o.terminalGraphics) args.push_back("--terminal-graphics=" + *o.terminalGraphics);
  if (o.dataDirectory) args.push_back("--data-dir=" + *o.dataDirectory);
  if (o.userData) args.push_back("--user-data");
  if (o.command) {
    // Indexed by the numeric value of the command's kind, so these names must stay in the order of
    // that enumeration and grow with it.
    static constexpr const char* kCommands[] = {"--list",   "--export", "--import",
                                                "--forget", "--check",  "--repair"};
    args.push_back(kCommands[static_cast<int>(o.command->kind)]);
    args.push_back(o.command->name);
    if (o.command->operand) args.push_back(*o.command->operand);
  }
  return args;
}

// The comparison behind the round trip in checkRun. A new option has to be added both here and in
// argumentsOf: left out here, a difference in it goes unnoticed; left out only there, runs that
// use it fail.
bool sameOptions(const chat::CommandLineOptions& a, const chat::CommandLineOptions& b) {
  // Presence is compared first: if just one side has a command, the rest is skipped, and b.command
  // is read only when both hold one.
  const bool sameCommand =
      a.command.has_value() == b.command.has_value() &&
      (!a.command || (a.command->kind == b.command->kind && a.command->name == b.command->name &&
                      a.command->operand == b.command->operand));
  return a.frontEnd == b.frontEnd && a.run.console.fast == b.run.console.fast &&
         a.run.console.calm == b.run.console.calm && a.run.seed == b.run.seed &&
         a.logPath == b.logPath && a.terminalGraphics == b.terminalGraphics &&
         a.dataDirectory == b.dataDirectory && a.userData == b.userData && sameCommand;
}

void checkRun(const std::vector<std::string>& args, const CommandLine& line) {
  const chat::CommandLineOptions& o = line.options;
  const std::string detail = shown(args);
  require(line.status == 0 && line.text.empty(), "a run has status 0 and no text", detail);
  require(line.refusedArgument.empty(), "only a misuse refuses an argument", detail);
  require(!(o.dataDirectory && o.userData), "never both places for the files", detail);
  // Automatic stands for no front end chosen. The two options that place the files are left out of
  // this condition, so a command may come with either.
  if (o.command) {
    require(o.frontEnd == chat::FrontEnd::Automatic && !o.run.console.fast && !o.run.console.calm &&
                !o.run.seed && !o.logPath && !o.terminalGraphics,
            "a memory command has no option of a conversation beside it", detail);
  }
  if (o.terminalGraphics) {
    bool known = false;
    for (std::string_view mode : chat::kTerminalGraphicsModes)
      known = known || mode == *o.terminalGraphics;
    require(known, "a terminal graphics mode is one of the modes", detail);
  }
  // Options are compared, not argument lists, because argumentsOf writes in a fixed order: fast
  // and calm come out as "--fast --calm" whichever was typed first.
  const std::vector<std::string> again = argumentsOf(o);
  const CommandLine reread = chat::parseCommandLine(again);
  require(reread.action == CommandLine::Action::Run && sameOptions(reread.options, o),
          "a run's options written out read back the same", detail + "=> " + shown(again));
}

void checkOutcome(const std::vector<std::string>& args) {
  const CommandLine line = chat::parseCommandLine(args);
  const std::string detail = shown(args);
  switch (line.action) {
    case CommandLine::Action::Run:
      checkRun(args, line);
      break;
    case CommandLine::Action::Help:
    case CommandLine::Action::Version: {
      // The expected text comes from parsing the option alone, so other arguments beside it must
      // not change what is printed.
      const char* asked = line.action == CommandLine::Action::Help ? "--help" : "--version";
      require(line.status == 0 && line.text == chat::parseCommandLine({asked}).text,
              "help and version have status 0 and their own text", detail);
      break;
    }
    case CommandLine::Action::Misuse: {
      constexpr std::string_view kHint = "Try 'brintle --help' for more information.\n";
      require(line.status == 2, "a misuse has status 2", detail);
      // rfind from position 0 can match only at the start, making it a prefix test. The size is
      // checked before the subtraction, which would otherwise wrap around for a text shorter than
      // the hint.
      require(line.text.rfind("brintle: ", 0) == 0 && line.text.size() > kHint.size() &&
                  std::string_view(line.text).substr(line.text.size() - kHint.size()) == kHint,
              "a misuse is the program's name, the reason and the hint", detail);
      break;
    }
  }
  // A second parse of the same arguments shows up state carried over from one call to the next.
  const CommandLine twice = chat::parseCommandLine(args);
  require(twice.action == line.action && twice.text == line.text && twice.status == line.status,
          "the same arguments read the same", detail);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> args;
  // An empty input still reaches checkOutcome, with no arguments. Whatever follows the 64th
  // argument is ignored.
  while (!bytes.empty() && args.size() < kMostArguments) {
    const std::size_t end = bytes.find('\0');
    args.emplace_back(bytes.substr(0, end));
    // Skips the NUL too, so "a", NUL, NUL, "b" gives "a", an empty argument and "b", while a NUL
    // at the very end adds no further argument. Without a NUL the rest is the last argument.
    bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
  }
  checkOutcome(args);
  return 0;
}
