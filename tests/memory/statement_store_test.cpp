// The statement file on real files in a fresh temporary directory: the
// record format byte for byte, the ends of the file, the record limit, and
// every failure the file system can bring, with the file checked whole after.
#include "memory/statement_store.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "support/rig.h"
#include "support/statement_file.h"

namespace {

using memory::StatementStore;

// ---------------------------------------------------------------------------
// Fixture helpers

using testing_support::fileBytes;
using testing_support::record;

// Goes through the shared helper so that fixtures are built without the store. A mistake in the
// store's own writing then cannot hide in the files its reading is tested on.
void writeFile(const std::string& name, const std::string& bytes) {
  testing_support::writeFileBytes(name, bytes);
}

// A whole slot, its unwritten part filled with junk that no reader may see.
std::string slot(const std::string& text) { return testing_support::slot(text, '#'); }

// The message of the StoreError that `operation` throws, or "no error".
std::string errorOf(const std::function<void()>& operation) {
  try {
    // Only a StoreError is turned into text. Any other exception passes on, to the test framework
    // or to the catch in inChild, and so counts as a failure of its own kind.
    operation();
  } catch (const memory::StoreError& e) {
    return e.what();
  }
  return "no error";
}

// Whether this process holds a descriptor on the file `name` in the current
// directory (or on anything whose path ends in it).
bool holdsOpen(const std::string& name) {
  // On Linux each entry of /proc/self/fd is a link to the open file's absolute path, so the name
  // is made absolute before it is compared.
  const std::string wanted = (std::filesystem::current_path() / name).string();
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    // An entry can vanish between being listed and being read, as descriptors come and go. The
    // error code form skips it instead of throwing.
    const auto target = std::filesystem::read_symlink(entry.path(), error);
    if (!error && target.string() == wanted) return true;
  }
  return false;
}

StatementStore storeFor(const std::string& name) {
  StatementStore store;
  store.fileName = name;
  return store;
}

// Runs `body` in a forked child, so that resource limits, capabilities and a
// vanished current directory stay there. The child's report (empty when all
// went well) comes back through a pipe.
std::string inChild(const std::function<std::string()>& body) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return "pipe failed";
  pid_t pid = fork();
  if (pid < 0) return "fork failed";
  if (pid == 0) {
    // The child keeps only the write end. The parent sees the end of the report once every copy of
    // the write end is closed, which the child's exit takes care of.
    close(pipeEnds[0]);
    std::string report;
    try {
      report = body();
    } catch (const std::exception& e) {
      // An exception must not leave the child's branch: it would unwind into the copied test, and
      // the child would carry on as a second test run.
      report = std::string("unexpected exception: ") + e.what();
    }
    std::size_t done = 0;
    // A write to a pipe may take only part of the data, so the loop goes on from `done` until the
    // whole report is through. A failed write ends the child with status 2, which the parent
    // reports.
    while (done < report.size()) {
      ssize_t put = write(pipeEnds[1], report.data() + done, report.size() - done);
      if (put <= 0) _exit(2);
      done += static_cast<std::size_t>(put);
    }
    // _exit ends the child without running destructors or exit handlers. The objects copied by
    // fork, such as the caller's TempDir, are therefore cleaned up once, by the parent.
    _exit(0);
  }
  // The parent has to close its own write end before reading, or read would wait for ever instead
  // of returning 0 when the child is done.
  close(pipeEnds[1]);
  std::string report;
  char buffer[512];
  ssize_t got;
  while ((got = read(pipeEnds[0], buffer, sizeof buffer)) > 0) report.append(buffer, got);
  close(pipeEnds[0]);
  int status = 0;
  // Waiting comes after the pipe is drained. In the other order a report larger than the pipe's
  // buffer would block the child in write while the parent waited for it.
  waitpid(pid, &status, 0);
  if (WIFSIGNALED(status)) return "child killed by signal " + std::to_string(WTERMSIG(status));
  // An empty report means success to callers, so a child that ended badly must never yield one;
  // the prefix makes the result non-empty even if nothing was sent.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child failed: " + report;
  return report;
}

// Adds "case: message" to `report` unless `actual` is `expected`.
void expectIn(std::string& report, const std::string& what, const std::string& actual,
              const std::string& expected) {
  // Differences are collected as text because an EXPECT failing in a forked child would be
  // recorded only in that child's memory. Adding to the report also lets one run show every
  // mismatch.
  if (actual != expected) report += what + ": got \"" + actual + "\", want \"" + expected + "\"\n";
}

