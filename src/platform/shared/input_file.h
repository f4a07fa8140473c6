// Within the platform: how each system opens a file that is read as input.
#pragma once

#include <string>

#include "platform/error.h"

namespace platform {

// Opens `path` for reading as input: never as a controlling terminal, never
// inherited; on Windows as bytes, with no line ends changed. The descriptor
// is the caller's to close.
Result<int> openInputFile(const std::string& path);

}  // namespace platform
