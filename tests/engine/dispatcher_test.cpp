// The dispatcher on typed lines: which step answers, in which order the steps
// come, and what each early reply prints. Draws are scripted and end in a
// sentinel that must be the next number drawn, so a case also shows that a
// step drew nothing it should not (or missed a draw it should make).

#include "engine/dispatcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "console/random.h"
#include "engine/input.h"
#include "memory/statement_store.h"
#include "support/rig.h"

namespace {

using console::Random;
using engine::DispatchOutcome;
using testing_support::Rig;
using testing_support::TempDir;

constexpr double kSentinel = 0.987654321;

std::vector<double> animation() { return {0.0, 0.0, 0.0}; }
double draw(int k, int n) { return Random::valueFor(k, n); }

// The statement replies' draws for a line that is neither remembered nor
// associated, answered with template 1 and no echo.
std::vector<double> plainStatementReply(double yesNo) {
  return {yesNo, draw(2, 7), draw(2, 7), draw(1, 43), draw(2, 3)};
}

struct DispatchRig {
  TempDir dir;
  Rig rig;
  engine::Utterance utterance;
  DispatchOutcome outcome = DispatchOutcome::Replied;

  // Types the line and dispatches it; returns the rows of the reply only.
  std::vector<std::string> say(const std::string& line, const std::vector<double>& draws) {
    rig.device.answer(line);
    EXPECT_TRUE(engine::acceptInput(rig.services, rig.context, utterance)) << line;
    rig.device.rows.clear();
    rig.random.script(draws);
    rig.random.script({kSentinel});
    outcome = engine::dispatchReply(rig.services, rig.context, utterance);
    return rig.device.rows;
  }
  bool allDrawsUsed() { return rig.random.uniform() == kSentinel; }
  void store(int count) {
    for (int i = 1; i <= count; ++i) {
      memory::appendStatement(rig.store, "YOU SAID THING " + std::to_string(i));
    }
  }
};

struct Case {
  const char* label;
  std::string typed;
  std::vector<double> draws;
  std::vector<std::string> printed;
  DispatchOutcome outcome = DispatchOutcome::Replied;
};

void runCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    DispatchRig t;
    auto rows = t.say(c.typed, c.draws);
    EXPECT_EQ(rows, c.printed) << c.label << ": " << c.typed;
    EXPECT_EQ(t.outcome, c.outcome) << c.label << ": " << c.typed;
    EXPECT_TRUE(t.allDrawsUsed()) << c.label << ": " << c.typed;
  }
}

const double n3 = draw(3, 5);  // a yes/no number that the line does not use

