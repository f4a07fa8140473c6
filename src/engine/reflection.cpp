// Reflection: the user's words turned into the program's person.

#include "engine/reflection.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "engine/vocabulary.h"

namespace engine {

namespace {

// The scan and the fix-ups look at slots 1..20; slot 21 is only ever read as
// the (empty) neighbour of slot 20.
constexpr int kLastWordSlot = kWordSlots - 2;  // 20

struct WordSwap {
  std::string_view from;
  std::string_view to;
};

// clang-format off
// Single words that change person on their own, tried in this order.
constexpr std::array<WordSwap, 6> kWordSwaps = {{
    //  from        to
    {"YOURSELF", "MYSELF"},
    {"MYSELF",   "YOURSELF"},
    {"MINE",     "YOURS"},
    {"YOURS",    "MINE"},
    {"YOUR",     "MY"},
    {"MY",       "YOUR"},
}};
// clang-format on

constexpr std::string_view kOwnName = "ELODA";

// The first row of `pronounPairs` matching words a, b; nullptr when none.
const vocabulary::PronounPair* findPair(const std::string& a, const std::string& b) {
  for (const vocabulary::PronounPair& pair : vocabulary::pronounPairs) {
    if (a == pair.a && b == pair.b) return &pair;
  }
  return nullptr;
}

// Slot i takes the article, a blank and the word after it; the words behind
// move one slot to the left, leaving slot 21 empty.
void fuseWithNext(std::array<std::string, kWordSlots>& words, int i) {
  words[i] += ' ';
  words[i] += words[i + 1];
  for (int k = i + 1; k <= kLastWordSlot; ++k) {
    words[k] = std::move(words[k + 1]);
    words[k + 1].clear();
  }
}

}  // namespace

void reflect(Utterance& utterance) {
  std::array<std::string, kWordSlots>& words = utterance.words;

  // Person swaps. The scan stops at the first empty slot, so a line that
  // began with a blank is left as it is.
  int i = 1;
  while (i <= kLastWordSlot && !words[i].empty()) {
    std::string& word = words[i];

    auto swap = std::find_if(kWordSwaps.begin(), kWordSwaps.end(),
                             [&word](const WordSwap& s) { return word == s.from; });
    if (swap != kWordSwaps.end()) {
      word = swap->to;
      i += 1;
      continue;
    }
    // An empty next slot matches no pair, so i + 1 <= 21 is always a real slot.
    if (const vocabulary::PronounPair* pair = findPair(word, words[i + 1])) {
      word = pair->c;
      words[i + 1] = pair->d;
      i += 2;
      continue;
    }
    if (word == "I" || word == "ME") {
      word = "YOU";
    } else if (word == "YOU") {
      word = "I";
    } else if (word == "A" || word == "THE") {
      // The fused word travels with its article and is not examined itself.
      fuseWithNext(words, i);
    }
    i += 1;
  }

  // Fix-ups, up to the first empty slot. Slot 0 is always empty, so the
  // persona's own name is caught only as the first word.
  for (i = 1; i <= kLastWordSlot && !words[i].empty(); ++i) {
    if (words[i] == kOwnName && words[i - 1].empty()) {
      words[i] = "I";
    } else if (words[i] == "I" && words[i + 1].empty()) {
      // A final I reads as the object: WHY AM I becomes WHY AM ME.
      words[i] = "ME";
    }
  }
}

void rebuildStatement(Utterance& utterance) {
  // A count outside the slots (never made by the engine) is held to them
  // rather than read past the end.
  int count = std::clamp(utterance.wordCount, 0, kWordSlots - 1);
  std::string statement;
  for (int i = 1; i <= count; ++i) {
    statement += utterance.words[i];
    statement += ' ';
  }
  while (!statement.empty() && statement.back() == ' ') statement.pop_back();
  utterance.statement = std::move(statement);
}

}  // namespace engine
