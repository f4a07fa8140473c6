// The memory commands through the built program on real files in a fresh
// directory: what they print, their exit status, and what the statement
// file holds afterwards, read the way the format describes it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/lock_holder.h"
#include "support/rig.h"
#include "support/small_disk.h"
#include "support/statement_file.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ChildOptions;
using testing_support::ChildProcess;
using testing_support::fileBytes;
using testing_support::readStatementFile;
using testing_support::statementFileBytes;
using testing_support::writeFileBytes;

std::string binary() { return BRINTLE_BINARY_PATH; }

using Outcome = testing_support::Finished;

// The program with `arguments`, `input` on its standard input.
Outcome brintle(const std::vector<std::string>& arguments, const std::string& input = {},
                const std::string& directory = ".") {
  ChildOptions options;
  options.arguments = arguments;
  options.directory = directory;
  options.separateStandardError = true;
  return testing_support::runToEnd(binary(), options, input, 120);
}

// The same with `options` (arguments and all) as given.
Outcome brintle(ChildOptions options, const std::string& input = {}) {
  options.separateStandardError = true;
  return testing_support::runToEnd(binary(), options, input, 120);
}

// A whole conversation under `name`, fast and with a fixed seed.
Outcome converse(const std::string& name, const std::vector<std::string>& lines,
                 const std::vector<std::string>& extra = {}) {
  std::vector<std::string> arguments = {"--plain", "--fast", "--seed", "7"};
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  std::string script = "n\n2\n" + name + "\n";
  for (const std::string& line : lines) script += line + "\n";
  return brintle(arguments, script + "BYE.\nQ\n");
}

// The code page's bytes these tests use, as UTF-8.
std::string utf8(std::string text) {
  const std::pair<std::string, std::string> glyphs[] = {{"\x90", "\xC3\x89"},
                                                        {"\x01", "\xE2\x98\xBA"}};
  for (const auto& [byte, shown] : glyphs) {
    for (std::size_t at; (at = text.find(byte)) != std::string::npos;) text.replace(at, 1, shown);
  }
  return text;
}

std::vector<std::string> without(std::vector<std::string> texts, std::size_t index) {
  texts.erase(texts.begin() + static_cast<std::ptrdiff_t>(index));
  return texts;
}

std::vector<std::string> numbered(int count) {
  std::vector<std::string> texts;
  texts.reserve(static_cast<std::size_t>(count));
  for (int n = 1; n <= count; ++n) texts.push_back("OLD STATEMENT " + std::to_string(n));
  return texts;
}

const std::vector<std::string> kFour = {"YOUR DOG IS BROWN", "YOUR CAT IS GREY", "YOUR HAT IS RED",
                                        "YOUR CAR IS FAST"};

// ---------------------------------------------------------------------------
// Seeing what is stored

TEST(MemoryCommands, ListAndExportShowAConversationsStatementsInUtf8) {
  testing_support::TempDir dir;
  std::vector<std::string> typed;
  for (int n = 1; n <= 6; ++n)
    typed.push_back("MY CAF\xC3\x89 NUMBER " + std::to_string(n) + " IS COLD.");
  ASSERT_EQ(converse("sam", typed).status, 0);
  const auto records = readStatementFile("SAM").records;
  ASSERT_FALSE(records.empty());
  EXPECT_NE(records[0].find("CAF\x90"), std::string::npos) << "stored in the code page";

  std::string listed;
  std::string exported;
  for (std::size_t i = 0; i < records.size(); ++i) {
    listed += std::to_string(i + 1) + "\t" + utf8(records[i]) + "\n";
    exported += utf8(records[i]) + "\n";
  }
  const Outcome list = brintle({"--list", "sam"});
  EXPECT_EQ(list.status, 0) << list.err;
  EXPECT_EQ(list.out, listed);
  const Outcome exportRun = brintle({"--export", "SAM"});
  EXPECT_EQ(exportRun.status, 0) << exportRun.err;
  EXPECT_EQ(exportRun.out, exported);

  const Outcome none = brintle({"--list", "nobody"});
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.out, "");
  EXPECT_FALSE(fs::exists("NOBODY")) << "a command makes no file";
}

TEST(MemoryCommands, ExportThenImportUnderANewNameGivesTheSameRecords) {
  testing_support::TempDir dir;
  const std::vector<std::string> texts = {"YOUR CAF\x90 IS COLD", "  SPACES AROUND  ",
                                          std::string(128, 'F'), "\x01 A SMILE", "LAST"};
  writeFileBytes("SAM", statementFileBytes(texts, '#'));
  const Outcome exported = brintle({"--export", "sam"});
  ASSERT_EQ(exported.status, 0) << exported.err;
  writeFileBytes("sam.txt", exported.out);

  const Outcome imported = brintle({"--import", "bob", "sam.txt"});
  EXPECT_EQ(imported.status, 0) << imported.err;
  EXPECT_EQ(readStatementFile("BOB").records, texts) << "each record's 2 + L bytes";
  EXPECT_EQ(fs::file_size("BOB"), 4u * 130u + 2u + 4u) << "the last record as long as its text";
  EXPECT_TRUE(readStatementFile("BOB").whole);
  EXPECT_EQ(fs::status("BOB").permissions(), fs::perms::owner_read | fs::perms::owner_write);

  // From standard input, after the stored ones; CRLF and a byte-order mark
  // as another program may write them; lower case is upper-cased.
  const Outcome more =
      brintle({"--import", "bob"}, "\xEF\xBB\xBFone more\r\n\r\nand caf\xC3\xA9\r\n");
  EXPECT_EQ(more.status, 0) << more.err;
  std::vector<std::string> expected = texts;
  expected.push_back("ONE MORE");
  expected.push_back("AND CAF\x90");
  EXPECT_EQ(readStatementFile("BOB").records, expected);
}

