// Standard output and input files on Windows, through the C runtime's
// descriptors.
#include "platform/standard_streams.h"

#include <fcntl.h>
#include <io.h>

#include <cerrno>

#include "platform/shared/input_file.h"

namespace platform {

Result<void> standardOutputOpen() {
  if (::_get_osfhandle(1) >= 0) return {};
  return Error{EBADF, Step::Write};
}

// Told apart on POSIX systems only: here every output is written once the
// command is done, as it always was.
bool standardOutputNeverWaits() { return false; }
std::optional<FileIdentity> standardOutputFile() { return std::nullopt; }

Result<int> openInputFile(const std::string& path) {
  int fd;
  do {
    fd = ::_open(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Error{errno, Step::Open};
  return fd;
}

}  // namespace platform