TEST(DispatchReply, StepOrderAndEarlyReplies) {
  const std::vector<std::string> notMuch = {"NOT MUCH TO SAY?"};
  runCases({
      {"goodbye", "GOOD BYE.", {}, {}, DispatchOutcome::Goodbye},
      {"goodbye", "BYE NOW!", {}, {}, DispatchOutcome::Goodbye},
      {"goodbye", "GOODBYE?", {}, {}, DispatchOutcome::Goodbye},
      // Goodbye is tested before the leading BUT goes: GOODBYE is then word 1
      // of a one-word statement.
      {"goodbye after BUT", "BUT GOODBYE.", {n3}, notMuch},
      {"GOOD alone", "GOOD.", {}, {"VERY GOOD INDEED!"}},
      {"GOOD MORNING", "GOOD MORNING.", {}, {"VERY GOOD INDEED!"}},
      {"quick after BUT", "BUT MAYBE.", {}, {"WHY SO UNCERTAIN?"}},
      {"quick before opener", "NEVER AGAIN.", {}, {"YOU MEAN NOT EVER?"}},
      {"quick before opener", "NOT NOW.", {}, {"FAR OUT DUDE!"}},
      {"quick, last pair", "THANKS A LOT.", {}, {"YOU ARE MOST WELCOME!"}},
      {"end marks are no words", "*.", {n3}, notMuch},
      {"BUT alone", "BUT.", {n3}, notMuch},
      {"only end punctuation", "?!", {n3}, notMuch},
      {"YES after BUT", "BUT YES.", {draw(2, 5)}, {"ARE YOU SURE, SAM?"}},
      {"wish", "HAVE A NICE DAY.", {n3}, {"THANKS FOR WISHING ME A NICE DAY!"}},
      {"wish after BUT", "BUT HAVE A NICE DAY.", {n3}, {"THANKS FOR WISHING ME A NICE DAY!"}},
      {"HAVE A alone", "HAVE A.", {n3}, {"THANKS FOR WISHING ME A!"}},
      {"wish, blank before mark",
       "HAVE A GOOD ONE .",
       {n3},
       {"THANKS FOR WISHING ME A GOOD ONE !"}},
      {"identity", "WHO ARE YOU?", {n3}, {"ELODA!"}},
      {"identity", "WHAT IS YOUR NAME!", {n3}, {"ELODA!"}},
      {"identity", "WHO AM I?", {n3}, {"SAM!"}},
      {"identity", "WHAT IS MY NAME?", {n3}, {"SAM!"}},
      // Not the whole statement: on to reflection, WHO AM ME, a WHO question.
      {"identity after BUT",
       "BUT WHO ARE YOU?",
       {n3, draw(2, 7), draw(1, 3)},
       {"SOMEONE VERY NICE."}},
      {"identity, more words",
       "WHO ARE YOU REALLY?",
       {n3, draw(2, 7), draw(1, 3)},
       {"SOMEONE VERY NICE."}},
      // A leading blank: word 1 is empty, so it is a statement.
      {"identity, leading blank",
       " WHO ARE YOU?",
       plainStatementReply(n3),
       {"THAT SEEMS LOGICAL SAM."}},
      {"opener",
       "WITH YOU.",
       {n3},
       {"HMM. I KNOW WHAT YOU ARE SAYING, SAM, BUT", "SENTENCES STARTING WITH \"WITH\" CONFUSE ME.",
        "CAN YOU STATE IT IN A DIFFERENT WAY? THANKS!"}},
      {"opener, last item",
       "THIS IS IT.",
       {n3},
       {"HMM. I KNOW WHAT YOU ARE SAYING, SAM, BUT", "SENTENCES STARTING WITH \"THIS\" CONFUSE ME.",
        "CAN YOU STATE IT IN A DIFFERENT WAY? THANKS!"}},
      // A command word counts only as word 1; the BUT goes after that test.
      {"command after BUT", "BUT TELL ME.", plainStatementReply(n3), {"THAT SEEMS LOGICAL SAM."}},
  });
}

TEST(DispatchReply, YesAndNoRepliesByDraw) {
  runCases({
      {"YES 1", "YES.", {draw(1, 5)}, {"BUT NO!"}},
      {"YES 2", "YES.", {draw(2, 5)}, {"ARE YOU SURE, SAM?"}},
      {"YES 3", "YES.", {draw(3, 5)}, {"I AM NOT QUITE AS POSITIVE AS YOU."}},
      {"YES 4", "YES I DO.", {draw(4, 5)}, {"I AM GLAD YOU THINK AS I DO."}},
      {"YES 5", "YES.", {draw(5, 5)}, {"OH, SAM, YOU ARE SO AGREEABLE!"}},
      {"NO 1", "NO.", {draw(1, 5)}, {"BUT YES!"}},
      {"NO 2", "NO.", {draw(2, 5)}, {"BUT...WHY NOT?"}},
      {"NO 3", "NO.", {draw(3, 5)}, {"SAM, I KNOW YOU REALLY MEAN YES."}},
      {"NO 4", "NO WAY.", {draw(4, 5)}, {"AH, SAM, WHY SO NEGATIVE TODAY?"}},
      {"NO 5", "NO.", {draw(5, 5)}, {"NEVER? NOT EVEN WITH A FOX...?", "IN A TREE? A BOX?"}},
  });
}

TEST(DispatchReply, WishWhoseLastBlankFillsColumnEightyEndsTheRowInstead) {
  // "THANKS FOR WISHING ME " is 22 columns; "A " and seven words of seven
  // letters, each with its blank, fill the other 58.
  std::string wish = "HAVE A";
  std::string words = "A";
  for (int i = 0; i < 7; ++i) {
    wish += " ABCDEFG";
    words += " ABCDEFG";
  }
  DispatchRig t;
  auto rows = t.say(wish + ".", {n3});
  const std::string full = "THANKS FOR WISHING ME " + words;
  ASSERT_EQ(full.size(), 79u);
  ASSERT_EQ(rows.size(), 2u) << t.rig.device.transcript();
  // The blank in column 80 stays; the "!" begins the next row.
  EXPECT_EQ(rows[0].substr(0, 79), full);
  EXPECT_EQ(rows[1], "!");
  EXPECT_TRUE(t.allDrawsUsed());
}

