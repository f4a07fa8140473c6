// Standard input and output as bytes, with the system's own reads and
// writes, so that every failure is seen.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/files.h"

namespace platform {

// The program's arguments after its own name, in UTF-8: `argv` as it is on
// POSIX systems; on Windows the wide command line's, whatever code page the
// process has (a Windows before 1903 ignores the manifest's UTF-8).
std::vector<std::string> programArguments(int argc, char** argv);

// Whether the process has a standard output at all.
Result<void> standardOutputOpen();

// Writes all of `text` to standard output, unbuffered, and closes it, so
// that a full disk, a closed descriptor or an error the file system keeps
// until the close is seen. Nothing else may go to standard output after.
Result<void> writeAndCloseStandardOutput(std::string_view text);

// Whether standard output is a file or the null device, where a write
// never waits for a reader (a pipe's or a terminal's may wait as long as
// the reader likes).
bool standardOutputNeverWaits();

// The file standard output is, when it is a regular file.
std::optional<FileIdentity> standardOutputFile();

// Writes all of `text` to standard output, unbuffered, leaving it open.
Result<void> writeStandardOutput(std::string_view text);

// Standard input (`path` null), or the file `*path` of any kind (a pipe or
// a process substitution too; never taken as a controlling terminal, never
// inherited, on Windows as bytes), given a block at a time to `take` until
// it ends or `take` returns false. On Windows a file that is not on a disk
// (a serial port, a printer) is refused before it is read (Refusal::Device),
// and a directory is EISDIR.
Result<void> readInput(const std::string* path,
                       const std::function<bool(std::string_view block)>& take);

}  // namespace platform
