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

// Runs `command` on the statement files in `directory` (empty: the current
// one), printing its output and messages; returns the exit status: 0 done,
// 1 refused or damaged, 2 a name the name question refuses (with the same
// message, on standard error).
int runMemoryCommand(const MemoryCommand& command, const std::string& directory);

}  // namespace chat