TEST(DispatchReply, CommandWordRecallsAndAsksForMoreWhileFewAreStored) {
  struct StoreCase {
    int stored;
    std::vector<double> draws;
    std::vector<std::string> printed;
  };
  const std::vector<StoreCase> cases = {
      {0, animation(), {"TEACH ME MORE!"}},
      {2, animation(), {"TEACH ME MORE!"}},
      {4,
       {0.0, 0.0, 0.0, draw(4, 4), draw(5, 5), draw(1, 5)},
       {"THAT EXPLAINS WHY YOU SAID THING 4.", "DOES IT PERTAIN TO WHAT IS NOW ON YOUR MIND?",
        "TEACH ME MORE!"}},
      {5,
       {0.0, 0.0, 0.0, draw(5, 5), draw(5, 5), draw(1, 5)},
       {"THAT EXPLAINS WHY YOU SAID THING 5.", "DOES IT PERTAIN TO WHAT IS NOW ON YOUR MIND?"}},
  };
  const std::vector<std::string> commands = {"TELL", "TALK",   "SPEAK", "SAY",
                                             "PICK", "CHOOSE", "CHANGE"};
  for (const std::string& command : commands) {
    for (const StoreCase& c : cases) {
      DispatchRig t;
      t.store(c.stored);
      auto rows = t.say(command + " ME ABOUT IT.", c.draws);
      EXPECT_EQ(rows, c.printed) << command << " with " << c.stored;
      EXPECT_TRUE(t.allDrawsUsed()) << command << " with " << c.stored;
    }
  }
}

TEST(DispatchReply, QuestionKindIsThatOfTheReflectedFirstWord) {
  struct KindCase {
    std::string typed;
    int kind;
  };
  const std::vector<KindCase> cases = {
      {"ARE YOU HAPPY?", 10}, {"AM I RIGHT?", 2}, {"WAS I WRONG?", 13}, {"WERE YOU OUT?", 12},
      {"IS IT?", 1},          {"HOW?", 25},       {"YOU ARE NICE.", 0}, {"I LIKE CATS.", 0},
  };
  for (const KindCase& c : cases) {
    DispatchRig t;
    t.rig.random.reseed(7);  // whatever the replies draw, the kind is fixed
    t.say(c.typed, {});
    EXPECT_EQ(t.utterance.questionKind, c.kind) << c.typed;
  }
}

TEST(DispatchReply, OnlyStatementRepliesStoreTheLine) {
  DispatchRig t;
  t.say("I AM WORRIED ABOUT MY JOB.", {n3, draw(1, 7), draw(2, 7), draw(3, 43), draw(2, 3)});
  EXPECT_EQ(t.rig.device.rows, std::vector<std::string>{"OKAY SAM I'LL RETAIN THAT."});
  EXPECT_EQ(t.utterance.statement, "YOU ARE WORRIED ABOUT YOUR JOB");
  EXPECT_EQ(memory::readStatement(t.rig.store, 1), "YOU ARE WORRIED ABOUT YOUR JOB");
  EXPECT_TRUE(t.allDrawsUsed());
}

TEST(DispatchReply, EachCelebrationWordGivesOneShowBeforeTheReply) {
  struct ShowCase {
    std::string typed;
    int shows;
  };
  for (const ShowCase& c : std::vector<ShowCase>{{"I LOVE YOU.", 1},
                                                 {"LOVE LOVE.", 2},
                                                 {"KISS AND SEX.", 2},
                                                 {"BUT LOVE.", 1},
                                                 {"LOVELY DAY.", 0}}) {
    DispatchRig t;
    t.rig.random.reseed(3);
    t.say(c.typed, {});
    const auto& rows = t.rig.device.rows;
    EXPECT_EQ(std::count(rows.begin(), rows.end(), "WOWZY ZOWZY!"), c.shows) << c.typed;
    // The shows come first; the reply follows them.
    ASSERT_GT(rows.size(), static_cast<std::size_t>(c.shows)) << c.typed;
    EXPECT_NE(rows.back(), "WOWZY ZOWZY!") << c.typed;
  }
}

}  // namespace
