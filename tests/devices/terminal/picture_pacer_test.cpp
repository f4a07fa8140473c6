// How fast the images go out: the budget of a batch and the wait for the
// terminal's answer to the one before, without a terminal.
#include "devices/terminal/picture_pacer.h"

#include <gtest/gtest.h>

namespace {

namespace term = devices::terminal;
constexpr double kFrame = 1.0 / 60.0;

TEST(PicturePacer, TheBudgetFollowsHowFastTheTerminalReads) {
  struct Case {
    const char* label;
    double writeTook;  // how long the batch's write took
    double answerIn;   // when the answer came after the batch went out
    std::size_t before;
    std::size_t after;
  };
  const Case cases[] = {
      {"quick write, answer within a frame: at the most already", 0.0, kFrame / 2,
       term::kPictureBudgetMost, term::kPictureBudgetMost},
      {"quick write, answer within a frame: a quarter more", 0.0, kFrame / 2, 8192, 10240},
      {"answer later than a frame: halved", 0.0, kFrame * 2, 8192, 4096},
      {"a write that waited: halved, and the answer within a frame a quarter back", 0.01,
       kFrame / 2, 8192, 5120},
      {"a write that waited and a late answer: halved twice", 0.01, kFrame * 2, 8192, 2048},
      {"never below the least", 0.01, kFrame * 2, term::kPictureBudgetLeast,
       term::kPictureBudgetLeast},
  };
  for (const Case& c : cases) {
    term::PicturePacer pacer(kFrame);
    // Down to `before` with late answers, then up with quick ones.
    double t = 10.0;
    while (pacer.budget() > c.before) {
      pacer.batchSent(t, t);
      pacer.answered(t + 1.0);
      t += 2.0;
    }
    while (pacer.budget() < c.before) {
      pacer.batchSent(t, t);
      pacer.answered(t);
      t += 2.0;
    }
    ASSERT_EQ(pacer.budget(), c.before) << c.label;
    ASSERT_TRUE(pacer.mayBatch(t)) << c.label;
    pacer.batchSent(t, t + c.writeTook);
    pacer.answered(t + c.answerIn);
    EXPECT_EQ(pacer.budget(), c.after) << c.label;
    EXPECT_TRUE(pacer.mayBatch(t + c.answerIn)) << c.label << ": answered, the next may go";
  }
}

TEST(PicturePacer, ABatchWaitsForTheAnswerToTheOneBeforeOrGivesUpOnIt) {
  term::PicturePacer pacer(kFrame);
  EXPECT_TRUE(pacer.mayBatch(0.0)) << "nothing sent yet";
  pacer.batchSent(1.0, 1.0);
  EXPECT_FALSE(pacer.mayBatch(1.0 + term::kPictureAnswerWait / 2)) << "not drawn yet";
  EXPECT_EQ(pacer.budget(), term::kPictureBudgetMost);
  EXPECT_TRUE(pacer.mayBatch(1.0 + term::kPictureAnswerWait)) << "given up on";
  EXPECT_EQ(pacer.budget(), term::kPictureBudgetMost / 2) << "an answer that never came is late";
  // An answer while nothing awaits one (the start's own query) changes nothing.
  pacer.answered(3.0);
  EXPECT_EQ(pacer.budget(), term::kPictureBudgetMost / 2);
  // A terminal shown afresh awaits no answer, and costs no budget.
  pacer.batchSent(4.0, 4.0);
  pacer.forget();
  EXPECT_TRUE(pacer.mayBatch(4.0));
  EXPECT_EQ(pacer.budget(), term::kPictureBudgetMost / 2);
}

}  // namespace
