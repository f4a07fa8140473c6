// Where the statement files go, on Windows: the user's data directory is
// %APPDATA%\Brintle, the roaming application data of the user's profile,
// which only the user (and the system) may open.
#include "chat/data_directory.h"

#include <windows.h>
#include <shlobj.h>

#include <string>

namespace chat {
namespace {

std::wstring wide(const std::string& text) {
  const int size =
      ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring result(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(),
                        size);
  return result;
}

std::string utf8(const std::wstring& text) {
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string result(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(),
                        size, nullptr, nullptr);
  return result;
}

// Windows' words for its error `code`, in the user's language as UTF-8.
std::string wordsFor(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD size = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring words(text != nullptr ? text : L"", size);
  ::LocalFree(text);
  while (!words.empty() && (words.back() == L'\n' || words.back() == L'\r' || words.back() == L'.')) {
    words.pop_back();
  }
  if (words.empty()) return "error " + std::to_string(code);
  return utf8(words);
}

}  // namespace

std::string dataDirectoryProblem(const std::string& directory) {
  if (directory.empty()) return "--data-dir needs a directory";
  const DWORD attributes = ::GetFileAttributesW(wide(directory).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    return "--data-dir " + directory + ": " + wordsFor(::GetLastError());
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return "--data-dir " + directory + ": not a directory";
  }
  return {};
}

DataDirectory userDataDirectory() {
  DataDirectory result;
  // The known folder itself, not the APPDATA variable, which anything can
  // set: the profile's folder is the one the user owns.
  wchar_t* roaming = nullptr;
  const HRESULT found = ::SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_CREATE, nullptr,
                                               &roaming);
  std::wstring base = SUCCEEDED(found) && roaming != nullptr ? roaming : L"";
  ::CoTaskMemFree(roaming);
  if (base.empty()) {
    result.problem = "no application data folder (%APPDATA%) for the user's data directory";
    return result;
  }
  const std::wstring path = base + L"\\Brintle";
  // A folder made here takes the profile's permissions: the user's alone.
  if (!::CreateDirectoryW(path.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
    result.problem = utf8(path) + ": " + wordsFor(::GetLastError());
    return result;
  }
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    result.problem = utf8(path) + ": not a directory";
    return result;
  }
  result.path = utf8(path);
  return result;
}

}  // namespace chat
