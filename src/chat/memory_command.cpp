#include "chat/memory_command.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "console/codepage.h"
#include "memory/memory_commands.h"
#include "memory/statement_store.h"

namespace chat {
namespace {

void writeOut(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

// The whole of standard input, or of the file `path`; nothing when it cannot
// be read (then `problem` says why).
std::optional<std::string> readInput(const std::optional<std::string>& path, std::string& problem) {
  if (!path || *path == "-") {
    std::ostringstream all;
    all << std::cin.rdbuf();
    return all.str();
  }
  std::ifstream in(*path, std::ios::binary);
  if (!in) {
    problem = *path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// --forget's N: a record number from 1 up.
std::optional<int> recordNumber(const std::string& text) {
  if (text.empty() || text.size() > 6) return std::nullopt;
  int n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

}  // namespace

NameCheck checkCommandLineName(std::string_view utf8, const std::string& directory) {
  std::string codePage;
  for (std::string_view rest = utf8; auto c = console::decodeUtf8(rest);) {
    const std::optional<std::uint8_t> byte = console::fromUnicode(*c);
    if (!byte) {
      NameCheck refused;
      refused.refusal = "THAT NAME CANNOT BE USED!";
      return refused;
    }
    codePage += static_cast<char>(*byte);
  }
  return checkName(codePage, directory);
}

int runMemoryCommand(const MemoryCommand& command, const std::string& directory) {
  const NameCheck check = checkCommandLineName(command.name, directory);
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
      std::string problem;
      const std::optional<std::string> input = readInput(command.operand, problem);
      if (!input) {
        writeOut(stderr, "brintle: " + problem + "\n");
        return 1;
      }
      result = memory::importStatements(store, *input);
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
  writeOut(stdout, result.out);
  writeOut(stderr, result.err);
  return result.status;
}

}  // namespace chat
