// brintle.com: the console's way in to brintle.exe. cmd.exe and PowerShell
// take a .com before an .exe of the same name, so `brintle --list sam`
// starts this program of the console subsystem, which the shell waits for;
// it starts brintle.exe beside it with the same arguments and standard
// handles (brintle.exe takes this console as its own), waits for it and
// ends with its status.
#include <windows.h>

#include <cwchar>

namespace {

// What a launcher reports when brintle.exe cannot be started.
constexpr UINT kCannotStart = 2;
// The longest path Windows has (with the \\?\ prefix), in characters.
constexpr DWORD kLongestPath = 32768;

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

// brintle.exe in the folder of this program, in `path` (kLongestPath
// characters); false where that path is longer.
bool programBeside(wchar_t* path) {
  const wchar_t kName[] = L"brintle.exe";
  DWORD length = ::GetModuleFileNameW(nullptr, path, kLongestPath);
  if (length == 0 || length >= kLongestPath) return false;
  while (length > 0 && path[length - 1] != L'\\' && path[length - 1] != L'/') --length;
  if (length + sizeof kName / sizeof kName[0] > kLongestPath) return false;
  std::wmemcpy(path + length, kName, sizeof kName / sizeof kName[0]);
  return true;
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

// Writes `message` to standard error: to the console as it is, to a file or
// a pipe as UTF-8, as brintle.exe writes.
void complain(const wchar_t* message) {
  HANDLE errorOut = ::GetStdHandle(STD_ERROR_HANDLE);
  DWORD written = 0;
  const DWORD length = static_cast<DWORD>(std::wcslen(message));
  if (::WriteConsoleW(errorOut, message, length, &written, nullptr)) return;
  char utf8[4096];
  int size = ::WideCharToMultiByte(CP_UTF8, 0, message, static_cast<int>(length), utf8, sizeof utf8,
                                   nullptr, nullptr);
  if (size > 0) ::WriteFile(errorOut, utf8, static_cast<DWORD>(size), &written, nullptr);
}

}  // namespace

int main() {
  ::SetConsoleCtrlHandler(keepWaiting, TRUE);
  static wchar_t program[kLongestPath];
  if (!programBeside(program)) {
    complain(L"brintle: the folder of brintle.com has too long a path\r\n");
    return kCannotStart;
  }
  // The program's name quoted, then the arguments as they were given.
  const wchar_t* arguments = argumentsOf(::GetCommandLineW());
  const std::size_t size = std::wcslen(program) + std::wcslen(arguments) + 3;
  auto* line = static_cast<wchar_t*>(::HeapAlloc(::GetProcessHeap(), 0, size * sizeof(wchar_t)));
  if (line == nullptr) return kCannotStart;
  line[0] = L'"';
  std::wcscpy(line + 1, program);
  std::wcscat(line, L"\"");
  std::wcscat(line, arguments);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = handleFor(STD_INPUT_HANDLE);
  startup.hStdOutput = handleFor(STD_OUTPUT_HANDLE);
  startup.hStdError = handleFor(STD_ERROR_HANDLE);
  PROCESS_INFORMATION child{};
  if (!::CreateProcessW(program, line, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &child)) {
    wchar_t reason[512] = L"";
    ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                     ::GetLastError(), 0, reason, 512, nullptr);
    complain(L"brintle: cannot start ");
    complain(program);
    complain(L": ");
    complain(reason);
    return kCannotStart;
  }
  ::CloseHandle(child.hThread);
  ::WaitForSingleObject(child.hProcess, INFINITE);
  DWORD status = 1;
  ::GetExitCodeProcess(child.hProcess, &status);
  return static_cast<int>(status);
}
