#include "chat/session.h"

#include <cstdint>

#include "chat/chat.h"
#include "console/console.h"
#include "console/random.h"
#include "effects/thinking.h"
#include "engine/context.h"
#include "platform/clock.h"

namespace chat {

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
  } catch (const console::QuitRequested& quit) {
    outcome.status = quit.exitStatus;
  }
  memory::closeStatementFile(store);
  console.finish();
  outcome.notice = context.fileNotice;
  return outcome;
}

}  // namespace chat
