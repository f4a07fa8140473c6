// Standard input and output through the C runtime's descriptors, which
// POSIX systems and Windows' runtime have alike; each system opens an input
// file in its own way (openInputFile).
#include "platform/standard_streams.h"

#include <unistd.h>

#include <cerrno>

#include "platform/files.h"
#include "platform/shared/input_file.h"

namespace platform {

Result<void> writeStandardOutput(std::string_view text) { return writeAll(STDOUT_FILENO, text); }

Result<void> writeAndCloseStandardOutput(std::string_view text) {
  if (Result<void> written = writeAll(STDOUT_FILENO, text); !written) return written;
  // Nothing else goes to standard output; a close interrupted by a signal
  // has closed the descriptor all the same.
  if (::close(STDOUT_FILENO) != 0 && errno != EINTR) return Error{errno, Step::Write};
  return {};
}

Result<void> readInput(const std::string* path,
                       const std::function<bool(std::string_view block)>& take) {
  int fd = STDIN_FILENO;
  if (path != nullptr) {
    const Result<int> opened = openInputFile(*path);
    if (!opened) return opened.error();
    fd = opened.value();
  }
  char block[65536];
  int error = 0;
  for (;;) {
    const auto n = ::read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    if (n <= 0 || !take({block, static_cast<std::size_t>(n)})) break;
  }
  if (path != nullptr) ::close(fd);
  if (error != 0) return Error{error, Step::Read};
  return {};
}

}  // namespace platform
