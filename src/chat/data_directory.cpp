// Where the statement files go.
#include "chat/data_directory.h"

#include <cstdlib>

#include "platform/directories.h"

namespace chat {

std::string dataDirectoryProblem(const std::string& directory) {
  if (directory.empty()) return "--data-dir needs a directory";
  const platform::Result<bool> isDirectory = platform::isDirectory(directory);
  if (!isDirectory)
    return "--data-dir " + directory + ": " + platform::wordsFor(isDirectory.error());
  if (!isDirectory.value()) return "--data-dir " + directory + ": not a directory";
  return {};
}

namespace {

constexpr const char* kProgram = "brintle";

}  // namespace

DataDirectory userDataDirectory() {
  DataDirectory result;
  platform::Result<std::string> path = platform::userDataDirectory(kProgram);
  if (!path) {
    result.problem = platform::wordsFor(path.error()) + " for the user's data directory";
    return result;
  }
  if (const platform::Result<void> made = platform::makeDirectories(path.value()); !made) {
    result.problem = path.value() + ": " + platform::wordsFor(made.error());
    return result;
  }
  result.path = path.take();
  return result;
}

std::optional<std::string> userDataPath() {
  platform::Result<std::string> path = platform::userDataDirectory(kProgram);
  if (!path) return std::nullopt;
  return path.take();
}

std::string homeDirectory() {
  const char* home = std::getenv("HOME");
  return home != nullptr && home[0] == '/' ? home : "";
}

std::string withHomeAsTilde(const std::string& path, const std::string& home) {
  if (!home.empty() && home != "/" && path.compare(0, home.size(), home) == 0 &&
      (path.size() == home.size() || path[home.size()] == '/')) {
    return "~" + path.substr(home.size());
  }
  return path;
}

}  // namespace chat
