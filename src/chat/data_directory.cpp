// Where the statement files go, on POSIX systems.
#include "chat/data_directory.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace chat {
namespace {

// Makes `path` and the directories above it that are missing, each with
// mode 0700. Returns 0 or the error number.
int makeDirectories(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0) return S_ISDIR(status.st_mode) ? 0 : ENOTDIR;
  const std::size_t slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0) {
    if (int error = makeDirectories(path.substr(0, slash)); error != 0) return error;
  }
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  return 0;
}

}  // namespace

std::string dataDirectoryProblem(const std::string& directory) {
  struct stat status {};
  if (directory.empty()) return "--data-dir needs a directory";
  if (::stat(directory.c_str(), &status) != 0) {
    return "--data-dir " + directory + ": " + std::strerror(errno);
  }
  if (!S_ISDIR(status.st_mode)) return "--data-dir " + directory + ": not a directory";
  return {};
}

DataDirectory userDataDirectory() {
  DataDirectory result;
  std::string base;
  // Only an absolute XDG_DATA_HOME counts; a relative one is to be ignored.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') {
    base = xdg;
  } else {
    std::string home;
    if (const char* h = std::getenv("HOME"); h != nullptr && h[0] == '/') {
      home = h;
    } else if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr) {
      home = entry->pw_dir;
    }
    if (home.empty()) {
      result.problem = "no home directory for the user's data directory";
      return result;
    }
    base = home + "/.local/share";
  }
  result.path = base + "/brintle";
  if (int error = makeDirectories(result.path); error != 0) {
    result.problem = result.path + ": " + std::strerror(error);
    result.path.clear();
  }
  return result;
}

}  // namespace chat
