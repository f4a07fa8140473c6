// Question replies, reached as typed lines through the dispatcher (so that the
// kind is the reflected first word's): the yes/no answers, the fixed answers
// by kind, and the ways into association. Draws are scripted and end in a
// sentinel that must be the next number drawn.

#include "engine/question_replies.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "console/random.h"
#include "engine/dispatcher.h"
#include "engine/input.h"
#include "support/rig.h"

namespace {

using console::Random;
using testing_support::Rig;
using testing_support::TempDir;

constexpr double kSentinel = 0.987654321;
// The dispatcher's yes/no number, drawn for every line that gets that far.
const double kYesNoDraw = Random::valueFor(3, 5);

std::vector<double> animation() { return {0.0, 0.0, 0.0}; }
double draw(int k, int n) { return Random::valueFor(k, n); }

struct QuestionRig {
  TempDir dir;
  Rig rig;
  engine::Utterance utterance;

  // Types the line, scripts the draws after the dispatcher's own, and
  // returns the rows of the reply.
  std::vector<std::string> ask(const std::string& line, const std::vector<double>& draws) {
    rig.device.answer(line);
    EXPECT_TRUE(engine::acceptInput(rig.services, rig.context, utterance)) << line;
    rig.device.rows.clear();
    rig.random.script({kYesNoDraw});
    rig.random.script(draws);
    rig.random.script({kSentinel});
    EXPECT_EQ(engine::dispatchReply(rig.services, rig.context, utterance),
              engine::DispatchOutcome::Replied)
        << line;
    return rig.device.rows;
  }
  bool allDrawsUsed() { return rig.random.uniform() == kSentinel; }
};

TEST(ReplyToQuestion, YesNoQuestionIsTurnedIntoAnAnswer) {
  struct Case {
    std::string typed;
    int answerTemplate;  // 44..86
    std::string printed;
  };
  const std::vector<Case> cases = {
      {"ARE YOU HAPPY?", 44, "YES I AM HAPPY."},
      {"DO YOU LIKE ME?", 63, "WITHOUT DOUBT I DO LIKE YOU."},
      {"CAN I GO?", 59, "WE CAN SAFELY ASSUME THAT YOU CAN GO."},
      {"IS THE SKY BLUE?", 64, "NOT REALLY. WHY DO YOU WONDER IF THE SKY IS BLUE?"},
      {"AM I RIGHT?", 70, "YES SAM -- YOU ARE RIGHT. HOW MIGHT WE ELABORATE ON THAT?"},
      // One word: the question word is swapped out of the counted slots.
      {"IS?", 44, "YES ."},
      // A blank before the mark leaves an empty last slot that adds nothing.
      {"IS IT COLD ?", 63, "WITHOUT DOUBT IT IS COLD."},
  };
  for (const Case& c : cases) {
    QuestionRig t;
    auto rows = t.ask(c.typed, {draw(2, 7), draw(c.answerTemplate - 43, 43)});
    EXPECT_EQ(rows, std::vector<std::string>{c.printed}) << c.typed;
    EXPECT_TRUE(t.allDrawsUsed()) << c.typed;
    // Questions are never remembered.
    EXPECT_EQ(t.rig.context.recentCount, 0) << c.typed;
    EXPECT_FALSE(std::filesystem::exists("SAM")) << c.typed;
  }
}

TEST(ReplyToQuestion, OtherKindsGetTheirFixedAnswer) {
  struct Case {
    std::string typed;
    std::vector<double> draws;  // after the 1-in-7 and the 1-in-3 that answer
    std::string printed;
  };
  const std::vector<Case> cases = {
      {"DID YOU EAT?", {draw(417, 32000)}, " 417 YEARS AGO."},
      {"HAVE YOU EATEN?", {draw(1, 32000)}, " 1 YEARS AGO."},
      {"WERE YOU THERE?", {draw(32000, 32000)}, " 32000 YEARS AGO."},
      {"WILL IT RAIN?", {draw(12, 32000)}, " 12 YEARS FROM NOW."},
      {"SHALL WE?", {draw(7, 32000)}, " 7 YEARS FROM NOW."},
      {"WHY ARE YOU?", {}, "WHY NOT?"},
      {"WHO IS SHE?", {}, "SOMEONE VERY NICE."},
      {"WHOSE IS IT?", {}, "MINE!"},
      {"WHICH ONE?", {}, "ANY WILL DO."},
      {"WHERE IS IT?", {}, "PLUTO."},
      {"WHEN?", {}, "NOW, IF YOU LIKE!"},
      {"WHAT IS IT?", {draw(1, 5)}, "WHATEVER YOU WISH."},
      {"HOW DO I?", {draw(1, 5)}, "RATHER EASILY, ACTUALLY."},
  };
  for (const Case& c : cases) {
    QuestionRig t;
    std::vector<double> draws = {draw(2, 7), draw(1, 3)};
    draws.insert(draws.end(), c.draws.begin(), c.draws.end());
    auto rows = t.ask(c.typed, draws);
    EXPECT_EQ(rows, std::vector<std::string>{c.printed}) << c.typed;
    EXPECT_TRUE(t.allDrawsUsed()) << c.typed;
  }
}

TEST(ReplyToQuestion, AssociatesAtTheDrawsThatSaySo) {
  struct Case {
    std::string label;
    std::string typed;
    std::vector<double> draws;  // up to the association
  };
  const std::vector<Case> cases = {
      {"yes/no, 1 in 7", "IS IT COLD?", {draw(1, 7)}},
      {"wh-word, 1 in 7", "WHY BOTHER?", {draw(1, 7)}},
      {"wh-word, 2 in 3", "WHERE NEXT?", {draw(2, 7), draw(2, 3)}},
      {"past, 3 of 3", "DID IT WORK?", {draw(3, 7), draw(3, 3)}},
      {"WHAT, 4 in 5", "WHAT NEXT?", {draw(2, 7), draw(1, 3), draw(2, 5)}},
      {"HOW, 4 in 5", "HOW COME?", {draw(2, 7), draw(1, 3), draw(5, 5)}},
  };
  for (const Case& c : cases) {
    QuestionRig t;
    // Nothing stored: the association's first slot (the question word is
    // skipped, the second slot searched) steps aside and a template follows.
    std::vector<double> draws = c.draws;
    for (double d : animation()) draws.push_back(d);
    for (double d : animation()) draws.push_back(d);
    draws.insert(draws.end(), {draw(2, 3), draw(30, 43), draw(2, 3)});
    auto rows = t.ask(c.typed, draws);
    EXPECT_EQ(rows, std::vector<std::string>{"A GOOD THOUGHT!"}) << c.label;
    EXPECT_TRUE(t.allDrawsUsed()) << c.label;
  }
}

}  // namespace
