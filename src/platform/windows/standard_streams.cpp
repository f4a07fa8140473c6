// Standard input and output on Windows, through the C runtime's
// descriptors.
#include "platform/standard_streams.h"

#include <fcntl.h>
#include <io.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files.h"

namespace platform {

Result<void> standardOutputOpen() {
  if (::_get_osfhandle(STDOUT_FILENO) >= 0) return {};
  return Error{EBADF, Step::Write};
}

// Told apart on POSIX systems only: here every output is written once the
// command is done, as it always was.
bool standardOutputNeverWaits() { return false; }

Result<void> writeStandardOutput(std::string_view text) { return writeAll(STDOUT_FILENO, text); }

Result<void> writeAndCloseStandardOutput(std::string_view text) {
  if (Result<void> written = writeAll(STDOUT_FILENO, text); !written) return written;
  if (::close(STDOUT_FILENO) != 0 && errno != EINTR) return Error{errno, Step::Write};
  return {};
}

Result<void> readInput(const std::string* path,
                       const std::function<bool(std::string_view block)>& take) {
  int fd = STDIN_FILENO;
  if (path != nullptr) {
    // As bytes, with no line ends changed, and never inherited.
    do {
      fd = ::open(path->c_str(), O_RDONLY | O_BINARY | O_NOINHERIT);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return Error{errno, Step::Open};
  }
  char block[65536];
  int error = 0;
  for (;;) {
    const ssize_t n = ::read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    if (n <= 0 || !take({block, static_cast<std::size_t>(n)})) break;
  }
  if (path != nullptr) ::close(fd);
  if (error != 0) return Error{error, Step::Read};
  return {};
}

}  // namespace platform
