// Standard output and input files on POSIX systems.
#include "platform/standard_streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/shared/input_file.h"

namespace platform {

Result<void> standardOutputOpen() {
  if (::fcntl(STDOUT_FILENO, F_GETFD) < 0) return Error{errno, Step::Write};
  return {};
}

std::optional<FileIdentity> standardOutputFile() {
  struct stat out {};
  if (::fstat(STDOUT_FILENO, &out) != 0 || !S_ISREG(out.st_mode)) return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(out.st_dev),
                      static_cast<std::uint64_t>(out.st_ino)};
}

bool standardOutputNeverWaits() {
  struct stat out {};
  if (::fstat(STDOUT_FILENO, &out) != 0) return false;
  if (S_ISREG(out.st_mode)) return true;
  struct stat null {};
  return S_ISCHR(out.st_mode) && ::stat("/dev/null", &null) == 0 && S_ISCHR(null.st_mode) &&
         out.st_rdev == null.st_rdev;
}

Result<int> openInputFile(const std::string& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Error{errno, Step::Open};
  return fd;
}

}  // namespace platform
