// The vocabulary tables hold exactly the items the conversation is built on:
// every item in its place, the duplicates and end marks where the scans expect
// them. The expected items are written out here a second time, in another
// form (one item a line, or fields split on '|' and blanks), so that a
// mistyped item in either place shows as a mismatch.

#include "engine/vocabulary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace engine::vocabulary;

// Cuts the text at each separator and keeps empty parts: "HI|HELLO!" gives "HI" and "HELLO!", a
// doubled or trailing separator gives an empty string, and an empty text gives one empty part. The
// result therefore has at least one element.
std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = text.find(separator, start);
    // When no separator is left, end is npos, and substr cuts the overlong count down to the rest
    // of the text. The part is added before the npos check below, otherwise the last item would be
    // lost.
    parts.emplace_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// One item per line.
std::vector<std::string> lines(std::string_view text) { return split(text, '\n'); }

// Works for a table that has size() and operator[] and whose items compare with std::string. A
// failed ASSERT leaves only this helper, so the calling test still runs its own checks afterwards.
template <typename Table>
void expectItems(const Table& table, const std::vector<std::string>& expected, const char* name) {
  // The sizes must agree before the loop runs, because the loop indexes the table by the length of
  // the expected list.
  ASSERT_EQ(table.size(), expected.size()) << name;
  for (std::size_t k = 0; k < expected.size(); ++k) {
    // Items are reported counting from 1, so index 0 shows as item 1.
    EXPECT_EQ(table[k], expected[k]) << name << " item " << k + 1;
  }
}

// Split at single blanks, so exactly one blank may stand between two words; a second one would add
// an empty item and break the size check.
constexpr std::string_view kContractions =
    "WON'T CAN'T I'M YOU'RE WE'RE LET'S HE'S SHE'S THEY'RE CAN'T DON'T";

// The raw string opens directly before the first row and closes directly after the last, since a
// line break at either end would count as an extra empty row. A row needs exactly one '|', with
// the key before it and the reply after it.
constexpr std::string_view kQuickReplies = R"(MAYBE|WHY SO UNCERTAIN?
SOMETIMES|NOT ALWAYS?
SO|SO WHAT DO YOU THINK?
THEN|YOUR CONCLUSION SEEMS LOGICAL ENOUGH.
THAT|HMMM. I THINK YOU ARE RIGHT.
HI|HELLO!
NEVER|YOU MEAN NOT EVER?
HELLO|HI!
GOOD|VERY GOOD INDEED!
EXPLAIN|WHAT DO YOU NEED EXPLAINED?
PLEASE|OH YOU NEED NOT BEG SO!
SORRY|YOUR APOLOGY IS ACCEPTED!
MORE|MUCH MORE?
HEY|STAY CALM.
VERY|EXTREMELY?
OH|OH? ARE YOU PUZZLED?
AH|AHA!
REALLY|YES REALLY!
OK|GOOD. NOW I THINK WE AGREE.
OKAY|OK BY ME TOO!
BECAUSE|BECAUSE WE GET ALONG SO WELL?
WOW|LIKE TOTALLY AWESOME DUDE!
GOSH|IT'S AMAZING -- I KNOW.
NOT|FAR OUT DUDE!
FINE|GLAD TO HEAR IT!
THANK|YOU ARE SO WELCOME.
THANKS|YOU ARE MOST WELCOME!
*|*)";

// Order and repeats count here, because the comparison goes position by position. Sorting this
// list or removing its second LIKE or NONE would make the test fail.
constexpr std::string_view kConfusingOpeners = R"(NEVER
NONE
OF
WITH
START
GO
SHOOT
BY
NEAR
AS
IF
DEFINE
IN
AT
TO
WELL
THERE
HERE
LIKE
LIKE
A
OR
FROM
FOR
SOME
ABOUT
NONE
AND
NOT
ALSO
BE
ON
NOW
THIS
*)";

