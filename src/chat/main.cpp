// The program's entry: picks the front end, builds the one console and the
// run's records, and hands over to the chat flow. Every way out of the run
// unwinds back to here, so that each device restores its terminal or closes
// its window on every path.
#include <sys/time.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "chat/chat.h"
#include "console/console.h"
#include "console/random.h"
#include "devices/plain.h"
#include "devices/speaker.h"
#include "devices/terminal.h"
#include "devices/window.h"
#include "effects/thinking.h"
#include "engine/context.h"
#include "memory/statement_store.h"

namespace {

enum class FrontEnd { Automatic, Window, Terminal, Plain };

constexpr std::string_view kUsage =
    "usage: brintle [--window | --terminal | --plain | --help | --version]\n";

constexpr std::string_view kHelp =
    "brintle - the thought organizer\n"
    "\n"
    "Type one sentence at a time about a problem; Brintle answers, turns your\n"
    "words back to you, and remembers what you said under your name.\n"
    "\n"
    "usage: brintle [--window | --terminal | --plain | --help | --version]\n"
    "\n"
    "  --window    show the 640 x 350 screen in a window (the default where\n"
    "              there is a display); Alt+Enter or F11 toggles full screen\n"
    "  --terminal  draw the screen in this terminal, 80 x 25 at least (the\n"
    "              default without a display)\n"
    "  --plain     plain lines on standard input and output, for pipes and\n"
    "              screen readers (the default when either is not a terminal)\n"
    "  --help      show this text\n"
    "  --version   show the version\n"
    "\n"
    "F8 mutes and unmutes all sound in the window and the terminal.\n"
    "\n"
    "Files: for every name typed at the start, Brintle keeps the statements\n"
    "you made under it in a file named by the name in capitals, without an\n"
    "extension, in the current directory (for example ./SAM). Nothing else\n"
    "is stored.\n";

void writeOut(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

std::uint64_t timeOfDaySeed() {
  timeval now{};
  gettimeofday(&now, nullptr);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000000u +
         static_cast<std::uint64_t>(now.tv_usec);
}

struct Outcome {
  int status = 0;
  std::string failure;
};

Outcome run(console::Device& device, console::Speaker& speaker) {
  console::Console console(device, speaker);
  console::Random random(timeOfDaySeed());
  effects::ThinkingDisplay display;
  memory::StatementStore store;
  engine::ChatContext context;
  engine::Services services{console, random, display, store};
  Outcome outcome;
  try {
    chat::runProgram(services, context, timeOfDaySeed());
  } catch (const chat::EndOfRun& end) {
    outcome.status = end.exitStatus;
    outcome.failure = end.failure;
  } catch (const console::QuitRequested& quit) {
    outcome.status = quit.exitStatus;
  }
  memory::closeStatementFile(store);
  console.finish();
  return outcome;
}

}  // namespace

int main(int argc, char** argv) {
  // A file size limit must show as "Disk full", not kill the program with the
  // statement file half written.
  std::signal(SIGXFSZ, SIG_IGN);
  FrontEnd frontEnd = FrontEnd::Automatic;
  if (argc > 2) {
    writeOut(stderr, kUsage);
    return 2;
  }
  if (argc == 2) {
    std::string_view option = argv[1];
    if (option == "--help") {
      writeOut(stdout, kHelp);
      return 0;
    }
    if (option == "--version") {
      writeOut(stdout, "brintle " BRINTLE_VERSION "\n");
      return 0;
    }
    if (option == "--window") {
      frontEnd = FrontEnd::Window;
    } else if (option == "--terminal") {
      frontEnd = FrontEnd::Terminal;
    } else if (option == "--plain") {
      frontEnd = FrontEnd::Plain;
    } else {
      writeOut(stderr, kUsage);
      return 2;
    }
  }

  if (frontEnd == FrontEnd::Automatic && !devices::stdioIsTerminal()) frontEnd = FrontEnd::Plain;

  try {
    if (frontEnd == FrontEnd::Plain) {
      std::unique_ptr<devices::SoundOut> sound = devices::silentSpeaker();
      std::unique_ptr<console::Device> device = devices::openPlain();
      return run(*device, *sound).status;  // a failure is already on standard output
    }
    std::unique_ptr<devices::SoundOut> sound = devices::openSpeaker();
    std::unique_ptr<console::Device> device;
    if (frontEnd == FrontEnd::Window || frontEnd == FrontEnd::Automatic) {
      device = devices::openWindow(*sound);
      if (!device && frontEnd == FrontEnd::Window) {
        writeOut(stderr, "brintle: no window can be opened here (no display); try --terminal\n");
        return 1;
      }
    }
    if (!device) {
      device = devices::openTerminal(*sound);
      if (!device) {
        writeOut(stderr, "brintle: cannot use this terminal; try --plain\n");
        return 1;
      }
    }
    Outcome outcome = run(*device, *sound);
    // The window is closed and the terminal restored before the failure is
    // repeated where it stays readable.
    device.reset();
    if (!outcome.failure.empty()) writeOut(stderr, "brintle: " + outcome.failure + "\n");
    return outcome.status;
  } catch (const std::exception& error) {
    writeOut(stderr, std::string("brintle: ") + error.what() + "\n");
    return 1;
  }
}
