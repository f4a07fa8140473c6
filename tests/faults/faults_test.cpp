// Faults of the statement file met by the whole program: the built binary in
// plain mode, with its directory and file broken before or during the run.
//
// Every case checks what the user is shown, the exit status, and what the
// file holds afterwards, and prints one line of these figures.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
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
using testing_support::readStatementFile;
using testing_support::StatementFile;

constexpr const char* kStart = "n\n2\nsam\n";
constexpr const char* kFile = "SAM";
// A line that is always refused; its refusal shows that every line before it
// has been answered.
constexpr const char* kMarker = "MARKER";
constexpr const char* kMarkerRefusal = "PLEASE END WITH SOME PUNCTUATION!";
constexpr double kTimeout = 60;

std::string binary() { return BRINTLE_BINARY_PATH; }

// Statement n as typed, and as reflection stores it.
std::string typed(int n) { return "MY DOG NUMBER " + std::to_string(n) + " IS BROWN."; }
std::string stored(int n) { return "YOUR DOG NUMBER " + std::to_string(n) + " IS BROWN"; }

std::string statements(int from, int to) {
  std::string out;
  for (int n = from; n <= to; ++n) out += typed(n) + "\n";
  return out;
}

void writeFile(const fs::path& path, const std::string& bytes) {
  testing_support::writeFileBytes(path, bytes);
}

std::vector<std::string> storedTexts(int from, int to) {
  std::vector<std::string> out;
  for (int n = from; n <= to; ++n) out.push_back(stored(n));
  return out;
}

// The statement number of a stored record, or 0 when it is none of ours.
int numberOf(const std::string& record) {
  const std::string head = "YOUR DOG NUMBER ";
  const std::string tail = " IS BROWN";
  if (record.rfind(head, 0) != 0 || record.size() <= head.size() + tail.size() ||
      record.compare(record.size() - tail.size(), tail.size(), tail) != 0) {
    return 0;
  }
  const std::string digits = record.substr(head.size(), record.size() - head.size() - tail.size());
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), ::isdigit)) return 0;
  return std::stoi(digits);
}

// Every record is one of the typed statements, each at most once, in the
// order they were typed.
void expectTypedInOrder(const StatementFile& file, const std::string& label) {
  int previous = 0;
  for (const auto& record : file.records) {
    const int n = numberOf(record);
    EXPECT_GT(n, previous) << label << ": record \"" << record
                           << "\" is a typed statement, after the one before it";
    previous = std::max(previous, n);
  }
}

std::string lastLine(const ChildProcess& child) {
  for (auto it = child.lines().rbegin(); it != child.lines().rend(); ++it) {
    if (!it->empty()) return *it;
  }
  return {};
}

bool shown(const ChildProcess& child, const std::string& line) {
  return std::find(child.lines().begin(), child.lines().end(), line) != child.lines().end();
}

void report(const std::string& fault, const ChildProcess& child, int status,
            const StatementFile& file) {
  std::cout << "[fault] " << fault << ": shown \"" << lastLine(child) << "\", status " << status
            << ", file: " << file.describe() << std::endl;
}

class Faults : public ::testing::Test {
 protected:
  void SetUp() override {
    work_ = dir_.path() / "work";
    fs::create_directory(work_);
  }

  // The screen's lines on standard output; standard error apart, where a
  // failure adds its file and reason.
  ChildOptions options() const {
    ChildOptions o;
    o.directory = work_.string();
    o.separateStandardError = true;
    return o;
  }

  // Root passes every permission check; the child gives up the
  // capabilities that let it, so that permission bits stop it too.
  static void obeyPermissions(ChildOptions& o) { o.obeyPermissions = true; }

  // A directory beside the working one, holding a file of the user's
  // ("existing", kOwnFile) for links to point at.
  fs::path makeOutside() const {
    const fs::path outside = dir_.path() / "outside";
    fs::create_directory(outside);
    std::ofstream(outside / "existing") << kOwnFile;
    return outside;
  }
  static constexpr const char* kOwnFile = "THE USER'S OWN FILE";

  testing_support::TempDir dir_;
  fs::path work_;
};