// The line number of a word is its kind: IS is 1, AM is 10, HOW is 25. A word inserted in the
// middle shifts the kind of the words after it.
constexpr std::string_view kQuestionWords = R"(IS
ARE
DO
DOES
MAY
CAN
WOULD
SHOULD
COULD
AM
DID
WAS
WERE
HAS
HAVE
SHALL
WILL
WHY
WHO
WHOSE
WHICH
WHERE
WHEN
WHAT
HOW)";

// '#' and '*' are compared as ordinary characters here, and so is the spelling, so a change to a
// template must be made both here and in the table. The line number is the template number used by
// the mark checks below, so new lines in the middle would move those ranges.
constexpr std::string_view kReplyTemplates = R"(THAT SEEMS LOGICAL#.
QUITE TRUE. I'LL STORE THAT.
OKAY# I'LL RETAIN THAT.
REALLY? HOW DID THAT HAPPEN?
I MUST DISAGREE. THINK WHAT YOU SAID EARLIER.
FASCINATING. WHY IS THIS LOGICAL RIGHT NOW?
HOW SO? COULD YOU MAKE IT DIFFERENT?
IT MAKES SENSE#. I THINK YOU'RE ON A ROLL!
UNDERSTOOD. BE AWARE HOWEVER OF WHAT YOU SAID JUST BEFORE.
I WON'T ARGUE WITH YOU. THIS COULD BE YOUR SOLUTION.
PLEASE EXPLAIN FURTHER. I MIGHT HAVE AN IDEA.
EXCELLENT! PERHAPS THIS IS THE CONNECTION SOUGHT.
I AM AWARE OF THIS AND SHALL RETAIN IT.
I THINK YOU ARE ON THE RIGHT TRACK.
IT IS GOOD THAT YOU REALIZE THIS.
GOOD#. A FEW MORE INPUTS AND I SHOULD HAVE AN ANSWER.
NOW# LET'S BE TRUTHFUL! SERIOUSLY - THINK BACK A BIT.
BUT WAIT - IS THIS CONSISTANT WITH WHAT YOU JUST SAID?
COULD YOU EXPLAIN WHY? I'M CROSS-REFERENCING THIS ONE.
YOUR OPINION IS SOUND. BUT WHERE IS THE LOGIC TO IT?
A MOST INTERESTING PREMISE.
YOU SEEM VERY CERTAIN ON THIS POINT. MIGHT I ASK WHY?
WHAT WAS THE RESULT OF THAT?
INDEED. I THOUGHT SO. BUT DON'T OVER-ASSUME.
FOR NOW - YES. BUT WHAT OF LATER?
MMM. MAYBE AWHILE BACK. BUT DO YOU STILL THINK SO NOW?
AND WHY IS THIS ASSUMED TO BE TRUE?
NOT NECESSARILY THE CASE. REMEMBER WHAT YOU FIRST SAID?
WELL THAT'S THE WAY IT GOES.
A GOOD THOUGHT!
JUST NOW I'M NOT SURE. MORE INPUT SHOULD AID A SOLUTION.
IT SOUNDS OK BUT I THINK YOU FORGOT SOMETHING.
I'LL ASSUME YOU'RE CORRECT FOR NOW.
LATER I MAY HAVE MORE TO SAY ABOUT THAT.
LOGICAL. FLAWLESSLY LOGICAL. AND THEN WHAT?
THIS IS NEW TO ME BUT I PROMISE I'LL REMEMBER.
YOU THINK *?
I KNOW *.
*? MAYBE.
OF COURSE *!
I SUSPECTED *.
OH! OH! I SENSE A MAJOR DISCREPANCY HERE.
WELL -- I THINK THAT DEPENDS ON YOUR VIEWPOINT.
YES*.
DOUBTFUL. BUT THE KERNEL OF AN IDEA IS THERE.
SOMETIMES*.
NOT TOO OFTEN#.
USUALLY. I WOULD CONSIDER AN EXTRA OPTION.
I ESTIMATE A STRONG POSSIBILITY.
INDEED I THINK*.
NO. IT WON'T FIT WITH WHAT WE DISCUSSED EARLIER.
I'LL NEED TIME TO CONSIDER. ANY IDEAS?
OCCASIONALLY. WE NEED CONSISTANCY HERE.
IT'S HARD TO SAY -- I'LL NEED MORE DATA.
CERTAINLY*. THIS COULD LEAD IN A NEW DIRECTION.
ABSOLUTELY. IN THAT REGARD YOU HAVE A GOOD PLAN.
I THINK I'LL ABSTAIN MY ANSWER FOR NOW.
THE EVIDENCE IS OVERWHELMINGLY POSITIVE.
WE CAN SAFELY ASSUME THAT*.
OH YES -- INDEED*. HOW MIGHT WE EXPAND THE IDEA?
I THINK YOU ALREADY KNOW*. THINK A BIT.
IN MY OPINION YES --*. IT FITS ALL THE DATA.
WITHOUT DOUBT*.
NOT REALLY. WHY DO YOU WONDER IF*?
SOMETIMES* -- BUT NOT ALWAYS. SUGGEST AN ALTERNATIVE.
I THINK SO.
IT IS QUITE OBVIOUS THAT*.
THE PROBABILITY IS HIGH#.
RIGHT! WE SHOULD GO ON THAT PREMISE.
YES# --*. HOW MIGHT WE ELABORATE ON THAT?
I AM PRETTY CERTAIN. WE OUGHT TO DISCUSS THIS FURTHER.
THAT DEPENDS. BUT I GUESS*.
CLEAR ENOUGH#! I THINK YOU HIT THE NAIL ON THE HEAD.
NEVER. IT'S NOT LOGICAL TO EVEN ASK THIS#!
ON RARE OCCASIONS*. I WOULDN'T GO WITH IT THOUGH.
EVERY ONCE IN AWHILE*.
I BELIEVE SO. HOW WOULD YOU EXPLAIN IT?
IT IS MY BELIEF THAT*.
THIS IS A MATTER OF OPINION# -- NOT LOGIC.
HOW SHOULD I KNOW IF*? I NEED MORE INPUT ON THAT.
IT IS IRRELEVANT FOR ME TO CONSIDER IF*.
WELL -- LET'S JUST SAY SOMETIMES.
DEFINITELY. THIS DOES INDEED MAKE GOOD SENSE.
I AM UNCERTAIN. MORE DATA MAY HELP ME ANSWER.
PLAINLY YES --*. BUT WHY CONSIDER IT NOW?
OBVIOUSLY NO! DON'T EVER THINK*! CAN YOU SEE WHY?)";

