#include "chat/command_runner.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

#include "chat/names.h"
#include "chat/output.h"
#include "memory/files.h"
#include "memory/memory_commands.h"
#include "memory/statement_store.h"
#include "platform/standard_streams.h"

namespace chat {
namespace {

// The line that says the output could not be written, for `error`.
std::string outputFailure(const platform::Error& error) {
  return "brintle: cannot write the output: " + platform::wordsFor(error) + "\n";
}

// Standard input, or the file `path` ("-": standard input), read a block at
// a time into `reader` until it ends or the reader has seen enough, with
// the system's own reads so that every failure is seen. Empty, or the
// problem naming the input and the system's reason.
std::string readInput(const std::optional<std::string>& path, memory::ImportReader& reader) {
  const bool standardInput = !path || *path == "-";
  const std::string shownAs = standardInput ? "standard input" : *path;
  const platform::Result<void> read = platform::readInput(
      standardInput ? nullptr : &*path, [&](std::string_view block) { return reader.take(block); });
  if (!read) return shownAs + ": " + platform::wordsFor(read.error());
  return {};
}

// --forget's N: a record number from 1 up.
std::optional<int> recordNumber(std::string_view text) {
  // Leading zeros change nothing: 0000001 is statement 1.
  while (text.size() > 1 && text[0] == '0') text.remove_prefix(1);
  if (text.empty() || text.size() > 6) return std::nullopt;
  int n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

}  // namespace

int runMemoryCommand(const MemoryCommand& command, const std::string& directory) {
  // Without a standard output, what a command says would be lost after it
  // has changed the file (and a file it opened would take the output's
  // descriptor): nothing is done at all.
  if (const platform::Result<void> open = platform::standardOutputOpen(); !open) {
    writeOut(stderr, outputFailure(open.error()));
    return 1;
  }
  const NameCheck check = checkUtf8Name(command.name, directory);
  if (!check.accepted) {
    writeOut(stderr, "brintle: " + check.refusal + "\n");
    return 2;
  }
  const FileNameChoice choice = chooseFileName(check, directory);
  if (!choice.notice.empty()) writeOut(stderr, "brintle: " + choice.notice + "\n");
  const memory::StatementStore store{choice.fileName, directory};

  // Into a file or the null device the records' lines go as they are made,
  // under the file's lock: such a write never waits. Into a pipe or a
  // terminal, whose reader may take its time (a pager), they are written
  // once the lock is let go, so that no run of the program waits for it;
  // and into the statement file itself (>> NAME) once it has been read, as
  // they always were, rather than read back as records.
  std::optional<platform::Error> streamFailure;
  memory::OutputSink sink;
  const std::optional<platform::FileIdentity> output = platform::standardOutputFile();
  const bool intoTheStatementFile =
      output && output == platform::identityOf(memory::file::pathOf(directory, choice.fileName));
  if (platform::standardOutputNeverWaits() && !intoTheStatementFile) {
    sink = [&](std::string_view block) {
      if (streamFailure) return;
      if (const platform::Result<void> written = platform::writeStandardOutput(block); !written) {
        streamFailure = written.error();
      }
    };
  }
  memory::CommandResult result;
  switch (command.kind) {
    case MemoryCommandKind::List:
      result = memory::listStatements(store, sink);
      break;
    case MemoryCommandKind::ExportAll:
      result = memory::exportStatements(store, sink);
      break;
    case MemoryCommandKind::Import: {
      memory::ImportReader reader;
      if (const std::string problem = readInput(command.operand, reader); !problem.empty()) {
        writeOut(stderr, "brintle: " + problem + "\n");
        return 1;
      }
      result = memory::importStatements(store, reader.finish());
      break;
    }
    case MemoryCommandKind::Forget: {
      std::optional<int> record;
      if (command.operand) {
        record = recordNumber(*command.operand);
        if (!record) {
          writeOut(stderr, "brintle: '" + *command.operand + "' is not a statement number\n");
          return 2;
        }
      }
      result = memory::forgetStatements(store, record);
      break;
    }
    case MemoryCommandKind::Check:
      result = memory::checkStatements(store);
      break;
    case MemoryCommandKind::Repair:
      result = memory::repairStatements(store);
      break;
  }
  const platform::Result<void> written = platform::writeAndCloseStandardOutput(result.out);
  writeOut(stderr, result.err);
  if (streamFailure || !written) {
    writeOut(stderr, outputFailure(streamFailure ? *streamFailure : written.error()));
    return 1;
  }
  return result.status;
}

}  // namespace chat
