// Within the platform: the bytes of a new file written a block at a time,
// the same on each system.
#pragma once

#include <functional>

#include "platform/error.h"
#include "platform/files.h"

namespace platform {

// Calls `produce` with a sink that writes each block it is given after the
// one before, from offset 0 of `fd`. The first failure, or done; what
// `produce` throws goes on.
Result<void> writeBlocks(int fd, const std::function<void(const BlockSink& write)>& produce);

}  // namespace platform
