// The program's entry: picks the front end, builds the one console and the
// run's records, and hands over to the chat flow. Every way out of the run
// unwinds back to here, so that each device restores its terminal or closes
// its window on every path.
#include <sys/time.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "chat/chat.h"
#include "chat/memory_command.h"
#include "chat/run_options.h"
#include "chat/session.h"
#include "console/console.h"
#include "console/random.h"
#include "devices/plain.h"
#include "devices/signals.h"
#include "devices/sound_out.h"
#include "devices/terminal.h"
#include "devices/transcript.h"
#include "devices/window.h"
#include "effects/thinking.h"
#include "engine/context.h"
#include "memory/statement_store.h"

namespace {

enum class FrontEnd { Automatic, Window, Terminal, Plain };

constexpr std::string_view kHelp =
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
    "                 there is a display); Alt+Enter or F11 toggles full screen\n"
    "  --terminal     draw the screen in this terminal, 80 x 25 at least (the\n"
    "                 default without a display)\n"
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
    "  --user-data    keep them in the user's data directory,\n"
    "                 $XDG_DATA_HOME/brintle (~/.local/share/brintle by\n"
    "                 default), made when missing; the desktop menu uses this\n"
    "\n"
    "Memory commands, beside the conversation (NAME as typed at the name\n"
    "question; none of them makes a file that is not there):\n"
    "  --list NAME    every statement stored under NAME: its number, a tab,\n"
    "                 its text             brintle --list sam\n"
    "  --export NAME  the statements alone, one a line, in UTF-8\n"
    "                                      brintle --export sam > sam.txt\n"
    "  --import NAME [FILE]\n"
    "                 each non-empty line of FILE (or standard input) stored\n"
    "                 as a statement; nothing is stored if a line is refused\n"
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
    "without an extension, readable by you alone, in the current directory\n"
    "(for example ./SAM) or the one --data-dir or --user-data names. Nothing\n"
    "else is stored.\n";

constexpr std::string_view kVersion =
    "brintle " BRINTLE_VERSION
    "\n"
    "Copyright (C) 2026 The Brintle developers.\n"
    "License MIT <https://opensource.org/licenses/MIT>: you are free to change\n"
    "and redistribute it. There is NO WARRANTY, to the extent permitted by law.\n";

constexpr std::string_view kTryHelp = "Try 'brintle --help' for more information.\n";

// What the command line asks for.
struct Options {
  enum class Action { Run, Help, Version, Misuse };
  Action action = Action::Run;
  FrontEnd frontEnd = FrontEnd::Automatic;
  std::optional<devices::terminal::Graphics> graphics;  // nothing: ask the terminal
  std::optional<std::string> logPath;                   // --log FILE
  chat::RunOptions run;
  std::optional<chat::MemoryCommand> command;  // a memory command instead of a run
  std::optional<std::string> dataDirectory;    // --data-dir DIR
  bool userData = false;                       // --user-data
};

// The memory commands: each takes a name, two of them an operand after it.
// clang-format off
constexpr struct {
  std::string_view longName;
  chat::MemoryCommandKind kind;
  bool operand;  // --import NAME [FILE], --forget NAME [N]
} kMemoryCommands[] = {
    // long name    command                              operand
    {"--list",      chat::MemoryCommandKind::list,       false},
    {"--export",    chat::MemoryCommandKind::exportAll,  false},
    {"--import",    chat::MemoryCommandKind::import,     true},
    {"--forget",    chat::MemoryCommandKind::forget,     true},
    {"--check",     chat::MemoryCommandKind::check,      false},
    {"--repair",    chat::MemoryCommandKind::repair,     false},
};
// clang-format on

// The settings an option sets beside the action and the front end.
enum class Setting { None, Fast, Seed, Log, Calm, TerminalGraphics, DataDir, UserData };

// The options, in the long and the short form (0: none), and what each does.
// clang-format off
constexpr struct {
  std::string_view longName;
  char shortName;
  Options::Action action;
  FrontEnd frontEnd;
  Setting setting;
  bool takesArgument;
} kOptions[] = {
    // long name             short action                    front end             setting                    argument
    {"--window",           0,     Options::Action::Run,     FrontEnd::Window,     Setting::None,             false},
    {"--terminal",         0,     Options::Action::Run,     FrontEnd::Terminal,   Setting::None,             false},
    {"--plain",            0,     Options::Action::Run,     FrontEnd::Plain,      Setting::None,             false},
    {"--fast",             0,     Options::Action::Run,     FrontEnd::Automatic,  Setting::Fast,             false},
    {"--seed",             0,     Options::Action::Run,     FrontEnd::Automatic,  Setting::Seed,             true},
    {"--log",              0,     Options::Action::Run,     FrontEnd::Automatic,  Setting::Log,              true},
    {"--calm",             0,     Options::Action::Run,     FrontEnd::Automatic,  Setting::Calm,             false},
    {"--terminal-graphics", 0,    Options::Action::Run,     FrontEnd::Automatic,  Setting::TerminalGraphics, true},
    {"--data-dir",         0,     Options::Action::Run,     FrontEnd::Automatic,  Setting::DataDir,          true},
    {"--user-data",        0,     Options::Action::Run,     FrontEnd::Automatic,  Setting::UserData,         false},
    {"--help",             'h',   Options::Action::Help,    FrontEnd::Automatic,  Setting::None,             false},
    {"--version",          'V',   Options::Action::Version, FrontEnd::Automatic,  Setting::None,             false},
};
// clang-format on

void writeOut(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

// Reads the command line as GNU programs do: long options, their short
// forms (which may be bundled, -hV), and --help or --version acting where
// they stand. A misuse is reported on standard error, followed by the hint
// to --help.
Options parseOptions(int argc, char** argv) {
  Options options;
  auto misuse = [&options](const std::string& message) {
    writeOut(stderr, "brintle: " + message + "\n");
    writeOut(stderr, kTryHelp);
    options.action = Options::Action::Misuse;
    return options;
  };
  // One option found, with its argument if it takes one: true when the
  // parse goes on.
  auto apply = [&options, &misuse](const auto& option, std::string_view argument) {
    options.action = option.action;
    if (option.frontEnd != FrontEnd::Automatic) options.frontEnd = option.frontEnd;
    switch (option.setting) {
      case Setting::None:
        break;
      case Setting::Fast:
        options.run.console.fast = true;
        break;
      case Setting::Seed:
        options.run.seed = chat::parseSeed(argument);
        if (!options.run.seed) {
          misuse("invalid argument '" + std::string(argument) +
                 "' for '--seed'; valid arguments are whole numbers from 0 to "
                 "18446744073709551615");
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
        options.graphics = devices::terminal::graphicsNamed(argument);
        if (!options.graphics) {
          misuse("invalid argument '" + std::string(argument) +
                 "' for '--terminal-graphics'; valid arguments are cells, halves, sixel, kitty");
          return false;
        }
        break;
    }
    return option.action == Options::Action::Run;
  };
  bool optionsEnded = false;  // after "--" every argument is an operand
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && arg.size() > 2 && arg.substr(0, 2) == "--") {
      std::size_t equals = arg.find('=');
      std::string_view name = arg.substr(0, equals);
      bool isCommand = false;
      for (const auto& command : kMemoryCommands) {
        if (command.longName != arg) continue;
        isCommand = true;
        if (options.command) return misuse("one memory command at a time");
        if (i + 1 == argc) return misuse("option '" + std::string(arg) + "' requires a name");
        options.command = chat::MemoryCommand{command.kind, argv[++i], std::nullopt};
        // The optional operand: what follows the name, unless an option.
        if (command.operand && i + 1 < argc &&
            (argv[i + 1][0] != '-' || std::string_view(argv[i + 1]) == "-")) {
          options.command->operand = argv[++i];
        }
      }
      if (isCommand) continue;
      bool known = false;
      for (const auto& option : kOptions) {
        if (option.longName != name) continue;
        std::string_view argument;
        if (equals != std::string_view::npos) {
          if (!option.takesArgument) {
            return misuse("option '" + std::string(name) + "' doesn't allow an argument");
          }
          argument = arg.substr(equals + 1);
        } else if (option.takesArgument) {
          if (i + 1 == argc)
            return misuse("option '" + std::string(name) + "' requires an argument");
          argument = argv[++i];
        }
        known = true;
        if (!apply(option, argument)) return options;
      }
      if (!known) return misuse("unrecognized option '" + std::string(arg) + "'");
    } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
      for (char letter : arg.substr(1)) {
        bool known = false;
        for (const auto& option : kOptions) {
          if (option.shortName == 0 || option.shortName != letter) continue;
          known = true;
          if (!apply(option, {})) return options;
        }
        if (!known) return misuse(std::string("invalid option -- '") + letter + "'");
      }
    } else {
      return misuse("extra operand '" + std::string(arg) + "'");
    }
  }
  return options;
}

