// The rewrites of the statement file on Windows, on real files: each way
// of putting the new file in place (forced in turn, so that each is tested
// where the system would take a better one), a rewrite cut off between its
// two steps and every kind of run afterwards, and rewrites at once.
#include <windows.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "memory/memory_commands.h"
#include "memory/statement_store.h"
#include "platform/windows/rewrite_tiers.h"
#include "support/rig.h"
#include "support/statement_file.h"

namespace {

namespace fs = std::filesystem;
using memory::StatementStore;
using platform::windows::RewriteTier;
using testing_support::fileBytes;
using testing_support::statementFileBytes;

// Forces `tier` for the life of the object.
struct ForcedTier {
  explicit ForcedTier(RewriteTier tier) { platform::windows::forceRewriteTier(tier); }
  ~ForcedTier() { platform::windows::forceRewriteTier(RewriteTier::Best); }
  ForcedTier(const ForcedTier&) = delete;
  ForcedTier& operator=(const ForcedTier&) = delete;
};

// The names in the folder besides SAM, which a rewrite must not leave.
std::vector<std::string> othersThan(const char* kept) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(".")) {
    const std::string name = entry.path().filename().string();
    if (name != kept) names.push_back(name);
  }
  return names;
}

// Each tier, with the old file also held open by another program that
// shares it fully (a backup program, an editor): the rewrite puts the new
// file in place, or fails and leaves the old one; never anything less, and
// nothing beside it. The usual order always succeeds.
TEST(WindowsRewriteTiers, EachTierReplacesTheFileOrLeavesItWhole) {
  const std::string before = statementFileBytes({"ONE", "TWO", "THREE"});
  const std::string after = statementFileBytes({"ONE", "THREE"});
  for (const RewriteTier tier : {RewriteTier::RenameByHandle, RewriteTier::ReplaceFile,
                                 RewriteTier::MoveFile, RewriteTier::TwoSteps, RewriteTier::Best}) {
    SCOPED_TRACE(static_cast<int>(tier));
    testing_support::TempDir dir;
    testing_support::writeFileBytes("SAM", before);
    const HANDLE other =
        ::CreateFileW(L"SAM", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    memory::CommandResult result;
    {
      const ForcedTier forced(tier);
      result = memory::forgetStatements(StatementStore{"SAM", ""}, 2);
    }
    ::CloseHandle(other);
    if (result.status == 0) {
      EXPECT_EQ(fileBytes("SAM"), after);
    } else {
      EXPECT_NE(tier, RewriteTier::Best) << result.err;
      EXPECT_EQ(fileBytes("SAM"), before) << result.err;
      std::cout << "tier " << static_cast<int>(tier) << " is not taken here: " << result.err;
    }
    EXPECT_EQ(othersThan("SAM"), std::vector<std::string>{});
  }
}

// A run killed between the two steps leaves the old file aside and nothing
// under the name. Every run that comes next, whatever it does, puts it back
// first, and finds every statement.
TEST(WindowsRewriteTiers, AFileSetAsideByARewriteCutOffIsPutBackByTheNextRun) {
  const std::string stored = statementFileBytes({"ONE", "TWO", "THREE"});
  struct Case {
    const char* run;
    std::function<void(StatementStore&)> operation;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"a conversation's count",
       [](StatementStore& s) { EXPECT_EQ(memory::countStatements(s), 4); }, stored},
      {"a conversation's new statement",
       [](StatementStore& s) { memory::appendStatement(s, "FOUR"); },
       statementFileBytes({"ONE", "TWO", "THREE", "FOUR"})},
      {"--list",
       [](StatementStore& s) {
         EXPECT_EQ(memory::listStatements(s).out, "1\tONE\n2\tTWO\n3\tTHREE\n");
       },
       stored},
      {"--forget of a statement",
       [](StatementStore& s) { EXPECT_EQ(memory::forgetStatements(s, 1).status, 0); },
       statementFileBytes({"TWO", "THREE"})},
      {"a second rewrite cut off the same way",
       [](StatementStore& s) {
         const ForcedTier forced(RewriteTier::TwoStepsCutOffBetween);
         EXPECT_NE(memory::forgetStatements(s, 1).status, 0);
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.run);
    testing_support::TempDir dir;
    testing_support::writeFileBytes("SAM", stored);
    {
      const ForcedTier forced(RewriteTier::TwoStepsCutOffBetween);
      EXPECT_NE(memory::forgetStatements(StatementStore{"SAM", ""}, 3).status, 0);
    }
    ASSERT_FALSE(fs::exists("SAM"));
    ASSERT_EQ(fileBytes("SAM.brintle-old"), stored);

    StatementStore store{"SAM", ""};
    c.operation(store);
    if (c.expected.empty()) {
      // Cut off again: the one whole copy is still aside, never removed.
      EXPECT_EQ(fileBytes("SAM.brintle-old"), stored);
      EXPECT_EQ(memory::listStatements(store).out, "1\tONE\n2\tTWO\n3\tTHREE\n");
    } else {
      EXPECT_EQ(fileBytes("SAM"), c.expected);
    }
    EXPECT_FALSE(fs::exists("SAM.brintle-old"));
  }
}

// Rewrites at once on one name, each with its own handle, take turns and
// all succeed: in the two steps too, where the runs that wait hold the old
// file open while it is set aside and removed.
TEST(WindowsRewriteTiers, RewritesAtOnceAllSucceedInTurn) {
  for (const RewriteTier tier : {RewriteTier::Best, RewriteTier::TwoSteps}) {
    SCOPED_TRACE(static_cast<int>(tier));
    testing_support::TempDir dir;
    testing_support::writeFileBytes("SAM", statementFileBytes({"A", "B", "C", "D", "E", "F"}));
    const ForcedTier forced(tier);
    std::vector<int> statuses(4, -1);
    std::vector<std::string> errors(4);
    {
      std::vector<std::jthread> runs;
      for (int i = 0; i < 4; ++i) {
        runs.emplace_back([i, &statuses, &errors] {
          const memory::CommandResult result =
              memory::forgetStatements(StatementStore{"SAM", ""}, 1);
          statuses[i] = result.status;
          errors[i] = result.err;
        });
      }
    }
    for (int i = 0; i < 4; ++i) EXPECT_EQ(statuses[i], 0) << errors[i];
    EXPECT_EQ(fileBytes("SAM"), statementFileBytes({"E", "F"}));
    EXPECT_EQ(othersThan("SAM"), std::vector<std::string>{});
  }
}

}  // namespace
