// What the desktop entry and the memory commands write on standard output
// and standard error.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace chat {

// Writes `text` on `stream` and flushes it, so that what is written stands
// in order with the other stream's lines. Returns false when not all of it
// could be written.
bool writeOut(std::FILE* stream, std::string_view text);

// `text` with every byte that a terminal would take as a control (below 32,
// and 127) shown as "?", for a message that holds what a user typed.
std::string withoutControls(std::string text);

}  // namespace chat
