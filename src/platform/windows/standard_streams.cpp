// Standard output and input files on Windows, through the C runtime's
// descriptors.
#include "platform/standard_streams.h"

#include <windows.h>
// (shellapi.h wants windows.h first.)
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files.h"
#include "platform/shared/read_blocks.h"
#include "platform/windows/errors.h"

namespace platform {

std::vector<std::string> programArguments(int argc, char** argv) {
  int count = 0;
  wchar_t** arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (arguments == nullptr) return std::vector<std::string>(argv + 1, argv + argc);
  std::vector<std::string> result;
  for (int i = 1; i < count; ++i) result.push_back(windows::utf8(arguments[i]));
  ::LocalFree(arguments);
  return result;
}

Result<void> standardOutputOpen() {
  if (::_get_osfhandle(1) >= 0) return {};
  return Error{EBADF, Step::Write};
}

// Told apart on POSIX systems only: here every output is written once the
// command is done, as it always was.
bool standardOutputNeverWaits() { return false; }
std::optional<FileIdentity> standardOutputFile() { return std::nullopt; }

Result<void> readInput(const std::string* path,
                       const std::function<bool(std::string_view block)>& take) {
  int fd = STDIN_FILENO;
  if (path == nullptr) {
    // As bytes: a Ctrl+Z (0x1A) is a character like any, not the end.
    ::_setmode(STDIN_FILENO, _O_BINARY);
  } else {
    // As bytes, with no line ends changed, and never inherited.
    const std::wstring name = windows::wide(*path);
    if (name.empty()) return Error{ENOENT, Step::Open, nullptr, Refusal::NotUtf8};
    do {
      fd = ::_wopen(name.c_str(), O_RDONLY | O_BINARY | O_NOINHERIT);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      // The C runtime calls a directory a file it may not open.
      const DWORD attributes = ::GetFileAttributesW(name.c_str());
      if (errno == EACCES && attributes != INVALID_FILE_ATTRIBUTES &&
          (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return Error{EISDIR, Step::Open};
      }
      return Error{errno, Step::Open};
    }
    // A serial port, a printer or the console would be waited on for ever,
    // or read as no file is: only a file on a disk is read.
    const DWORD type = ::GetFileType(reinterpret_cast<HANDLE>(::_get_osfhandle(fd)));
    if (type != FILE_TYPE_DISK) {
      ::close(fd);
      return Error{ENODEV, Step::Open, nullptr,
                   type == FILE_TYPE_PIPE ? Refusal::Fifo : Refusal::Device};
    }
  }
  const Result<void> read = readBlocks(fd, take);
  if (path != nullptr) ::close(fd);
  return read;
}

}  // namespace platform
