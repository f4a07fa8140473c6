// The browser edition's entry: the page's address options come in as
// arguments, the web device, speaker and file guard are made, and the run
// goes as it goes on the desktop. The page learns how it ended.
#include <sys/stat.h>
#include <unistd.h>

#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "chat/run_options.h"
#include "chat/session.h"
#include "devices/web.h"
#include "memory/statement_store.h"

namespace {

// The statement files are brought here, one at a time, for the length of
// one store operation.
constexpr const char* kFilesDirectory = "/memory";

// The address's options as the page passes them: `--fast` for ?fast,
// `--seed N` for ?seed=N, `--calm` for ?calm. A seed that is no seed ends
// the session before it starts, as the desktop program's usage error does.
chat::RunOptions readOptions(int argc, char** argv) {
  chat::RunOptions options;
  for (int i = 1; i < argc; ++i) {
    std::string_view option = argv[i];
    if (option == "--fast") {
      options.console.fast = true;
    } else if (option == "--calm") {
      options.console.calm = true;
    } else if (option == "--seed" && i + 1 < argc) {
      options.seed = chat::parseSeed(argv[++i]);
      if (!options.seed) {
        throw std::invalid_argument(std::string("?seed=") + argv[i] +
                                    " is no seed: give a whole number from 0 to "
                                    "18446744073709551615");
      }
    }
  }
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  chat::RunOutcome outcome;
  try {
    chat::RunOptions options = readOptions(argc, argv);
    ::mkdir(kFilesDirectory, 0700);
    if (::chdir(kFilesDirectory) != 0) throw std::runtime_error("no directory for the files");
    std::unique_ptr<devices::SoundOut> sound = devices::openWebSpeaker();
    std::unique_ptr<console::Device> page = devices::openWebPage(*sound);
    std::unique_ptr<memory::FileGuard> files = devices::openWebFiles();
    outcome = chat::runSession(*page, *sound, options, files.get());
  } catch (const std::exception& error) {
    outcome.status = 1;
    outcome.failure = error.what();
  }
  devices::webRunEnded(outcome.status, outcome.failure.c_str());
  return outcome.status;
}
