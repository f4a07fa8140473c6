// Directories on Windows. The user's data directory is the roaming
// application data of the user's profile, which only the user (and the
// system) may open.
#include "platform/directories.h"

#include <shlobj.h>
#include <windows.h>

#include <cerrno>

#include "platform/windows/errors.h"

namespace platform {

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