// ---------------------------------------------------------------------------
// Names

TEST(PlainFileName, AcceptsOnlyANameInTheCurrentDirectory) {
  struct Case {
    const char* label;
    std::string name;
    bool plain;
  };
  // Bytes above 0x7F are accepted while control characters and 0x7F are refused, so the check must
  // hold for a signed char too, where 0x8E is negative. The last case passes its length, 3,
  // because a C string would end at the NUL and test the plain name "A".
  const Case cases[] = {
      {"ordinary name", "SAM", true},
      {"eight characters", "ABCDEFGH", true},
      {"dot inside", "A.B", true},
      {"three dots", "...", true},
      {"blank inside", "A B", true},
      {"code page 437 letters", "\x8E\x99", true},
      {"empty", "", false},
      {"dot", ".", false},
      {"dot dot", "..", false},
      {"separator", "A/B", false},
      {"absolute path", "/etc/passwd", false},
      {"parent path", "../SAM", false},
      {"tab", "A\tB", false},
      {"escape", "\x1b", false},
      {"delete", "A\x7F", false},
      {"NUL inside", std::string("A\0B", 3), false},
  };
  for (const Case& c : cases) EXPECT_EQ(memory::isPlainFileName(c.name), c.plain) << c.label;
}

TEST(StatementStore, NeverOpensANameThatIsNotPlain) {
  testing_support::TempDir dir;
  for (const std::string& name : std::vector<std::string>{"", "..", "A/B", "../ESCAPE", "X\nY"}) {
    StatementStore store = storeFor(name);
    // The calls need no `memory::` because the argument's type lies in that namespace and the
    // compiler looks there too.
    EXPECT_EQ(errorOf([&] { countStatements(store); }), memory::kAccessError) << name;
    EXPECT_EQ(errorOf([&] { appendStatement(store, "TEXT"); }), memory::kAccessError) << name;
    EXPECT_EQ(errorOf([&] { readStatement(store, 1); }), memory::kAccessError) << name;
    EXPECT_FALSE(holdsOpen(name)) << name;
  }
  // A count creates a missing file, so an empty directory shows that the name was refused before
  // anything was opened.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  // "../ESCAPE" would land beside the temporary directory, where the check above cannot see it.
  EXPECT_FALSE(std::filesystem::exists(dir.path().parent_path() / "ESCAPE"));
}

// ---------------------------------------------------------------------------
// The format

TEST(StatementStore, NewNameCountsOneAndLeavesAnEmptyFile) {
  testing_support::TempDir dir;
  StatementStore store = storeFor("NEWNAME");
  // The count is the number the next statement will get, one more than the complete records in the
  // file; an empty file therefore gives 1, not 0.
  EXPECT_EQ(countStatements(store), 1);
  EXPECT_FALSE(holdsOpen(store.fileName));
  ASSERT_TRUE(std::filesystem::is_regular_file("NEWNAME"));
  EXPECT_EQ(std::filesystem::file_size("NEWNAME"), 0u);
  // The first count made the file and this one finds it. Both paths must give the same number.
  EXPECT_EQ(countStatements(store), 1);
  EXPECT_EQ(readStatement(store, 1), "");  // wholly beyond the end: empty text
}

TEST(StatementStore, TwoRecordsAreLaidOutByteForByte) {
  testing_support::TempDir dir;
  StatementStore store = storeFor("SAM");
  const std::string ten = "ABCDEFGHIJ";
  const std::string twenty = "KLMNOPQRSTUVWXYZ1234";
  appendStatement(store, ten);
  EXPECT_FALSE(holdsOpen(store.fileName));
  appendStatement(store, twenty);

  const std::string bytes = fileBytes("SAM");
  ASSERT_EQ(bytes.size(), 152u);  // 130 + 2 + 20: the file ends right after the last text
  // The length is two bytes, low byte first, so 10 is stored as 10, 0. Record r starts at (r - 1)
  // * 130, which puts the second length at 130 and its text at 132. What lies in bytes 12 to 129
  // is not checked here.
  EXPECT_EQ(bytes[0], 10);
  EXPECT_EQ(bytes[1], 0);
  EXPECT_EQ(bytes.substr(2, 10), ten);
  EXPECT_EQ(bytes[130], 20);
  EXPECT_EQ(bytes[131], 0);
  EXPECT_EQ(bytes.substr(132), twenty);
  EXPECT_EQ(countStatements(store), 3);
  EXPECT_EQ(readStatement(store, 1), ten);
  EXPECT_EQ(readStatement(store, 2), twenty);
}

