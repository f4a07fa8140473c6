// The table lookups: the first match wins, an end-marked scan never reaches
// past its mark (nor past its longest scan), and the mark is no word.

#include "engine/lookup.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "engine/vocabulary.h"

namespace {

using engine::contains;
using engine::findBeforeEndMark;
using engine::positionOf;

constexpr std::array<std::string_view, 5> kMarked = {"ONE", "TWO", "ONE", "*", "AFTER"};

TEST(Lookup, AnEndMarkedScanFindsOnlyWhatStandsBeforeTheMark) {
  struct Case {
    std::string_view word;
    int position;  // 1-based in kMarked; 0: not found
  } cases[] = {
      {"ONE", 1},              // the first of two
      {"TWO", 2},   {"*", 0},  // the mark itself is no item
      {"AFTER", 0},            // beyond the mark
      {"", 0},      {"one", 0},
  };
  for (const Case& c : cases) {
    const std::string_view* found = findBeforeEndMark(kMarked, c.word);
    int position = found == nullptr ? 0 : static_cast<int>(found - kMarked.data()) + 1;
    EXPECT_EQ(position, c.position) << "word \"" << c.word << "\"";
  }
}

TEST(Lookup, AnEndMarkedScanStopsAfterItsLongestScanWithoutAMark) {
  std::vector<std::string> items;
  for (int i = 1; i <= engine::kLongestScan + 1; ++i) items.push_back("W" + std::to_string(i));
  EXPECT_NE(findBeforeEndMark(items, "W" + std::to_string(engine::kLongestScan)), nullptr);
  EXPECT_EQ(findBeforeEndMark(items, "W" + std::to_string(engine::kLongestScan + 1)), nullptr);
}

TEST(Lookup, AKeyedTableIsSearchedByItsKey) {
  const engine::vocabulary::QuickReply* hello = findBeforeEndMark(
      engine::vocabulary::quickReplies, "HELLO", &engine::vocabulary::QuickReply::key);
  ASSERT_NE(hello, nullptr);
  EXPECT_EQ(hello->reply, "HI!");
  EXPECT_EQ(findBeforeEndMark(engine::vocabulary::quickReplies, "HI!",
                              &engine::vocabulary::QuickReply::key),
            nullptr)
      << "a reply is no key";
}

TEST(Lookup, AWholeTableIsSearchedToItsEnd) {
  EXPECT_EQ(positionOf(kMarked, "ONE"), 1);
  EXPECT_EQ(positionOf(kMarked, "AFTER"), 5) << "a whole table has no mark";
  EXPECT_EQ(positionOf(kMarked, "THREE"), 0);
  EXPECT_TRUE(contains(engine::vocabulary::questionWords, "HOW")) << "the last item";
  EXPECT_FALSE(contains(engine::vocabulary::questionWords, "HO"));
}

}  // namespace
