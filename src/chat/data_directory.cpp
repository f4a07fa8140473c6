// Where the statement files go.
#include "chat/data_directory.h"

#include <cstdlib>
#include <string_view>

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
  // The home directory as HOME may give it, with slashes at its end.
  std::string_view homePath = home;
  while (homePath.size() > 1 && homePath.back() == '/') homePath.remove_suffix(1);
  if (!homePath.empty() && homePath != "/" && path.compare(0, homePath.size(), homePath) == 0 &&
      (path.size() == homePath.size() || path[homePath.size()] == '/')) {
    return "~" + path.substr(homePath.size());
  }
  return path;
}

}  // namespace chat
