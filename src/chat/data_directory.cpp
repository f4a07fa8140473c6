// Where the statement files go.
#include "chat/data_directory.h"

#include "platform/directories.h"

namespace chat {

std::string dataDirectoryProblem(const std::string& directory) {
  if (directory.empty()) return "--data-dir needs a directory";
  const platform::Result<bool> isDirectory = platform::isDirectory(directory);
  // The result itself tests false only when the question could not be answered; the answer is its
  // value, tested separately below, or a regular file would pass as a directory.
  if (!isDirectory)
    return "--data-dir " + directory + ": " + platform::wordsFor(isDirectory.error());
  if (!isDirectory.value()) return "--data-dir " + directory + ": not a directory";
  return {};
}

DataDirectory userDataDirectory() {
  DataDirectory result;
  platform::Result<std::string> path = platform::userDataDirectory("brintle");
  if (!path) {
    result.problem = platform::wordsFor(path.error()) + " for the user's data directory";
    return result;
  }
  // The path is filled in only after this succeeds: on failure it stays empty, which elsewhere
  // means the current directory, so callers must test the problem first.
  if (const platform::Result<void> made = platform::makeDirectories(path.value()); !made) {
    result.problem = path.value() + ": " + platform::wordsFor(made.error());
    return result;
  }
  result.path = path.take();
  return result;
}

}  // namespace chat
