// Statement replies on the test device with a real statement file: the
// templates filled, what is remembered where, the association branch, and
// the echoes. Draws are scripted and end in a sentinel that must be the next
// number drawn, so a test also sees that no draw is missing or extra.

#include "engine/statement_replies.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "console/random.h"
#include "engine/input.h"
#include "engine/reflection.h"
#include "engine/vocabulary.h"
#include "memory/statement_store.h"
#include "support/rig.h"

namespace {

using console::Random;
using engine::vocabulary::replyTemplates;
using testing_support::Rig;
using testing_support::TempDir;

// Queued behind a test's own draws. If the code draws too few numbers, a scripted value is still
// in front of it; if it draws too many, it is already gone. Either way the comparison in
// allDrawsUsed fails.
constexpr double kSentinel = 0.987654321;

// The three numbers drawn between the decision to associate and the association's own draws.
// Without them each later value in the script would be taken three draws too early.
std::vector<double> animation() { return {0.0, 0.0, 0.0}; }

// Used in a fixed order: prepare the memory and the line, script the draws, call the reply, then
// look at the rows and last at allDrawsUsed.
struct ReplyRig {
  // Declared before the rig, so it is constructed first and destroyed last, and the directory
  // outlives the rig that works in it.
  TempDir dir;
  Rig rig;
  engine::Utterance utterance;