TEST(MemoryCommands, AnImportWithOneBadLineStoresNothing) {
  struct Case {
    const char* label;
    std::string input;
    const char* line;  // the line the message names
  };
  const Case cases[] = {
      {"a character the code page cannot hold", "FINE\nTHE \xE4\xB8\xAD SIGN\nFINE\n", "line 2"},
      {"129 characters", "FINE\n\n" + std::string(129, 'L') + "\n", "line 3"},
      {"bytes that are not UTF-8", "\xFF\xFE\n", "line 1"},
      {"a control character", "A\tTAB\n", "line 1"},
  };
  for (const Case& c : cases) {
    testing_support::TempDir dir;
    writeFileBytes("SAM", statementFileBytes(kFour));
    const std::string before = fileBytes("SAM");
    const Outcome existing = brintle({"--import", "sam"}, c.input);
    EXPECT_EQ(existing.status, 1) << c.label;
    EXPECT_NE(existing.err.find(c.line), std::string::npos) << c.label << ": " << existing.err;
    EXPECT_EQ(fileBytes("SAM"), before) << c.label << ": nothing stored";
    const Outcome fresh = brintle({"--import", "new"}, c.input);
    EXPECT_EQ(fresh.status, 1) << c.label;
    EXPECT_FALSE(fs::exists("NEW")) << c.label << ": no file made";
  }
}

// Input that cannot be read is named with the system's reason, status 1,
// and nothing is stored or made.
TEST(MemoryCommands, AnImportWhoseInputCannotBeReadSaysWhyAndStoresNothing) {
  testing_support::TempDir dir;
  fs::create_directory("folder");
  struct Case {
    const char* label;
    std::vector<std::string> arguments;
    std::optional<std::string> standardInput;  // a file in place of the pipe
    std::string message;
  };
  const Case cases[] = {
      {"a directory",
       {"--import", "bob", "folder"},
       std::nullopt,
       "brintle: folder: Is a directory\n"},
      {"a directory on standard input",
       {"--import", "bob"},
       "folder",
       "brintle: standard input: Is a directory\n"},
      {"memory that cannot be read",
       {"--import", "bob", "/proc/self/mem"},
       std::nullopt,
       "brintle: /proc/self/mem: Input/output error\n"},
      {"a missing file",
       {"--import", "bob", "missing.txt"},
       std::nullopt,
       "brintle: missing.txt: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    ChildOptions options;
    options.arguments = c.arguments;
    options.inputFile = c.standardInput;
    const Outcome run = brintle(options);
    EXPECT_EQ(run.status, 1) << c.label;
    EXPECT_EQ(run.err, c.message) << c.label;
    EXPECT_FALSE(fs::exists("BOB")) << c.label;
  }
}

// Input of any size is read as a stream and refused where it passes what
// can be imported, naming the line: a device that never ends, a sparse
// file of 2 GB, 50 MB of short lines.
TEST(MemoryCommands, AnImportPastWhatCanBeImportedIsRefusedAtItsLine) {
  testing_support::TempDir dir;
  { std::ofstream sparse("sparse.txt"); }
  fs::resize_file("sparse.txt", std::uintmax_t{2} << 30);
  {
    std::ofstream lines("lines.txt", std::ios::binary);
    const std::string block = [] {
      std::string b;
      for (int i = 0; i < 65536; ++i) b += "A\n";
      return b;
    }();
    for (std::size_t written = 0; written < 50'000'000; written += block.size()) lines << block;
  }
  struct Case {
    const char* label;
    const char* input;
    const char* problem;
  };
  const Case cases[] = {
      {"/dev/zero", "/dev/zero", "line 1: more than 128 characters"},
      {"a sparse file of 2 GB", "sparse.txt", "line 1: more than 128 characters"},
      {"50 MB of short lines", "lines.txt", "line 32701: more than 32700 statements to import"},
  };
  for (const Case& c : cases) {
    for (bool onStandardInput : {false, true}) {
      ChildOptions options;
      options.arguments = {"--import", "bob"};
      if (onStandardInput) {
        options.inputFile = c.input;
      } else {
        options.arguments.push_back(c.input);
      }
      const Outcome run = brintle(options);
      EXPECT_EQ(run.status, 1) << c.label;
      EXPECT_EQ(run.err,
                std::string("brintle: ") + c.problem + "\nbrintle: BOB: nothing imported\n")
          << c.label << (onStandardInput ? " on standard input" : "");
      EXPECT_FALSE(fs::exists("BOB")) << c.label;
    }
  }
}

// A statement file far larger than its records can reach (a sparse 100 GB)
// is read only as far as records go, and every command says what lies past
// them.
TEST(MemoryCommands, AFileLargerThanItsRecordsIsReadOnlyAsFarAsTheRecordsGo) {
  testing_support::TempDir dir;
  const std::uintmax_t size = std::uintmax_t{100} << 30;
  const std::uintmax_t past = size - 32700u * 130u;
  const std::string pastLine =
      "SAM: " + std::to_string(past) + " bytes after record 32700 are never read";
  struct Case {
    const char* label;
    std::vector<std::string> arguments;
    int status;
    bool onStandardError;  // the line, else on standard output
  };
  const Case cases[] = {
      {"--check", {"--check", "sam"}, 0, false},
      {"--list", {"--list", "sam"}, 0, true},
      {"--export", {"--export", "sam"}, 0, true},
      {"--forget NAME N", {"--forget", "sam", "1"}, 0, false},
  };
  for (const Case& c : cases) {
    writeFileBytes("SAM", statementFileBytes(kFour));
    fs::resize_file("SAM", size);
    const Outcome run = brintle(c.arguments);
    EXPECT_EQ(run.status, c.status) << c.label << ": " << run.err;
    EXPECT_NE((c.onStandardError ? run.err : run.out).find(pastLine), std::string::npos)
        << c.label << ": " << run.err;
  }
  // The rewrite kept every record and none of what lay past them: 32699
  // statements, the last of them empty.
  EXPECT_EQ(fs::file_size("SAM"), 32698u * 130u + 2u);
  EXPECT_EQ(readStatementFile("SAM").records.front(), kFour[1]);
}

TEST(MemoryCommands, AnImportSkipsLinesOfBlanksAloneAndCountsThem) {
  testing_support::TempDir dir;
  struct Case {
    const char* label;
    std::string input;
    std::string out;
    std::vector<std::string> stored;  // empty: no file
  } const cases[] = {
      {"blanks between statements",
       "ONE\n   \nTWO\n",
       "SAM: imported 2 statements (1 blank line skipped); it now holds 2 statements.\n",
       {"ONE", "TWO"}},
      {"tabs, a CRLF end and a last line without its end",
       "ONE\n\t \r\nTWO\n \t",
       "SAM: imported 2 statements (2 blank lines skipped); it now holds 2 statements.\n",
       {"ONE", "TWO"}},
      {"blanks after a byte-order mark",
       "\xEF\xBB\xBF  \nONE\n",
       "SAM: imported 1 statement (1 blank line skipped); it now holds 1 statement.\n",
       {"ONE"}},
      {"empty lines are not counted",
       "ONE\n\nTWO\n\n",
       "SAM: imported 2 statements; it now holds 2 statements.\n",
       {"ONE", "TWO"}},
      {"nothing but blanks",
       "  \n\n\t\n",
       "SAM: no statements to import (2 blank lines skipped).\n",
       {}},
  };
  for (const Case& c : cases) {
    const Outcome run = brintle({"--import", "sam"}, c.input);
    EXPECT_EQ(run.status, 0) << c.label << ": " << run.err;
    EXPECT_EQ(run.out, c.out) << c.label;
    if (c.stored.empty()) {
      EXPECT_FALSE(fs::exists("SAM")) << c.label;
    } else {
      EXPECT_EQ(readStatementFile("SAM").records, c.stored) << c.label;
    }
    fs::remove("SAM");
  }
}

TEST(MemoryCommands, AnImportThatWouldPassTheRecordLimitStoresNothing) {
  testing_support::TempDir dir;
  writeFileBytes("SAM", statementFileBytes(std::vector<std::string>(32699, "OLD")));
  const std::string before = fileBytes("SAM");
  const Outcome tooMany = brintle({"--import", "sam"}, "ONE\nTWO\n");
  EXPECT_EQ(tooMany.status, 1);
  EXPECT_NE(tooMany.err.find("32700"), std::string::npos) << tooMany.err;
  EXPECT_EQ(fileBytes("SAM"), before);
  const Outcome exactly = brintle({"--import", "sam"}, "ONE\n");
  EXPECT_EQ(exactly.status, 0) << exactly.err;
  EXPECT_EQ(readStatementFile("SAM").records.size(), 32700u);
}

// Every file in `directory` and its bytes, to compare a directory before
// and after a command.
std::map<std::string, std::string> filesIn(const fs::path& directory) {
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
    files[entry.path().filename().string()] = fileBytes(entry.path());
  }
  return files;
}

