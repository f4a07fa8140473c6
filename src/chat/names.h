// The rules that turn a typed name into the name of its statement file, for
// every place that takes a name: the name question, the memory commands and
// the web page's panel.
#pragma once

#include <string>
#include <string_view>

#include "memory/statement_store.h"

namespace chat {

// The refusal of a name that cannot be a statement file's name.
inline constexpr std::string_view kNameCannotBeUsed = "THAT NAME CANNOT BE USED!";

// What a name question answer may be turned into: the upper-case name and
// its statement file's name, or the line that asks again.
struct NameCheck {
  bool accepted = false;
  std::string name;      // upper case, in the code page, when accepted
  std::string fileName;  // the name in UTF-8, as every other program shows it
  std::string refusal;   // the line shown before asking again
};

// The rules of the name question for an answer in the code page: at most 8
// characters, upper-cased, not empty, without a tab (byte 9, which the
// console takes as a blank), a plain file name in UTF-8, and not the name
// of anything but a regular file in `directory` (empty: the
// current directory).
NameCheck checkName(std::string_view answer, const std::string& directory = {});

// A name given in UTF-8 (on the command line, in the web page's panel),
// taken as the name question takes the same text typed: leading blanks and
// tabs skipped, trailing ones dropped, the quote rule (a line the question
// would ask again for is refused with the reason), then the rules above; a
// character the code page cannot hold makes it unusable.
NameCheck checkUtf8Name(std::string_view utf8, const std::string& directory = {});

// The statement file in `directory` (empty: the current one) that is the
// file `identity`, under its own name or as a second name of it: the name
// of the first such file, or empty when none is. A statement file is a
// regular file under a name that the name question gives a file, or the
// new file that a rewrite of one makes beside it.
std::string statementFileThatIs(const std::string& directory, const memory::FileIdentity& identity);

// Takes the name's statement file over from an earlier version, which named
// it with the code-page bytes of the name: returns the file name the store
// uses from now on, and a line for standard error when there is one to say.
struct FileNameChoice {
  std::string fileName;
  std::string notice;
};
FileNameChoice chooseFileName(const NameCheck& check, const std::string& directory = {});

}  // namespace chat
