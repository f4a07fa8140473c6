// Where the statement files go when an option names the place: a directory
// the user gives, or the user's data directory (platform/directories.h
// says where that is on each system).
#pragma once

#include <string>

namespace chat {

// Where --data-dir DIR keeps the statement files: empty when DIR is a
// directory that exists, otherwise the message saying why it is not.
std::string dataDirectoryProblem(const std::string& directory);

// The user's data directory for the statement files, $XDG_DATA_HOME/brintle
// (by default ~/.local/share/brintle; on Windows %APPDATA%\Brintle), made
// with mode 0700 where missing; or the message saying why it cannot be had.
struct DataDirectory {
  std::string path;
  std::string problem;
};
DataDirectory userDataDirectory();

}  // namespace chat