// An import that fails, for a new name or one with a file, whether its
// lines are refused or the file system refuses the new file, leaves the
// directory as it found it: no empty file for a new name, no temporary file.
TEST(MemoryCommands, AFailedImportLeavesTheDirectoryAsItFoundIt) {
  testing_support::TempDir dir;
  std::string tooMany;
  for (int n = 1; n <= 32701; ++n) tooMany += "L " + std::to_string(n) + "\n";
  // Room for the directory and one file: the new file beside it cannot be
  // made.
  const testing_support::SmallDisk twoInodes(dir.path() / "inodes", "nr_inodes=2,size=1m");
  struct Case {
    const char* label;
    fs::path directory;
    const char* name;
    bool existing;  // the name has a file of four statements
    std::string input;
  };
  std::vector<Case> cases = {
      {"32701 lines for a new name", dir.path() / "limit", "many", false, tooMany},
      {"a line refused for a new name", dir.path() / "refused", "new", false, "A\n\xFF\n"},
  };
  if (twoInodes.mounted()) {
    cases.push_back(
        {"no inode for the new file, a new name", twoInodes.path(), "many", false, "ONE\nTWO\n"});
  } else {
    std::cout << "[import] the inode cases are left out: " << twoInodes.problem() << std::endl;
  }
  for (const Case& c : cases) {
    fs::create_directories(c.directory);
    const auto before = filesIn(c.directory);
    const Outcome run = brintle({"--data-dir", c.directory.string(), "--import", c.name}, c.input);
    EXPECT_EQ(run.status, 1) << c.label << ": " << run.err;
    EXPECT_EQ(filesIn(c.directory), before) << c.label;
  }
  if (twoInodes.mounted()) {
    // The name's file takes the last inode; its new version cannot be made.
    writeFileBytes(twoInodes.path() / "SAM", statementFileBytes(kFour));
    const auto before = filesIn(twoInodes.path());
    const Outcome run =
        brintle({"--data-dir", twoInodes.path().string(), "--import", "sam"}, "ONE\n");
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(filesIn(twoInodes.path()), before) << "no inode for the new file, a stored name";
  }
}

// ---------------------------------------------------------------------------
// Output that cannot be written

// The command's output goes to a full disk, a closed descriptor or a device
// that refuses every write: one line on standard error and status 1, so that
// `brintle --export sam > f && brintle --forget sam` cannot lose anything.
TEST(MemoryCommands, OutputThatCannotBeWrittenIsOneLineOnStandardErrorAndStatusOne) {
  testing_support::TempDir dir;
  const testing_support::SmallDisk disk(dir.path() / "small", "size=8k");
  writeFileBytes("MANY", statementFileBytes(numbered(32700)));
  writeFileBytes("SAM", statementFileBytes(kFour));
  struct Case {
    const char* label;
    std::vector<std::string> arguments;
    std::optional<std::string> outputFile;  // none: closed
    const char* reason;
  };
  std::vector<Case> cases = {
      {"--list with standard output closed",
       {"--list", "sam"},
       std::nullopt,
       "Bad file descriptor"},
      {"--check to /dev/full", {"--check", "sam"}, "/dev/full", "No space left on device"},
      {"--export to /dev/full", {"--export", "many"}, "/dev/full", "No space left on device"},
  };
  if (disk.mounted()) {
    cases.push_back({"--export of 32700 lines to a tmpfs of 8 KB",
                     {"--export", "many"},
                     (disk.path() / "f").string(),
                     "No space left on device"});
  } else {
    std::cout << "[output] the full-disk case is left out: " << disk.problem() << std::endl;
  }
  for (const Case& c : cases) {
    ChildOptions options;
    options.arguments = c.arguments;
    options.outputFile = c.outputFile;
    options.closeStandardOutput = !c.outputFile;
    const Outcome run = brintle(options);
    EXPECT_EQ(run.status, 1) << c.label;
    EXPECT_EQ(run.err, std::string("brintle: cannot write the output: ") + c.reason + "\n")
        << c.label;
  }

  // With nowhere to say what it did, a command that changes the file does
  // nothing at all.
  ChildOptions forget;
  forget.arguments = {"--forget", "sam"};
  forget.closeStandardOutput = true;
  EXPECT_EQ(brintle(forget).status, 1);
  EXPECT_EQ(readStatementFile("SAM").records, kFour);
}