TEST(StatementStore, FullSlotOfOneHundredTwentyEightCharacters) {
  testing_support::TempDir dir;
  StatementStore store = storeFor("SAM");
  // 128 is the longest text a slot holds, and its length byte is 0x80. Read as a signed char that
  // would be -128, so this also guards the way the length is decoded.
  const std::string full(128, 'F');
  appendStatement(store, full);
  EXPECT_EQ(std::filesystem::file_size("SAM"), 130u);  // aligned end of file
  EXPECT_EQ(countStatements(store), 2);
  EXPECT_EQ(readStatement(store, 1), full);
  appendStatement(store, "NEXT");
  // The second record starts at 130 with no gap: 130 + 2 + 4 = 136.
  EXPECT_EQ(std::filesystem::file_size("SAM"), 136u);
  EXPECT_EQ(countStatements(store), 3);
  EXPECT_EQ(readStatement(store, 2), "NEXT");
}

TEST(StatementStore, FilesOfFullSlotsCountEveryRecord) {
  // Files that end exactly on a slot boundary, around the size a count reads
  // at a time, and around the point where the file is a whole multiple of it.
  for (int records : {1, 2, 511, 512, 513, 1024, 1025}) {
    testing_support::TempDir dir;
    std::string bytes;
    // Each record fills its 130 bytes, so the file ends at records * 130 with no partial slot: 512
    // records make 66560 bytes.
    for (int r = 1; r <= records; ++r) bytes += record(std::string(128, 'F'));
    writeFile("SAM", bytes);
    StatementStore store = storeFor("SAM");
    EXPECT_EQ(countStatements(store), records + 1) << records << " records";
    appendStatement(store, "NEXT");
    // If the append had misjudged the end by one slot too few, it would have replaced the last
    // record and the count would have stayed at records + 1.
    EXPECT_EQ(countStatements(store), records + 2) << records << " records";
    EXPECT_EQ(readStatement(store, records + 1), "NEXT") << records << " records";
  }
}

TEST(StatementStore, LongerTextIsCutAtTheSlotNotSpilledIntoTheNext) {
  testing_support::TempDir dir;
  StatementStore store = storeFor("SAM");
  // The last 72 of the 200 characters are dropped without an error. The stored length has to be
  // cut to 128 as well, or later reads would refuse the record.
  appendStatement(store, std::string(200, 'L'));
  appendStatement(store, "SECOND");
  EXPECT_EQ(countStatements(store), 3);
  EXPECT_EQ(readStatement(store, 1), std::string(128, 'L'));
  EXPECT_EQ(readStatement(store, 2), "SECOND");
}

TEST(StatementStore, EmptyTextIsAStatement) {
  testing_support::TempDir dir;
  StatementStore store = storeFor("SAM");
  appendStatement(store, "");
  // The length is given because the literal would otherwise end at its first NUL. Two zero bytes
  // are a complete record: a length of 0 asks for no text after it.
  EXPECT_EQ(fileBytes("SAM"), std::string("\0\0", 2));
  EXPECT_EQ(countStatements(store), 2);
  EXPECT_EQ(readStatement(store, 1), "");
  appendStatement(store, "X");
  // The next record still starts at a full slot, so the size is 130 + 2 + 1 = 133.
  EXPECT_EQ(fileBytes("SAM").size(), 133u);
  EXPECT_EQ(readStatement(store, 2), "X");
}

TEST(StatementStore, TrailingSpacesAreRemovedOnReading) {
  testing_support::TempDir dir;
  struct Case {
    const char* label;
    std::string stored;
    std::string read;
  };
  const Case cases[] = {
      {"trailing spaces", "I AM HERE   ", "I AM HERE"},
      {"leading and inner spaces kept", "  TWO  WORDS", "  TWO  WORDS"},
      {"only spaces", "    ", ""},
      {"full slot ending in a space", std::string(127, 'S') + " ", std::string(127, 'S')},
  };
  StatementStore store = storeFor("SAM");
  // All cases go into one file, so case r becomes record r. The loop below depends on walking the
  // table in the same order.
  for (const Case& c : cases) appendStatement(store, c.stored);
  int r = 1;
  for (const Case& c : cases) {
    EXPECT_EQ(readStatement(store, r), c.read) << c.label;
    // The text of record r starts two bytes into its slot, for example at 132 for r = 2. The
    // spaces are still in the file: they are removed on reading, not on writing.
    EXPECT_EQ(fileBytes("SAM").substr((r - 1) * 130 + 2, c.stored.size()), c.stored)
        << c.label << ": stored as given";
    ++r;
  }
}

