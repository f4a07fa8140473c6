// A statement file that a rewrite cut off between its two steps left aside
// as NAME.brintle-old, with no file under the name (on Windows, or copied
// from there): the next run puts it back first, on every system, and finds
// every statement.
#include <filesystem>
#include <string>

#include "gtest/gtest.h"
#include "memory/memory_commands.h"
#include "memory/statement_store.h"
#include "support/rig.h"
#include "support/statement_file.h"

namespace {

namespace fs = std::filesystem;
using memory::StatementStore;
using testing_support::fileBytes;
using testing_support::statementFileBytes;

TEST(SetAside, TheOldFileOfACutOffRewriteIsPutBackBeforeAnythingElse) {
  testing_support::TempDir dir;
  const std::string stored = statementFileBytes({"ONE", "TWO"});
  testing_support::writeFileBytes("SAM.brintle-old", stored);
  StatementStore store{"SAM", ""};
  EXPECT_EQ(memory::listStatements(store).out, "1\tONE\n2\tTWO\n");
  EXPECT_EQ(fileBytes("SAM"), stored);
  EXPECT_FALSE(fs::exists("SAM.brintle-old"));

  // A conversation's first step, the count, does the same.
  testing_support::writeFileBytes("BOB.brintle-old", stored);
  StatementStore bob{"BOB", ""};
  EXPECT_EQ(memory::countStatements(bob), 3);
  EXPECT_EQ(fileBytes("BOB"), stored);
}

TEST(SetAside, ANameWithAFileOfItsOwnKeepsIt) {
  testing_support::TempDir dir;
  testing_support::writeFileBytes("SAM", statementFileBytes({"NEW"}));
  testing_support::writeFileBytes("SAM.brintle-old", statementFileBytes({"OLD"}));
  StatementStore store{"SAM", ""};
  EXPECT_EQ(memory::listStatements(store).out, "1\tNEW\n");
  EXPECT_EQ(fileBytes("SAM"), statementFileBytes({"NEW"}));
}

}  // namespace
