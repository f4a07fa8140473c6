// What the Windows files share: the system's codes as error numbers, and
// UTF-8 names as the system's wide ones.
#pragma once

#include <windows.h>

#include <string>

#include "platform/error.h"

namespace platform::windows {

// The error number that stands for Windows' error `code`.
int errorNumberOf(DWORD code);

// The Error for Windows' `code` at `step`: its error number, the code kept.
Error errorOf(DWORD code, Step step, const char* doing = nullptr);

// The UTF-8 `text` as UTF-16, for the system's wide names. A name that is
// not UTF-8 (which the program never makes) comes back empty, which opens
// nothing.
std::wstring wide(const std::string& text);

// The UTF-16 `text` as UTF-8.
std::string utf8(const std::wstring& text);

}  // namespace platform::windows
