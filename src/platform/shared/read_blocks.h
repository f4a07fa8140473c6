// Within the platform: an open descriptor's bytes to their end, a block at
// a time, the same on each system.
#pragma once

#include <functional>
#include <string_view>

#include "platform/error.h"

namespace platform {

// Gives each block read from `fd` to `take` until the end, a failure, or
// `take` returning false. EINTR is retried; `fd` stays open.
Result<void> readBlocks(int fd, const std::function<bool(std::string_view block)>& take);

}  // namespace platform