TEST(StatementStore, IncompleteLastRecordEndsTheCountAndIsOverwritten) {
  struct Case {
    const char* label;
    std::string tail;  // what follows one complete slot
  };
  // Each tail breaks off at another point of a record whose length field says 20 (0x14), except
  // the first, which has only half a length field.
  const Case cases[] = {
      {"inside the length field", std::string("\x05", 1)},
      {"length field but no text", std::string("\x14\0", 2)},
      {"inside the text", std::string("\x14\0", 2) + "PARTIAL"},
      {"one byte short of the text", std::string("\x14\0", 2) + std::string(19, 'P')},
  };
  for (const Case& c : cases) {
    testing_support::TempDir dir;
    writeFile("SAM", slot("FIRST") + c.tail);
    StatementStore store = storeFor("SAM");
    // One complete record gives 2: the tail is passed over without an error and its slot is the
    // next to be written.
    EXPECT_EQ(countStatements(store), 2) << c.label;
    appendStatement(store, "NEW");
    const std::string bytes = fileBytes("SAM");
    EXPECT_EQ(bytes.substr(130, 5), record("NEW")) << c.label << ": from the slot's first byte";
    // The append overwrites but does not shorten the file. Its record ends at 130 + 5 = 135. The
    // nine-byte tail reaches 139, so that file keeps 139 bytes, while the one-byte tail gives 135.
    EXPECT_EQ(bytes.size(), std::max<std::size_t>(135, 130 + c.tail.size())) << c.label;
    EXPECT_EQ(countStatements(store), 3) << c.label;
    EXPECT_EQ(readStatement(store, 1), "FIRST") << c.label;
    // What is left of the old tail after the new text stays unseen, since the stored length, 3,
    // decides where the text ends.
    EXPECT_EQ(readStatement(store, 2), "NEW") << c.label;
  }
}

TEST(StatementStore, DamagedLengthStopsWithBadRecordLength) {
  // 0x81 is 129, the first length too large for a slot; FF FF is the largest the field can hold.
  for (const std::string& damaged : {std::string("\x81\0", 2), std::string("\xFF\xFF", 2)}) {
    testing_support::TempDir dir;
    // The damaged slot has 128 bytes after its length, fewer than either length asks for. It must
    // still be reported as damaged, not taken for an incomplete last record, which an append would
    // overwrite.
    const std::string fixture = slot("FIRST") + damaged + std::string(128, 'D');
    writeFile("SAM", fixture);
    StatementStore store = storeFor("SAM");
    const std::string label = "length " + std::to_string(static_cast<unsigned char>(damaged[0]));
    EXPECT_EQ(errorOf([&] { countStatements(store); }), memory::kBadRecordLength) << label;
    EXPECT_EQ(errorOf([&] { readStatement(store, 2); }), memory::kBadRecordLength) << label;
    EXPECT_EQ(errorOf([&] { appendStatement(store, "NEW"); }), memory::kBadRecordLength) << label;
    EXPECT_FALSE(holdsOpen("SAM")) << label;
    // Reading goes straight to the record asked for, so damage in a later slot does not keep the
    // earlier ones from being read.
    EXPECT_EQ(readStatement(store, 1), "FIRST") << label;
    EXPECT_EQ(fileBytes("SAM"), fixture) << label << ": the file is left as it was";
  }
}

// ---------------------------------------------------------------------------
// The record limit

// A file of `records` complete records made directly, the last one `last`.
std::string limitFixture(int records, const std::string& last) {
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(records) * 130);
  // Only the records before the last are padded to whole slots. The file ends right after the text
  // of `last`, as it does after a real append.
  for (int r = 1; r < records; ++r) bytes += slot("R" + std::to_string(r));
  return bytes + record(last);
}

