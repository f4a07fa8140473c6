// The command line, for every entry of the program: the options, the memory
// commands, the help and version texts, and the one parser that reads them.
// The parser only reads: what the entry prints, and with what status it
// ends, comes back to it in the outcome.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chat/command_runner.h"
#include "chat/run_options.h"

namespace chat {

// The front end the command line asks for; Automatic: the one this place
// has.
enum class FrontEnd { Automatic, Window, Terminal, Plain };

// Every setting the command line can give.
struct CommandLineOptions {
  FrontEnd frontEnd = FrontEnd::Automatic;
  // --terminal-graphics MODE, one of kTerminalGraphicsModes; nothing: ask
  // the terminal.
  std::optional<std::string> terminalGraphics;
  std::optional<std::string> logPath;        // --log FILE
  RunOptions run;                            // --fast, --seed N, --calm
  std::optional<MemoryCommand> command;      // a memory command instead of a run
  std::optional<std::string> dataDirectory;  // --data-dir DIR
  bool userData = false;                     // --user-data
};

// What a command line comes to.
struct CommandLine {
  enum class Action {
    Run,      // a conversation, or the memory command in `options.command`
    Help,     // `text` for standard output, status 0
    Version,  // `text` for standard output, status 0
    Misuse,   // `text` for standard error (the reason, then the hint to --help), status 2
  };
  Action action = Action::Run;
  CommandLineOptions options;  // for Run
  std::string text;
  int status = 0;
  // For a misuse that is an option's argument refused: the argument, as
  // given (for an entry that names it in words of its own).
  std::string refusedArgument;
};

// The modes of --terminal-graphics, as they are written.
inline constexpr std::string_view kTerminalGraphicsModes[] = {"cells", "halves", "sixel", "kitty"};

// The largest seed, as --seed takes it.
inline constexpr std::string_view kLargestSeed = "18446744073709551615";

// Reads `args` (the arguments after the program's name) as GNU programs do:
// long options (an argument after '=' or in the next word), their short
// forms (which may be bundled, -hV), "--" ending the options, and --help or
// --version acting where they stand, before anything after them is read. A
// memory command takes the next word as its name whatever it looks like,
// and --import and --forget the word after it when it is not an option.
// Never prints.
CommandLine parseCommandLine(const std::vector<std::string>& args);

// The text of a usage error: "brintle: " and `reason` on one line, then the
// hint to --help.
std::string misuseText(std::string_view reason);

// Every long option and memory command, as written ("--plain", "--list").
std::vector<std::string_view> longOptionNames();

}  // namespace chat