// ---------------------------------------------------------------------------
// Faults present when the run starts

TEST_F(Faults, AFileThatMayNotBeWrittenIsStillReadAndOnlyTheAppendFails) {
  writeFile(work_ / kFile, testing_support::statementFileBytes(storedTexts(1, 3)));
  const std::string before = readStatementFile(work_ / kFile).bytes;
  ChildOptions o = options();
  const fs::perms readable = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  obeyPermissions(o);
  fs::permissions(work_ / kFile, readable);

  ChildProcess child(binary(), o);
  child.send(kStart + statements(4, 13));
  child.closeInput();
  const int status = child.wait(kTimeout);
  const StatementFile file = readStatementFile(work_ / kFile);
  report("file not writable", child, status, file);

  EXPECT_TRUE(shown(child, "HELLO SAM. COULD YOU ENTER A FEW STATEMENTS"))
      << "the count at the greeting still reads the file\n"
      << child.transcript();
  EXPECT_EQ(lastLine(child), "Path/File access error") << child.transcript();
  EXPECT_EQ(child.errorOutput(), "brintle: SAM: Permission denied (opening for writing)\n");
  EXPECT_EQ(status, 1);
  EXPECT_EQ(file.bytes, before) << "the file is untouched";
}

TEST_F(Faults, AFileThatCannotBeCreatedStopsTheRunAtTheGreeting) {
  ChildOptions o = options();
  obeyPermissions(o);
  fs::permissions(work_, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                             fs::perms::group_exec | fs::perms::others_read |
                             fs::perms::others_exec);
  ChildProcess child(binary(), o);
  child.send(kStart + statements(1, 3));
  child.closeInput();
  const int status = child.wait(kTimeout);
  fs::permissions(work_, fs::perms::owner_all, fs::perm_options::add);
  const StatementFile file = readStatementFile(work_ / kFile);
  report("directory not writable, no file yet", child, status, file);

  EXPECT_EQ(lastLine(child), "Path/File access error") << child.transcript();
  EXPECT_EQ(child.errorOutput(), "brintle: SAM: Permission denied (creating it)\n");
  EXPECT_EQ(status, 1);
  EXPECT_FALSE(file.exists);
  EXPECT_FALSE(shown(child, typed(1))) << "the run stops before the conversation";
}

// Under the name lies something that is not a regular file: it is never
// opened, read or written, nothing it points to is made or changed, nothing
// hangs, and the name is asked again.
TEST_F(Faults, ANameThatHoldsAnythingButAFileIsAskedAgainAndNothingOutsideChanges) {
  const fs::path outside = makeOutside();
  struct Case {
    const char* label;
    std::function<void()> make;  // puts something under SAM
    bool asUser;                 // run without root's permission override
  };
  const Case cases[] = {
      {"link to a file outside", [&] { fs::create_symlink(outside / "existing", work_ / kFile); },
       false},
      {"link to a missing file outside",
       [&] { fs::create_symlink(outside / "created", work_ / kFile); }, false},
      {"link to /dev/null", [&] { fs::create_symlink("/dev/null", work_ / kFile); }, false},
      {"directory", [&] { fs::create_directory(work_ / kFile); }, false},
      // A FIFO the user may not write: an open for reading would wait for a
      // writer for ever.
      {"FIFO not writable by the user",
       [&] { ASSERT_EQ(mkfifo((work_ / kFile).c_str(), 0444), 0); }, true},
  };
  for (const Case& c : cases) {
    fs::remove_all(work_ / kFile);
    fs::remove(work_ / "BOB");
    c.make();
    const auto before = fs::symlink_status(work_ / kFile).type();
    ChildOptions o = options();
    if (c.asUser) obeyPermissions(o);
    ChildProcess child(binary(), o);
    child.send(std::string(kStart) + "bob\n" + statements(1, 3) + "BYE.\nQ\n");
    child.closeInput();
    const int status = child.wait(kTimeout);
    report(c.label, child, status, readStatementFile(work_ / "BOB"));

    EXPECT_TRUE(shown(child, "THAT NAME CANNOT BE USED!")) << c.label << "\n" << child.transcript();
    EXPECT_TRUE(shown(child, "HELLO BOB. COULD YOU ENTER A FEW STATEMENTS")) << c.label;
    EXPECT_EQ(status, 0) << c.label;
    EXPECT_EQ(fs::symlink_status(work_ / kFile).type(), before) << c.label << ": left as it was";
    EXPECT_FALSE(fs::exists(outside / "created")) << c.label << ": nothing made outside";
    EXPECT_EQ(readStatementFile(outside / "existing").bytes, kOwnFile) << c.label;
  }
}

