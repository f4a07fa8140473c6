#include "chat/session.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "chat/chat.h"
#include "console/codepage.h"
#include "console/console.h"
#include "console/random.h"
#include "effects/thinking.h"
#include "engine/context.h"
#include "platform/clock.h"
#include "platform/directories.h"

namespace chat {
namespace {

// `utf8` in the console's code page, a character it cannot show as '?'.
std::string shown(std::string_view utf8) {
  std::string text;
  while (std::optional<char32_t> c = console::decodeUtf8(utf8)) {
    text += static_cast<char>(console::fromUnicode(*c).value_or('?'));
  }
  return text;
}

// Below the failure's message: its reason (what standard error says of it),
// where the files are kept, and, for files kept where the program was
// started, that --user-data keeps them in the user's own folder; then a
// key, for the window not to close before the user has read it.
void explainFailure(console::Console& console, const RunOptions& options,
                    const std::string& detail) {
  std::string place = "the directory " + options.dataDirectory;
  if (options.dataDirectory.empty()) {
    const platform::Result<std::string> current = platform::currentDirectory();
    place = current ? "the directory " + current.value() : "the folder it was started in";
  }
  console.printLine();
  console.printLine(shown(detail));
  console.printLine(shown("Brintle keeps its files in " + place + "."));
  // A lock another run holds says nothing of the folder.
  if (options.dataDirectory.empty() && detail.find("held by") == std::string::npos) {
    console.printLine("If Brintle may not write there, brintle --user-data (or the installed");
    console.printLine("shortcut) keeps them in your own folder.");
  }
  console.printLine();
  console.printText("Tap a key to close >>>");
  try {
    console.waitForKey();
  } catch (const console::QuitRequested&) {
    // The window closed: read, or not, it is gone.
  }
}

}  // namespace

RunOutcome runSession(console::Device& device, console::Speaker& speaker, const RunOptions& options,
                      memory::FileGuard* files) {
  console::Console console(device, speaker, options.console);
  console::Random random;  // seeded by the start-up, its first step
  const std::uint64_t seed = options.seed.value_or(platform::microsecondsOfDay());
  effects::ThinkingDisplay display;
  memory::StatementStore store;
  store.guard = files;
  store.directory = options.dataDirectory;
  store.log = options.log;
  engine::ChatContext context;
  engine::Services services{console, random, display, store};
  RunOutcome outcome;
  try {
    runProgram(services, context, seed);
  } catch (const EndOfRun& end) {
    outcome.status = end.exitStatus;
    outcome.failure = end.failure;
    outcome.failureDetail = end.detail;
    if (options.explainFailure && device.interactive() && !end.failure.empty()) {
      explainFailure(console, options, end.detail);
    }
  } catch (const console::QuitRequested& quit) {
    outcome.status = quit.exitStatus;
  }
  memory::closeStatementFile(store);
  console.finish();
  outcome.notice = context.fileNotice;
  return outcome;
}

}  // namespace chat
