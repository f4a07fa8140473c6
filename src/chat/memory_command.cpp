#include "chat/memory_command.h"

#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#endif
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "chat/names.h"
#include "chat/output.h"
#include "memory/memory_commands.h"
#include "memory/statement_store.h"

namespace chat {
namespace {

// How --import opens its file: never as a controlling terminal, never
// inherited; on Windows as bytes, with no line ends changed.
#ifdef _WIN32
constexpr int kInputFlags = O_RDONLY | O_BINARY | O_NOINHERIT;
#else
constexpr int kInputFlags = O_RDONLY | O_NOCTTY | O_CLOEXEC;
#endif

// The line that says the output could not be written, for `error`.
std::string outputFailure(int error) {
  return std::string("brintle: cannot write the output: ") + std::strerror(error) + "\n";
}

// Writes all of `text` to standard output, unbuffered, and closes it, so
// that a full disk, a closed descriptor or an error the file system keeps
// until the close is seen. Returns 0 or the error number.
int writeAndCloseOutput(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(STDOUT_FILENO, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  // Nothing else goes to standard output; a close interrupted by a signal
  // has closed the descriptor all the same.
  if (::close(STDOUT_FILENO) != 0 && errno != EINTR) return errno;
  return 0;
}

// Standard input, or the file `path` ("-": standard input), read a block at
// a time into `reader` until it ends or the reader has seen enough, with
// the system's own reads so that every failure is seen. Empty, or the
// problem naming the input and the system's reason.
std::string readInput(const std::optional<std::string>& path, memory::ImportReader& reader) {
  const bool standardInput = !path || *path == "-";
  const std::string shownAs = standardInput ? "standard input" : *path;
  int fd = STDIN_FILENO;
  if (!standardInput) {
    // Any kind of file may be read: a pipe or a process substitution too.
    do {
      fd = ::open(path->c_str(), kInputFlags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return shownAs + ": " + std::strerror(errno);
  }
  char block[65536];
  int error = 0;
  for (;;) {
    const ssize_t n = ::read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    if (n <= 0 || !reader.take({block, static_cast<std::size_t>(n)})) break;
  }
  if (!standardInput) ::close(fd);
  if (error != 0) return shownAs + ": " + std::strerror(error);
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

// Whether the process has a standard output at all (errno says why not).
bool standardOutputOpen() {
#ifdef _WIN32
  if (::_get_osfhandle(STDOUT_FILENO) >= 0) return true;
  errno = EBADF;
  return false;
#else
  return ::fcntl(STDOUT_FILENO, F_GETFD) >= 0;
#endif
}

}  // namespace

int runMemoryCommand(const MemoryCommand& command, const std::string& directory) {
  // Without a standard output, what a command says would be lost after it
  // has changed the file (and a file it opened would take the output's
  // descriptor): nothing is done at all.
  if (!standardOutputOpen()) {
    writeOut(stderr, outputFailure(errno));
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

  memory::CommandResult result;
  switch (command.kind) {
    case MemoryCommandKind::list:
      result = memory::listStatements(store);
      break;
    case MemoryCommandKind::exportAll:
      result = memory::exportStatements(store);
      break;
    case MemoryCommandKind::import: {
      memory::ImportReader reader;
      if (const std::string problem = readInput(command.operand, reader); !problem.empty()) {
        writeOut(stderr, "brintle: " + problem + "\n");
        return 1;
      }
      result = memory::importStatements(store, reader.finish());
      break;
    }
    case MemoryCommandKind::forget: {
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
    case MemoryCommandKind::check:
      result = memory::checkStatements(store);
      break;
    case MemoryCommandKind::repair:
      result = memory::repairStatements(store);
      break;
  }
  const int outputError = writeAndCloseOutput(result.out);
  writeOut(stderr, result.err);
  if (outputError != 0) {
    writeOut(stderr, outputFailure(outputError));
    return 1;
  }
  return result.status;
}

}  // namespace chat
