// The browser edition's entry: the page's address options come in as
// arguments, the web device, speaker and file guard are made, and the run
// goes as it goes on the desktop, its transcript kept as --log keeps it.
// The page learns how it ended.

#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "chat/command_line.h"
#include "chat/run_options.h"
#include "chat/session.h"
#include "devices/shared/transcript.h"
#include "devices/web/web.h"
#include "files.h"
#include "memory/statement_store.h"
#include "platform/directories.h"

namespace {

// The statement files are brought here, one at a time, for the length of
// one store operation.
constexpr const char* kFilesDirectory = "/memory";
// The conversation as --log writes it on the desktop, for the page's "Save
// transcript" to hand over; it stays after the run ends.
constexpr const char* kTranscriptPath = "/transcript.txt";

// The address's options come as the page passes them: `--fast` for ?fast,
// `--seed N` for ?seed=N, `--calm` for ?calm, read as the desktop program
// reads its command line. The page passes nothing else, so a misuse is a seed
// that is no seed: it ends the session before it starts, as the desktop
// program's usage error does, in the address's words.
chat::RunOptions readOptions(int argc, char** argv) {
  const chat::CommandLine line =
      chat::parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  if (line.action == chat::CommandLine::Action::Misuse) {
    throw std::invalid_argument("?seed=" + line.refusedArgument +
                                " is no seed: give a whole number from 0 to " +
                                std::string(chat::kLargestSeed));
  }
  return line.options.run;
}

}  // namespace

int main(int argc, char** argv) {
  chat::RunOutcome outcome;
  try {
    chat::RunOptions options = readOptions(argc, argv);
    if (!platform::makeDirectories(kFilesDirectory) ||
        !platform::changeDirectory(kFilesDirectory)) {
      throw std::runtime_error("no directory for the files");
    }
    std::unique_ptr<devices::SoundOut> sound = devices::openWebSpeaker();
    std::unique_ptr<console::Device> page = devices::openWebPage(*sound);
    std::unique_ptr<memory::FileGuard> files = web::openWebFiles();
    devices::TranscriptFile log = devices::openTranscriptFile(kTranscriptPath);
    std::unique_ptr<devices::Transcript> transcript;
    if (log.fd.valid()) {
      transcript = std::make_unique<devices::Transcript>(*page, std::move(log.fd));
    }
    outcome = chat::runSession(transcript ? *transcript : *page, *sound, options, files.get());
  } catch (const std::exception& error) {
    outcome.status = 1;
    outcome.failure = error.what();
  }
  devices::webRunEnded(outcome.status, outcome.failure.c_str());
  return outcome.status;
}
