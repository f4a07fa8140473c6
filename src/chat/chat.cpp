#include "chat/chat.h"

#include <cctype>
#include <optional>
#include <string>

#include "chat/names.h"
#include "console/codepage.h"
#include "effects/thinking.h"
#include "engine/association.h"
#include "engine/dispatcher.h"
#include "engine/input.h"
#include "engine/utterance.h"
#include "memory/statement_store.h"
#include "platform/files.h"

namespace chat {

namespace {

constexpr int kReturningAt = 5;  // stored statements for the returning greeting
constexpr int kStartAnimations = 10;
constexpr int kRecallOneIn = 7;

void animate(engine::Services& services, const engine::ChatContext& context) {
  effects::animateThinking(services.console, services.random, services.display, context.soundMode);
}

// The thinking-sounds menu's answers: 1 for on, 2 for off; any other
// number asks again.
std::optional<effects::SoundMode> soundModeOfChoice(int choice) {
  if (choice == 1) return effects::SoundMode::On;
  if (choice == 2) return effects::SoundMode::Off;
  return std::nullopt;
}

void emptyLines(console::Console& console, int count) {
  for (int i = 0; i < count; ++i) console.printLine();
}

}  // namespace

void setUpConversationScreen(console::Console& console) {
  console.clearScreen();
  console.setGraphicsScreen();
  console.setColor(6);
  console.setTextWindow(19, 25);
  console.moveCursor(23, 1);
  console.printLine("");
}

void startUp(engine::Services& services, engine::ChatContext& context, std::uint64_t seed) {
  console::Console& console = services.console;

  // The screen, and the run's only seeding.
  console.clearScreen();
  services.random.reseed(seed);
  console.setGraphicsScreen();
  console.setColor(6);

  // The offer of instructions: any answer beginning with Y.
  console.printText("Would you like instructions (Y/N)");
  std::string answer = console::toUpper(console.askLine(""));
  if (!answer.empty() && answer[0] == 'Y') showInstructions(console);

  // The thinking-sounds menu, repeated below itself until 1 or 2.
  console.clearScreen();
  console.setColor(6);
  for (;;) {
    console.printLine("Thinking sounds:");
    console.printLine("(1) On");
    console.printLine("(2) Off");
    if (std::optional<effects::SoundMode> mode = soundModeOfChoice(console.askNumber(""))) {
      context.soundMode = *mode;
      // The sound device opens while the screen is set up, not in the
      // middle of the first animation's tones.
      if (*mode == effects::SoundMode::On) console.prepareSound();
      break;
    }
  }

  // The conversation screen: text in rows 19..25, the animation above.
  setUpConversationScreen(console);
  context.recentCount = 0;

  // The start-up messages and their thirty animations.
  const char* const messages[] = {
      "Initializing Brintle AI - Mode: TALK/THINK:",
      "Initializing cognitive feedback nodes.",
      "Activating pattern recognition linked lists.",
  };
  for (const char* message : messages) {
    console.printLine(message);
    for (int i = 0; i < kStartAnimations; ++i) animate(services, context);
  }
  console.printLine("Failsafe test passed! Ready to recieve input.");
  console.printLine("");

  // The name question, asked until a name can be used.
  NameCheck check;
  for (;;) {
    check =
        checkName(console.askLine("PLEASE ENTER YOUR NAME. <8 DIGITS"), services.store.directory);
    // The run's log is never a statement file: a name whose file it would
    // be, or the new file of a rewrite of it, is asked again.
    if (check.accepted && services.store.log &&
        (memory::namesFile(services.store.directory, check.fileName, *services.store.log) ||
         memory::namesFile(services.store.directory, memory::temporaryName(check.fileName),
                           *services.store.log))) {
      check.accepted = false;
      check.refusal = std::string(kNameCannotBeUsed);
    }
    if (check.accepted) break;
    console.printLine(check.refusal);
  }
  emptyLines(console, 2);
  context.userName = check.name;
  const FileNameChoice choice = chooseFileName(check, services.store.directory);
  context.memoryFileName = choice.fileName;
  context.fileNotice = choice.notice;
  services.store.fileName = context.memoryFileName;
  // What a memory command cut off before its rename left beside the file.
  memory::clearLeftovers(services.store);
  console.setColor(6);
}

void greet(engine::Services& services, engine::ChatContext& context) {
  console::Console& console = services.console;
  int stored = memory::countStatements(services.store) - 1;
  if (stored < kReturningAt) {
    emptyLines(console, 4);
    console.printLine("HELLO " + context.userName + ". COULD YOU ENTER A FEW STATEMENTS");
    console.printLine("ABOUT THE NEW PROBLEM AT HAND? THIS WILL GIVE ME");
    console.printLine("SOMETHING TO BEGIN WITH.");
    return;
  }
  // The recollection stands above the greeting that names it.
  engine::RecallResult recalled = engine::recallStatement(services, context);
  emptyLines(console, 5);
  console.printLine("HELLO AGAIN, " + context.userName + ".");
  console.printLine("I HAVE BEEN THINKING OVER OUR LAST DISCUSSION AND");
  console.printLine("WOULD LIKE TO BUILD ON A STATEMENT YOU MADE EARLIER.");
  console.printLine("REMEMBER SAYING THAT " + recalled.recalledText + "?");
  console.printLine("I THINK WE SHOULD CONTINUE ON THIS POINT.");
}

void conversationCycle(engine::Services& services, engine::ChatContext& context, bool first) {
  if (!first) {
    animate(services, context);
    if (services.random.oneOf(kRecallOneIn) == 1) engine::recallStatement(services, context);
  }
  engine::Utterance utterance;
  if (!engine::acceptInput(services, context, utterance)) return;
  if (engine::dispatchReply(services, context, utterance) == engine::DispatchOutcome::Goodbye) {
    farewell(services, context);
  }
}

void farewell(engine::Services& services, engine::ChatContext& context) {
  console::Console& console = services.console;
  emptyLines(console, 3);
  console.printLine("IT WAS A PLEASURE HELPING YOU, " + context.userName + ".");
  console.printLine("I LOOK FORWARD TO OUR NEXT CHAT.");
  memory::closeStatementFile(services.store);
  console.printLine();
  console.sleepSeconds(4);
  closingScreen(console, services.store);
}

namespace {

// `text` as one word for a shell: as it is when it holds nothing the shell
// would take apart, else in single quotes.
std::string shellWord(const std::string& text) {
  bool plain = !text.empty();
  for (char c : text) {
    auto b = static_cast<unsigned char>(c);
    if (!(std::isalnum(b) || b == '.' || b == '_' || b == '-' || b == '/' || b >= 0x80)) {
      plain = false;
    }
  }
  if (plain) return text;
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

}  // namespace

std::string failureDetail(const memory::StatementStore& store, const std::string& userName,
                          const memory::StoreError& failure) {
  std::string line = platform::pathOf(store.directory, store.fileName) + ": ";
  line += failure.reason().empty() ? std::string(failure.what()) : failure.reason();
  if (std::string_view(failure.what()) == memory::kBadRecordLength && !userName.empty()) {
    std::string place =
        store.directory.empty() ? std::string() : "--data-dir " + shellWord(store.directory) + " ";
    std::string name = shellWord(console::toUtf8(userName));
    line += "; 'brintle " + place + "--check " + name + "' shows the damaged records, 'brintle " +
            place + "--repair " + name + "' keeps the whole ones";
  }
  for (char& c : line) {
    auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) c = '?';
  }
  return line;
}

void runProgram(engine::Services& services, engine::ChatContext& context, std::uint64_t seed) {
  try {
    startUp(services, context, seed);
    greet(services, context);
    conversationCycle(services, context, true);
    for (;;) conversationCycle(services, context, false);
  } catch (const memory::StoreError& failure) {
    // A failure of the statement file stops the run: its message on the
    // screen, a moment to read it, and a non-zero exit status.
    console::Console& console = services.console;
    if (console.cursorColumn() != 1) console.printLine();
    console.printLine(failure.what());
    if (console.device().interactive()) console.sleepSeconds(5);
    throw EndOfRun{1, failure.what(), failureDetail(services.store, context.userName, failure)};
  }
}

}  // namespace chat