TEST_F(Faults, ANewStatementFileIsForTheUserAloneAndAnOldOneKeepsItsMode) {
  ChildProcess fresh(binary(), options());
  fresh.send(std::string(kStart) + statements(1, 2) + "BYE.\nQ\n");
  fresh.closeInput();
  EXPECT_EQ(fresh.wait(kTimeout), 0) << fresh.transcript();
  EXPECT_EQ(fs::status(work_ / kFile).permissions(),
            fs::perms::owner_read | fs::perms::owner_write);

  writeFile(work_ / "OLD", testing_support::statementFileBytes(storedTexts(1, 2)));
  fs::permissions(work_ / "OLD", static_cast<fs::perms>(0664));
  ChildProcess old(binary(), options());
  old.send(std::string("n\n2\nold\n") + statements(3, 4) + "BYE.\nQ\n");
  old.closeInput();
  EXPECT_EQ(old.wait(kTimeout), 0) << old.transcript();
  EXPECT_EQ(fs::status(work_ / "OLD").permissions(), static_cast<fs::perms>(0664));
}

TEST_F(Faults, ADamagedRecordStopsTheRunAndTheFileIsKept) {
  std::string bytes = testing_support::statementFileBytes(storedTexts(1, 3));
  bytes[130] = static_cast<char>(200);  // record 2 claims 200 bytes
  writeFile(work_ / kFile, bytes);
  ChildProcess child(binary(), options());
  child.send(kStart + statements(4, 6));
  child.closeInput();
  const int status = child.wait(kTimeout);
  const StatementFile file = readStatementFile(work_ / kFile);
  report("length field of 200 in record 2", child, status, file);

  EXPECT_EQ(lastLine(child), "Bad record length") << child.transcript();
  EXPECT_EQ(child.errorOutput(),
            "brintle: SAM: record 2 gives its length as 200, more than the 128 a record holds; "
            "'brintle --check SAM' shows the damaged records, 'brintle --repair SAM' keeps the "
            "whole ones\n");
  EXPECT_EQ(status, 1);
  EXPECT_EQ(file.bytes, bytes) << "a damaged file is never written";
}

// Another run of the program, or another program, holds the file past the
// wait for its lock: the reason says which.
TEST_F(Faults, AFileHeldByAnotherRunIsPermissionDeniedAndSaysWhoHoldsIt) {
  writeFile(work_ / kFile, testing_support::statementFileBytes(storedTexts(1, 3)));
  struct Case {
    const char* holder;  // its command name
    const char* reason;
  } const cases[] = {{"brintle", "held by another run of brintle"},
                     {"flock", "held by another program"}};
  for (const Case& c : cases) {
    testing_support::LockHolder held((work_ / kFile).string(), c.holder);
    ASSERT_TRUE(held.held()) << c.holder;
    ChildProcess child(binary(), options());
    child.send(kStart + statements(4, 6));
    child.closeInput();
    const int status = child.wait(kTimeout);

    EXPECT_EQ(lastLine(child), "Permission denied") << c.holder << "\n" << child.transcript();
    EXPECT_EQ(child.errorOutput(), std::string("brintle: SAM: ") + c.reason + "\n") << c.holder;
    EXPECT_EQ(status, 1) << c.holder;
  }
}

