// A file to append a log to: a regular file or a new one, never anything
// that an open could block on or act on.
#pragma once

#include <string>

#include "platform/error.h"
#include "platform/files.h"

namespace platform {

struct LogFile {
  Descriptor fd;
  FileIdentity identity;  // the file as the system knows it, whatever its names
  bool made = false;      // the open made it: there was no file under the path
};

// Opens `path` for appending; a new file is made with mode 0600. Never
// truncates what the file holds, and never blocks: a FIFO, a device or a
// socket is refused without being opened (Refusal::Fifo, device, socket),
// as is a link to nothing (Refusal::DanglingLink), an open file whose
// status cannot be had (notLookedAt) and anything else that is not a
// regular file (notRegular); any other failure is the system's Error.
Result<LogFile> openLog(const std::string& path);

}  // namespace platform
