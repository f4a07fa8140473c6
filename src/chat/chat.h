// The program's spine: the start-up questions, the greeting, the endless
// conversation cycle and the farewell; and the two full-screen texts that
// frame a run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/context.h"
#include "memory/statement_store.h"

namespace chat {

// Thrown when the run is over (the closing screen's Q, or a failure of the
// statement file); unwinds to main, which exits with `exitStatus`.
struct EndOfRun {
  int exitStatus = 0;
  std::string failure;  // the failure's message, when the run stopped on one
  // What standard error adds to it: the file and the reason, for example
  // "SAM: Permission denied (opening for writing)".
  std::string detail;
};

// The line standard error adds to a failure of the statement file `store`:
// the file, then the reason the store gave (or else its message), and for a
// damaged record the memory commands that check and repair the file of
// `userName`. Characters that a terminal would take as controls are shown
// as "?".
std::string failureDetail(const memory::StatementStore& store, const std::string& userName,
                          const memory::StoreError& failure);

// The closing notice's line saying where the statement files of `store`
// are, indented as the notice is and in the code page: "in " and its
// guard's place when it has one, else "in the directory D." with D the
// store's directory (or `currentDirectory` when it is empty), `home` (when
// not empty) shown as ~, shortened in the middle with "..." to end by
// column kNoticeWidth. What the code page cannot show is "?".
inline constexpr std::size_t kNoticeWidth = 76;
std::string filesPlaceLine(const memory::StatementStore& store, const std::string& currentDirectory,
                           const std::string& home);

// The whole run, from the first question to the closing screen. Never
// returns: it ends by throwing EndOfRun (or console::QuitRequested when the
// user quits from the device). `seed` comes from the time of day.
[[noreturn]] void runProgram(engine::Services& services, engine::ChatContext& context,
                             std::uint64_t seed);

// The start-up, in order: the screen and the run's only seeding, the offer
// of instructions, the thinking-sounds menu, the conversation screen, the
// start-up messages with their animations, and the name question.
void startUp(engine::Services& services, engine::ChatContext& context, std::uint64_t seed);

// The conversation screen that the start-up sets up after the thinking-sounds
// menu: cleared, text in rows 19..25
// in colour 6 with the animation above, the cursor on row 24.
void setUpConversationScreen(console::Console& console);

// The greeting by the number of statements stored under the name.
void greet(engine::Services& services, engine::ChatContext& context);

// One pass of the conversation loop; `first` only for the pass right after
// the greeting.
void conversationCycle(engine::Services& services, engine::ChatContext& context, bool first);

// The goodbye lines, the closed statement file, the pause, the closing
// screen; ends the program.
[[noreturn]] void farewell(engine::Services& services, engine::ChatContext& context);

// The three instruction pages; returns with the screen cleared.
void showInstructions(console::Console& console);

// The closing screen: waits for Q, then ends the program with status 0.
[[noreturn]] void closingScreen(console::Console& console, memory::StatementStore& store);

}  // namespace chat
