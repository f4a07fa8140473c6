// One whole run on a front end's device and speaker, as every entry of the
// program (the desktop main and the browser edition's) starts it.
#pragma once

#include <string>

#include "chat/run_options.h"
#include "console/device.h"
#include "console/speaker.h"
#include "memory/statement_store.h"

namespace chat {

// How a run ended.
struct RunOutcome {
  int status = 0;
  std::string failure;        // the message of a failure that stopped it, or empty
  std::string failureDetail;  // what standard error says of that failure (EndOfRun::detail)
  std::string notice;         // a line about the statement file, for the user at the end
};

// Makes the run's console, generator, animation state, statement store and
// context, runs the program to its end (the closing screen, a failure of the
// statement file, or the user quitting from the device) and closes the file.
// The generator starts from `options.seed`, else from the time of day.
// `files`, when given, guards every operation on the statement file.
RunOutcome runSession(console::Device& device, console::Speaker& speaker, const RunOptions& options,
                      memory::FileGuard* files = nullptr);

}  // namespace chat
