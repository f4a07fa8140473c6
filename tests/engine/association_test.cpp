// Recollection and association on real statement files in a fresh directory:
// what is printed, which slots are searched, the give-up ending, and how many
// random numbers each path takes (the script ends in a sentinel that must be
// the next number drawn).

#include "engine/association.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "console/random.h"
#include "memory/statement_store.h"
#include "support/rig.h"
#include "support/test_device.h"

namespace {

using console::Random;
using engine::AssociationOutcome;
using testing_support::Rig;
using testing_support::TempDir;

constexpr double kSentinel = 0.987654321;
constexpr int kClickHz = 14000;  // the one tone of a line drawn with sounds off

// One animation of a single line: the step count, the attribute, the tone's u.
std::vector<double> animation() { return {0.0, 0.0, 0.0}; }

struct AssociationRig {
  TempDir dir;
  Rig rig;

  void store(const std::vector<std::string>& statements) {
    for (const std::string& s : statements) memory::appendStatement(rig.store, s);
  }
  // Scripts the draws in order, each group appended, then the sentinel.
  void script(const std::vector<std::vector<double>>& groups) {
    for (const auto& group : groups) rig.random.script(group);
    rig.random.script({kSentinel});
  }
  bool allDrawsUsed() { return rig.random.uniform() == kSentinel; }
  std::vector<int> toneHz() const {
    std::vector<int> hz;
    for (const auto& tone : rig.device.tones) hz.push_back(tone.hz);
    return hz;
  }
};

engine::Utterance slots(const std::vector<std::string>& words) {
  engine::Utterance utterance;
  for (std::size_t i = 0; i < words.size(); ++i) {
    utterance.words[i + 1] = words[i];
    if (i > 0) utterance.statement += ' ';
    utterance.statement += words[i];
  }
  utterance.wordCount = static_cast<int>(words.size());
  return utterance;
}

// n draws that all pick record 1 of `stored`.
std::vector<double> reads(int n, int record = 1, int stored = 3) {
  return std::vector<double>(static_cast<std::size_t>(n), Random::valueFor(record, stored));
}

// ---------------------------------------------------------------------------
// recallStatement

TEST(RecallStatement, TooFewStoredShowsOneAnimationAndPrintsNothing) {
  for (int stored = 0; stored <= 2; ++stored) {
    AssociationRig t;
    t.store(std::vector<std::string>(static_cast<std::size_t>(stored), "A STATEMENT HERE"));
    t.script({animation()});
    engine::RecallResult result = engine::recallStatement(t.rig.services, t.rig.context);
    EXPECT_EQ(result.storedCount, stored) << stored;
    EXPECT_EQ(result.recalledText, "") << stored;
    EXPECT_TRUE(t.rig.device.rows.empty()) << stored << "\n" << t.rig.device.transcript();
    EXPECT_EQ(t.toneHz(), std::vector<int>{kClickHz}) << stored;
    EXPECT_TRUE(t.allDrawsUsed()) << stored;
  }
}

TEST(RecallStatement, PrintsOpenerStatementAndFollowUp) {
  struct Case {
    int opener;
    int followUp;
    std::string first;
    std::string second;
  };
  const std::vector<Case> cases = {
      {1, 1, "THAT REMINDS ME OF WHEN YOU SAID YOU HAVE A DOG.",
       "DOES IT PERTAIN TO WHAT IS NOW ON YOUR MIND?"},
      {2, 2, "ALSO, REMEMBER THAT YOU HAVE A DOG.", "IS IT REALLY LOGICAL TO THINK SO NOW?"},
      {3, 3, "WELL, THAT'S LIKE WHEN YOU SAID YOU HAVE A DOG.",
       "I SENSED A MINOR DISCREPANCY HERE."},
      {4, 4, "BUT, YOU TOLD ME ONCE THAT YOU HAVE A DOG.", "WE SHOULD DISCUSS THIS, JOE!"},
      {5, 5, "THAT EXPLAINS WHY YOU HAVE A DOG.", "I HOPE YOU DIDN'T FORGET ABOUT THAT!"},
  };
  for (const Case& c : cases) {
    AssociationRig t;
    t.rig.context.userName = "JOE";
    // Exactly three stored is already enough; the trailing blanks of the
    // record are not part of what is recalled.
    t.store({"YOU LIKE CATS", "YOU HAVE A DOG   ", "YOUR JOB IS HARD"});
    t.script(
        {animation(),
         {Random::valueFor(2, 3), Random::valueFor(c.opener, 5), Random::valueFor(c.followUp, 5)}});
    engine::RecallResult result = engine::recallStatement(t.rig.services, t.rig.context);
    EXPECT_EQ(result.storedCount, 3) << c.opener;
    EXPECT_EQ(result.recalledText, "YOU HAVE A DOG") << c.opener;
    EXPECT_EQ(t.rig.device.rows, (std::vector<std::string>{c.first, c.second})) << c.opener;
    EXPECT_TRUE(t.allDrawsUsed()) << c.opener;
  }
}

// ---------------------------------------------------------------------------
// findAssociation

TEST(FindAssociation, KeyIsFoundAtTheEndOfALongerWordAndTheSearchStopsThere) {
  AssociationRig t;
  t.store({"YOU SOLD IT", "YOUR FRIEND OSCAR IS TALL", "YOU HAVE TIME"});
  // Slot 1 is a word that is never a topic (one animation, no reads); slot 2
  // misses on one draw and hits on the next. Slot 3 must not be examined.
  t.script({animation(), animation(), {Random::valueFor(1, 3), Random::valueFor(2, 3)}});
  AssociationOutcome outcome =
      engine::findAssociation(t.rig.services, t.rig.context, slots({"YOU", "CAR", "TIME"}));
  EXPECT_EQ(outcome, AssociationOutcome::Found);
  EXPECT_EQ(t.rig.device.rows, std::vector<std::string>{"YOUR FRIEND OSCAR IS TALL."});
  EXPECT_EQ(t.toneHz(), (std::vector<int>{kClickHz, kClickHz}));
  EXPECT_TRUE(t.allDrawsUsed());
}

TEST(FindAssociation, LastWordOfAStatementIsNeverFoundAndTheGiveUpEndingRecalls) {
  AssociationRig t;
  t.store({"YOU LIKE YOUR CAR", "YOU WASHED THE CAR", "YOU SOLD A CAR"});
  t.script({animation(),
            reads(90),
            // give-up: two animations, then the recollection
            animation(),
            animation(),
            animation(),
            {Random::valueFor(3, 3), Random::valueFor(1, 5), Random::valueFor(3, 5)}});
  AssociationOutcome outcome =
      engine::findAssociation(t.rig.services, t.rig.context, slots({"CAR"}));
  EXPECT_EQ(outcome, AssociationOutcome::GaveUp);
  EXPECT_EQ(t.rig.device.rows,
            (std::vector<std::string>{"THAT REMINDS ME OF WHEN YOU SAID YOU SOLD A CAR.",
                                      "I SENSED A MINOR DISCREPANCY HERE."}));
  EXPECT_TRUE(t.allDrawsUsed());
  // The give-up tones sound with the sounds off too, between the animations.
  EXPECT_EQ(t.toneHz(), (std::vector<int>{kClickHz, 4000, kClickHz, kClickHz, 3000, kClickHz}));
  auto first = t.rig.device.tonesAt(4000);
  auto second = t.rig.device.tonesAt(3000);
  ASSERT_EQ(first.size(), 1u);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_NEAR(first[0].ticks(), 1.0, 0.05);
  EXPECT_NEAR(second[0].ticks(), 0.5, 0.05);
}

TEST(FindAssociation, EmptySlotFindsTheFirstRecordDrawn) {
  AssociationRig t;
  t.store({"YOU LIKE CATS", "YOUR JOB IS HARD", "YOU HAVE A DOG"});
  // A line typed with a leading blank: slot 1 is empty and its key is a
  // single blank, which every stored statement holds.
  t.script({animation(), {Random::valueFor(2, 3)}});
  AssociationOutcome outcome =
      engine::findAssociation(t.rig.services, t.rig.context, slots({"", "ZEBRAS"}));
  EXPECT_EQ(outcome, AssociationOutcome::Found);
  EXPECT_EQ(t.rig.device.rows, std::vector<std::string>{"YOUR JOB IS HARD."});
  EXPECT_TRUE(t.allDrawsUsed());
}

TEST(FindAssociation, FusedArticleSlotsAreSearchedNotSkipped) {
  AssociationRig t;
  t.store({"YOU SAW THE CAT RUN", "YOU LIKE CATS", "YOU HAVE A DOG"});
  // "THE CAT" is no word of the never-a-topic lists; "A " (a fused article at
  // the end) gives a key of two blanks that nothing holds.
  t.script({animation(), reads(90, 2), animation(), {Random::valueFor(1, 3)}});
  AssociationOutcome outcome =
      engine::findAssociation(t.rig.services, t.rig.context, slots({"A ", "THE CAT"}));
  EXPECT_EQ(outcome, AssociationOutcome::Found);
  EXPECT_EQ(t.rig.device.rows, std::vector<std::string>{"YOU SAW THE CAT RUN."});
  EXPECT_TRUE(t.allDrawsUsed());
}

TEST(FindAssociation, EverySlotSkippedGivesOneAnimationEachThenGivesUp) {
  AssociationRig t;
  t.store({"YOU LIKE CATS", "YOUR JOB IS HARD", "YOU HAVE A DOG"});
  // Plain words, an opener, a question word; none is counted or read for.
  t.script({animation(),
            animation(),
            animation(),
            animation(),
            animation(),
            animation(),
            animation(),
            animation(),
            {Random::valueFor(1, 3), Random::valueFor(2, 5), Random::valueFor(4, 5)}});
  AssociationOutcome outcome = engine::findAssociation(t.rig.services, t.rig.context,
                                                       slots({"YOU", "ARE", "HE", "WITH", "SHE"}));
  EXPECT_EQ(outcome, AssociationOutcome::GaveUp);
  EXPECT_EQ(t.rig.device.rows, (std::vector<std::string>{"ALSO, REMEMBER THAT YOU LIKE CATS.",
                                                         "WE SHOULD DISCUSS THIS, SAM!"}));
  EXPECT_EQ(t.toneHz(), (std::vector<int>{kClickHz, kClickHz, kClickHz, kClickHz, kClickHz, 4000,
                                          kClickHz, kClickHz, 3000, kClickHz}));
  EXPECT_TRUE(t.allDrawsUsed());
}

TEST(FindAssociation, TooFewStoredGivesUpOneTimeInThreeAndStepsAsideOtherwise) {
  for (int draw = 1; draw <= 3; ++draw) {
    AssociationRig t;
    t.store({"YOU LIKE CATS", "YOU HAVE A DOG"});
    std::vector<std::vector<double>> groups = {animation(), {Random::valueFor(draw, 3)}};
    // Giving up: two animations and the recollection's own, which prints nothing.
    if (draw == 1) groups.insert(groups.end(), {animation(), animation(), animation()});
    t.script(groups);
    AssociationOutcome outcome =
        engine::findAssociation(t.rig.services, t.rig.context, slots({"CATS", "DOG"}));
    EXPECT_TRUE(t.rig.device.rows.empty()) << draw;
    EXPECT_TRUE(t.allDrawsUsed()) << draw;
    if (draw == 1) {
      EXPECT_EQ(outcome, AssociationOutcome::GaveUp);
      EXPECT_EQ(t.toneHz(), (std::vector<int>{kClickHz, 4000, kClickHz, kClickHz, 3000, kClickHz}));
    } else {
      EXPECT_EQ(outcome, AssociationOutcome::UseTemplate) << draw;
      EXPECT_EQ(t.toneHz(), std::vector<int>{kClickHz}) << draw;
    }
  }
}

TEST(FindAssociation, StatisticallyFindsARareMatchAboutAsOftenAsNinetyDrawsAllow) {
  // One matching record among 100: a slot finds it with chance
  // 1 - 0.99^90, about 0.595. Seeded, so the figure is stable.
  TempDir dir;
  Rig rig;
  for (int i = 1; i <= 100; ++i) {
    memory::appendStatement(rig.store, i == 37 ? "YOUR PARROT TALKS A LOT" : "NOTHING TO SEE");
  }
  int found = 0;
  const int runs = 400;
  for (int run = 0; run < runs; ++run) {
    if (engine::findAssociation(rig.services, rig.context, slots({"PARROT"})) ==
        AssociationOutcome::Found) {
      ++found;
    }
  }
  EXPECT_NEAR(static_cast<double>(found) / runs, 1.0 - std::pow(0.99, 90), 0.08);
}

}  // namespace
