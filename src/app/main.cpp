// The program's entry: picks the front end, builds the one console and the
// run's records, and hands over to the chat flow. Every way out of the run
// unwinds back to here, so that each device restores its terminal or closes
// its window on every path.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/run_log.h"
#include "chat/chat.h"
#include "chat/command_line.h"
#include "chat/command_runner.h"
#include "chat/data_directory.h"
#include "chat/output.h"
#include "chat/run_options.h"
#include "chat/session.h"
#include "console/console.h"
#include "console/random.h"
#include "devices/plain/plain.h"
#include "devices/shared/sdl_library.h"
#include "devices/shared/sdl_speaker.h"
#include "devices/shared/transcript.h"
#include "devices/terminal/terminal.h"
#include "devices/window/window.h"
#include "effects/thinking.h"
#include "engine/context.h"
#include "memory/statement_store.h"
#include "platform/signals.h"
#include "platform/standard_streams.h"

namespace {

using chat::FrontEnd;
using chat::writeOut;
using Options = chat::CommandLineOptions;

// The front end the options ask for, or else the one this place has: plain
// lines when standard input or output is not a terminal, or one that takes
// no escape sequences (TERM unset, empty or dumb); otherwise the window where
// one opens, else the terminal (Automatic).
FrontEnd chosenFrontEnd(const Options& options) {
  if (options.frontEnd == FrontEnd::Automatic &&
      (!devices::stdioIsTerminal() || !devices::terminalUnfit().empty())) {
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
  bool lessMotion = false;  // the window's desktop asks for less motion
};

// Opens the window or the terminal `frontEnd` names; Automatic: the window
// where one opens, else the terminal. Nothing, with the reason on standard
// error, when the one asked for cannot be used.
std::optional<ScreenDevice> openScreen(FrontEnd frontEnd, const Options& options) {
  ScreenDevice screen;
  screen.sound = devices::openSpeaker();
  if (frontEnd == FrontEnd::Window ||
      (frontEnd == FrontEnd::Automatic && devices::displayMayBeHere())) {
    std::unique_ptr<devices::WindowDevice> window = devices::openWindow(*screen.sound);
    if (window) screen.lessMotion = window->desktopAsksForLessMotion();
    screen.device = std::move(window);
    // Without the library the window is never there; the automatic choice
    // takes the terminal as it does without a display.
    if (const std::string& missing = devices::sdl::load();
        !missing.empty() && frontEnd == FrontEnd::Window) {
      writeOut(stderr, "brintle: the window needs the SDL2 library, which cannot be loaded (" +
                           missing + "); try --terminal\n");
      return std::nullopt;
    }
    if (!screen.device && frontEnd == FrontEnd::Window) {
      writeOut(stderr, "brintle: no window can be opened here (no display); try --terminal\n");
      return std::nullopt;
    }
  }
  if (!screen.device) {
    // The command line takes only the modes the terminal has names for.
    std::optional<devices::terminal::Graphics> graphics;
    if (options.terminalGraphics)
      graphics = devices::terminal::graphicsNamed(*options.terminalGraphics);
    screen.device = devices::openTerminal(*screen.sound, graphics);
    if (!screen.device) {
      writeOut(stderr, "brintle: cannot use this terminal; try --plain\n");
      return std::nullopt;
    }
  }
  return screen;
}

// A run in the window or the terminal, with its transcript in `log` when
// one is open. What went wrong is repeated on standard error once the
// screen is gone.
int runOnScreen(FrontEnd frontEnd, const Options& options, platform::Descriptor log) {
  std::optional<ScreenDevice> screen = openScreen(frontEnd, options);
  if (!screen) return 1;
  std::unique_ptr<devices::Transcript> transcript;
  if (log.valid())
    transcript = std::make_unique<devices::Transcript>(*screen->device, std::move(log));
  // The desktop's wish for less motion counts as --calm unless the command
  // line decided.
  chat::RunOptions run = options.run;
  if (!options.calmChosen && screen->lessMotion) run.console.calm = true;
  // A window or a terminal shows why a run stopped, and waits for a key.
  run.explainFailure = true;
  chat::RunOutcome outcome =
      chat::runSession(transcript ? *transcript : *screen->device, *screen->sound, run);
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
    // A file that could not be written makes the run a failure; a run that
    // ended otherwise (Ctrl+C, a signal, another failure) keeps its status.
    if (outcome.status == 0) return 1;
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
  chat::CommandLine line = chat::parseCommandLine(platform::programArguments(argc, argv));
  // The help and the version, plain ASCII, have no need of the hundred
  // system calls that setting up the signals takes.
  if (line.action == chat::CommandLine::Action::Help ||
      line.action == chat::CommandLine::Action::Version) {
    writeOut(stdout, line.text);
    return line.status;
  }
  // Every front end ends by a signal the same way, with the terminal put
  // back; a file size limit shows as "Disk full", in a memory command too.
  if (line.action == chat::CommandLine::Action::Run && line.options.command) {
    platform::endCommandOnSignals();
  } else {
    platform::endRunOnSignals();
  }
  if (line.action == chat::CommandLine::Action::Misuse) {
    writeOut(stderr, line.text);
    return line.status;
  }
  Options& options = line.options;
  if (!findStoreDirectory(options)) return 2;
  if (options.command) {
    const chat::StatementPlace place = options.userData        ? chat::StatementPlace::UserData
                                       : options.dataDirectory ? chat::StatementPlace::Given
                                                               : chat::StatementPlace::Current;
    return chat::runMemoryCommand(*options.command, options.run.dataDirectory, place);
  }
  const FrontEnd frontEnd = chosenFrontEnd(options);
  if (frontEnd == FrontEnd::Terminal && !devices::terminalFrontEndBuilt()) {
    writeOut(stderr, "brintle: this build has no terminal front end; use the window or --plain\n");
    return 2;
  }
  if (const std::string unfit = devices::terminalUnfit();
      frontEnd == FrontEnd::Terminal && !unfit.empty()) {
    writeOut(stderr, "brintle: " + unfit +
                         ": this terminal would show the screen's escape sequences as text; "
                         "use --plain, or set TERM to the terminal's type\n");
    return 1;
  }
  if (options.logPath && frontEnd == FrontEnd::Plain) {
    writeOut(stderr, chat::misuseText("--log is for the window and the terminal; plain output "
                                      "already is the log"));
    return 2;
  }
  // The transcript's file is opened before any screen is taken over, so that
  // a file that cannot be opened is reported where it can be read.
  platform::Descriptor log;
  if (options.logPath) {
    app::RunLog opened = app::openRunLog(*options.logPath, options.run.dataDirectory);
    if (!opened.fd.valid()) {
      writeOut(stderr, opened.refusal);
      return 1;
    }
    // A new log is never taken as a statement file by the name question.
    options.run.log = opened.identity;
    log = std::move(opened.fd);
  }

  try {
    if (frontEnd == FrontEnd::Plain) return runPlain(options);
    return runOnScreen(frontEnd, options, std::move(log));
  } catch (const std::exception& error) {
    writeOut(stderr, std::string("brintle: ") + error.what() + "\n");
    return 1;
  }
}
