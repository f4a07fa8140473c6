// Directories: what is in one, the current one, and the user's own.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace platform {

// Gives each name in `directory` (empty: the current one) to `each` until
// it returns false. An Error when the directory cannot be read.
Result<void> listDirectory(const std::string& directory,
                           const std::function<bool(const std::string& name)>& each);

// The current directory.
Result<std::string> currentDirectory();

// Makes `path` the current directory.
Result<void> changeDirectory(const std::string& path);

// Whether `path` is a directory, following a link; an Error when nothing
// can be looked at there.
Result<bool> isDirectory(const std::string& path);

// The user's data directory for the program `program` (a plain name in
// small letters): $XDG_DATA_HOME/program where that is absolute, else
// ~/.local/share/program (the home directory from $HOME where absolute,
// else the user's entry); on Windows %APPDATA%\Program, the roaming
// application data of the user's profile. Refusal::NoHome without a home
// directory (or application data folder). Makes nothing.
Result<std::string> userDataDirectory(std::string_view program);

// Makes `path` and the directories above it that are missing, each with
// mode 0700 (on Windows the last alone, with its folder's permissions).
// Something other than a directory there: ENOTDIR (on Windows,
// Refusal::NotDirectory).
Result<void> makeDirectories(const std::string& path);

}  // namespace platform
