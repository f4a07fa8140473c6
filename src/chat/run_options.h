// The settings a run is started with: from the command line in the desktop
// program, from the page's address in the browser. Each front end's entry
// fills one of these and hands it down; nothing below reads an option of
// its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/console.h"
#include "memory/statement_store.h"

namespace chat {

struct RunOptions {
  console::ConsoleSettings console;         // --fast, --calm
  std::optional<std::uint64_t> seed;        // --seed N; empty: the time of day
  std::string dataDirectory;                // --data-dir, --user-data; empty: the current one
  std::optional<memory::FileIdentity> log;  // --log's file: never a statement file
  // A run in a window or a terminal, which may have been started from a menu
  // or a double-click, with a standard error that nobody reads: a failure
  // of the statement file also says its reason and where the files are on
  // the screen, and waits for a key.
  bool explainFailure = false;
};

// A seed as the user writes it: decimal digits only (leading zeros allowed),
// 0 to 2^64 - 1. Anything else (a sign, blanks, letters, the empty text, a
// number too large) is no seed.
std::optional<std::uint64_t> parseSeed(std::string_view text);

}  // namespace chat
