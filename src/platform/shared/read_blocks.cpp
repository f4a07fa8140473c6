// A descriptor read to its end through the C runtime, which POSIX systems
// and Windows' runtime have alike.
#include "platform/shared/read_blocks.h"

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace platform {

Result<void> readBlocks(int fd, const std::function<bool(std::string_view block)>& take) {
  char block[65536];
  for (;;) {
    const auto n = ::read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Error{errno, Step::Read};
    if (n == 0 || !take({block, static_cast<std::size_t>(n)})) return {};
  }
}

}  // namespace platform
