// The command line: the options and the memory commands in tables, the help
// and version texts, and the parser over them.
#include "chat/command_line.h"

#include <cstddef>
#include <string>
#include <type_traits>

#include "platform/system_words.h"

namespace chat {
namespace {

// The help, in pieces around the words that differ from one system to
// another (platform/system_words.h).
constexpr std::string_view kHelpStart =
    "brintle - the thought organizer\n"
    "\n"
    "Type one sentence at a time about a problem; Brintle answers, turns your\n"
    "words back to you, and remembers what you said under your name.\n"
    "\n"
    "usage: brintle [--window | --terminal | --plain] [--fast] [--seed N]\n"
    "               [--log FILE] [--calm]\n"
    "               [--terminal-graphics=cells|halves|sixel|kitty]\n"
    "               [--data-dir DIR | --user-data]\n"
    "       brintle [--data-dir DIR | --user-data] --list NAME | --export NAME |\n"
    "               --import NAME [FILE] | --forget NAME [N] | --check NAME |\n"
    "               --repair NAME\n"
    "\n"
    "  --window       show the 640 x 350 screen in a window (the default where\n"
    "                 there is a display); Alt+Enter or F11 toggles full screen\n";
constexpr std::string_view kHelpAfterTerminal =
    "  --plain        plain lines on standard input and output, for pipes and\n"
    "                 screen readers (the default when either is not a terminal);\n"
    "                 every printed line is one output line, however long\n"
    "  --fast         no pauses and no time for tones, with nothing else\n"
    "                 changed: for scripts, tests and replays\n"
    "  --seed N       start the random choices from N (0 to 2^64-1) instead of\n"
    "                 the time of day, so that a run can be repeated exactly\n"
    "  --log FILE     in the window and the terminal: also write the conversation\n"
    "                 to FILE (appended; made private) as plain lines, to read\n"
    "                 back what scrolled away\n"
    "  --calm         for people with photosensitive epilepsy or who find flashing\n"
    "                 hard to bear: the celebration leaves the background and the\n"
    "                 animation alone and changes the text's colour at most three\n"
    "                 times a second\n"
    "  -h, --help     show this text\n"
    "  -V, --version  show the version\n"
    "  --terminal-graphics=MODE\n"
    "                 how the terminal shows the thinking lines: cells (one\n"
    "                 colour a cell), halves (two half cells a cell), sixel or\n"
    "                 kitty (real pixels in that image protocol); without it\n"
    "                 the terminal is asked at start what it can show: kitty\n"
    "                 or sixel images where it says so, halves otherwise\n"
    "  --data-dir DIR keep the statement files in DIR (which must exist)\n"
    "                 instead of the current directory\n"
    "  --user-data    keep them in the user's data directory,\n";
constexpr std::string_view kHelpAfterUserData =
    "\n"
    "Memory commands, beside the conversation (NAME as typed at the name\n"
    "question; none of them makes a file that is not there):\n"
    "  --list NAME    every statement stored under NAME: its number, a tab,\n"
    "                 its text             brintle --list sam\n"
    "  --export NAME  the statements alone, one a line, in UTF-8\n"
    "                                      brintle --export sam > sam.txt\n"
    "  --import NAME [FILE]\n"
    "                 each line of FILE (or standard input) that holds more\n"
    "                 than blanks stored as a statement; nothing is stored if\n"
    "                 a line is refused\n"
    "                                      brintle --import bob sam.txt\n"
    "  --forget NAME [N]\n"
    "                 delete NAME's file, or only statement N\n"
    "                                      brintle --forget sam 3\n"
    "  --check NAME   say whether the file is whole, or which records are\n"
    "                 damaged (status 1)   brintle --check sam\n"
    "  --repair NAME  keep the whole records, drop the damaged ones, and keep\n"
    "                 the damaged file as NAME.damaged\n"
    "                                      brintle --repair sam\n"
    "\n"
    "F8 mutes and unmutes all sound in the window and the terminal. Ctrl+V and\n"
    "Shift+Insert paste the clipboard into the window, the middle button the\n"
    "selection; in the terminal, paste as it pastes.\n"
    "\n"
    "Files: for every name typed at the start, Brintle keeps the statements\n"
    "you made under it in a file named by the name in capitals (in UTF-8),\n"
    "without an extension, readable by you alone, in the current directory\n";
constexpr std::string_view kHelpEnd =
    " or the one --data-dir or --user-data names. Nothing\n"
    "else is stored.\n";

std::string helpText() {
  const platform::SystemWords& words = platform::systemWords();
  std::string text(kHelpStart);
  text += words.terminalOption;
  text += kHelpAfterTerminal;
  text += words.userDataPlace;
  text += kHelpAfterUserData;
  text += words.fileExample;
  text += kHelpEnd;
  return text;
}

constexpr std::string_view kVersion =
    "brintle " BRINTLE_VERSION
    "\n"
    "Copyright (C) 2026 The Brintle developers.\n"
    "License MIT <https://opensource.org/licenses/MIT>: you are free to change\n"
    "and redistribute it. There is NO WARRANTY, to the extent permitted by law.\n";

constexpr std::string_view kTryHelp = "Try 'brintle --help' for more information.\n";

// The memory commands: each takes a name, two of them an operand after it.
// clang-format off
constexpr struct {
  std::string_view longName;
  MemoryCommandKind kind;
  bool operand;  // --import NAME [FILE], --forget NAME [N]
} kMemoryCommands[] = {
    // long name    command                        operand
    {"--list",      MemoryCommandKind::List,       false},
    {"--export",    MemoryCommandKind::ExportAll,  false},
    {"--import",    MemoryCommandKind::Import,     true},
    {"--forget",    MemoryCommandKind::Forget,     true},
    {"--check",     MemoryCommandKind::Check,      false},
    {"--repair",    MemoryCommandKind::Repair,     false},
};
// clang-format on

// The settings an option sets beside the action and the front end.
enum class Setting { None, Fast, Seed, Log, Calm, TerminalGraphics, DataDir, UserData };

using Action = CommandLine::Action;

// Where an option has a meaning: in a conversation alone, or also beside a
// memory command.
enum class Use { Conversation, Any };

// The options, in the long and the short form (0: none), and what each does.
// clang-format off
constexpr struct {
  std::string_view longName;
  char shortName;
  Action action;
  FrontEnd frontEnd;
  Setting setting;
  bool takesArgument;
  Use use;
} kOptions[] = {
    // long name             short action            front end             setting                    argument use
    {"--window",            0,    Action::Run,      FrontEnd::Window,     Setting::None,             false, Use::Conversation},
    {"--terminal",          0,    Action::Run,      FrontEnd::Terminal,   Setting::None,             false, Use::Conversation},
    {"--plain",             0,    Action::Run,      FrontEnd::Plain,      Setting::None,             false, Use::Conversation},
    {"--fast",              0,    Action::Run,      FrontEnd::Automatic,  Setting::Fast,             false, Use::Conversation},
    {"--seed",              0,    Action::Run,      FrontEnd::Automatic,  Setting::Seed,             true,  Use::Conversation},
    {"--log",               0,    Action::Run,      FrontEnd::Automatic,  Setting::Log,              true,  Use::Conversation},
    {"--calm",              0,    Action::Run,      FrontEnd::Automatic,  Setting::Calm,             false, Use::Conversation},
    {"--terminal-graphics", 0,    Action::Run,      FrontEnd::Automatic,  Setting::TerminalGraphics, true,  Use::Conversation},
    {"--data-dir",          0,    Action::Run,      FrontEnd::Automatic,  Setting::DataDir,          true,  Use::Any},
    {"--user-data",         0,    Action::Run,      FrontEnd::Automatic,  Setting::UserData,         false, Use::Any},
    {"--help",              'h',  Action::Help,     FrontEnd::Automatic,  Setting::None,             false, Use::Any},
    {"--version",           'V',  Action::Version,  FrontEnd::Automatic,  Setting::None,             false, Use::Any},
};
// clang-format on

using Option = std::remove_cvref_t<decltype(kOptions[0])>;

// "cells, halves, sixel, kitty"
std::string terminalGraphicsList() {
  std::string list;
  for (std::string_view mode : kTerminalGraphicsModes) {
    if (!list.empty()) list += ", ";
    list += mode;
  }
  return list;
}

bool isTerminalGraphicsMode(std::string_view text) {
  for (std::string_view mode : kTerminalGraphicsModes) {
    if (mode == text) return true;
  }
  return false;
}

// The parse of one command line, word by word.
class Parser {
 public:
  explicit Parser(const std::vector<std::string>& args) : args_(args) {}

