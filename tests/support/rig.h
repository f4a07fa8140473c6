// Everything one run needs, on the test device, for tests of the engine,
// the effects and the chat flow, and for the benchmarks and fuzz targets.
// The statement file lives in the current directory: use TempDir to run in a
// fresh one.
#pragma once

#include <filesystem>
#include <string>

#include "console/console.h"
#include "console/random.h"
#include "effects/thinking.h"
#include "engine/context.h"
#include "memory/statement_store.h"
#include "support/test_device.h"

namespace testing_support {

// A fresh temporary directory that is the current directory while it lives.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

struct Rig {
  TestDevice device;
  console::Console console;
  console::Random random{12345};
  effects::ThinkingDisplay display;
  memory::StatementStore store;
  engine::ChatContext context;
  engine::Services services{console, random, display, store};

  // Nothing set up: the records as main makes them, for a run from its
  // first step, with the console's settings of that run.
  struct FromTheStart {
    console::ConsoleSettings settings{};
  };
  explicit Rig(FromTheStart start) : console(device, device, start.settings) {}

  // The screen as the conversation has it: graphics set up, colour 6, text
  // window rows 19..25, and the user's name (and file name) set. A harness
  // that reads only text may leave the pixels out (in `settings`).
  explicit Rig(const std::string& name = "SAM",
               effects::SoundMode soundMode = effects::SoundMode::Off,
               console::ConsoleSettings settings = {})
      : console(device, device, settings) {
    console.clearScreen();
    console.setGraphicsScreen();
    console.setColor(6);
    console.setTextWindow(19, 25);
    context.userName = name;
    context.memoryFileName = name;
    context.soundMode = soundMode;
    store.fileName = name;
  }
};

}  // namespace testing_support