// Four words a row, the first two being swapped for the last two. Each swap also stands in the
// other direction: row 1 turns YOU ARE into I AM, and row 3 turns I AM into YOU ARE.
constexpr std::string_view kPronounPairs = R"(YOU ARE I AM
ARE YOU AM I
I AM YOU ARE
AM I ARE YOU
I WAS YOU WERE
WAS I WERE YOU
YOU WERE I WAS
WERE YOU WAS I)";

TEST(VocabularyTest, ContractionsAreExactlyTheElevenWords) {
  expectItems(contractions, split(kContractions, ' '), "contractions");
  // The duplicate belongs to the table: both places hold it.
  EXPECT_EQ(contractions[1], "CAN'T");
  EXPECT_EQ(contractions[9], "CAN'T");
}

TEST(VocabularyTest, QuickRepliesAreTheTwentySevenPairsAndTheEndPair) {
  std::vector<std::string> rows = lines(kQuickReplies);
  // Fatal, because the loop and the fixed index 27 below both read the table on the strength of
  // this size.
  ASSERT_EQ(quickReplies.size(), rows.size());
  for (std::size_t k = 0; k < rows.size(); ++k) {
    std::vector<std::string> fields = split(rows[k], '|');
    // Checked before fields[1] is read; a row without '|' would give a single field.
    ASSERT_EQ(fields.size(), 2u) << "row " << k + 1;
    EXPECT_EQ(quickReplies[k].key, fields[0]) << "quickReplies key " << k + 1;
    EXPECT_EQ(quickReplies[k].reply, fields[1]) << "quickReplies reply " << k + 1;
  }
  // Index 27 is the 28th row, the one straight after the 27 real pairs.
  EXPECT_EQ(quickReplies[27].key, "*");
  EXPECT_EQ(quickReplies[27].reply, "*");
  // The end mark is the only "*" key, so a scan cannot stop early.
  EXPECT_EQ(std::count_if(quickReplies.begin(), quickReplies.end(),
                          [](const QuickReply& q) { return q.key == "*"; }),
            1);
}

