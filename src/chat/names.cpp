#include "chat/names.h"

#include <optional>
#include <string>

#include "console/codepage.h"
#include "console/values.h"
#include "memory/statement_store.h"
#include "platform/directories.h"

namespace chat {
namespace {

constexpr std::size_t kLongestName = 8;

// Whether `bytes` read as UTF-8 without a malformed sequence.
bool isValidUtf8(std::string_view bytes) {
  std::string again;
  for (std::string_view rest = bytes; auto c = console::decodeUtf8(rest);)
    console::appendUtf8(again, *c);
  return again == bytes;
}

// Why the name question would ask again for a line that takeValue refuses.
std::string valueRefusal(std::string_view line) {
  const std::size_t first = line.find_first_not_of(" \t");
  if (first != std::string_view::npos && line[first] == '"') {
    return "only blanks may follow the closing quote of a name";
  }
  return "a name may hold a comma only inside double quotes";
}

}  // namespace

NameCheck checkName(std::string_view answer, const std::string& directory) {
  NameCheck check;
  if (answer.size() > kLongestName) {
    check.refusal = "NAME TOO LONG!";
    return check;
  }
  std::string name = console::toUpper(answer);
  // The name is also the statement file's name in the directory, so it must
  // be a plain file name there and nothing else: never a link, a directory,
  // a FIFO, a device or a socket that happens to carry it.
  if (name.empty()) {
    check.refusal = "PLEASE ENTER A NAME!";
    return check;
  }
  // A tab is the one control character a typed line can hold (the console
  // takes byte 9 as a blank, though it shows as a circle): a file name never
  // holds one, whatever its UTF-8 form would be. The code page's other
  // glyphs below 32 are letters of a name like any other.
  memory::StatementStore store{console::toUtf8(name), directory};
  if (name.find('\t') != std::string::npos || !memory::isPlainFileName(store.fileName) ||
      memory::nameHoldsOtherThanAFile(store)) {
    check.refusal = std::string(kNameCannotBeUsed);
    return check;
  }
  check.accepted = true;
  check.name = name;
  check.fileName = store.fileName;
  return check;
}

NameCheck checkUtf8Name(std::string_view utf8, const std::string& directory) {
  NameCheck refused;
  // The text is taken as the name question takes a typed line: leading
  // blanks and tabs skipped, trailing ones dropped, the quote rule.
  const std::optional<std::string> value = console::takeValue(utf8);
  if (!value) {
    refused.refusal = valueRefusal(utf8);
    return refused;
  }
  // Each character as the name question takes it typed: the stand-in for
  // one the code page cannot hold. A control character is no text and bytes
  // that are not UTF-8 no name that could be typed: both are refused.
  std::string codePage;
  for (std::string_view rest = *value; auto c = console::takeCharacter(rest);) {
    const std::optional<std::uint8_t> byte = console::typedByte(*c);
    if (!byte || *c == 0xFFFD) {
      refused.refusal = std::string(kNameCannotBeUsed);
      return refused;
    }
    codePage += static_cast<char>(*byte);
  }
  return checkName(codePage, directory);
}

std::string statementFileThatIs(const std::string& directory,
                                const memory::FileIdentity& identity) {
  std::string found;
  // A directory that cannot be read holds no statement file to be found.
  (void)platform::listDirectory(directory, [&](const std::string& name) {
    if (!memory::namesFile(directory, name, identity)) return true;
    // A rewrite's new file, beside the statement file, is one too: it takes
    // the statement file's place, and a stale one is removed.
    std::string statementName = name;
    const std::string rewriteSuffix = memory::temporaryName("");
    if (name.size() > rewriteSuffix.size() &&
        name.compare(name.size() - rewriteSuffix.size(), rewriteSuffix.size(), rewriteSuffix) ==
            0) {
      statementName.resize(name.size() - rewriteSuffix.size());
    }
    const NameCheck check = checkUtf8Name(statementName, directory);
    if (check.accepted && check.fileName == statementName) {
      found = name;
      return false;
    }
    return true;
  });
  return found;
}

FileNameChoice chooseFileName(const NameCheck& check, const std::string& directory) {
  // Earlier versions named the file with the name's code-page bytes. Where
  // those bytes are valid UTF-8 they already are a name of their own.
  if (isValidUtf8(check.name) || !memory::isPlainFileName(check.name)) {
    return {check.fileName, {}};
  }
  const memory::StatementStore store{check.fileName, directory};
  const memory::OldFileOutcome outcome = memory::takeOverOldFile(store, check.name);
  switch (outcome) {
    case memory::OldFileOutcome::None:
    case memory::OldFileOutcome::Renamed:
      return {check.fileName, {}};
    case memory::OldFileOutcome::BothExist:
      return {check.fileName, "both " + check.fileName +
                                  " and a statement file of an earlier version under the same "
                                  "name exist; using " +
                                  check.fileName + " and leaving the other one alone"};
    case memory::OldFileOutcome::RenameRefused:
      break;
  }
  return {check.name, "the statement file of an earlier version could not be renamed to " +
                          check.fileName + "; using it under its old name"};
}

}  // namespace chat
