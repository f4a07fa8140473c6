// The Windows build has no terminal front end: the console's own window
// cannot show the text grid under wine, where this build is tested, so the
// window is the front end on a console and plain lines elsewhere.
#include <windows.h>

#include "devices/terminal/terminal.h"

namespace devices {
namespace {

bool isConsole(DWORD which) {
  DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(which), &mode) != 0;
}

bool isMissing(DWORD which) {
  HANDLE handle = ::GetStdHandle(which);
  return handle == nullptr || handle == INVALID_HANDLE_VALUE;
}

}  // namespace

// A console, or nothing at all: the program of the window subsystem started
// by a double-click or a shortcut has no console and no standard handles,
// and nothing of it is redirected.
bool stdioIsTerminal() {
  return (isConsole(STD_INPUT_HANDLE) && isConsole(STD_OUTPUT_HANDLE)) ||
         (isMissing(STD_INPUT_HANDLE) && isMissing(STD_OUTPUT_HANDLE));
}

bool terminalFrontEndBuilt() { return false; }

// A Windows console says nothing through TERM, and its window is the front
// end there anyway.
std::string terminalUnfit() { return {}; }

std::unique_ptr<console::Device> openTerminal(SoundOut&, std::optional<terminal::Graphics>) {
  return nullptr;
}

}  // namespace devices