TEST(StatementStore, AtTheLimitEachAppendReplacesTheLastRecord) {
  testing_support::TempDir dir;
  const std::string oldLast = "THE OLD LAST STATEMENT";
  writeFile("SAM", limitFixture(32700, oldLast));
  const auto size = std::filesystem::file_size("SAM");
  StatementStore store = storeFor("SAM");
  // With 32700 records the count stays at 32700 instead of going to 32701: the next statement
  // takes the place of the last one.
  EXPECT_EQ(countStatements(store), 32700);
  EXPECT_EQ(readStatement(store, 32700), oldLast);

  appendStatement(store, "NEWEST");
  EXPECT_EQ(countStatements(store), 32700);
  EXPECT_EQ(readStatement(store, 32700), "NEWEST");  // the length governs, not the old text
  EXPECT_EQ(readStatement(store, 32699), "R32699");
  // The size stays at 32699 * 130 + 2 + 22 = 4250894 although "NEWEST" is shorter than the 22
  // characters it replaces. The rest of the old text remains behind it.
  EXPECT_EQ(std::filesystem::file_size("SAM"), size);

  appendStatement(store, "AGAIN");
  EXPECT_EQ(countStatements(store), 32700);
  EXPECT_EQ(readStatement(store, 32700), "AGAIN");
  EXPECT_EQ(readStatement(store, 1), "R1");
}

TEST(StatementStore, RecordsBeyondTheLimitAreNotCounted) {
  testing_support::TempDir dir;
  // limitFixture leaves its last record unpadded, so 128 - 6 filler bytes complete the slot of
  // "R32699" before two more slots are added.
  writeFile("SAM", limitFixture(32699, "R32699") + std::string(128 - 6, '#') + slot("R32700") +
                       slot("R32701"));
  StatementStore store = storeFor("SAM");
  EXPECT_EQ(countStatements(store), 32700);
  // The append goes to slot 32700, not to the end of the file behind slot 32701.
  appendStatement(store, "NEWEST");
  EXPECT_EQ(readStatement(store, 32700), "NEWEST");
  EXPECT_EQ(readStatement(store, 32701), "");  // never looked at
}

// ---------------------------------------------------------------------------
// The descriptor

TEST(StatementStore, EveryOperationLeavesTheFileClosed) {
  testing_support::TempDir dir;
  StatementStore store = storeFor("SAM");
  // The order matters, as all the operations share one file: the count creates it and the append
  // writes the record that both reads then ask for.
  const std::vector<std::pair<const char*, std::function<void()>>> operations = {
      {"count", [&] { countStatements(store); }},
      {"append", [&] { appendStatement(store, "ONE TWO"); }},
      {"read", [&] { readStatement(store, 1); }},
      {"reader", [&] { memory::StatementReader(store).read(1); }},
      {"close", [&] { closeStatementFile(store); }},
  };
  for (const auto& [label, operation] : operations) {
    operation();
    EXPECT_FALSE(holdsOpen("SAM")) << label;
  }
  // The damaged length is the very end of the file here. It makes the count throw, so the file has
  // to be closed on the way out of an exception too.
  writeFile("SAM", slot("FIRST") + std::string("\xFF\xFF", 2));
  EXPECT_EQ(errorOf([&] { countStatements(store); }), memory::kBadRecordLength);
  EXPECT_FALSE(holdsOpen("SAM")) << "after a failure";
}

// ---------------------------------------------------------------------------
// Failures of the file system

// Drops the capabilities that let root ignore permission bits, for the rest of
// this (child) process. False when that cannot be done.
bool dropPermissionOverride() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  // Version 3 of this interface holds 64 capabilities in two structs of 32 bits each, so the
  // kernel fills two elements.
  __user_cap_data_struct data[2]{};
  // The current sets are fetched first, so that only the three bits below change and everything
  // else is written back as it was.
  if (syscall(SYS_capget, &header, data) != 0) return false;
  for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
    // The capability number is split into an element and a bit: CAP_DAC_OVERRIDE is 1, so it
    // clears bit 1 of data[0]. Only the effective set is touched, as that is the one the kernel
    // checks on access.
    data[cap / 32].effective &= ~(1u << (cap % 32));
  }
  return syscall(SYS_capset, &header, data) == 0;
}

