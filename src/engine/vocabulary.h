// The vocabulary: every word the conversation engine recognises and most of
// the replies it prints, as six constant tables. Positions in the rest of the
// engine count from 1: item k of a table is table[k - 1].
//
// The tables hold their items exactly as the program prints and compares them,
// including the end marks that the scans stop at, the duplicates, and the
// spelling of the replies as they have always stood. Nothing writes to them.
#pragma once

#include <array>
#include <string_view>

#include "engine/lookup.h"

namespace engine::vocabulary {

struct QuickReply {
  std::string_view key;    // the first word that triggers the reply
  std::string_view reply;  // printed as one line
};

// Adjacent words a, b are replaced by c, d.
struct PronounPair {
  std::string_view a, b, c, d;
};

// clang-format off

// Words refused outright. "CAN'T" stands twice; both count.
inline constexpr std::array<std::string_view, 11> contractions = {
    "WON'T", "CAN'T", "I'M", "YOU'RE", "WE'RE", "LET'S",
    "HE'S", "SHE'S", "THEY'RE", "CAN'T", "DON'T",
};

// Canned replies keyed by the first word. The scan takes the first pair whose
// key equals the word and stops at the end pair {"*", "*"}, which is never
// printed.
inline constexpr std::array<QuickReply, 28> quickReplies = {{
    //  #     key          reply
    /*  1 */ {"MAYBE",     "WHY SO UNCERTAIN?"},
    /*  2 */ {"SOMETIMES", "NOT ALWAYS?"},
    /*  3 */ {"SO",        "SO WHAT DO YOU THINK?"},
    /*  4 */ {"THEN",      "YOUR CONCLUSION SEEMS LOGICAL ENOUGH."},
    /*  5 */ {"THAT",      "HMMM. I THINK YOU ARE RIGHT."},
    /*  6 */ {"HI",        "HELLO!"},
    /*  7 */ {"NEVER",     "YOU MEAN NOT EVER?"},
    /*  8 */ {"HELLO",     "HI!"},
    /*  9 */ {"GOOD",      "VERY GOOD INDEED!"},
    /* 10 */ {"EXPLAIN",   "WHAT DO YOU NEED EXPLAINED?"},
    /* 11 */ {"PLEASE",    "OH YOU NEED NOT BEG SO!"},
    /* 12 */ {"SORRY",     "YOUR APOLOGY IS ACCEPTED!"},
    /* 13 */ {"MORE",      "MUCH MORE?"},
    /* 14 */ {"HEY",       "STAY CALM."},
    /* 15 */ {"VERY",      "EXTREMELY?"},
    /* 16 */ {"OH",        "OH? ARE YOU PUZZLED?"},
    /* 17 */ {"AH",        "AHA!"},
    /* 18 */ {"REALLY",    "YES REALLY!"},
    /* 19 */ {"OK",        "GOOD. NOW I THINK WE AGREE."},
    /* 20 */ {"OKAY",      "OK BY ME TOO!"},
    /* 21 */ {"BECAUSE",   "BECAUSE WE GET ALONG SO WELL?"},
    /* 22 */ {"WOW",       "LIKE TOTALLY AWESOME DUDE!"},
    /* 23 */ {"GOSH",      "IT'S AMAZING -- I KNOW."},
    /* 24 */ {"NOT",       "FAR OUT DUDE!"},
    /* 25 */ {"FINE",      "GLAD TO HEAR IT!"},
    /* 26 */ {"THANK",     "YOU ARE SO WELCOME."},
    /* 27 */ {"THANKS",    "YOU ARE MOST WELCOME!"},
    /* 28 */ {"*",         "*"},  // end pair
}};

// Words that may not open a sentence (and are never taken as topics). "LIKE"
// and "NONE" stand twice; the last item "*" is the end mark of the scan.
inline constexpr std::array<std::string_view, 35> confusingOpeners = {
    /*  1-11 */ "NEVER", "NONE", "OF", "WITH", "START", "GO", "SHOOT", "BY", "NEAR", "AS", "IF",
    /* 12-19 */ "DEFINE", "IN", "AT", "TO", "WELL", "THERE", "HERE", "LIKE",
    /* 20-28 */ "LIKE", "A", "OR", "FROM", "FOR", "SOME", "ABOUT", "NONE", "AND",
    /* 29-34 */ "NOT", "ALSO", "BE", "ON", "NOW", "THIS",
    /* 35    */ "*",  // end mark
};

// Words that mark a question. The position of the first word is its question
// kind; the groups are answered differently. No end mark.
inline constexpr std::array<std::string_view, 25> questionWords = {
    /*  1-10 yes/no  */ "IS", "ARE", "DO", "DOES", "MAY", "CAN", "WOULD", "SHOULD", "COULD", "AM",
    /* 11-15 past    */ "DID", "WAS", "WERE", "HAS", "HAVE",
    /* 16-17 future  */ "SHALL", "WILL",
    /* 18-25 wh-word */ "WHY", "WHO", "WHOSE", "WHICH", "WHERE", "WHEN", "WHAT", "HOW",
};

// The question kinds that the replies tell apart, read from the list above:
// the last kind of each group, and the wh-words' own kinds.
inline constexpr int kLastYesNo = positionOf(questionWords, "AM");
inline constexpr int kLastPast = positionOf(questionWords, "HAVE");
inline constexpr int kLastFuture = positionOf(questionWords, "WILL");
inline constexpr int kWhy = positionOf(questionWords, "WHY");
inline constexpr int kWho = positionOf(questionWords, "WHO");
inline constexpr int kWhose = positionOf(questionWords, "WHOSE");
inline constexpr int kWhich = positionOf(questionWords, "WHICH");
inline constexpr int kWhere = positionOf(questionWords, "WHERE");
inline constexpr int kWhen = positionOf(questionWords, "WHEN");
inline constexpr int kWhat = positionOf(questionWords, "WHAT");
static_assert(kLastYesNo < kLastPast && kLastPast < kLastFuture && kLastFuture + 1 == kWhy &&
                  kWhy < kWho && kWho < kWhose && kWhose < kWhich && kWhich < kWhere &&
                  kWhere < kWhen && kWhen < kWhat,
              "the question groups stand in this order, each word in the list");

// Reply templates. "#" marks where the user's name goes and "*" where the
// user's statement goes; neither mark is printed itself.
//   1..43  replies to statements; in 37, 38, 40, 41 a blank precedes "*",
//          and 39 begins with it.
//   44..86 answers to yes/no questions; "*" follows the word or dash
//          directly, and the filling supplies the blank.
inline constexpr std::array<std::string_view, 86> replyTemplates = {
    //  #     template
    /*  1 */ "THAT SEEMS LOGICAL#.",
    /*  2 */ "QUITE TRUE. I'LL STORE THAT.",
    /*  3 */ "OKAY# I'LL RETAIN THAT.",
    /*  4 */ "REALLY? HOW DID THAT HAPPEN?",
    /*  5 */ "I MUST DISAGREE. THINK WHAT YOU SAID EARLIER.",
    /*  6 */ "FASCINATING. WHY IS THIS LOGICAL RIGHT NOW?",
    /*  7 */ "HOW SO? COULD YOU MAKE IT DIFFERENT?",
    /*  8 */ "IT MAKES SENSE#. I THINK YOU'RE ON A ROLL!",
    /*  9 */ "UNDERSTOOD. BE AWARE HOWEVER OF WHAT YOU SAID JUST BEFORE.",
    /* 10 */ "I WON'T ARGUE WITH YOU. THIS COULD BE YOUR SOLUTION.",
    /* 11 */ "PLEASE EXPLAIN FURTHER. I MIGHT HAVE AN IDEA.",
    /* 12 */ "EXCELLENT! PERHAPS THIS IS THE CONNECTION SOUGHT.",
    /* 13 */ "I AM AWARE OF THIS AND SHALL RETAIN IT.",
    /* 14 */ "I THINK YOU ARE ON THE RIGHT TRACK.",
    /* 15 */ "IT IS GOOD THAT YOU REALIZE THIS.",
    /* 16 */ "GOOD#. A FEW MORE INPUTS AND I SHOULD HAVE AN ANSWER.",
    /* 17 */ "NOW# LET'S BE TRUTHFUL! SERIOUSLY - THINK BACK A BIT.",
    /* 18 */ "BUT WAIT - IS THIS CONSISTANT WITH WHAT YOU JUST SAID?",
    /* 19 */ "COULD YOU EXPLAIN WHY? I'M CROSS-REFERENCING THIS ONE.",
    /* 20 */ "YOUR OPINION IS SOUND. BUT WHERE IS THE LOGIC TO IT?",
    /* 21 */ "A MOST INTERESTING PREMISE.",
    /* 22 */ "YOU SEEM VERY CERTAIN ON THIS POINT. MIGHT I ASK WHY?",
    /* 23 */ "WHAT WAS THE RESULT OF THAT?",
    /* 24 */ "INDEED. I THOUGHT SO. BUT DON'T OVER-ASSUME.",
    /* 25 */ "FOR NOW - YES. BUT WHAT OF LATER?",
    /* 26 */ "MMM. MAYBE AWHILE BACK. BUT DO YOU STILL THINK SO NOW?",
    /* 27 */ "AND WHY IS THIS ASSUMED TO BE TRUE?",
    /* 28 */ "NOT NECESSARILY THE CASE. REMEMBER WHAT YOU FIRST SAID?",
    /* 29 */ "WELL THAT'S THE WAY IT GOES.",
    /* 30 */ "A GOOD THOUGHT!",
    /* 31 */ "JUST NOW I'M NOT SURE. MORE INPUT SHOULD AID A SOLUTION.",
    /* 32 */ "IT SOUNDS OK BUT I THINK YOU FORGOT SOMETHING.",
    /* 33 */ "I'LL ASSUME YOU'RE CORRECT FOR NOW.",
    /* 34 */ "LATER I MAY HAVE MORE TO SAY ABOUT THAT.",
    /* 35 */ "LOGICAL. FLAWLESSLY LOGICAL. AND THEN WHAT?",
    /* 36 */ "THIS IS NEW TO ME BUT I PROMISE I'LL REMEMBER.",
    /* 37 */ "YOU THINK *?",
    /* 38 */ "I KNOW *.",
    /* 39 */ "*? MAYBE.",
    /* 40 */ "OF COURSE *!",
    /* 41 */ "I SUSPECTED *.",
    /* 42 */ "OH! OH! I SENSE A MAJOR DISCREPANCY HERE.",
    /* 43 */ "WELL -- I THINK THAT DEPENDS ON YOUR VIEWPOINT.",
    /* 44 */ "YES*.",
    /* 45 */ "DOUBTFUL. BUT THE KERNEL OF AN IDEA IS THERE.",
    /* 46 */ "SOMETIMES*.",
    /* 47 */ "NOT TOO OFTEN#.",
    /* 48 */ "USUALLY. I WOULD CONSIDER AN EXTRA OPTION.",
    /* 49 */ "I ESTIMATE A STRONG POSSIBILITY.",
    /* 50 */ "INDEED I THINK*.",
    /* 51 */ "NO. IT WON'T FIT WITH WHAT WE DISCUSSED EARLIER.",
    /* 52 */ "I'LL NEED TIME TO CONSIDER. ANY IDEAS?",
    /* 53 */ "OCCASIONALLY. WE NEED CONSISTANCY HERE.",
    /* 54 */ "IT'S HARD TO SAY -- I'LL NEED MORE DATA.",
    /* 55 */ "CERTAINLY*. THIS COULD LEAD IN A NEW DIRECTION.",
    /* 56 */ "ABSOLUTELY. IN THAT REGARD YOU HAVE A GOOD PLAN.",
    /* 57 */ "I THINK I'LL ABSTAIN MY ANSWER FOR NOW.",
    /* 58 */ "THE EVIDENCE IS OVERWHELMINGLY POSITIVE.",
    /* 59 */ "WE CAN SAFELY ASSUME THAT*.",
    /* 60 */ "OH YES -- INDEED*. HOW MIGHT WE EXPAND THE IDEA?",
    /* 61 */ "I THINK YOU ALREADY KNOW*. THINK A BIT.",
    /* 62 */ "IN MY OPINION YES --*. IT FITS ALL THE DATA.",
    /* 63 */ "WITHOUT DOUBT*.",
    /* 64 */ "NOT REALLY. WHY DO YOU WONDER IF*?",
    /* 65 */ "SOMETIMES* -- BUT NOT ALWAYS. SUGGEST AN ALTERNATIVE.",
    /* 66 */ "I THINK SO.",
    /* 67 */ "IT IS QUITE OBVIOUS THAT*.",
    /* 68 */ "THE PROBABILITY IS HIGH#.",
    /* 69 */ "RIGHT! WE SHOULD GO ON THAT PREMISE.",
    /* 70 */ "YES# --*. HOW MIGHT WE ELABORATE ON THAT?",
    /* 71 */ "I AM PRETTY CERTAIN. WE OUGHT TO DISCUSS THIS FURTHER.",
    /* 72 */ "THAT DEPENDS. BUT I GUESS*.",
    /* 73 */ "CLEAR ENOUGH#! I THINK YOU HIT THE NAIL ON THE HEAD.",
    /* 74 */ "NEVER. IT'S NOT LOGICAL TO EVEN ASK THIS#!",
    /* 75 */ "ON RARE OCCASIONS*. I WOULDN'T GO WITH IT THOUGH.",
    /* 76 */ "EVERY ONCE IN AWHILE*.",
    /* 77 */ "I BELIEVE SO. HOW WOULD YOU EXPLAIN IT?",
    /* 78 */ "IT IS MY BELIEF THAT*.",
    /* 79 */ "THIS IS A MATTER OF OPINION# -- NOT LOGIC.",
    /* 80 */ "HOW SHOULD I KNOW IF*? I NEED MORE INPUT ON THAT.",
    /* 81 */ "IT IS IRRELEVANT FOR ME TO CONSIDER IF*.",
    /* 82 */ "WELL -- LET'S JUST SAY SOMETIMES.",
    /* 83 */ "DEFINITELY. THIS DOES INDEED MAKE GOOD SENSE.",
    /* 84 */ "I AM UNCERTAIN. MORE DATA MAY HELP ME ANSWER.",
    /* 85 */ "PLAINLY YES --*. BUT WHY CONSIDER IT NOW?",
    /* 86 */ "OBVIOUSLY NO! DON'T EVER THINK*! CAN YOU SEE WHY?",
};

// Person swaps of two adjacent words; rows are tried in order and the first
// that matches wins.
inline constexpr std::array<PronounPair, 8> pronounPairs = {{
    //  #     a       b       c       d
    /* 1 */ {"YOU",  "ARE",  "I",    "AM"},
    /* 2 */ {"ARE",  "YOU",  "AM",   "I"},
    /* 3 */ {"I",    "AM",   "YOU",  "ARE"},
    /* 4 */ {"AM",   "I",    "ARE",  "YOU"},
    /* 5 */ {"I",    "WAS",  "YOU",  "WERE"},
    /* 6 */ {"WAS",  "I",    "WERE", "YOU"},
    /* 7 */ {"YOU",  "WERE", "I",    "WAS"},
    /* 8 */ {"WERE", "YOU",  "WAS",  "I"},
}};

// clang-format on

}  // namespace engine::vocabulary
