// Standard output and input files on POSIX systems.
#include "platform/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/shared/input_file.h"

namespace platform {

Result<void> standardOutputOpen() {
  if (::fcntl(STDOUT_FILENO, F_GETFD) < 0) return Error{errno, Step::Write};
  return {};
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