TEST(StatementStoreFailure, ReadOnlyFileCountsAndReadsButRefusesAnAppend) {
  testing_support::TempDir dir;
  const std::string fixture = slot("FIRST") + record("SECOND");
  writeFile("SAM", fixture);
  std::string report = inChild([&]() -> std::string {
    if (!dropPermissionOverride()) return "SKIP: cannot drop capabilities";
    chmod("SAM", 0444);
    // Dropping the capabilities may not be enough on every file system, so the test tries a write
    // open itself and skips if it succeeds.
    int probe = open("SAM", O_RDWR);
    if (probe >= 0) {
      close(probe);
      return "SKIP: permission bits do not stop this process";
    }
    std::string r;
    StatementStore store = storeFor("SAM");
    // Two records give 3. The file cannot be opened for writing at this point, so counting and
    // reading must manage with read access alone.
    expectIn(r, "count", std::to_string(countStatements(store)), "3");
    expectIn(r, "read", readStatement(store, 2), "SECOND");
    expectIn(r, "append", errorOf([&] { appendStatement(store, "NEW"); }), memory::kAccessError);
    expectIn(r, "open after append", holdsOpen("SAM") ? "open" : "closed", "closed");
    // A new name in a directory that may not be written cannot be created.
    chmod(".", 0555);
    StatementStore fresh = storeFor("NEWNAME");
    expectIn(r, "create", errorOf([&] { countStatements(fresh); }), memory::kAccessError);
    return r;
  });
  // The mode change belongs to the directory, not to the child, and outlives it. It is undone
  // before any check or skip so that the temporary directory can be emptied again.
  chmod(".", 0755);
  if (report.rfind("SKIP", 0) == 0) GTEST_SKIP() << report;
  EXPECT_EQ(report, "");
  EXPECT_EQ(fileBytes("SAM"), fixture);
  EXPECT_FALSE(std::filesystem::exists("NEWNAME"));
}

// A file an earlier version made under the name's code-page bytes is taken
// over by renaming it, never over a file of the new name; where the rename
// is refused, the old file is to be used as it is.
TEST(StatementStore, AFileUnderTheOldCodePageNameIsRenamedToTheUtf8Name) {
  using memory::OldFileOutcome;
  // Both names show the same word: 0x90 is É in code page 437, and C3 89 is É in UTF-8.
  const std::string oldName = "JOS\x90";
  const std::string newName = "JOS\xC3\x89";
  struct Case {
    const char* label;
    bool oldFile;
    bool newFile;
    bool directoryReadOnly;
    OldFileOutcome outcome;
  };
  const Case cases[] = {
      {"no old file", false, false, false, OldFileOutcome::None},
      {"only the old file", true, false, false, OldFileOutcome::Renamed},
      {"both", true, true, false, OldFileOutcome::BothExist},
      {"a directory that may not be written", true, false, true, OldFileOutcome::RenameRefused},
  };
  for (const Case& c : cases) {
    testing_support::TempDir dir;
    if (c.oldFile) writeFile(oldName, record("OLD"));
    if (c.newFile) writeFile(newName, record("NEW"));
    const StatementStore store = storeFor(newName);
    std::string report = inChild([&]() -> std::string {
      if (c.directoryReadOnly) {
        if (!dropPermissionOverride()) return "SKIP: cannot drop capabilities";
        chmod(".", 0555);
      }
      // inChild carries only text, so the outcome travels as its number and is compared as text
      // below.
      return std::to_string(static_cast<int>(memory::takeOverOldFile(store, oldName)));
    });
    chmod(".", 0755);
    // Only the case that needs the dropped capabilities is passed over; the others have already
    // been checked.
    if (report.rfind("SKIP", 0) == 0) continue;
    EXPECT_EQ(report, std::to_string(static_cast<int>(c.outcome))) << c.label;
    const bool renamed = c.outcome == OldFileOutcome::Renamed;
    // The old name is gone only after a rename. Where both files exist or the rename is refused,
    // it must still be there.
    EXPECT_EQ(std::filesystem::exists(oldName), c.oldFile && !renamed) << c.label;
    if (c.newFile) {
      EXPECT_EQ(fileBytes(newName), record("NEW")) << c.label << ": never replaced";
    }
    if (renamed) {
      EXPECT_EQ(fileBytes(newName), record("OLD")) << c.label;
    }
  }
}

TEST(StatementStoreFailure, DirectoryWhereTheFileShouldBe) {
  testing_support::TempDir dir;
  std::filesystem::create_directory("SAM");
  StatementStore store = storeFor("SAM");
  EXPECT_EQ(errorOf([&] { countStatements(store); }), memory::kAccessError);
  EXPECT_EQ(errorOf([&] { readStatement(store, 1); }), memory::kAccessError);
  EXPECT_EQ(errorOf([&] { appendStatement(store, "NEW"); }), memory::kAccessError);
  EXPECT_FALSE(holdsOpen(store.fileName));
  EXPECT_TRUE(std::filesystem::is_directory("SAM"));
}