  CommandLine parse() {
    bool optionsEnded = false;  // after "--" every argument is an operand
    for (; at_ < args_.size(); ++at_) {
      const std::string_view arg = args_[at_];
      if (!optionsEnded && arg == "--") {
        optionsEnded = true;
      } else if (!optionsEnded && arg.size() > 2 && arg.substr(0, 2) == "--") {
        if (!longOption(arg)) return result_;
      } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
        for (char letter : arg.substr(1)) {
          if (!shortOption(letter)) return result_;
        }
      } else {
        return misuse("extra operand '" + std::string(arg) + "'");
      }
    }
    // Only a command line that is read to its end can be contradictory:
    // --help and --version act before it is.
    if (!conflict_.empty()) return misuse(conflict_);
    return result_;
  }

 private:
  CommandLine misuse(const std::string& reason, std::string_view refusedArgument = {}) {
    result_.action = Action::Misuse;
    result_.text = misuseText(reason);
    result_.status = 2;
    result_.refusedArgument = std::string(refusedArgument);
    return result_;
  }

  // A word that starts with "--": a memory command or a long option. True
  // when the parse goes on.
  bool longOption(std::string_view arg) {
    CommandLineOptions& options = result_.options;
    for (const auto& command : kMemoryCommands) {
      if (command.longName != arg) continue;
      if (options.command) return misuse("one memory command at a time"), false;
      if (at_ + 1 == args_.size()) {
        return misuse("option '" + std::string(arg) + "' requires a name"), false;
      }
      given(command.longName, conversationWord_);
      commandWord_ = command.longName;
      options.command = MemoryCommand{command.kind, args_[++at_], std::nullopt};
      // The optional operand: what follows the name, unless an option.
      if (command.operand && at_ + 1 < args_.size() &&
          (args_[at_ + 1].empty() || args_[at_ + 1][0] != '-' || args_[at_ + 1] == "-")) {
        options.command->operand = args_[++at_];
      }
      return true;
    }
    const std::size_t equals = arg.find('=');
    const std::string_view name = arg.substr(0, equals);
    for (const Option& option : kOptions) {
      if (option.longName != name) continue;
      std::string_view argument;
      if (equals != std::string_view::npos) {
        if (!option.takesArgument) {
          return misuse("option '" + std::string(name) + "' doesn't allow an argument"), false;
        }
        argument = arg.substr(equals + 1);
      } else if (option.takesArgument) {
        if (at_ + 1 == args_.size()) {
          return misuse("option '" + std::string(name) + "' requires an argument"), false;
        }
        argument = args_[++at_];
      }
      return apply(option, argument);
    }
    return misuse("unrecognized option '" + std::string(arg) + "'"), false;
  }