// The front end the options ask for, or else the one this place has: plain
// lines when standard input or output is not a terminal; otherwise the
// window where one opens, else the terminal (Automatic).
FrontEnd chosenFrontEnd(const Options& options) {
  if (options.frontEnd == FrontEnd::Automatic && !devices::stdioIsTerminal()) {
    return FrontEnd::Plain;
  }
  return options.frontEnd;
}

// What standard error says of a failure that stopped a run: the file and
// the reason, below the message the screen (or the plain output) showed.
void reportFailure(const chat::RunOutcome& outcome) {
  if (outcome.failure.empty()) return;
  const std::string& line = outcome.failureDetail.empty() ? outcome.failure : outcome.failureDetail;
  writeOut(stderr, "brintle: " + line + "\n");
}

// A run on the plain line stream, where a failure's message is already in
// the output and standard error adds its detail.
int runPlain(const Options& options) {
  std::unique_ptr<devices::SoundOut> sound = devices::silentSpeaker();
  std::unique_ptr<console::Device> device = devices::openPlain();
  chat::RunOutcome outcome = chat::runSession(*device, *sound, options.run);
  if (!outcome.notice.empty()) writeOut(stderr, "brintle: " + outcome.notice + "\n");
  reportFailure(outcome);
  return outcome.status;
}