TEST(VocabularyTest, ConfusingOpenersKeepTheirDuplicatesAndEndMark) {
  expectItems(confusingOpeners, lines(kConfusingOpeners), "confusingOpeners");
  // The fixed positions do not depend on the expected text above. If a duplicate were removed from
  // both the table and that text, the comparison would still pass, but these lines would fail.
  EXPECT_EQ(confusingOpeners[18], "LIKE");  // positions 19 and 20
  EXPECT_EQ(confusingOpeners[19], "LIKE");
  EXPECT_EQ(confusingOpeners[1], "NONE");  // positions 2 and 27
  EXPECT_EQ(confusingOpeners[26], "NONE");
  // Index 34 is the last of 35 items. Together with the count below, this shows that the end mark
  // stands at the end and nowhere else.
  EXPECT_EQ(confusingOpeners[34], "*");
  EXPECT_EQ(std::count(confusingOpeners.begin(), confusingOpeners.end(), "*"), 1);
}

TEST(VocabularyTest, QuestionWordsHoldTheirGroupPositions) {
  expectItems(questionWords, lines(kQuestionWords), "questionWords");
  // Group boundaries that the question replies rely on.
  EXPECT_EQ(questionWords[9], "AM");      // last yes/no opener, kind 10
  // The kind is the index plus one, so index 10 is kind 11.
  EXPECT_EQ(questionWords[10], "DID");    // first past-tense opener, kind 11
  EXPECT_EQ(questionWords[15], "SHALL");  // first future opener, kind 16
  EXPECT_EQ(questionWords[17], "WHY");    // first wh-word, kind 18
}

TEST(VocabularyTest, ReplyTemplatesAreTheEightySixTemplates) {
  // The number 86 is not written as a check; it follows from the number of lines in
  // kReplyTemplates.
  expectItems(replyTemplates, lines(kReplyTemplates), "replyTemplates");
}

TEST(VocabularyTest, StatementMarksStandWhereTheFillingExpectsThem) {
  // Statement replies: a blank before the mark in 37, 38, 40, 41; 39 opens with it.
  for (int k : {37, 38, 40, 41}) {
    // k is the template number counting from 1, hence the index k - 1.
    std::string_view t = replyTemplates[k - 1];
    std::size_t mark = t.find('*');
    ASSERT_NE(mark, std::string_view::npos) << "template " << k;
    // Keeps mark - 1 from wrapping around when the mark opens the text. In template 37, "YOU THINK
    // *?", the mark is at 10 and the blank before it at 9.
    ASSERT_GT(mark, 0u) << "template " << k;
    EXPECT_EQ(t[mark - 1], ' ') << "template " << k;
  }
  // Index 38 is template 39, left out of the loop above because it has no character before its
  // mark.
  EXPECT_EQ(replyTemplates[38].front(), '*');
  // Answers: every mark follows its word or dash directly.
  for (int k = 44; k <= 86; ++k) {
    std::string_view t = replyTemplates[k - 1];
    // Visits each mark in the template and passes over templates without one, such as 45. In
    // template 65, "SOMETIMES* -- BUT NOT ALWAYS...", the mark is at 9 and follows the S at 8; the
    // blank after it does not matter.
    for (std::size_t at = t.find('*'); at != std::string_view::npos; at = t.find('*', at + 1)) {
      ASSERT_GT(at, 0u) << "template " << k;
      EXPECT_NE(t[at - 1], ' ') << "template " << k;
    }
  }
}

