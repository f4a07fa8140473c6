/*
 * Turns the blocks a producer hands over into writes at consecutive offsets.
 */
#include "platform/shared/new_file.h"

#include <cstdint>
#include <string_view>

namespace platform {

Result<void> writeBlocks(int fd, const std::function<void(const BlockSink& write)>& produce) {
  Result<void> written;
  std::int64_t offset = 0;
  produce([&](std::string_view block) {
    // After a failure later blocks are dropped, which keeps the first error.
    if (!written) return false;
    written =
        writeAt(fd, reinterpret_cast<const unsigned char*>(block.data()), block.size(), offset);
    offset += static_cast<std::int64_t>(block.size());
    return written.ok();
  });
  return written;
}

}  // namespace platform
