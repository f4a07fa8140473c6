// The state of one run, and the services every part of the engine works
// through. One of each is made at start and lives until the program ends.
#pragma once

#include <array>
#include <string>

#include "console/console.h"
#include "console/random.h"
#include "effects/thinking.h"
#include "memory/statement_store.h"

namespace engine {

struct ChatContext {
  std::string userName;        // upper case, at most 8 characters
  std::string memoryFileName;  // the statement file's name: userName in UTF-8
  std::string fileNotice;      // a line about the file for standard error, shown at the end
  // Off until the menu is answered; nothing animates before that.
  effects::SoundMode soundMode = effects::SoundMode::Off;
  std::array<std::string, 6> recentStatements;  // slots 1..5; slot 0 unused
  int recentCount = 0;                          // 0..5
};

// The run's single console, generator, animation state and statement file.
struct Services {
  console::Console& console;
  console::Random& random;
  effects::ThinkingDisplay& display;
  memory::StatementStore& store;
};

}  // namespace engine
