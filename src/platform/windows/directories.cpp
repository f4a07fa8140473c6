// Directories on Windows. The user's data directory is the roaming
// application data of the user's profile, which only the user (and the
// system) may open.
#include "platform/directories.h"

#include <shlobj.h>
#include <windows.h>

#include <cerrno>

#include "platform/windows/errors.h"

namespace platform {

Result<void> listDirectory(const std::string& directory,
                           const std::function<bool(const std::string& name)>& each) {
  // Wide names, so that a name beyond the process's code page is listed as
  // it is, whatever that code page is.
  const std::wstring pattern = windows::wide(directory.empty() ? "." : directory) + L"\\*";
  WIN32_FIND_DATAW found{};
  const HANDLE listing = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                                            FindExSearchNameMatch, nullptr, 0);
  if (listing == INVALID_HANDLE_VALUE) {
    const DWORD code = ::GetLastError();
    if (code == ERROR_FILE_NOT_FOUND) return {};  // not even . and ..: nothing there
    return windows::errorOf(code, Step::Read);
  }
  do {
    if (!each(windows::utf8(found.cFileName))) break;
  } while (::FindNextFileW(listing, &found));
  ::FindClose(listing);
  return {};
}

Result<std::string> currentDirectory() {
  const DWORD size = ::GetCurrentDirectoryW(0, nullptr);
  std::wstring path(size, L'\0');
  const DWORD length = size == 0 ? 0 : ::GetCurrentDirectoryW(size, path.data());
  if (length == 0 || length >= size) return windows::errorOf(::GetLastError(), Step::Read);
  path.resize(length);
  return windows::utf8(path);
}

Result<void> changeDirectory(const std::string& path) {
  if (!::SetCurrentDirectoryW(windows::wide(path).c_str())) {
    return windows::errorOf(::GetLastError(), Step::Open);
  }
  return {};
}

Result<bool> isDirectory(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(windows::wide(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return windows::errorOf(::GetLastError(), Step::Open);
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

Result<std::string> userDataDirectory(std::string_view program) {
  // The known folder itself, not the APPDATA variable, which anything can
  // set: the profile's folder is the one the user owns.
  wchar_t* roaming = nullptr;
  const HRESULT found =
      ::SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_CREATE, nullptr, &roaming);
  std::wstring base = SUCCEEDED(found) && roaming != nullptr ? roaming : L"";
  ::CoTaskMemFree(roaming);
  if (base.empty()) return Error{ENOENT, Step::Open, nullptr, Refusal::NoHome};
  // A folder of the profile's is named in capitals, as the program is.
  std::string folder(program);
  if (!folder.empty() && folder[0] >= 'a' && folder[0] <= 'z') {
    folder[0] = static_cast<char>(folder[0] - 'a' + 'A');
  }
  return windows::utf8(base) + "\\" + folder;
}

Result<void> makeDirectories(const std::string& path) {
  const std::wstring name = windows::wide(path);
  // A folder made here takes the profile's permissions: the user's alone.
  if (!::CreateDirectoryW(name.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
    return windows::errorOf(::GetLastError(), Step::Open);
  }
  const DWORD attributes = ::GetFileAttributesW(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return Error{ENOTDIR, Step::Open, nullptr, Refusal::NotDirectory};
  }
  return {};
}

}  // namespace platform