  // The line as the dispatcher hands it on: accepted, reflected, rebuilt.
  // Only the reply's own rows are kept.
  void reflected(const std::string& line) {
    rig.device.answer(line);
    // A failed ASSERT leaves this helper only; the calling test is marked as failed but runs on.
    ASSERT_TRUE(engine::acceptInput(rig.services, rig.context, utterance)) << line;
    engine::reflect(utterance);
    engine::rebuildStatement(utterance);
    rig.device.rows.clear();
  }
  // Takes groups so that animation() can stand between a test's own draws. The groups are queued
  // in order and the sentinel goes in last, so one call has to hold the whole script.
  void script(const std::vector<std::vector<double>>& groups) {
    for (const auto& group : groups) rig.random.script(group);
    rig.random.script({kSentinel});
  }
  // Draws a number itself, so it is to be called once, after the reply; a second call would
  // already be past the sentinel.
  bool allDrawsUsed() { return rig.random.uniform() == kSentinel; }
  std::vector<std::string> fileStatements() {
    // No file means that nothing has been stored, which is an ordinary result here and not a
    // failure.
    if (!std::filesystem::exists(rig.store.fileName)) return {};
    std::vector<std::string> all;
    // The count is one more than the number of the last record: with a single statement it is 2,
    // and the loop reads record 1.
    int next = memory::countStatements(rig.store);
    for (int r = 1; r < next; ++r) all.push_back(memory::readStatement(rig.store, r));
    return all;
  }
  const std::vector<std::string>& rows() const { return rig.device.rows; }
  // Fills the recent statements directly, without draws and without touching the file. The first
  // one goes to slot 1, as slot 0 is not used, and there is room for five.
  void remembered(const std::vector<std::string>& statements) {
    for (std::size_t i = 0; i < statements.size(); ++i) {
      rig.context.recentStatements[i + 1] = statements[i];
    }
    rig.context.recentCount = static_cast<int>(statements.size());
  }
};

// The random value that makes a choice among n come out as k: draw(3, 43) selects template 3 and
// draw(1, 3) is a hit on a chance of 1 in 3.
double draw(int k, int n) { return Random::valueFor(k, n); }

// ---------------------------------------------------------------------------
// printTemplate

TEST(PrintTemplate, FillsNameAndStatementMarks) {
  struct Case {
    int number;  // position in replyTemplates
    bool spaceBeforeStatement;
    std::string statement;
    std::string printed;
  };
  // For templates 44 and 70 the blank before the statement comes from the flag, so an empty
  // statement still prints "YES ." with it. Template 37 is called without the flag and has the
  // blank in its own text. Templates 1 and 3 show that a statement without a mark to fill is left
  // out.
  const std::vector<Case> cases = {
      {1, false, "YOU LIKE CATS", "THAT SEEMS LOGICAL SAM."},
      {3, false, "YOU LIKE CATS", "OKAY SAM I'LL RETAIN THAT."},
      {37, false, "YOU LIKE CATS", "YOU THINK YOU LIKE CATS?"},
      {39, false, "YOU LIKE CATS", "YOU LIKE CATS? MAYBE."},
      {17, false, "YOU LIKE CATS", "NOW SAM LET'S BE TRUTHFUL! SERIOUSLY - THINK BACK A BIT."},
      {44, true, "I AM HAPPY", "YES I AM HAPPY."},
      {70, true, "I AM HAPPY", "YES SAM -- I AM HAPPY. HOW MIGHT WE ELABORATE ON THAT?"},
      {44, true, "", "YES ."},
      {2, false, "YOU LIKE CATS", "QUITE TRUE. I'LL STORE THAT."},
  };
  for (const Case& c : cases) {
    Rig rig;
    engine::Utterance utterance;
    // The word slots stay empty, so the printed text has to come from the statement alone.
    utterance.statement = c.statement;
    // Templates are numbered from 1 but indexed from 0.
    engine::printTemplate(rig.services, rig.context, utterance, replyTemplates[c.number - 1],
                          c.spaceBeforeStatement);
    EXPECT_EQ(rig.device.rows, std::vector<std::string>{c.printed}) << "template " << c.number;
  }
}

// ---------------------------------------------------------------------------
// replyToStatement

TEST(ReplyToStatement, NothingInSlotTwoGetsNotMuchToSayAndIsNotRemembered) {
  // Four ways to an empty slot 2: the article fuses with CAT into slot 1, a single word fills only
  // slot 1, punctuation alone gives one empty word, and the blank before the stop opens a second
  // slot with nothing in it.
  const std::vector<std::string> lines = {"THE CAT.", "I.", "?", "HELLO ."};
  for (const std::string& line : lines) {
    ReplyRig t;
    t.reflected(line);
    // Just the sentinel: this answer must come before any draw, including the one that decides
    // about remembering.
    t.script({});
    engine::replyToStatement(t.rig.services, t.rig.context, t.utterance);
    EXPECT_EQ(t.rows(), std::vector<std::string>{"NOT MUCH TO SAY?"}) << line;
    EXPECT_TRUE(t.allDrawsUsed()) << line;
    EXPECT_EQ(t.rig.context.recentCount, 0) << line;
    EXPECT_FALSE(std::filesystem::exists("SAM")) << line;
  }
}

TEST(ReplyToStatement, RemembersSixTimesInSevenAndAnswersWithATemplate) {
  for (int r = 1; r <= 7; ++r) {
    ReplyRig t;
    t.reflected("I LIKE CATS.");
    // In order: whether to remember (2 of 7 means no), whether to associate (1 of 7 means yes),
    // the template, and the echo chance (1 of 3 means yes). The rounds differ in the first draw
    // alone, so the reply and the number of draws must be the same whether or not the line is
    // remembered.
    t.script({{draw(r, 7), draw(2, 7), draw(3, 43), draw(2, 3)}});
    engine::replyToStatement(t.rig.services, t.rig.context, t.utterance);
    EXPECT_EQ(t.rows(), std::vector<std::string>{"OKAY SAM I'LL RETAIN THAT."}) << r;
    EXPECT_TRUE(t.allDrawsUsed()) << r;
    if (r == 2) {
      EXPECT_EQ(t.rig.context.recentCount, 0) << r;
      EXPECT_TRUE(t.fileStatements().empty()) << r;
    } else {
      EXPECT_EQ(t.rig.context.recentCount, 1) << r;
      // What is kept is the reflected statement, not the line as typed.
      EXPECT_EQ(t.rig.context.recentStatements[1], "YOU LIKE CATS") << r;
      EXPECT_EQ(t.fileStatements(), std::vector<std::string>{"YOU LIKE CATS"}) << r;
    }
  }
}

TEST(ReplyToStatement, LeadingBlankLineIsAnsweredAndRememberedWithItsBlank) {
  ReplyRig t;
  t.reflected(" HELLO THERE.");
  t.script({{draw(1, 7), draw(2, 7), draw(38, 43), draw(2, 3)}});
  engine::replyToStatement(t.rig.services, t.rig.context, t.utterance);
  // Two blanks: one belongs to the template and one is the statement's own. The empty first word
  // does not count as nothing to say, because slot 2 holds HELLO.
  EXPECT_EQ(t.rows(), std::vector<std::string>{"I KNOW  HELLO THERE."});
  EXPECT_EQ(t.rig.context.recentStatements[1], " HELLO THERE");
  EXPECT_EQ(t.fileStatements(), std::vector<std::string>{" HELLO THERE"});
}

TEST(ReplyToStatement, SixthStatementReplacesSlotFiveOnly) {
  ReplyRig t;
  t.remembered({"ONE A", "TWO B", "THREE C", "FOUR D", "FIVE E"});
  t.reflected("SIX IS HERE.");
  t.script({{draw(1, 7), draw(2, 7), draw(2, 43), draw(2, 3)}});
  engine::replyToStatement(t.rig.services, t.rig.context, t.utterance);
  // With five statements kept, the count stays and the newest one overwrites slot 5. Slots 1 to 4
  // do not move up, so the oldest statements remain.
  EXPECT_EQ(t.rig.context.recentCount, 5);
  const std::vector<std::string> slots(t.rig.context.recentStatements.begin() + 1,
                                       t.rig.context.recentStatements.end());
  EXPECT_EQ(slots,
            (std::vector<std::string>{"ONE A", "TWO B", "THREE C", "FOUR D", "SIX IS HERE"}));
}

TEST(ReplyToStatement, StatementLongerThanARecordIsCutInTheFileOnly) {
  // Reflection turns MYSELF into YOURSELF and MY into YOUR: an accepted line
  // of 128 characters becomes 167.
  std::string line;
  // 17 times 7 characters and the 9 of "MY MY MY." make 128, in 20 words, so the line is at both
  // limits of acceptance. Reflected it is 17 times 9 plus 14, which is 167.
  for (int i = 0; i < 17; ++i) line += "MYSELF ";
  line += "MY MY MY.";
  ReplyRig t;
  t.reflected(line);
  ASSERT_EQ(t.utterance.statement.size(), 167u);
  t.script({{draw(1, 7), draw(2, 7), draw(2, 43), draw(2, 3)}});
  engine::replyToStatement(t.rig.services, t.rig.context, t.utterance);
  // The recent statements keep all 167 characters; the file record holds the first 128.
  EXPECT_EQ(t.rig.context.recentStatements[1], t.utterance.statement);
  EXPECT_EQ(t.fileStatements(), std::vector<std::string>{t.utterance.statement.substr(0, 128)});
}

TEST(ReplyToStatement, AssociationThatStepsAsideIsFollowedByATemplate) {
  ReplyRig t;
  t.reflected("MY DOG BARKS.");
  // Not remembered; associate: with nothing stored the first searchable slot
  // steps aside (draw 2 of 3), and the template and echo chance follow.
  t.script({{draw(2, 7), draw(1, 7)}, animation(), {draw(2, 3), draw(1, 43), draw(2, 3)}});
  // The two draws of 2 in 3 at the end of the script differ in meaning: the first makes the
  // association step aside, the last turns down the echo after template 1.
  engine::replyToStatement(t.rig.services, t.rig.context, t.utterance);
  EXPECT_EQ(t.rows(), std::vector<std::string>{"THAT SEEMS LOGICAL SAM."});
  EXPECT_TRUE(t.allDrawsUsed());
}

TEST(ReplyToStatement, AssociationThatFindsIsTheWholeReply) {
  ReplyRig t;
  // These become records 1 to 3. The typed line is remembered behind them as "YOUR DOG BARKS",
  // which also starts with YOUR, so the reply shows which of the two was found.
  for (const char* s : {"YOUR DOG IS OLD", "YOU LIKE TEA", "YOU RUN FAST"}) {
    memory::appendStatement(t.rig.store, s);
  }
  t.reflected("MY DOG BARKS.");
  // Remembered first, then associated: YOUR (slot 1) hits record 1.
  t.script({{draw(1, 7), draw(1, 7)}, animation(), {draw(1, 4)}});
  engine::replyToStatement(t.rig.services, t.rig.context, t.utterance);
  EXPECT_EQ(t.rows(), std::vector<std::string>{"YOUR DOG IS OLD."});
  // The sentinel comes right after the association's draw, so neither a template nor an echo
  // chance was drawn.
  EXPECT_TRUE(t.allDrawsUsed());
}

// ---------------------------------------------------------------------------
// templateReply and echoRecent

TEST(TemplateReply, EchoChanceIsDrawnButSilentUntilFiveAreRemembered) {
  ReplyRig t;
  t.remembered({"ONE A", "TWO B", "THREE C", "FOUR D"});
  // Set directly, since templateReply is called without an accepted line; template 30 prints
  // neither the name nor the statement.
  t.utterance.statement = "YOU LIKE CATS";
  // Echo drawn (1 of 3), but slot 5 is empty: no further draws.
  t.script({{draw(30, 43), draw(1, 3)}});
  engine::templateReply(t.rig.services, t.rig.context, t.utterance);
  EXPECT_EQ(t.rows(), std::vector<std::string>{"A GOOD THOUGHT!"});
  EXPECT_TRUE(t.allDrawsUsed());
}

TEST(EchoRecent, EchoFormsByDraw) {
  // The order matters, as the first draw of an echo picks the slot. Slots 1, 4 and 5 begin with
  // YOU, THE and A, which the first-word forms pass over; slot 3 has an empty first word, and slot
  // 2 an ordinary one.
  const std::vector<std::string> memory = {"YOU LOVE YOUR DOG", "MONEY IS TIGHT", " HELLO THERE",
                                           "THE CAT IS FAT", "A FRIEND CALLED"};
  struct Case {
    const char* label;
    std::vector<double> draws;  // j, f (, g), then the chain's r when a line is printed
    std::vector<std::string> printed;
  };
  // Forms 1 to 5 use the whole statement. Forms 6 to 9 use its first word and draw g for one of
  // three wordings. After a printed line, 1 of 3 starts another round with a new slot and form: in
  // the chain of two, slot 2 in form 4 is printed, the chain goes on, slot 1 in form 3 follows,
  // and 2 of 3 ends it. A round that prints nothing ends the chain without that draw.
  const std::vector<Case> cases = {
      {"f1", {draw(1, 5), draw(1, 9), draw(2, 3)}, {"WHY DID YOU SAY YOU LOVE YOUR DOG?"}},
      {"f2", {draw(2, 5), draw(2, 9), draw(2, 3)}, {"IT IS ODD TO THINK MONEY IS TIGHT."}},
      {"f3", {draw(1, 5), draw(3, 9), draw(2, 3)}, {"BUT YOU LOVE YOUR DOG. RIGHT?"}},
      {"f4", {draw(4, 5), draw(4, 9), draw(2, 3)}, {"THE CAT IS FAT, TOO!"}},
      {"f5", {draw(5, 5), draw(5, 9), draw(2, 3)}, {"DON'T FORGET A FRIEND CALLED!"}},
      {"f6 g1", {draw(2, 5), draw(6, 9), draw(1, 3), draw(2, 3)}, {"I REALLY WONDER ABOUT MONEY!"}},
      {"f7 g2", {draw(2, 5), draw(7, 9), draw(2, 3), draw(2, 3)}, {"BUT WHAT OF MONEY?"}},
      {"f8 g3",
       {draw(2, 5), draw(8, 9), draw(3, 3), draw(2, 3)},
       {"MONEY! MONEY! THAT'S ALL I HEAR ABOUT FROM YOU!"}},
      {"leading blank: F empty",
       {draw(3, 5), draw(9, 9), draw(2, 3), draw(2, 3)},
       {"BUT WHAT OF ?"}},
      // First words YOU, THE, A: nothing printed, and no chain draw either.
      {"first word YOU", {draw(1, 5), draw(6, 9)}, {}},
      {"first word THE", {draw(4, 5), draw(9, 9)}, {}},
      {"first word A", {draw(5, 5), draw(7, 9)}, {}},
      {"chain of two",
       {draw(2, 5), draw(4, 9), draw(1, 3), draw(1, 5), draw(3, 9), draw(2, 3)},
       {"MONEY IS TIGHT, TOO!", "BUT YOU LOVE YOUR DOG. RIGHT?"}},
      {"chain ended by a first-word form",
       {draw(2, 5), draw(4, 9), draw(1, 3), draw(1, 5), draw(8, 9)},
       {"MONEY IS TIGHT, TOO!"}},
  };
  for (const Case& c : cases) {
    ReplyRig t;
    t.remembered(memory);
    t.script({c.draws});
    engine::echoRecent(t.rig.services, t.rig.context);
    EXPECT_EQ(t.rows(), c.printed) << c.label;
    EXPECT_TRUE(t.allDrawsUsed()) << c.label;
  }
}

TEST(EchoRecent, FirstWordThatMerelyBeginsLikeIOrAIsNoPersonWord) {
  ReplyRig t;
  // The last three only fill slots 3 to 5, because nothing is echoed until five statements are
  // kept.
  t.remembered({"IDEAS ARE CHEAP", "ANTS BITE", "X Y", "X Y", "X Y"});
  t.script({{draw(1, 5), draw(6, 9), draw(2, 3), draw(1, 3), draw(2, 5), draw(7, 9), draw(1, 3),
             draw(2, 3)}});
  engine::echoRecent(t.rig.services, t.rig.context);
  EXPECT_EQ(t.rows(),
            (std::vector<std::string>{"BUT WHAT OF IDEAS?", "I REALLY WONDER ABOUT ANTS!"}));
  EXPECT_TRUE(t.allDrawsUsed());
}

}  // namespace