TEST_F(Faults, AWriteBeyondTheFileSizeLimitIsADiskFullAndLeavesNoPartRecord) {
  // Three records (288 bytes); record 4 starts at 390 and the limit of 400
  // lets only its first 10 bytes through.
  writeFile(work_ / kFile, testing_support::statementFileBytes(storedTexts(1, 3)));
  const std::string before = readStatementFile(work_ / kFile).bytes;
  ChildOptions o = options();
  o.fileSizeLimit = 400;
  ChildProcess child(binary(), o);
  child.send(kStart + statements(4, 13));
  child.closeInput();
  const int status = child.wait(kTimeout);
  const StatementFile file = readStatementFile(work_ / kFile);
  report("file size limit 400 bytes (EFBIG)", child, status, file);

  EXPECT_EQ(lastLine(child), "Disk full") << child.transcript();
  EXPECT_EQ(child.errorOutput(), "brintle: SAM: File too large (writing)\n");
  EXPECT_EQ(status, 1);
  EXPECT_EQ(file.bytes, before) << "the cut record is taken back; the old records stay";
}

TEST_F(Faults, AFullFileSystemIsADiskFullAndKeepsEveryStoredRecord) {
  // A real full disk: a small memory file system, filled up. Mounting needs
  // privileges that a developer's machine or a container may not grant.
  const testing_support::SmallDisk disk(dir_.path() / "small", "size=16k");
  if (!disk.mounted()) GTEST_SKIP() << disk.problem();
  const fs::path& mountPoint = disk.path();

  writeFile(mountPoint / kFile, testing_support::statementFileBytes(storedTexts(1, 3)));
  {
    // Fill what is left, a page at a time, until the file system refuses.
    std::ofstream filler(mountPoint / "filler", std::ios::binary);
    const std::string page(4096, 'x');
    for (int i = 0; i < 64 && filler.write(page.data(), page.size()).flush(); ++i) {
    }
  }
  ChildOptions o;
  o.directory = mountPoint.string();
  o.separateStandardError = true;
  ChildProcess child(binary(), o);
  // The file's own page still has room for a few dozen records.
  child.send(kStart + statements(4, 80));
  child.closeInput();
  const int status = child.wait(kTimeout * 2);
  const StatementFile file = readStatementFile(mountPoint / kFile);
  report("tmpfs of 16 KiB filled up (ENOSPC)", child, status, file);

  EXPECT_EQ(lastLine(child), "Disk full") << child.transcript();
  EXPECT_EQ(child.errorOutput().rfind("brintle: SAM: No space left on device (", 0), 0u)
      << child.errorOutput();
  EXPECT_EQ(status, 1);
  EXPECT_TRUE(file.whole) << file.describe();
  ASSERT_GE(file.records.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(file.records.begin(), file.records.begin() + 3),
            storedTexts(1, 3));
  expectTypedInOrder(file, "full tmpfs");
}

// ---------------------------------------------------------------------------
// Faults that strike while the program runs

class FaultsDuringTheRun : public Faults {
 protected:
  // Starts the program, has it answer statements 1..3 and the marker, then
  // lets `strike` break something and types statements 4..13.
  int runAndStrike(const std::function<void()>& strike, ChildProcess& child) {
    child.send(kStart + statements(1, 3) + kMarker + "\n");
    EXPECT_TRUE(child.waitForLine(kMarkerRefusal, kTimeout)) << child.transcript();
    strike();
    child.send(statements(4, 13));
    child.closeInput();
    return child.wait(kTimeout);
  }
};

