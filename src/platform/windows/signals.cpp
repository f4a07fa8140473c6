// The console's control events end the run on Windows as the signals do on
// POSIX systems. The handler runs on a thread of its own that the system
// starts for the event; it ends the process at once, as a signal's default
// action would, and the system closes every file and lets go of every lock.
// Every statement is on the disk before its operation returns, so nothing
// stored is lost.
#include "platform/signals.h"

#include <fcntl.h>
#include <io.h>
#include <unistd.h>
#include <windows.h>

#include <atomic>
#include <cstdlib>

namespace platform {
namespace {

// What Windows reports for a program ended by Ctrl+C.
constexpr UINT kEndedByControlC = 0xC000013AU;

constinit std::atomic<bool> installed{false};

BOOL WINAPI onControlEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      ::TerminateProcess(::GetCurrentProcess(), kEndedByControlC);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

void endRunOnSignals() {
  if (installed.exchange(true)) return;
  ::SetConsoleCtrlHandler(onControlEvent, TRUE);
  // The console shows and reads the program's UTF-8 as UTF-8.
  ::SetConsoleOutputCP(CP_UTF8);
  ::SetConsoleCP(CP_UTF8);
  // Standard input as bytes, as on POSIX systems: redirected input is read
  // to its end, a Ctrl+Z (0x1A) in it a character like any. (Its lines'
  // CR LF ends are taken where lines are read.)
  ::_setmode(STDIN_FILENO, _O_BINARY);
}

void endCommandOnSignals() { endRunOnSignals(); }

void endBySignal(int signal) {
  ::TerminateProcess(::GetCurrentProcess(), 128U + static_cast<UINT>(signal));
  std::_Exit(128 + signal);
}

// Windows has no SIGPIPE: the status is the one a shell shows for it.
void endByBrokenPipe() { endBySignal(13); }

}  // namespace platform
