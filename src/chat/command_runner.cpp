#include "chat/command_runner.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "chat/data_directory.h"
#include "chat/names.h"
#include "chat/output.h"
#include "memory/files.h"
#include "memory/memory_commands.h"
#include "memory/statement_store.h"
#include "platform/directories.h"
#include "platform/files.h"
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

// Where a name's statement file may be instead: a directory, as standard
// error shows it, and what to change on the command line to get there.
struct OtherPlace {
  std::string directory;
  std::string shownAs;
  std::string change;
};

// The lines that say that `fileName` has no statement file in `directory`,
// where `place` led, and name the first of the other places that holds it.
// Looking makes nothing: the user's data directory may not exist at all.
std::string noStatementFileLines(const std::string& fileName, const std::string& directory,
                                 StatementPlace place) {
  const std::string home = homeDirectory();
  const platform::Result<std::string> current = platform::currentDirectory();
  const std::string currentShown =
      "the current directory" + (current ? ", " + withHomeAsTilde(current.value(), home) : "");
  const std::optional<std::string> userData = userDataPath();

  std::string lookedIn =
      place == StatementPlace::Current ? currentShown : withHomeAsTilde(directory, home);
  std::vector<OtherPlace> others;
  if (place != StatementPlace::UserData && userData) {
    others.push_back({*userData, withHomeAsTilde(*userData, home),
                      place == StatementPlace::Current ? "add --user-data"
                                                       : "use --user-data instead of --data-dir"});
  }
  if (place != StatementPlace::Current) {
    others.push_back(
        {"", currentShown,
         place == StatementPlace::UserData ? "leave out --user-data" : "leave out --data-dir"});
  }
  // Paths hold what the user typed: a terminal is never given a control.
  std::string lines =
      withoutControls("brintle: no statement file for " + fileName + " in " + lookedIn) + "\n";
  for (const OtherPlace& other : others) {
    // Where it is the directory looked in, there is no file there either.
    if (platform::kindOf(platform::pathOf(other.directory, fileName)) != platform::Kind::Regular) {
      continue;
    }
    lines += withoutControls("brintle: " + fileName + "'s statements are in " + other.shownAs +
                             ": " + other.change) +
             "\n";
    break;
  }
  return lines;
}

}  // namespace

int runMemoryCommand(const MemoryCommand& command, const std::string& directory,
                     StatementPlace place) {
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
  if (result.noStatementFile) {
    writeOut(stderr, noStatementFileLines(store.fileName, directory, place) + result.err);
    return kNoStatementFileStatus;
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