TEST(VocabularyTest, PronounPairsAreTheEightSwaps) {
  std::vector<std::string> rows = lines(kPronounPairs);
  ASSERT_EQ(pronounPairs.size(), rows.size());
  for (std::size_t k = 0; k < rows.size(); ++k) {
    std::vector<std::string> w = split(rows[k], ' ');
    // All four words are read by index below, so a row of another length has to stop the test
    // here.
    ASSERT_EQ(w.size(), 4u) << "row " << k + 1;
    const PronounPair& p = pronounPairs[k];
    EXPECT_EQ(p.a, w[0]) << "pronounPairs row " << k + 1;
    EXPECT_EQ(p.b, w[1]) << "pronounPairs row " << k + 1;
    EXPECT_EQ(p.c, w[2]) << "pronounPairs row " << k + 1;
    EXPECT_EQ(p.d, w[3]) << "pronounPairs row " << k + 1;
  }
}

// Every item is compared by whole-text equality with upper-case words, so a
// stray blank or a lower-case letter would make an item unmatchable.
TEST(VocabularyTest, EveryItemIsTrimmedUpperCaseTextWithoutCommasOrQuotes) {
  // Gathers the text of all tables under a label, so that one loop can apply the same rules to
  // each. The label is an owned string, while the item is only a view of text that the table
  // holds. A new table has to be added here to be covered.
  std::vector<std::pair<std::string, std::string_view>> all;
  for (std::size_t k = 0; k < contractions.size(); ++k)
    all.emplace_back("contractions " + std::to_string(k + 1), contractions[k]);
  for (std::size_t k = 0; k < quickReplies.size(); ++k) {
    all.emplace_back("quickReplies key " + std::to_string(k + 1), quickReplies[k].key);
    all.emplace_back("quickReplies reply " + std::to_string(k + 1), quickReplies[k].reply);
  }
  for (std::size_t k = 0; k < confusingOpeners.size(); ++k)
    all.emplace_back("confusingOpeners " + std::to_string(k + 1), confusingOpeners[k]);
  for (std::size_t k = 0; k < questionWords.size(); ++k)
    all.emplace_back("questionWords " + std::to_string(k + 1), questionWords[k]);
  for (std::size_t k = 0; k < replyTemplates.size(); ++k)
    all.emplace_back("replyTemplates " + std::to_string(k + 1), replyTemplates[k]);
  for (std::size_t k = 0; k < pronounPairs.size(); ++k) {
    // The four words of a row are added one by one under the same label, so a failure names the
    // row and not the word.
    for (std::string_view w :
         {pronounPairs[k].a, pronounPairs[k].b, pronounPairs[k].c, pronounPairs[k].d})
      all.emplace_back("pronounPairs " + std::to_string(k + 1), w);
  }
  for (const auto& [name, item] : all) {
    // Fatal, because front() and back() on an empty view are undefined.
    ASSERT_FALSE(item.empty()) << name;
    EXPECT_NE(item.front(), ' ') << name;
    EXPECT_NE(item.back(), ' ') << name;
    // Looks for two blanks in a row; single blanks inside a reply are allowed.
    EXPECT_EQ(item.find("  "), std::string_view::npos) << name;
    EXPECT_EQ(item.find(','), std::string_view::npos) << name;
    EXPECT_EQ(item.find('"'), std::string_view::npos) << name;
    // Only the letters a to z are refused, so digits, punctuation and the marks '#' and '*' pass.
    // The plain range test does not depend on the locale.
    EXPECT_TRUE(std::none_of(item.begin(), item.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
        << name;
  }
}

// Single words never hold a blank: they are compared with one word of input.
TEST(VocabularyTest, WordTablesHoldSingleWords) {
  // An empty string would pass this check too; the test above is the one that refuses empty items.
  auto noBlank = [](std::string_view w) { return w.find(' ') == std::string_view::npos; };
  EXPECT_TRUE(std::all_of(contractions.begin(), contractions.end(), noBlank));
  EXPECT_TRUE(std::all_of(confusingOpeners.begin(), confusingOpeners.end(), noBlank));
  EXPECT_TRUE(std::all_of(questionWords.begin(), questionWords.end(), noBlank));
  // Only the keys are checked, since replies are whole sentences. The loop lets a failure print
  // the key, which all_of could not do.
  for (const QuickReply& q : quickReplies) EXPECT_TRUE(noBlank(q.key)) << q.key;
}

}  // namespace