// The file turns into something that is not a regular file while the
// program runs: the run stops, the old file is whole, and what now lies
// under the name (and what it points to) is left as it is.
TEST_F(FaultsDuringTheRun, TheFileReplacedByAnythingButAFileStopsTheRunAndTheOldFileIsWhole) {
  const fs::path outside = makeOutside();
  struct Case {
    const char* label;
    std::function<void()> replace;  // puts something in the moved file's place
  };
  const Case cases[] = {
      {"directory", [&] { fs::create_directory(work_ / kFile); }},
      {"link to a file outside", [&] { fs::create_symlink(outside / "existing", work_ / kFile); }},
      {"link to a missing file", [&] { fs::create_symlink(outside / "created", work_ / kFile); }},
      {"FIFO", [&] { ASSERT_EQ(mkfifo((work_ / kFile).c_str(), 0644), 0); }},
  };
  for (const Case& c : cases) {
    fs::remove_all(work_ / kFile);
    fs::remove(work_ / "SAM.moved");
    ChildProcess child(binary(), options());
    const int status = runAndStrike(
        [&] {
          fs::rename(work_ / kFile, work_ / "SAM.moved");
          c.replace();
        },
        child);
    const StatementFile moved = readStatementFile(work_ / "SAM.moved");
    report(std::string("file replaced mid-run by a ") + c.label, child, status, moved);

    EXPECT_EQ(lastLine(child), "Path/File access error") << c.label << "\n" << child.transcript();
    EXPECT_EQ(child.errorOutput(), "brintle: SAM: not a regular file\n") << c.label;
    EXPECT_EQ(status, 1) << c.label;
    EXPECT_TRUE(moved.whole) << c.label << ": " << moved.describe();
    EXPECT_LE(moved.records.size(), 3u) << c.label;
    expectTypedInOrder(moved, c.label);
    EXPECT_FALSE(fs::exists(outside / "created")) << c.label;
    EXPECT_EQ(readStatementFile(outside / "existing").bytes, kOwnFile) << c.label;
  }
}

TEST_F(FaultsDuringTheRun, TheDirectoryRemovedUnderTheRunIsPathNotFound) {
  ChildProcess child(binary(), options());
  const int status = runAndStrike([&] { fs::remove_all(work_); }, child);
  report("working directory removed mid-run", child, status, readStatementFile(work_ / kFile));

  EXPECT_EQ(lastLine(child), "Path not found") << child.transcript();
  EXPECT_EQ(child.errorOutput().rfind("brintle: SAM: No such file or directory (", 0), 0u)
      << child.errorOutput();
  EXPECT_EQ(status, 1);
  EXPECT_FALSE(fs::exists(work_)) << "nothing is made again in its place";
}

// A run of appends killed at several points: whatever the moment, the file
// reads as whole records, every one a typed statement in typed order, and
// the statements answered before the kill are there up to the one being
// answered. The runs share the file, as runs under one name do.
TEST_F(FaultsDuringTheRun, AKillDuringAppendsLeavesWholeRecordsAndLosesNothingStored) {
  struct Round {
    int echoes;       // typed statements shown before the kill
    int delayMillis;  // and then this long into the next one
  };
  const std::vector<Round> rounds = {{6, 0}, {12, 41}, {9, 83}, {15, 127}};
  StatementFile before;
  for (std::size_t r = 0; r < rounds.size(); ++r) {
    const int base = static_cast<int>(r + 1) * 100;
    const std::string label = "kill round " + std::to_string(r + 1);
    ChildProcess child(binary(), options());
    child.send(kStart + statements(base + 1, base + 40));
    ASSERT_TRUE(child.waitForLine(typed(base + rounds[r].echoes), kTimeout)) << child.transcript();
    std::this_thread::sleep_for(std::chrono::milliseconds(rounds[r].delayMillis));
    child.killNow();
    const int status = child.wait(kTimeout);
    EXPECT_EQ(status, 128 + SIGKILL) << label;

    // The last statement shown is the furthest the program can have got.
    int lastShown = 0;
    for (int n = base + 1; n <= base + 40; ++n) {
      if (shown(child, typed(n))) lastShown = n;
    }
    const StatementFile file = readStatementFile(work_ / kFile);
    report(label + " (after " + std::to_string(lastShown - base) + " statements shown)", child,
           status, file);
    EXPECT_TRUE(file.whole) << label << ": " << file.describe();
    ASSERT_GE(file.records.size(), before.records.size()) << label;
    EXPECT_TRUE(std::equal(before.records.begin(), before.records.end(), file.records.begin()))
        << label << ": the earlier runs' records are unchanged";
    expectTypedInOrder(file, label);
    for (std::size_t i = before.records.size(); i < file.records.size(); ++i) {
      const int n = numberOf(file.records[i]);
      EXPECT_GT(n, base) << label << ": only this run's statements are new";
      EXPECT_LE(n, lastShown) << label << ": nothing is stored before it is typed and shown";
    }
    before = file;
  }
}

}  // namespace