// The device of a window or a terminal, and the speaker it sounds with.
struct ScreenDevice {
  std::unique_ptr<devices::SoundOut> sound;
  std::unique_ptr<console::Device> device;
};

// Opens the window or the terminal `frontEnd` names; Automatic: the window
// where one opens, else the terminal. Nothing, with the reason on standard
// error, when the one asked for cannot be used.
std::optional<ScreenDevice> openScreen(FrontEnd frontEnd, const Options& options) {
  ScreenDevice screen;
  screen.sound = devices::openSpeaker();
  if (frontEnd == FrontEnd::Window || frontEnd == FrontEnd::Automatic) {
    screen.device = devices::openWindow(*screen.sound);
    if (!screen.device && frontEnd == FrontEnd::Window) {
      writeOut(stderr, "brintle: no window can be opened here (no display); try --terminal\n");
      return std::nullopt;
    }
  }
  if (!screen.device) {
    screen.device = devices::openTerminal(*screen.sound, options.graphics);
    if (!screen.device) {
      writeOut(stderr, "brintle: cannot use this terminal; try --plain\n");
      return std::nullopt;
    }
  }
  return screen;
}

// A run in the window or the terminal, with its transcript in `logFile`
// when one is open. What went wrong is repeated on standard error once the
// screen is gone.
int runOnScreen(FrontEnd frontEnd, const Options& options, devices::TranscriptFile& logFile) {
  std::optional<ScreenDevice> screen = openScreen(frontEnd, options);
  if (!screen) return 1;
  std::unique_ptr<devices::Transcript> transcript;
  if (logFile.fd >= 0) {
    transcript = std::make_unique<devices::Transcript>(*screen->device, logFile.fd);
    logFile.fd = -1;  // the transcript closes it
  }
  chat::RunOutcome outcome =
      chat::runSession(transcript ? *transcript : *screen->device, *screen->sound, options.run);
  std::string logFailure = transcript ? transcript->failure() : std::string();
  transcript.reset();
  // The window is closed and the terminal restored before the failure is
  // repeated where it stays readable.
  screen->device.reset();
  if (!outcome.notice.empty()) writeOut(stderr, "brintle: " + outcome.notice + "\n");
  reportFailure(outcome);
  if (!logFailure.empty()) {
    writeOut(stderr, "brintle: the log file '" + *options.logPath +
                         "' could not be written to the end: " + logFailure + "\n");
  }
  return outcome.status;
}

// Where the statement files live: the working directory unless an option
// names another. False, with the reason on standard error, when that one
// cannot be used.
bool findStoreDirectory(Options& options) {
  if (options.userData) {
    const chat::DataDirectory user = chat::userDataDirectory();
    if (!user.problem.empty()) {
      writeOut(stderr, "brintle: " + user.problem + "\n");
      return false;
    }
    options.run.dataDirectory = user.path;
  }
  if (options.dataDirectory) {
    if (const std::string problem = chat::dataDirectoryProblem(*options.dataDirectory);
        !problem.empty()) {
      writeOut(stderr, "brintle: " + problem + "\n");
      return false;
    }
    options.run.dataDirectory = *options.dataDirectory;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Every front end ends by a signal the same way, with the terminal put
  // back; a file size limit shows as "Disk full".
  devices::endRunOnSignals();
  Options options = parseOptions(argc, argv);
  switch (options.action) {
    case Options::Action::Help:
      writeOut(stdout, kHelp);
      return 0;
    case Options::Action::Version:
      writeOut(stdout, kVersion);
      return 0;
    case Options::Action::Misuse:
      return 2;
    case Options::Action::Run:
      break;
  }
  if (!findStoreDirectory(options)) return 2;
  if (options.command) return chat::runMemoryCommand(*options.command, options.run.dataDirectory);
  const FrontEnd frontEnd = chosenFrontEnd(options);
  if (frontEnd == FrontEnd::Terminal && !devices::terminalFrontEndBuilt()) {
    writeOut(stderr, "brintle: this build has no terminal front end; use the window or --plain\n");
    return 2;
  }
  if (options.logPath && frontEnd == FrontEnd::Plain) {
    writeOut(stderr,
             "brintle: --log is for the window and the terminal; plain output already is the "
             "log\n");
    writeOut(stderr, kTryHelp);
    return 2;
  }
  // The transcript's file is opened before any screen is taken over, so that
  // a file that cannot be opened is reported where it can be read.
  devices::TranscriptFile logFile;
  if (options.logPath) {
    logFile = devices::openTranscriptFile(*options.logPath);
    if (logFile.fd < 0) {
      writeOut(stderr, "brintle: " + logFile.failure + "\n");
      return 1;
    }
  }

  try {
    if (frontEnd == FrontEnd::Plain) return runPlain(options);
    return runOnScreen(frontEnd, options, logFile);
  } catch (const std::exception& error) {
    writeOut(stderr, std::string("brintle: ") + error.what() + "\n");
    return 1;
  }
}