// ---------------------------------------------------------------------------
// Forgetting

TEST(MemoryCommands, ForgetOneStatementMovesTheLaterOnesUpAndForgetAllDeletesTheFile) {
  testing_support::TempDir dir;
  writeFileBytes("SAM", statementFileBytes(kFour, '#'));
  fs::permissions("SAM", static_cast<fs::perms>(0640));

  const Outcome one = brintle({"--forget", "sam", "2"});
  EXPECT_EQ(one.status, 0) << one.err;
  EXPECT_NE(one.out.find("YOUR CAT IS GREY"), std::string::npos) << one.out;
  EXPECT_EQ(readStatementFile("SAM").records, without(kFour, 1));
  EXPECT_TRUE(readStatementFile("SAM").whole);
  EXPECT_EQ(fs::status("SAM").permissions(), static_cast<fs::perms>(0640)) << "its mode kept";
  EXPECT_FALSE(fs::exists("SAM.brintle-new")) << "no temporary file left";

  for (const char* number : {"0", "4", "x"}) {
    const Outcome refused = brintle({"--forget", "sam", number});
    EXPECT_NE(refused.status, 0) << number;
    EXPECT_EQ(readStatementFile("SAM").records, without(kFour, 1)) << number;
  }

  const Outcome all = brintle({"--forget", "sam"});
  EXPECT_EQ(all.status, 0) << all.err;
  EXPECT_NE(all.out.find("3 statements"), std::string::npos) << all.out;
  EXPECT_FALSE(fs::exists("SAM"));
  const Outcome again = brintle({"--forget", "sam"});
  EXPECT_EQ(again.status, 0);
  EXPECT_FALSE(fs::exists("SAM")) << "forgetting nothing makes nothing";
}

// A temporary file left by a rewrite that was killed before its rename
// (here: every statement of the name, as a kill during --forget NAME N
// leaves it) goes as soon as anything takes the name's lock, and never
// outlives the name.
TEST(MemoryCommands, ALeftOverTemporaryFileIsRemovedByTheNextCommandOrConversation) {
  const std::vector<std::string> stale = numbered(100);
  struct Case {
    const char* label;
    std::vector<std::string> arguments;
    bool fileStays;
  };
  const Case cases[] = {
      {"--list", {"--list", "sam"}, true},
      {"--export", {"--export", "sam"}, true},
      {"--check", {"--check", "sam"}, true},
      {"--repair", {"--repair", "sam"}, true},
      {"--import", {"--import", "sam"}, true},
      {"--forget NAME N", {"--forget", "sam", "1"}, true},
      {"--forget NAME", {"--forget", "sam"}, false},
      {"a conversation", {"--plain", "--fast", "--seed", "7"}, true},
  };
  for (const Case& c : cases) {
    testing_support::TempDir dir;
    writeFileBytes("SAM", statementFileBytes(kFour));
    writeFileBytes("SAM.brintle-new", statementFileBytes(stale));
    const Outcome run =
        brintle(c.arguments,
                c.label == std::string("a conversation") ? "n\n2\nsam\nBYE.\nQ\n" : "ONE MORE\n");
    EXPECT_EQ(run.status, 0) << c.label << ": " << run.err;
    EXPECT_FALSE(fs::exists("SAM.brintle-new")) << c.label;
    EXPECT_EQ(fs::exists("SAM"), c.fileStays) << c.label;
  }

  // Without the file it was for, forgetting the name deletes it and says so.
  testing_support::TempDir dir;
  writeFileBytes("SAM.brintle-new", statementFileBytes(stale));
  const Outcome forget = brintle({"--forget", "sam"});
  EXPECT_EQ(forget.status, 0) << forget.err;
  EXPECT_NE(forget.out.find("SAM.brintle-new"), std::string::npos) << forget.out;
  EXPECT_FALSE(fs::exists("SAM.brintle-new"));
  EXPECT_EQ(brintle({"--list", "sam"}).out, "") << "no file made";
  EXPECT_FALSE(fs::exists("SAM"));
}

// An earlier version's temporary file, SAM.new, is on a file system that
// takes capitals and small letters for the same the statement file of the
// name SAM.NEW: no command and no conversation under SAM removes, renames or
// writes it, and --check names it in one line.
TEST(MemoryCommands, AnEarlierVersionsTemporaryFileIsLeftAloneAndCheckNamesIt) {
  const std::string theirs = statementFileBytes({"THE NOTES OF SAM.NEW"});
  const std::vector<std::vector<std::string>> runs = {
      {"--list", "sam"},   {"--export", "sam"},
      {"--check", "sam"},  {"--repair", "sam"},
      {"--import", "sam"}, {"--forget", "sam", "1"},
      {"--forget", "sam"}, {"--plain", "--fast", "--seed", "7"},
  };
  for (const std::vector<std::string>& arguments : runs) {
    testing_support::TempDir dir;
    writeFileBytes("SAM", statementFileBytes(kFour));
    writeFileBytes("SAM.new", theirs);
    const Outcome run =
        brintle(arguments, arguments[0] == "--plain" ? "n\n2\nsam\nBYE.\nQ\n" : "ONE MORE\n");
    EXPECT_EQ(run.status, 0) << arguments[0] << ": " << run.err;
    EXPECT_EQ(fileBytes("SAM.new"), theirs) << arguments[0];
  }

  testing_support::TempDir dir;
  writeFileBytes("SAM.new", theirs);
  for (const bool withFile : {false, true}) {
    if (withFile) writeFileBytes("SAM", statementFileBytes(kFour));
    const Outcome check = brintle({"--check", "sam"});
    EXPECT_EQ(check.status, 0) << check.err;
    const std::size_t at = check.out.find("SAM.new: ");
    ASSERT_NE(at, std::string::npos) << check.out;
    EXPECT_EQ(check.out.substr(at),
              "SAM.new: left by an earlier version, or the statement file of the name SAM.NEW "
              "where capitals and small letters are one; it may be deleted once no name "
              "SAM.NEW is used.\n");
  }
  fs::remove("SAM.new");
  EXPECT_EQ(brintle({"--check", "sam"}).out.find("SAM.new"), std::string::npos)
      << "nothing said without the file";
}

