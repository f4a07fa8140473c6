// The run's --log: the file the transcript of a window or terminal run is
// appended to, opened before any screen is taken over, and never a
// statement file.
#pragma once

#include <string>

#include "platform/files.h"

namespace app {

struct RunLog {
  platform::Descriptor fd;          // open for appending, when the log can be had
  platform::FileIdentity identity;  // the log's file: never to be taken as a statement file
  std::string refusal;              // otherwise, the line standard error says
};

// Opens the log `path` for a run whose statement files are in `directory`
// (empty: the current one). A log written into a statement file damages its
// records: a file that is one (under its own name or another) is refused,
// and a file made here is new, so none of them.
RunLog openRunLog(const std::string& path, const std::string& directory);

}  // namespace app
