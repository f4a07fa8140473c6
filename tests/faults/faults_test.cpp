// Faults of the statement file met by the whole program: the built binary in
// plain mode, with its directory and file broken before or during the run.
//
// Every case checks what the user is shown, the exit status, and what the
// file holds afterwards, and prints one line of these figures.
#include <gtest/gtest.h>
#include <sys/mount.h>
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
#include "support/rig.h"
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

  ChildOptions options() const {
    ChildOptions o;
    o.directory = work_.string();
    return o;
  }

  // Root passes every permission check; the child gives up the
  // capabilities that let it, so that permission bits stop it too.
  static void obeyPermissions(ChildOptions& o) { o.obeyPermissions = true; }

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
  EXPECT_EQ(status, 1);
  EXPECT_FALSE(file.exists);
  EXPECT_FALSE(shown(child, typed(1))) << "the run stops before the conversation";
}

TEST_F(Faults, ADirectoryInPlaceOfTheFileStopsTheRun) {
  fs::create_directory(work_ / kFile);
  ChildProcess child(binary(), options());
  child.send(kStart + statements(1, 3));
  child.closeInput();
  const int status = child.wait(kTimeout);
  report("a directory named like the file", child, status, readStatementFile(work_ / kFile));

  EXPECT_EQ(lastLine(child), "Path/File access error") << child.transcript();
  EXPECT_EQ(status, 1);
  EXPECT_TRUE(fs::is_directory(work_ / kFile)) << "the directory is left alone";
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
  EXPECT_EQ(status, 1);
  EXPECT_EQ(file.bytes, bytes) << "a damaged file is never written";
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
  EXPECT_EQ(status, 1);
  EXPECT_EQ(file.bytes, before) << "the cut record is taken back; the old records stay";
}

TEST_F(Faults, AFullFileSystemIsADiskFullAndKeepsEveryStoredRecord) {
  // A real full disk: a small memory file system, filled up. Mounting needs
  // privileges that a developer's machine or a container may not grant.
  const fs::path mountPoint = dir_.path() / "small";
  fs::create_directory(mountPoint);
  if (mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=16k") != 0) {
    GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno) << ")";
  }
  struct Unmount {
    fs::path at;
    ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
  } unmount{mountPoint};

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
  ChildProcess child(binary(), o);
  // The file's own page still has room for a few dozen records.
  child.send(kStart + statements(4, 80));
  child.closeInput();
  const int status = child.wait(kTimeout * 2);
  const StatementFile file = readStatementFile(mountPoint / kFile);
  report("tmpfs of 16 KiB filled up (ENOSPC)", child, status, file);

  EXPECT_EQ(lastLine(child), "Disk full") << child.transcript();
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

TEST_F(FaultsDuringTheRun, TheFileReplacedByADirectoryStopsTheRunAndTheOldFileIsWhole) {
  ChildProcess child(binary(), options());
  const int status = runAndStrike(
      [&] {
        fs::rename(work_ / kFile, work_ / "SAM.moved");
        fs::create_directory(work_ / kFile);
      },
      child);
  const StatementFile moved = readStatementFile(work_ / "SAM.moved");
  report("file replaced by a directory mid-run", child, status, moved);

  EXPECT_EQ(lastLine(child), "Path/File access error") << child.transcript();
  EXPECT_EQ(status, 1);
  EXPECT_TRUE(moved.whole) << moved.describe();
  EXPECT_LE(moved.records.size(), 3u);
  expectTypedInOrder(moved, "moved file");
}

TEST_F(FaultsDuringTheRun, TheDirectoryRemovedUnderTheRunIsPathNotFound) {
  ChildProcess child(binary(), options());
  const int status = runAndStrike([&] { fs::remove_all(work_); }, child);
  report("working directory removed mid-run", child, status, readStatementFile(work_ / kFile));

  EXPECT_EQ(lastLine(child), "Path not found") << child.transcript();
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
