// Windows' error codes and names, for every Windows file of the platform.
#include "platform/windows/errors.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace platform::windows {

// Turns Windows error codes into errno numbers, converts names between UTF-8 and UTF-16, and puts
// an Error into words. A failed call's code passes through errorOf, which keeps it beside the
// coarser errno number; wordsFor later asks the system about that code, so failures that share a
// number, or fall to EIO, still get their own message.
int errorNumberOf(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return ENOENT;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_FILE_TOO_LARGE:
      return EFBIG;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      // Another program has the file open without sharing it, or locked.
      return EWOULDBLOCK;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD:
      return EACCES;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION:
      return EOPNOTSUPP;
    default:
      return EIO;
  }
}

Error errorOf(DWORD code, Step step, const char* doing) {
  return Error{errorNumberOf(code), step, doing, Refusal::None, code};
}

std::wstring wide(const std::string& text) {
  if (text.empty()) return {};
  // The first call only measures. The length is passed explicitly, so no terminating null is
  // counted, and the flag makes malformed UTF-8 give 0 instead of replacement characters.
  const int size = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                         static_cast<int>(text.size()), nullptr, 0);
  if (size <= 0) return {};
  std::wstring result(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                        result.data(), size);
  return result;
}

std::string utf8(const std::wstring& text) {
  // Empty text needs no test of its own: a length of 0 makes the call return 0, and the result is
  // an empty string.
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string result(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size,
                        nullptr, nullptr);
  return result;
}

}  // namespace platform::windows

namespace platform {

// Windows' words for its own code, in the user's language as UTF-8; the C
// runtime's for an error number alone.
std::string wordsFor(const Error& error) {
  switch (error.refusal) {
    case Refusal::NoHome:
      return "no application data folder (%APPDATA%)";
    case Refusal::NotDirectory:
      return "not a directory";
    case Refusal::Device:
      return "it is a device, not a file on a disk";
    case Refusal::Fifo:
      return "it is a pipe, not a file on a disk";
    default:
      break;
  }
  if (error.systemCode == 0) return std::strerror(error.number);
  wchar_t* text = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and stores its address in `text`, hence the
  // cast and the LocalFree. Inserts are ignored because no arguments are passed for a message's
  // %1.
  const DWORD size = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(error.systemCode), 0, reinterpret_cast<wchar_t*>(&text), 0,
      nullptr);
  // If no message is found, `text` is still null and `size` 0, so `words` is empty and the bare
  // code is given below.
  std::wstring words(text != nullptr ? text : L"", size);
  ::LocalFree(text);
  // System messages end in a full stop and a line break: "Access is denied.\r\n" becomes "Access
  // is denied".
  while (!words.empty() &&
         (words.back() == L'\n' || words.back() == L'\r' || words.back() == L'.')) {
    words.pop_back();
  }
  if (words.empty()) return "error " + std::to_string(error.systemCode);
  return windows::utf8(words);
}

}  // namespace platform
