// A directory's names and the current directory, from the C runtime's
// calls, which POSIX systems and Windows' runtime have alike.
#include <dirent.h>
#include <unistd.h>

#include <cerrno>

#include "platform/directories.h"

namespace platform {

Result<void> listDirectory(const std::string& directory,
                           const std::function<bool(const std::string& name)>& each) {
  DIR* listing = ::opendir(directory.empty() ? "." : directory.c_str());
  if (listing == nullptr) return Error{errno, Step::Read};
  while (const dirent* entry = ::readdir(listing)) {
    if (!each(entry->d_name)) break;
  }
  ::closedir(listing);
  return {};
}

Result<std::string> currentDirectory() {
  // A directory deeper than the first guess asks for a larger buffer
  // (ERANGE), however long its path is, up to far past any the system's own
  // calls take.
  constexpr std::size_t kLongestPath = std::size_t{1} << 24;
  for (std::size_t size = 4096;; size *= 2) {
    std::string path(size, '\0');
    if (::getcwd(path.data(), static_cast<int>(path.size())) != nullptr) {
      path.resize(path.find('\0'));
      return path;
    }
    if (errno != ERANGE || size >= kLongestPath) return Error{errno, Step::Read};
  }
}

}  // namespace platform