  // One letter of a word that starts with "-". True when the parse goes on.
  bool shortOption(char letter) {
    for (const Option& option : kOptions) {
      if (option.shortName != 0 && option.shortName == letter) return apply(option, {});
    }
    return misuse(std::string("invalid option -- '") + letter + "'"), false;
  }

  // One option found, with its argument if it takes one: true when the
  // parse goes on (--help and --version end it where they stand).
  bool apply(const Option& option, std::string_view argument) {
    CommandLineOptions& options = result_.options;
    result_.action = option.action;
    noteConflicts(option);
    if (option.frontEnd != FrontEnd::Automatic) options.frontEnd = option.frontEnd;
    switch (option.setting) {
      case Setting::None:
        break;
      case Setting::Fast:
        options.run.console.fast = true;
        break;
      case Setting::Seed:
        options.run.seed = parseSeed(argument);
        if (!options.run.seed) {
          misuse("invalid argument '" + std::string(argument) +
                     "' for '--seed'; valid arguments are whole numbers from 0 to " +
                     std::string(kLargestSeed),
                 argument);
          return false;
        }
        break;
      case Setting::Calm:
        options.run.console.calm = true;
        break;
      case Setting::Log:
        options.logPath = std::string(argument);
        break;
      case Setting::DataDir:
        options.dataDirectory = std::string(argument);
        break;
      case Setting::UserData:
        options.userData = true;
        break;
      case Setting::TerminalGraphics:
        if (!isTerminalGraphicsMode(argument)) {
          misuse("invalid argument '" + std::string(argument) +
                     "' for '--terminal-graphics'; valid arguments are " + terminalGraphicsList(),
                 argument);
          return false;
        }
        options.terminalGraphics = std::string(argument);
        break;
    }
    switch (option.action) {
      case Action::Help:
        result_.text = helpText();
        return false;
      case Action::Version:
        result_.text = std::string(kVersion);
        return false;
      case Action::Run:
      case Action::Misuse:
        break;
    }
    return true;
  }

