// The store with a guard around its operations, as the browser edition
// keeps its files: a guard whose files live in a map (the database), brought
// into the directory for one operation at a time.
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "memory/memory_commands.h"
#include "memory/statement_store.h"
#include "support/rig.h"
#include "support/statement_file.h"

namespace {

using memory::FileGuard;
using memory::StatementStore;

using testing_support::fileBytes;
using testing_support::record;
using testing_support::slot;

// Keeps the files in `stored`, and notes every call.
class MapGuard : public FileGuard {
 public:
  std::map<std::string, std::string> stored;
  std::vector<std::string> calls;
  Outcome acquireOutcome = Outcome::Done;
  Outcome keepOutcome = Outcome::Done;

  Outcome acquire(const std::string& name) override {
    calls.push_back("acquire " + name);
    if (acquireOutcome != Outcome::Done) return acquireOutcome;
    std::filesystem::remove(name);
    if (auto file = stored.find(name); file != stored.end()) {
      std::ofstream(name, std::ios::binary) << file->second;
    }
    return Outcome::Done;
  }
  Outcome keep(const std::string& name) override {
    calls.push_back("keep " + name);
    if (keepOutcome != Outcome::Done) return keepOutcome;
    if (std::filesystem::exists(name)) {
      stored[name] = fileBytes(name);
    } else {
      stored.erase(name);
    }
    return Outcome::Done;
  }
  void release(const std::string& name) override {
    calls.push_back("release " + name);
    std::filesystem::remove(name);
  }
};

struct Guarded : ::testing::Test {
  testing_support::TempDir dir;
  MapGuard guard;
  StatementStore store;
  Guarded() {
    store.fileName = "SAM";
    store.guard = &guard;
  }
};

TEST_F(Guarded, EveryOperationWorksOnTheStoredFileAndLeavesNoCopyBehind) {
  EXPECT_EQ(memory::countStatements(store), 1);
  EXPECT_EQ(guard.stored["SAM"], "") << "a new name is kept, empty, as on the desktop";
  memory::appendStatement(store, "FIRST");
  EXPECT_EQ(guard.stored["SAM"], record("FIRST"));
  EXPECT_FALSE(std::filesystem::exists("SAM")) << "nothing is trusted between operations";

  // Another run appends between two of ours: the next operations see it, and
  // our append goes after it instead of over it.
  guard.stored["SAM"] = slot("FIRST") + record("OTHER");
  EXPECT_EQ(memory::countStatements(store), 3);
  EXPECT_EQ(memory::readStatement(store, 2), "OTHER");
  memory::appendStatement(store, "THIRD");
  EXPECT_EQ(memory::readStatement(store, 3), "THIRD");
  EXPECT_EQ(memory::readStatement(store, 2), "OTHER");

  std::vector<std::string> expected = {
      "acquire SAM", "keep SAM",    "release SAM",                  // the first count
      "acquire SAM", "keep SAM",    "release SAM",                  // the append
      "acquire SAM", "release SAM",                                 // a count of a file
      "acquire SAM", "release SAM",                                 // a read
      "acquire SAM", "keep SAM",    "release SAM",                  // the append
      "acquire SAM", "release SAM", "acquire SAM", "release SAM"};  // two reads
  EXPECT_EQ(guard.calls, expected);
}

TEST_F(Guarded, RefusalsCarryTheStoresMessagesAndLeaveTheStoredFileAsItWas) {
  guard.stored["SAM"] = record("KEPT");
  struct Case {
    const char* label;
    FileGuard::Outcome acquire;
    FileGuard::Outcome keep;
    const char* message;
  };
  const Case cases[] = {
      {"lock not granted", FileGuard::Outcome::Busy, FileGuard::Outcome::Done, "Permission denied"},
      {"no storage", FileGuard::Outcome::Failed, FileGuard::Outcome::Done,
       "Path/File access error"},
      {"no room to keep", FileGuard::Outcome::Done, FileGuard::Outcome::Full, "Disk full"},
      {"keeping refused", FileGuard::Outcome::Done, FileGuard::Outcome::Failed,
       "Path/File access error"},
  };
  for (const Case& c : cases) {
    guard.acquireOutcome = c.acquire;
    guard.keepOutcome = c.keep;
    guard.calls.clear();
    std::string message = "no error";
    try {
      memory::appendStatement(store, "LOST");
    } catch (const memory::StoreError& error) {
      message = error.what();
    }
    EXPECT_EQ(message, c.message) << c.label;
    EXPECT_EQ(guard.stored["SAM"], record("KEPT")) << c.label;
    EXPECT_FALSE(std::filesystem::exists("SAM")) << c.label;
    bool acquired = c.acquire == FileGuard::Outcome::Done;
    EXPECT_EQ(guard.calls.back(), acquired ? "release SAM" : "acquire SAM")
        << c.label << ": a file held is let go, one never held is not";
  }
}

// The memory commands hold the guard as the store's operations do: each
// works on the file as stored now, and what a changing command leaves (a
// shorter file, or none) is what is stored after it.
TEST_F(Guarded, TheMemoryCommandsWorkOnTheStoredFileAndStoreWhatTheyLeave) {
  guard.stored["SAM"] = slot("ONE") + slot("TWO") + record("THREE");
  memory::CommandResult listed = memory::listStatements(store);
  EXPECT_EQ(listed.out, "1\tONE\n2\tTWO\n3\tTHREE\n");
  EXPECT_EQ(memory::forgetStatements(store, 2).status, 0);
  EXPECT_EQ(guard.stored["SAM"], slot("ONE") + record("THREE"));
  EXPECT_EQ(memory::importStatements(store, "four\n").status, 0);
  EXPECT_EQ(guard.stored["SAM"], slot("ONE") + slot("THREE") + record("FOUR"));
  EXPECT_FALSE(std::filesystem::exists("SAM")) << "nothing is trusted between commands";

  // Refused by the guard: the store's message, and nothing changes.
  guard.acquireOutcome = FileGuard::Outcome::Busy;
  memory::CommandResult busy = memory::forgetStatements(store, std::nullopt);
  EXPECT_EQ(busy.status, 1);
  EXPECT_EQ(busy.err, "brintle: SAM: Permission denied: held by another run of brintle\n");
  EXPECT_EQ(guard.stored["SAM"], slot("ONE") + slot("THREE") + record("FOUR"));
  guard.acquireOutcome = FileGuard::Outcome::Done;

  // Forgetting the whole file leaves none stored.
  guard.calls.clear();
  EXPECT_EQ(memory::forgetStatements(store, std::nullopt).out,
            "SAM: forgot 3 statements; the file is deleted.\n");
  EXPECT_EQ(guard.stored.count("SAM"), 0U);
  EXPECT_EQ(guard.calls, (std::vector<std::string>{"acquire SAM", "keep SAM", "release SAM"}));
  EXPECT_EQ(memory::checkStatements(store).out,
            "SAM: no statement file; nothing is stored under this name.\n");
}

TEST_F(Guarded, ANameThatIsNotPlainNeverReachesTheGuard) {
  store.fileName = "../SAM";
  EXPECT_THROW(memory::countStatements(store), memory::StoreError);
  EXPECT_TRUE(guard.calls.empty());
}

}  // namespace