// Root rewriting another user's file leaves it that user's, with its group
// and mode: the owner can still read and write it afterwards.
TEST(MemoryCommands, ARewriteByRootKeepsTheFilesOwnerGroupAndMode) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  const uid_t owner = 65534;  // nobody
  const gid_t group = 65534;  // nogroup
  std::string damaged = statementFileBytes(kFour);
  damaged[130] = static_cast<char>(200);
  struct Case {
    const char* label;
    std::vector<std::string> arguments;
    std::string bytes;
    std::vector<const char*> files;  // the files left, each to be the owner's
  };
  const Case cases[] = {
      {"--forget NAME N", {"--forget", "sam", "1"}, statementFileBytes(kFour), {"SAM"}},
      {"--import", {"--import", "sam"}, statementFileBytes(kFour), {"SAM"}},
      {"--repair", {"--repair", "sam"}, damaged, {"SAM", "SAM.damaged"}},
  };
  for (const Case& c : cases) {
    testing_support::TempDir dir;
    writeFileBytes("SAM", c.bytes);
    ASSERT_EQ(::chown("SAM", owner, group), 0);
    ASSERT_EQ(::chmod("SAM", 0640), 0);
    const Outcome run = brintle(c.arguments, "ONE MORE\n");
    EXPECT_EQ(run.status, 0) << c.label << ": " << run.err;
    for (const char* name : c.files) {
      struct stat status {};
      ASSERT_EQ(::stat(name, &status), 0) << c.label << ": " << name;
      EXPECT_EQ(status.st_uid, owner) << c.label << ": " << name;
      EXPECT_EQ(status.st_gid, group) << c.label << ": " << name;
      EXPECT_EQ(status.st_mode & 07777, 0640u) << c.label << ": " << name;
    }
  }
}

// ---------------------------------------------------------------------------
// Damage

TEST(MemoryCommands, CheckAndRepairADamagedLengthInTheMiddle) {
  testing_support::TempDir dir;
  const std::vector<std::string> five = {"ONE ONE", "TWO TWO", "THREE THREE", "FOUR FOUR",
                                         "FIVE FIVE"};
  std::string damaged = statementFileBytes(five);
  damaged[2 * 130] = static_cast<char>(200);  // record 3 claims 200 bytes
  writeFileBytes("SAM", damaged);

  const Outcome check = brintle({"--check", "sam"});
  EXPECT_EQ(check.status, 1);
  EXPECT_NE(check.out.find("record 3"), std::string::npos) << check.out;
  EXPECT_NE(check.out.find("200"), std::string::npos) << check.out;
  const Outcome list = brintle({"--list", "sam"});
  EXPECT_EQ(list.status, 1);
  EXPECT_EQ(list.out, "1\tONE ONE\n2\tTWO TWO\n4\tFOUR FOUR\n5\tFIVE FIVE\n");
  EXPECT_EQ(brintle({"--forget", "sam", "1"}).status, 1) << "only repair drops records";
  EXPECT_EQ(fileBytes("SAM"), damaged);

  const Outcome repair = brintle({"--repair", "sam"});
  EXPECT_EQ(repair.status, 0) << repair.err;
  EXPECT_NE(repair.out.find("SAM.damaged"), std::string::npos) << repair.out;
  EXPECT_EQ(readStatementFile("SAM").records, without(five, 2)) << "both sides of it kept";
  EXPECT_TRUE(readStatementFile("SAM").whole);
  EXPECT_EQ(fileBytes("SAM.damaged"), damaged) << "the original kept aside";
  EXPECT_EQ(brintle({"--check", "sam"}).status, 0);
  EXPECT_EQ(brintle({"--repair", "sam"}).status, 0);
  EXPECT_FALSE(fs::exists("SAM.damaged.2")) << "a whole file is left alone";

  // Damaged again: the first copy is never overwritten.
  std::string again = fileBytes("SAM");
  again[1] = static_cast<char>(0xFF);
  writeFileBytes("SAM", again);
  EXPECT_EQ(brintle({"--repair", "sam"}).status, 0);
  EXPECT_EQ(fileBytes("SAM.damaged"), damaged);
  EXPECT_EQ(fileBytes("SAM.damaged.2"), again);
}

// A repair whose repaired file cannot be made (no inode left for it once
// the damaged copy has the last one) leaves the directory as it was: the
// damaged file in its place and no copy of it.
TEST(MemoryCommands, ARepairThatFailsTakesItsCopyAway) {
  testing_support::TempDir dir;
  const testing_support::SmallDisk disk(dir.path() / "small", "nr_inodes=3,size=1m");
  if (!disk.mounted()) GTEST_SKIP() << disk.problem();
  std::string damaged = statementFileBytes(kFour);
  damaged[130] = static_cast<char>(200);
  writeFileBytes(disk.path() / "SAM", damaged);
  const Outcome repair = brintle({"--data-dir", disk.path().string(), "--repair", "sam"});
  EXPECT_EQ(repair.status, 1);
  EXPECT_EQ(repair.err, "brintle: SAM: Disk full: No space left on device (writing)\n");
  EXPECT_EQ(filesIn(disk.path()), (std::map<std::string, std::string>{{"SAM", damaged}}));
}

TEST(MemoryCommands, ALastRecordCutShortIsTheNormalEndNotDamage) {
  testing_support::TempDir dir;
  writeFileBytes("SAM", statementFileBytes(kFour) + std::string(130 - 2 - 16, '\0') +
                            testing_support::record("CUT SHORT").substr(0, 5));
  const Outcome check = brintle({"--check", "sam"});
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_NE(check.out.find("4 statements"), std::string::npos) << check.out;
}

// ---------------------------------------------------------------------------
// Names and directories

