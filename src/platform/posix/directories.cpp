// Directories on POSIX systems.
#include "platform/directories.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace platform {
namespace {

// `base` without the slashes it ends with (but the root's own), so that a
// name joined to it gets one slash: "/home/u/data/" and "brintle" are
// "/home/u/data/brintle".
std::string joined(std::string base, std::string_view name) {
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  if (base != "/") base += '/';
  return base + std::string(name);
}

}  // namespace

Result<void> changeDirectory(const std::string& path) {
  if (::chdir(path.c_str()) != 0) return Error{errno, Step::Open};
  return {};
}

Result<bool> isDirectory(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return Error{errno, Step::Open};
  return S_ISDIR(status.st_mode);
}

Result<std::string> userDataDirectory(std::string_view program) {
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
    if (home.empty()) return Error{ENOENT, Step::Open, nullptr, Refusal::NoHome};
    base = joined(home, ".local/share");
  }
  return joined(base, program);
}

Result<void> makeDirectories(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0) {
    if (S_ISDIR(status.st_mode)) return {};
    return Error{ENOTDIR, Step::Open};
  }
  const std::size_t slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0) {
    if (Result<void> above = makeDirectories(path.substr(0, slash)); !above) return above;
  }
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return Error{errno, Step::Open};
  return {};
}

}  // namespace platform