TEST(StatementStoreFailure, CurrentDirectoryRemovedIsPathNotFound) {
  testing_support::TempDir dir;
  std::string report = inChild([]() -> std::string {
    std::filesystem::create_directory("gone");
    // The child stands in a directory that no longer has a name, so nothing can be created in it.
    // That must be reported as a missing path, not as the access error a directory in the file's
    // place gives. The parent's current directory is unaffected.
    if (chdir("gone") != 0 || rmdir("../gone") != 0) return "could not remove the directory";
    std::string r;
    StatementStore store = storeFor("SAM");
    expectIn(r, "count", errorOf([&] { countStatements(store); }), memory::kPathNotFound);
    expectIn(r, "append", errorOf([&] { appendStatement(store, "NEW"); }), memory::kPathNotFound);
    return r;
  });
  EXPECT_EQ(report, "");
}

TEST(StatementStoreFailure, NoFileHandleLeftIsTooManyFiles) {
  testing_support::TempDir dir;
  writeFile("SAM", record("FIRST"));
  std::string report = inChild([]() -> std::string {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    // Only the soft limit is lowered, which needs no privilege, and a small value keeps the loop
    // below short.
    limit.rlim_cur = 32;
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return "setrlimit failed";
    std::vector<int> held;
    // Duplicates of descriptor 0 use up the free descriptors until dup fails, so the store's next
    // open has none left.
    for (int fd; (fd = dup(0)) >= 0;) held.push_back(fd);
    std::string r;
    StatementStore store = storeFor("SAM");
    expectIn(r, "count", errorOf([&] { countStatements(store); }), memory::kTooManyFiles);
    expectIn(r, "append", errorOf([&] { appendStatement(store, "NEW"); }), memory::kTooManyFiles);
    for (int fd : held) close(fd);
    // The same store works again once descriptors are free: the failure leaves nothing behind in
    // it.
    expectIn(r, "count after", std::to_string(countStatements(store)), "2");
    return r;
  });
  EXPECT_EQ(report, "");
  EXPECT_EQ(fileBytes("SAM"), record("FIRST"));
}

TEST(StatementStoreFailure, FullDiskLeavesOnlyWholeRecords) {
  const std::string two = slot("ABCDEFGHIJ") + record("KLMNOPQRSTUVWXYZ1234");  // 152 bytes
  // The filler completes the second slot (152 + 108 = 260) and six bytes of a third record follow:
  // its length, 20, and four characters.
  const std::string torn =
      two + std::string(130 - 22, '#') + record(std::string(20, 'T')).substr(0, 6);  // 266 bytes
  struct Case {
    const char* label;
    std::string fixture;
    int records;  // complete records in the fixture
    std::size_t limit;
  };
  // The new record needs 42 bytes, starting at 260 in the first four cases. A limit of 261 lets
  // one byte through, 267 lets through the length and five characters. At 270 ten bytes fit, so
  // the six old bytes of the torn record are overwritten before the write fails. The last limit is
  // the file's own size, which stops the replacement of record 32700 after 10 bytes.
  const Case cases[] = {
      {"not one byte fits", two, 2, 152},
      {"only the first length byte fits", two, 2, 261},
      {"text cut short", two, 2, 267},
      {"slot with an incomplete record", torn, 2, 270},
      {"in-place write at the limit", limitFixture(32700, "OLD TEXT"), 32699, 32699u * 130 + 2 + 8},
  };
  for (const Case& c : cases) {
    testing_support::TempDir dir;
    writeFile("SAM", c.fixture);
    std::string report = inChild([&]() -> std::string {
      signal(SIGXFSZ, SIG_IGN);  // so that the write returns EFBIG instead
      rlimit limit{};
      getrlimit(RLIMIT_FSIZE, &limit);
      // The size limit stands in for a full disk. It is set in the child only, so the parent can
      // go on writing fixtures for the next cases.
      limit.rlim_cur = c.limit;
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return "setrlimit failed";
      StatementStore store = storeFor("SAM");
      return errorOf([&] { appendStatement(store, std::string(40, 'N')); });
    });
    EXPECT_EQ(report, memory::kDiskFull) << c.label;
    // Cutting the file back to its old length would not pass every case: in the last two, bytes
    // that were there before have been overwritten and must be restored.
    EXPECT_EQ(fileBytes("SAM"), c.fixture) << c.label << ": the file is back as it was";
    StatementStore store = storeFor("SAM");
    EXPECT_EQ(countStatements(store), std::min(c.records + 1, 32700)) << c.label;
    EXPECT_EQ(readStatement(store, 2), c.records >= 32699 ? "R2" : "KLMNOPQRSTUVWXYZ1234")
        << c.label;
  }
}