// The files in the current directory, by name.
std::vector<std::string> filesHere() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(".")) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(MemoryCommands, NamesFollowTheRulesOfTheNameQuestion) {
  testing_support::TempDir dir;
  fs::create_symlink("/dev/null", "LINK");
  struct Case {
    std::string name;
    const char* message;
  };
  const Case cases[] = {
      {"abcdefghi", "brintle: NAME TOO LONG!\n"},
      {"", "brintle: PLEASE ENTER A NAME!\n"},
      {"../etc", "brintle: THAT NAME CANNOT BE USED!\n"},
      {"..", "brintle: THAT NAME CANNOT BE USED!\n"},
      {"\xE4\xB8\xAD", "brintle: THAT NAME CANNOT BE USED!\n"},
      {"link", "brintle: THAT NAME CANNOT BE USED!\n"},
      // What the name question would ask again for.
      {"a,b", "brintle: a name may hold a comma only inside double quotes\n"},
      {" \"sam\" x", "brintle: only blanks may follow the closing quote of a name\n"},
      {"   ", "brintle: PLEASE ENTER A NAME!\n"},
      // Control characters are never part of a file name; the code page's
      // byte for a tab is one, though it shows as a circle.
      {"B\tOB", "brintle: THAT NAME CANNOT BE USED!\n"},
      {"B\x1B"
       "OB",
       "brintle: THAT NAME CANNOT BE USED!\n"},
      {"B\xE2\x97\x8BOB", "brintle: THAT NAME CANNOT BE USED!\n"},  // the tab's circle
  };
  for (const Case& c : cases) {
    for (const char* command : {"--list", "--import", "--forget", "--check"}) {
      const Outcome run = brintle({command, c.name}, "A LINE\n");
      EXPECT_EQ(run.status, 2) << command << " " << c.name;
      EXPECT_EQ(run.err, c.message) << command << " " << c.name;
    }
  }
  EXPECT_EQ(fs::read_symlink("LINK"), "/dev/null");
  EXPECT_EQ(filesHere(), std::vector<std::string>{"LINK"}) << "a refused name makes no file";
}

TEST(MemoryCommands, ANameIsTakenAsTheNameQuestionTakesTheSameText) {
  testing_support::TempDir dir;
  for (const std::string text :
       {" sam", "sam ", "\tsam\t", "\"sam\"", "  \"sam\"  ", "\"sam", "\" sam\""}) {
    const std::string label = "'" + text + "'";
    const bool quotedBlank = text == "\" sam\"";  // the quotes keep the blank
    const std::string file = quotedBlank ? " SAM" : "SAM";
    ASSERT_EQ(converse(text, {"MY DOG IS BROWN."}).status, 0) << label;
    EXPECT_EQ(filesHere(), std::vector<std::string>{file}) << label << ": the conversation";
    fs::remove(file);

    const Outcome imported = brintle({"--import", text}, "MY CAT IS GREY\n");
    EXPECT_EQ(imported.status, 0) << label << ": " << imported.err;
    EXPECT_EQ(filesHere(), std::vector<std::string>{file}) << label << ": --import";
    const Outcome listed = brintle({"--list", text});
    EXPECT_EQ(listed.out, "1\tMY CAT IS GREY\n") << label << ": --list";
    fs::remove(file);
  }
}

TEST(MemoryCommands, AControlCharacterInANameIsRefusedAndAFileOfSuchANameLeftAlone) {
  testing_support::TempDir dir;
  // A file that an earlier version made for a name with a tab, shown as a
  // circle.
  const std::string tabbed = "B\xE2\x97\x8BOB";
  const std::string bytes = statementFileBytes({"MY DOG IS BROWN."});
  writeFileBytes(tabbed, bytes);
  const Outcome run = converse("B\tOB\nbob", {"MY CAT IS GREY."});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("THAT NAME CANNOT BE USED!"), std::string::npos) << run.out;
  EXPECT_EQ(filesHere(), (std::vector<std::string>{"BOB", tabbed}));
  EXPECT_EQ(fileBytes(tabbed), bytes);
  EXPECT_EQ(brintle({"--forget", "B\tOB"}).status, 2);
  EXPECT_EQ(fileBytes(tabbed), bytes);
}

TEST(MemoryCommands, DataDirHoldsTheFilesOfTheConversationAndOfEveryCommand) {
  testing_support::TempDir dir;
  fs::create_directory("store");
  const Outcome conversation = converse(
      "sam", {"MY DOG IS BROWN.", "MY CAT IS GREY.", "MY HAT IS RED."}, {"--data-dir", "store"});
  ASSERT_EQ(conversation.status, 0);
  EXPECT_NE(conversation.out.find("\n        in the directory store.\n"), std::string::npos)
      << "the closing notice names the directory as it was typed";
  EXPECT_FALSE(fs::exists("SAM"));
  const auto stored = readStatementFile("store/SAM").records;
  ASSERT_FALSE(stored.empty());

  const std::vector<std::string> inStore = {"--data-dir", "store"};
  auto with = [&](std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), inStore.begin(), inStore.end());
    return arguments;
  };
  EXPECT_EQ(brintle(with({"--list", "sam"})).out.substr(0, 2), "1\t");
  const Outcome exported = brintle(with({"--export", "sam"}));
  EXPECT_EQ(brintle(with({"--import", "bob"}), exported.out).status, 0);
  EXPECT_EQ(readStatementFile("store/BOB").records, stored);
  EXPECT_EQ(brintle(with({"--check", "bob"})).status, 0);
  EXPECT_EQ(brintle(with({"--repair", "bob"})).status, 0);
  EXPECT_EQ(brintle(with({"--forget", "bob", "1"})).status, 0);
  EXPECT_EQ(brintle(with({"--forget", "bob"})).status, 0);
  EXPECT_FALSE(fs::exists("store/BOB"));
  EXPECT_FALSE(fs::exists("BOB"));
  // A second conversation under the name is greeted from the same place.
  EXPECT_EQ(converse("sam", {}, {"--data-dir=store"}).status, 0);
  EXPECT_EQ(readStatementFile("store/SAM").records, stored);

  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--data-dir", "missing", "--plain"},
        std::vector<std::string>{"--data-dir", "missing", "--list", "sam"}}) {
    const Outcome refused = brintle(arguments, "n\n2\nsam\nBYE.\nQ\n");
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("missing"), std::string::npos) << refused.err;
    EXPECT_FALSE(fs::exists("missing"));
  }
}

