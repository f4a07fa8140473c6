// brintle.com: the console's way in to brintle.exe. cmd.exe and PowerShell
// take a .com before an .exe of the same name, so `brintle --list sam`
// starts this program of the console subsystem, which the shell waits for;
// it starts brintle.exe beside it with the same arguments and standard
// handles (brintle.exe takes this console as its own), waits for it and
// ends with its status.
#include <windows.h>

#include <string>

namespace {

// What a launcher reports when brintle.exe cannot be started.
constexpr UINT kCannotStart = 2;

// The command line after the program's own name, from its first blank on
// (the name is quoted, or ends at the first blank, as the C runtime reads it).
const wchar_t* argumentsOf(const wchar_t* line) {
  if (*line == L'"') {
    ++line;
    while (*line != L'\0' && *line != L'"') ++line;
    if (*line == L'"') ++line;
  } else {
    while (*line != L'\0' && *line != L' ' && *line != L'\t') ++line;
  }
  return line;
}

// brintle.exe in the folder of this program.
std::wstring programBeside() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return L"brintle.exe";
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  std::size_t folder = path.find_last_of(L"\\/");
  return path.substr(0, folder == std::wstring::npos ? 0 : folder + 1) + L"brintle.exe";
}

// The standard handle `which` for the child: an inheritable copy of it, or
// nothing where it has none.
HANDLE handleFor(DWORD which) {
  HANDLE handle = ::GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return nullptr;
  HANDLE copy = nullptr;
  if (!::DuplicateHandle(::GetCurrentProcess(), handle, ::GetCurrentProcess(), &copy, 0, TRUE,
                         DUPLICATE_SAME_ACCESS)) {
    return nullptr;
  }
  return copy;
}

// Ctrl+C and Ctrl+Break reach brintle.exe as well, which ends its run; this
// program goes on waiting, to end with its status.
BOOL WINAPI keepWaiting(DWORD event) { return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT; }

}  // namespace

int main() {
  ::SetConsoleCtrlHandler(keepWaiting, TRUE);
  const std::wstring program = programBeside();
  std::wstring line = L"\"" + program + L"\"" + argumentsOf(::GetCommandLineW());

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = handleFor(STD_INPUT_HANDLE);
  startup.hStdOutput = handleFor(STD_OUTPUT_HANDLE);
  startup.hStdError = handleFor(STD_ERROR_HANDLE);
  PROCESS_INFORMATION child{};
  if (!::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &child)) {
    DWORD error = ::GetLastError();
    wchar_t text[512] = L"";
    ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                     text, 512, nullptr);
    std::wstring message = L"brintle: cannot start " + program + L": " + text;
    DWORD written = 0;
    HANDLE errorOut = ::GetStdHandle(STD_ERROR_HANDLE);
    if (!::WriteConsoleW(errorOut, message.c_str(), static_cast<DWORD>(message.size()), &written,
                         nullptr)) {
      // Redirected: as UTF-8, as brintle.exe writes.
      char utf8[2048];
      int length =
          ::WideCharToMultiByte(CP_UTF8, 0, message.c_str(), static_cast<int>(message.size()), utf8,
                                sizeof utf8, nullptr, nullptr);
      if (length > 0) ::WriteFile(errorOut, utf8, static_cast<DWORD>(length), &written, nullptr);
    }
    return kCannotStart;
  }
  ::CloseHandle(child.hThread);
  ::WaitForSingleObject(child.hProcess, INFINITE);
  DWORD status = 1;
  ::GetExitCodeProcess(child.hProcess, &status);
  return static_cast<int>(status);
}
