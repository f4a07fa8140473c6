// Standard output and input files on POSIX systems.
#include "platform/standard_streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/shared/read_blocks.h"

namespace platform {
namespace {

// Opens `path` for reading as input: never as a controlling terminal, never
// inherited. The descriptor is the caller's to close.
Result<int> openInputFile(const std::string& path) {
  int fd;
  // A signal can interrupt the open before it yields a descriptor, so EINTR means try again.
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Error{errno, Step::Open};
  return fd;
}

}  // namespace

std::vector<std::string> programArguments(int argc, char** argv) {
  // The program's own name in argv[0] is left out, so argc must be at least 1.
  return std::vector<std::string>(argv + 1, argv + argc);
}

Result<void> standardOutputOpen() {
  // Reading the descriptor's flags writes nothing and fails with EBADF when the program was
  // started with standard output closed.
  if (::fcntl(STDOUT_FILENO, F_GETFD) < 0) return Error{errno, Step::Write};
  return {};
}

std::optional<FileIdentity> standardOutputFile() {
  struct stat out {};
  // A pipe, a terminal or a closed descriptor gives no identity; only a regular file does.
  if (::fstat(STDOUT_FILENO, &out) != 0 || !S_ISREG(out.st_mode)) return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(out.st_dev),
                      static_cast<std::uint64_t>(out.st_ino)};
}

bool standardOutputNeverWaits() {
  struct stat out {};
  if (::fstat(STDOUT_FILENO, &out) != 0) return false;
  if (S_ISREG(out.st_mode)) return true;
  // The null device is known by its device number (st_rdev), not its path, so another node for the
  // same device counts too.
  struct stat null {};
  return S_ISCHR(out.st_mode) && ::stat("/dev/null", &null) == 0 && S_ISCHR(null.st_mode) &&
         out.st_rdev == null.st_rdev;
}

Result<void> readInput(const std::string* path,
                       const std::function<bool(std::string_view block)>& take) {
  int fd = STDIN_FILENO;
  if (path != nullptr) {
    const Result<int> opened = openInputFile(*path);
    if (!opened) return opened.error();
    fd = opened.value();
  }
  // The result is held so that a file opened here is closed after a failed read as well; standard
  // input stays open.
  const Result<void> read = readBlocks(fd, take);
  if (path != nullptr) ::close(fd);
  return read;
}

}  // namespace platform