// The desktop entry's command, from a scratch home directory: the files go
// to the XDG data directory, made private, and the commands find them there.
TEST(MemoryCommands, TheDesktopEntrysCommandKeepsTheFilesInTheUsersDataDirectory) {
  testing_support::TempDir dir;
  std::ifstream entry(BRINTLE_DESKTOP_PATH);
  std::string execLine;
  for (std::string line; std::getline(entry, line);) {
    if (line.rfind("Exec=", 0) == 0) execLine = line.substr(5);
  }
  ASSERT_NE(execLine.find("--user-data"), std::string::npos) << execLine;
  std::vector<std::string> arguments;
  std::istringstream words(execLine.substr(execLine.find(' ') + 1));
  for (std::string word; words >> word;) {
    if (word != "--window") arguments.push_back(word);
  }
  // In plain mode here; the front end is the one thing the test changes (two
  // would be a usage error). A
  // fixed seed: which statements are stored is then the same every time, and
  // some are.
  arguments.insert(arguments.end(), {"--plain", "--fast", "--seed", "1"});

  struct Case {
    const char* label;
    bool xdgSet;
    fs::path expected;  // under the scratch home
  };
  const Case cases[] = {{"default", false, ".local/share/brintle"},
                        {"XDG_DATA_HOME set", true, "xdg/brintle"}};
  for (const Case& c : cases) {
    const fs::path home = dir.path() / (std::string("home-") + (c.xdgSet ? "xdg" : "plain"));
    fs::create_directory(home);
    setenv("HOME", home.c_str(), 1);
    if (c.xdgSet) {
      setenv("XDG_DATA_HOME", (home / "xdg").c_str(), 1);
    } else {
      unsetenv("XDG_DATA_HOME");
    }
    const Outcome run = brintle(
        arguments, "n\n2\nsam\nMY DOG IS BROWN.\nMY CAT IS GREY.\nMY HAT IS RED.\nBYE.\nQ\n",
        home.string());
    EXPECT_EQ(run.status, 0) << c.label << run.err;
    const std::string told = "        in the directory ~/" + c.expected.string() + ".\n";
    EXPECT_NE(run.out.find(told), std::string::npos) << c.label << ": the closing notice";
    const fs::path data = home / c.expected;
    EXPECT_EQ(fs::status(data).permissions(), fs::perms::owner_all) << c.label;
    EXPECT_TRUE(fs::is_regular_file(data / "SAM")) << c.label;
    EXPECT_FALSE(fs::exists(home / "SAM")) << c.label << ": nothing in the home directory";
    const Outcome list = brintle({"--user-data", "--list", "sam"}, {}, home.string());
    EXPECT_EQ(list.status, 0) << c.label;
    EXPECT_EQ(list.out.substr(0, 2), "1\t") << c.label << ": " << list.out;
  }
  unsetenv("XDG_DATA_HOME");
}

// ---------------------------------------------------------------------------
// Messages

// The program with `arguments`, permission bits applying even to root.
Outcome brintleObeyingPermissions(const std::vector<std::string>& arguments) {
  ChildOptions options;
  options.arguments = arguments;
  options.separateStandardError = true;
  options.obeyPermissions = true;
  return testing_support::runToEnd(binary(), options, {}, 120);
}