  // Options that make no sense together: two front ends, both places for
  // the files, an option of a conversation beside a memory command. The
  // first pair found, in the order given, is the one named.
  void noteConflicts(const Option& option) {
    if (option.frontEnd != FrontEnd::Automatic) {
      if (frontEndWord_.empty()) {
        frontEndWord_ = option.longName;
      } else if (result_.options.frontEnd != option.frontEnd) {
        given(option.longName, frontEndWord_);
      }
    }
    if (option.setting == Setting::DataDir) given(option.longName, userDataWord_);
    if (option.setting == Setting::UserData) given(option.longName, dataDirWord_);
    if (option.setting == Setting::DataDir) dataDirWord_ = option.longName;
    if (option.setting == Setting::UserData) userDataWord_ = option.longName;
    if (option.use == Use::Conversation) {
      given(option.longName, commandWord_);
      if (conversationWord_.empty()) conversationWord_ = option.longName;
    }
  }

  // `word` is given where `earlier` (when not empty) already was, and the
  // two cannot stand together.
  void given(std::string_view word, std::string_view earlier) {
    if (earlier.empty() || !conflict_.empty()) return;
    conflict_ = "cannot combine '" + std::string(earlier) + "' and '" + std::string(word) + "'";
  }

  const std::vector<std::string>& args_;
  std::size_t at_ = 0;
  CommandLine result_;
  // The first option of each kind given (empty: none yet), and the first
  // contradiction found.
  std::string_view frontEndWord_;
  std::string_view dataDirWord_;
  std::string_view userDataWord_;
  std::string_view conversationWord_;
  std::string_view commandWord_;
  std::string conflict_;
};

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& args) { return Parser(args).parse(); }

std::string misuseText(std::string_view reason) {
  return "brintle: " + std::string(reason) + "\n" + std::string(kTryHelp);
}

std::vector<std::string_view> longOptionNames() {
  std::vector<std::string_view> names;
  for (const Option& option : kOptions) names.push_back(option.longName);
  for (const auto& command : kMemoryCommands) names.push_back(command.longName);
  return names;
}

}  // namespace chat