// ---------------------------------------------------------------------------
// Other programs using the same file

TEST(StatementStoreSharing, ExclusiveLockHeldElsewhereIsPermissionDenied) {
  testing_support::TempDir dir;
  writeFile("SAM", record("FIRST"));
  // flock locks belong to the open file, not to the process, so this second open conflicts with
  // the store's own just as another program's would.
  int holder = open("SAM", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(flock(holder, LOCK_EX), 0);
  StatementStore store = storeFor("SAM");
  EXPECT_EQ(errorOf([&] { countStatements(store); }), memory::kPermissionDenied);
  // Closing the descriptor releases the lock, since no copy of it exists. The count below then
  // succeeds with the same store.
  close(holder);
  EXPECT_FALSE(holdsOpen(store.fileName));
  EXPECT_EQ(countStatements(store), 2);
}

TEST(StatementStoreSharing, SharedLockHeldElsewhereLetsCountsAndReadsThrough) {
  testing_support::TempDir dir;
  writeFile("SAM", record("FIRST"));
  int holder = open("SAM", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  // A shared lock excludes only exclusive ones. This passes only if counts and reads do not ask
  // for an exclusive lock.
  ASSERT_EQ(flock(holder, LOCK_SH), 0);
  StatementStore store = storeFor("SAM");
  EXPECT_EQ(countStatements(store), 2);
  EXPECT_EQ(readStatement(store, 1), "FIRST");
  close(holder);
}

TEST(StatementStoreSharing, TwoWritersAtOnceLoseNothing) {
  testing_support::TempDir dir;
  constexpr int kEach = 500;
  // The pipe is a starting gate: nothing is ever written to it, and the writers wait in read until
  // its last write end is closed.
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  std::vector<pid_t> writers;
  for (int writer = 1; writer <= 2; ++writer) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // Each child must give up its copy of the write end, or its own read would never see the end
      // of the pipe.
      close(gate[1]);
      char go;
      if (read(gate[0], &go, 1) != 0) _exit(3);  // both start when the gate closes
      StatementStore store = storeFor("SAM");
      try {
        for (int i = 1; i <= kEach; ++i) {
          // The file does not exist beforehand, so the first appends also compete to create it. An
          // append that chose its slot before the other writer's record was in place would
          // overwrite that record.
          appendStatement(store,
                          "WRITER " + std::to_string(writer) + " STATEMENT " + std::to_string(i));
        }
      } catch (const memory::StoreError&) {
        // Meeting the other writer's lock must not surface as an error: a single StoreError makes
        // this writer fail the test.
        _exit(1);
      }
      _exit(0);
    }
    writers.push_back(pid);
  }
  close(gate[0]);
  // Closing the last write end starts both writers.
  close(gate[1]);
  for (pid_t pid : writers) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer " << pid;
  }

  StatementStore store = storeFor("SAM");
  // 1000 records give 1001. A lost statement would lower this number.
  ASSERT_EQ(countStatements(store), 2 * kEach + 1);
  // Indexed by writer number, so element 0 is unused; each writer's first statement is number 1.
  int next[3] = {0, 1, 1};  // each writer's statements in its own order
  for (int r = 1; r <= 2 * kEach; ++r) {
    const std::string text = readStatement(store, r);
    const int writer = text.rfind("WRITER 1 ", 0) == 0   ? 1
                       : text.rfind("WRITER 2 ", 0) == 0 ? 2
                                                         : 0;
    // Stops here for a text from neither writer, which would otherwise be compared using the
    // unused element 0.
    ASSERT_NE(writer, 0) << "record " << r << ": " << text;
    // The writers may interleave in any way, but each one's numbers must rise by one. The macro
    // evaluates its arguments once, so the counter advances once per record.
    EXPECT_EQ(text,
              "WRITER " + std::to_string(writer) + " STATEMENT " + std::to_string(next[writer]++))
        << "record " << r;
  }
  // Both counters end at 501, so the 1000 records are exactly 500 from each writer.
  EXPECT_EQ(next[1], kEach + 1);
  EXPECT_EQ(next[2], kEach + 1);
}

}  // namespace
