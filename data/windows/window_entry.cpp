// The entry of brintle.exe, a program of the window subsystem, so that a
// double-click or a shortcut shows the window and no console. Started from
// a console (through brintle.com, which cmd.exe and PowerShell pick for
// `brintle`, or by name), it takes that console as its own before the
// program's own start-up, so that plain mode, the memory commands and
// --help read and print there. A handle the starter passed (a file, a pipe,
// the console) is kept; one it left out is the console's.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdint>

extern "C" int WinMainCRTStartup();

namespace {

bool usable(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

// Gives the standard handle `which` the console's `device` where the
// starter left it out, and the C runtime's descriptor `fd` that handle
// where it has none: the runtime's library read the standard handles when
// it was loaded, before this entry ran.
void useConsoleWhereMissing(DWORD which, int fd, const wchar_t* device, int flags) {
  HANDLE handle = ::GetStdHandle(which);
  if (!usable(handle)) {
    handle = ::CreateFileW(device, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    if (!usable(handle)) return;
    ::SetStdHandle(which, handle);
  }
  if (usable(reinterpret_cast<HANDLE>(::_get_osfhandle(fd)))) return;
  int opened = ::_open_osfhandle(reinterpret_cast<std::intptr_t>(handle), flags);
  if (opened < 0 || opened == fd) return;
  ::_dup2(opened, fd);
  ::_close(opened);
  ::SetStdHandle(which, reinterpret_cast<HANDLE>(::_get_osfhandle(fd)));
}

}  // namespace

extern "C" int brintleWindowEntry() {
  // Fails where there is no console to take, and where the process has one
  // already (wine gives a program of either subsystem its parent's); the
  // console's devices open only where it has one.
  ::AttachConsole(ATTACH_PARENT_PROCESS);
  useConsoleWhereMissing(STD_INPUT_HANDLE, 0, L"CONIN$", _O_RDONLY | _O_TEXT);
  useConsoleWhereMissing(STD_OUTPUT_HANDLE, 1, L"CONOUT$", _O_TEXT);
  useConsoleWhereMissing(STD_ERROR_HANDLE, 2, L"CONOUT$", _O_TEXT);
  return WinMainCRTStartup();
}
