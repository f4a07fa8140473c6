// Standard output through the C runtime's descriptor, which POSIX systems
// and Windows' runtime have alike.
#include <unistd.h>

#include <cerrno>

#include "platform/files.h"
#include "platform/standard_streams.h"

namespace platform {

Result<void> writeStandardOutput(std::string_view text) { return writeAll(STDOUT_FILENO, text); }

Result<void> writeAndCloseStandardOutput(std::string_view text) {
  if (Result<void> written = writeAll(STDOUT_FILENO, text); !written) return written;
  // Nothing else goes to standard output; a close interrupted by a signal
  // has closed the descriptor all the same.
  if (::close(STDOUT_FILENO) != 0 && errno != EINTR) return Error{errno, Step::Write};
  return {};
}

}  // namespace platform
