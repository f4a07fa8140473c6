// reflect and rebuildStatement: the user's words in the program's person.

#include "engine/reflection.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "engine/utterance.h"

namespace {

// The words of a sentence as acceptance leaves them: every blank starts the
// next slot, so a leading blank makes an empty first word.
engine::Utterance utteranceOf(std::string_view sentence) {
  engine::Utterance u;
  u.statement = std::string(sentence);
  u.inputLine = u.statement;
  // Slot 0 is left unused, so the first word goes to slot 1. A blank moves on even when no letter
  // follows: " ELODA" gives an empty slot 1 and ELODA in slot 2, and "I LIKE MY " ends with an
  // empty slot 4 that is counted.
  int index = 1;
  for (char c : sentence) {
    if (c == ' ') {
      ++index;
    } else {
      // The index is not checked against the number of slots, so a sentence must fit them; the
      // longest used here has 20 words.
      u.words[index] += c;
    }
  }
  // The index is 1 even when no character was read, so the empty sentence needs its own case to
  // count 0 words.
  u.wordCount = sentence.empty() ? 0 : index;
  return u;
}

// Leaves a blank after the last word too, so that another word can be added directly, as in
// numbered(1, 19) + "THE". Where the range ends the sentence, trimmed takes that blank off; left
// in, it would open a further, empty slot.
std::string numbered(int from, int to) {
  std::string text;
  for (int i = from; i <= to; ++i) text += "W" + std::to_string(i) + " ";
  return text;
}

std::vector<std::string> numberedList(int from, int to) {
  std::vector<std::string> list;
  for (int i = from; i <= to; ++i) list.push_back("W" + std::to_string(i));
  return list;
}

std::string trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// A list followed by more items or lists.
void append(std::vector<std::string>& list, const std::string& item) { list.push_back(item); }
void append(std::vector<std::string>& list, const std::vector<std::string>& items) {
  list.insert(list.end(), items.begin(), items.end());
}
// The fold calls append once for each further argument, from left to right, and the argument's
// type picks the overload for one item or for a list. One "THE W2", the list W3 to W20 and one
// empty string give 1 + 18 + 1 = 20 slots. The head is taken by value, so the caller's list is not
// changed.
template <typename... Tail>
std::vector<std::string> join(std::vector<std::string> head, const Tail&... tail) {
  (append(head, tail), ...);
  return head;
}

struct Case {
  const char* label;
  std::string sentence;            // as accepted: no end punctuation
  std::vector<std::string> slots;  // slots 1..wordCount after reflect
  // Empty slots at the end leave no trailing blank here, as "I LIKE MY " becoming "YOU LIKE YOUR"
  // shows, but the blank from an empty first slot is kept.
  std::string statement;           // after rebuildStatement
};

std::vector<Case> cases() {
  return {
      // The worked examples.
      {"I LIKE YOU", "I LIKE YOU", {"YOU", "LIKE", "ME"}, "YOU LIKE ME"},
      {"I AM SAD ABOUT MY JOB",
       "I AM SAD ABOUT MY JOB",
       {"YOU", "ARE", "SAD", "ABOUT", "YOUR", "JOB"},
       "YOU ARE SAD ABOUT YOUR JOB"},
      {"two pairs fire", "YOU ARE AS I WAS", {"I", "AM", "AS", "YOU", "WERE"}, "I AM AS YOU WERE"},
      {"ARE YOU HAPPY", "ARE YOU HAPPY", {"AM", "I", "HAPPY"}, "AM I HAPPY"},
      {"pair then final I", "WHY ARE YOU", {"WHY", "AM", "ME"}, "WHY AM ME"},
      {"article fused, freed slot counted",
       "THE CAT HATES ME",
       {"THE CAT", "HATES", "YOU", ""},
       "THE CAT HATES YOU"},
      {"fusion inside the line",
       "I MET A FRIEND OF MINE",
       {"YOU", "MET", "A FRIEND", "OF", "YOURS", ""},
       "YOU MET A FRIEND OF YOURS"},
      {"article in the last slot", "I LIKE THE", {"YOU", "LIKE", "THE "}, "YOU LIKE THE"},
      {"own name first", "ELODA KNOWS ME", {"I", "KNOWS", "YOU"}, "I KNOWS YOU"},
      {"own name alone stays I", "ELODA", {"I"}, "I"},

      // Edges.
      {"leading blank: nothing reflected",
       " I LIKE MY JOB",
       {"", "I", "LIKE", "MY", "JOB"},
       " I LIKE MY JOB"},
      {"nothing at all", "", {}, ""},
      {"blank before the stop ends the scan",
       "I LIKE MY ",
       {"YOU", "LIKE", "YOUR", ""},
       "YOU LIKE YOUR"},
      {"every single-word swap, each once",
       "YOURSELF MYSELF MINE YOURS YOUR MY",
       {"MYSELF", "YOURSELF", "YOURS", "MINE", "MY", "YOUR"},
       "MYSELF YOURSELF YOURS MINE MY YOUR"},
      {"pair words are not looked at again", "ARE YOU I", {"AM", "I", "YOU"}, "AM I YOU"},
      {"a pair's first word in the last slot never pairs", "SO YOU", {"SO", "ME"}, "SO ME"},
      {"word fused to an article is not swapped", "A YOU", {"A YOU", ""}, "A YOU"},
      {"article after article", "THE A CAT", {"THE A", "CAT", ""}, "THE A CAT"},
      {"words moved by a fusion are still reflected",
       "THE CAT AND I AM",
       {"THE CAT", "AND", "YOU", "ARE", ""},
       "THE CAT AND YOU ARE"},
      {"own name after the first word stays",
       "I KNOW ELODA",
       {"YOU", "KNOW", "ELODA"},
       "YOU KNOW ELODA"},
      {"own name after a leading blank stays", " ELODA", {"", "ELODA"}, " ELODA"},
      {"I not last stays I", "YOU KNOW IT", {"I", "KNOW", "IT"}, "I KNOW IT"},
      {"ME last is not fixed", "TELL ME", {"TELL", "YOU"}, "TELL YOU"},

      // Twenty words: the scan and the fix-ups reach slot 20 and no further.
      {"20 words, article in slot 20", numbered(1, 19) + "THE",
       join(numberedList(1, 19), std::string("THE ")), numbered(1, 19) + "THE"},
      {"20 words, article in slot 1: slot 20 is freed", "THE " + trimmed(numbered(2, 20)),
       join(std::vector<std::string>{"THE W2"}, numberedList(3, 20), std::string("")),
       "THE " + trimmed(numbered(2, 20))},
      {"20 words, swap in slot 20", numbered(1, 19) + "MY",
       join(numberedList(1, 19), std::string("YOUR")), numbered(1, 19) + "YOUR"},
      {"20 words, final I fixed in slot 20", numbered(1, 19) + "YOU",
       join(numberedList(1, 19), std::string("ME")), numbered(1, 19) + "ME"},
      {"20 words, pair in slots 19 and 20", numbered(1, 18) + "I AM",
       join(numberedList(1, 18), std::string("YOU"), std::string("ARE")),
       numbered(1, 18) + "YOU ARE"},
  };
}

TEST(ReflectionTest, ReflectsAndRebuilds) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.label);
    engine::Utterance u = utteranceOf(c.sentence);
    // Taken before reflect, so that a count lowered by a fusion would show up in the next check.
    const int count = u.wordCount;
    engine::reflect(u);
    ASSERT_EQ(u.wordCount, count) << "reflect never changes the count";
    // Between the two calls the slots are already reflected while the statement still holds the
    // user's wording. Code that needs the reflected sentence must call rebuildStatement after
    // reflect.
    EXPECT_EQ(u.statement, c.sentence) << "reflect leaves the statement alone";
    engine::rebuildStatement(u);

    // Keeps c.slots[i - 1] within the list, and catches a row whose slots do not match the words
    // of its sentence.
    ASSERT_EQ(static_cast<std::size_t>(count), c.slots.size());
    for (int i = 1; i <= count; ++i) EXPECT_EQ(u.words[i], c.slots[i - 1]) << "slot " << i;
    // A fusion moves words down, so a leftover copy of the last word beyond the count would be
    // seen here.
    for (int i = count + 1; i < engine::kWordSlots; ++i) EXPECT_EQ(u.words[i], "") << "slot " << i;
    EXPECT_EQ(u.words[0], "");
    EXPECT_EQ(u.statement, c.statement);
  }
}

TEST(ReflectionTest, RebuildJoinsTheSlotsAfterASwap) {
  // The yes/no answers swap slots 1 and 2 and rebuild without reflecting.
  engine::Utterance u = utteranceOf("ARE YOU HAPPY");
  engine::reflect(u);
  // Reflection has left AM, I, HAPPY in the slots. After the swap they read I, AM, HAPPY, while
  // the statement is still "ARE YOU HAPPY", so the expected text can come only from the slots.
  std::swap(u.words[1], u.words[2]);
  engine::rebuildStatement(u);
  EXPECT_EQ(u.statement, "I AM HAPPY");
}

}  // namespace
