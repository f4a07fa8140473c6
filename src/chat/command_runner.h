// The memory commands as the command line gives them: a name checked by the
// rules of the name question, the directory of the statement files, and
// what the command prints. The commands themselves are memory/'s.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace chat {

enum class MemoryCommandKind { List, ExportAll, Import, Forget, Check, Repair };

struct MemoryCommand {
  MemoryCommandKind kind = MemoryCommandKind::List;
  std::string name;                    // as typed on the command line, UTF-8
  std::optional<std::string> operand;  // --import's FILE, --forget's N
};

// How the command line chose the directory of the statement files: the
// current one, --data-dir DIR, or --user-data.
enum class StatementPlace { Current, Given, UserData };

// The exit status of a command for a name that has no statement file where
// it looked (never 1, 2 or 130, which mean other things).
inline constexpr int kNoStatementFileStatus = 3;

// Runs `command` on the statement files in `directory` (empty: the current
// one), chosen as `place` says, printing its output and messages; returns
// the exit status: 0 done, 1 refused or damaged, 2 a name the name question
// refuses (with the same message, on standard error), and
// kNoStatementFileStatus when the name has no statement file there (every
// command but --import; standard error says where it looked, and which of
// the other places holds the name's file, if one does).
int runMemoryCommand(const MemoryCommand& command, const std::string& directory,
                     StatementPlace place);

}  // namespace chat