TEST(MemoryCommands, AFailureSaysItsReasonAsAConversationsDoes) {
  testing_support::TempDir dir;
  const std::string stored = statementFileBytes(kFour);
  struct Case {
    const char* label;
    std::vector<std::string> arguments;
    fs::perms mode;
    const char* lockHolder;  // the command name of a process holding the lock, or nullptr
    std::string err;
  } const cases[] = {
      {"mode 000, a command that reads",
       {"--list", "sam"},
       fs::perms::none,
       nullptr,
       "brintle: SAM: Path/File access error: Permission denied (opening for reading)\n"},
      {"mode 000, check",
       {"--check", "sam"},
       fs::perms::none,
       nullptr,
       "brintle: SAM: Path/File access error: Permission denied (opening for reading)\n"},
      {"mode 000, a command that writes",
       {"--forget", "sam", "1"},
       fs::perms::none,
       nullptr,
       "brintle: SAM: Path/File access error: Permission denied (opening for reading)\n"},
      {"mode 000, repair",
       {"--repair", "sam"},
       fs::perms::none,
       nullptr,
       "brintle: SAM: Path/File access error: Permission denied (opening for reading)\n"},
      {"read only, a command that writes",
       {"--import", "sam", "in.txt"},
       fs::perms::owner_read,
       nullptr,
       "brintle: SAM: Path/File access error: Permission denied (opening for writing)\n"},
      {"held by another run",
       {"--list", "sam"},
       fs::perms::owner_read | fs::perms::owner_write,
       "brintle",
       "brintle: SAM: Permission denied: held by another run of brintle\n"},
      {"held by another program",
       {"--forget", "sam"},
       fs::perms::owner_read | fs::perms::owner_write,
       "flock",
       "brintle: SAM: Permission denied: held by another program\n"},
  };
  writeFileBytes("in.txt", "A NEW STATEMENT\n");
  for (const Case& c : cases) {
    writeFileBytes("SAM", stored);
    std::optional<testing_support::LockHolder> holder;
    if (c.lockHolder != nullptr) {
      holder.emplace("SAM", c.lockHolder);
      ASSERT_TRUE(holder->held()) << c.label;
    }
    fs::permissions("SAM", c.mode);
    const Outcome run = brintleObeyingPermissions(c.arguments);
    holder.reset();
    fs::permissions("SAM", fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(run.status, 1) << c.label;
    EXPECT_EQ(run.err, c.err) << c.label;
    EXPECT_EQ(run.out, "") << c.label;
    EXPECT_EQ(fileBytes("SAM"), stored) << c.label << ": the file is untouched";
  }
}

TEST(MemoryCommands, LeadingZerosOfAStatementNumberChangeNothing) {
  testing_support::TempDir dir;
  struct Case {
    const char* number;
    int status;
    std::size_t left;  // statements left
  } const cases[] = {
      {"0000001", 0, 3}, {"0000000000000002", 0, 3}, {"04", 0, 3}, {"000", 1, 4}, {"0", 1, 4},
  };
  for (const Case& c : cases) {
    writeFileBytes("SAM", statementFileBytes(kFour));
    const Outcome run = brintle({"--forget", "sam", c.number});
    EXPECT_EQ(run.status, c.status) << c.number << ": " << run.err;
    EXPECT_EQ(readStatementFile("SAM").records.size(), c.left) << c.number;
  }
  writeFileBytes("SAM", statementFileBytes(kFour));
  EXPECT_EQ(brintle({"--forget", "sam", "0000001"}).out,
            "SAM: forgot statement 1, \"YOUR DOG IS BROWN\"; 3 statements remain.\n");
}

// ---------------------------------------------------------------------------
// Sharing the file

// A conversation whose statement waits for the lock while --forget NAME N
// rewrites the file: it has opened the old file, and once the lock is its
// own, it finds a new file under the name and adds the statement there,
// after the old ones that are left. The same conversation (the same seed)
// beside it without the command says whether the line is stored at all.
TEST(MemoryCommands, AConversationWaitingOnTheLockWhileForgetRunsKeepsItsStatement) {
  testing_support::TempDir dir;
  const std::vector<std::string> old = numbered(32000);  // a rewrite that takes a while
  const std::string statement = "MY DOG IS VERY BROWN.";
  int stored = 0;
  for (int round = 1; round <= 4; ++round) {
    const std::string label = "round " + std::to_string(round);
    // The conversation up to its greeting, then `strike`, then the line.
    auto converseAround = [&](const fs::path& where, const std::function<void()>& strike) {
      fs::create_directories(where);
      writeFileBytes(where / "SAM", statementFileBytes(old));
      ChildOptions options;
      options.arguments = {"--plain", "--fast", "--seed", std::to_string(round)};
      options.directory = where.string();
      ChildProcess conversation(binary(), options);
      conversation.send("n\n2\nsam\n");
      EXPECT_TRUE(conversation.readUntil(
          [](const std::vector<std::string>& lines) {
            for (const auto& l : lines) {
              if (l.rfind("HELLO AGAIN, SAM.", 0) == 0) return true;
            }
            return false;
          },
          60))
          << label << conversation.transcript();
      strike();
      conversation.send(statement + "\nBYE.\nQ\n");
      conversation.closeInput();
      EXPECT_EQ(conversation.wait(60), 0) << label << conversation.transcript();
    };

    const fs::path aside = dir.path() / label / "alone";
    converseAround(aside, [] {});
    const auto alone = readStatementFile(aside / "SAM");
    ASSERT_GE(alone.records.size(), old.size()) << label;
    const std::size_t added = alone.records.size() - old.size();
    stored += static_cast<int>(added);

    const fs::path shared = dir.path() / label / "shared";
    std::unique_ptr<ChildProcess> forget;
    converseAround(shared, [&] {
      // The command waits for a lock held here, so that it takes the lock
      // the moment this lets go; the line comes right after, while it
      // rewrites the file.
      const int holder = ::open((shared / "SAM").c_str(), O_RDONLY | O_CLOEXEC);
      ASSERT_EQ(::flock(holder, LOCK_EX), 0);
      ChildOptions forgetOptions;
      forgetOptions.arguments = {"--forget", "sam", "2"};
      forgetOptions.directory = shared.string();
      forget = std::make_unique<ChildProcess>(binary(), forgetOptions);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      ::close(holder);
      // The line goes once the command holds the lock: a lock this side
      // cannot have any more.
      const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      for (;;) {
        const int probe = ::open((shared / "SAM").c_str(), O_RDONLY | O_CLOEXEC);
        const bool held = ::flock(probe, LOCK_SH | LOCK_NB) != 0;
        ::close(probe);
        if (held || std::chrono::steady_clock::now() > giveUp) break;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    });
    EXPECT_EQ(forget->wait(60), 0) << label << forget->transcript();
    const auto file = readStatementFile(shared / "SAM");
    EXPECT_TRUE(file.whole) << label << ": " << file.describe();
    std::vector<std::string> expected = without(old, 1);
    expected.insert(expected.end(), alone.records.end() - static_cast<std::ptrdiff_t>(added),
                    alone.records.end());
    EXPECT_EQ(file.records.size(), expected.size()) << label;
    EXPECT_TRUE(file.records == expected)
        << label << ": statement 2 forgotten, the rest in order, the new statement last";
  }
  EXPECT_GT(stored, 0) << "some round stores its line";
}

// A kill at any moment of --forget NAME N leaves the old file or the new one
// whole under the name, and the next command goes on from it.
TEST(MemoryCommands, AKillDuringForgetLeavesOneOfTheTwoFilesWhole) {
  testing_support::TempDir dir;
  const std::vector<std::string> old = numbered(30000);
  const std::vector<std::string> forgotten = without(old, 0);
  int sawOld = 0;
  int sawNew = 0;
  for (int delayMicros : {0, 500, 1000, 2000, 4000, 8000, 16000, 32000, 64000}) {
    const std::string label = "kill after " + std::to_string(delayMicros) + " us";
    writeFileBytes("SAM", statementFileBytes(old));
    ChildOptions options;
    options.arguments = {"--forget", "sam", "1"};
    ChildProcess forget(binary(), options);
    std::this_thread::sleep_for(std::chrono::microseconds(delayMicros));
    forget.killNow();
    forget.wait(60);
    const auto file = readStatementFile("SAM");
    EXPECT_TRUE(file.whole) << label << ": " << file.describe();
    const bool isOld = file.records == old;
    const bool isNew = file.records == forgotten;
    EXPECT_TRUE(isOld || isNew) << label << ": " << file.describe();
    sawOld += isOld;
    sawNew += isNew;
    // A temporary file left by the kill is no obstacle to the next command.
    const Outcome next = brintle({"--forget", "sam", "1"});
    EXPECT_EQ(next.status, 0) << label << next.err;
  }
  std::cout << "[kill during forget] old file whole: " << sawOld << ", new file whole: " << sawNew
            << std::endl;
}

}  // namespace
