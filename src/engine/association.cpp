// Topic association and recall: bringing back stored statements.
//
// Both operations work straight on the statement file: each counts the
// records afresh and reads the few it needs by number, so nothing is kept
// between calls and the cost of a search does not grow with the file. The
// file is opened once for a recollection and once for each searched word.

#include "engine/association.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "effects/thinking.h"
#include "engine/lookup.h"
#include "engine/vocabulary.h"
#include "memory/statement_store.h"

namespace engine {

namespace {

// Fewer stored statements than this are too few to recall or to search.
constexpr int kFewestStored = 3;
// Records drawn at random for every searched word.
constexpr int kReadsPerWord = 90;

// Words that are never topics, beside the openers and the question words.
constexpr std::array<std::string_view, 7> kPlainWords = {"I", "YOU", "ME", "A", "THE", "HE", "SHE"};

// Printed without ending the line; each ends in the blank before the statement.
constexpr std::array<std::string_view, 5> kRecallOpeners = {
    "THAT REMINDS ME OF WHEN YOU SAID ", "ALSO, REMEMBER THAT ", "WELL, THAT'S LIKE WHEN YOU SAID ",
    "BUT, YOU TOLD ME ONCE THAT ",       "THAT EXPLAINS WHY ",
};

// The give-up ending's tones sound whatever the thinking-sound setting.
constexpr int kGiveUpFirstHz = 4000;
constexpr double kGiveUpFirstTicks = 1.0;
constexpr int kGiveUpSecondHz = 3000;
constexpr double kGiveUpSecondTicks = 0.5;

void animate(Services& services, const ChatContext& context) {
  effects::animateThinking(services.console, services.random, services.display, context.soundMode);
}

// Whole-text equality only: a fused slot ("THE CAT") or an empty slot is
// never one of these words, so it is always searched.
bool isNeverATopic(std::string_view word) {
  return contains(kPlainWords, word) ||
         findBeforeEndMark(vocabulary::confusingOpeners, word) != nullptr ||
         contains(vocabulary::questionWords, word);
}

void printFollowUp(Services& services, const ChatContext& context) {
  console::Console& console = services.console;
  switch (services.random.oneOf(5)) {
    case 1:
      console.printLine("DOES IT PERTAIN TO WHAT IS NOW ON YOUR MIND?");
      break;
    case 2:
      console.printLine("IS IT REALLY LOGICAL TO THINK SO NOW?");
      break;
    case 3:
      console.printLine("I SENSED A MINOR DISCREPANCY HERE.");
      break;
    case 4:
      console.printText("WE SHOULD DISCUSS THIS, ");
      console.printText(context.userName);
      console.printLine("!");
      break;
    default:
      console.printLine("I HOPE YOU DIDN'T FORGET ABOUT THAT!");
      break;
  }
}

// One searched word: the count (afresh for every word) and up to 90 random
// reads, on one opening of the file that is closed again before anything is
// shown, so that no animation runs while the file is locked.
struct WordSearch {
  int stored = 0;
  std::optional<std::string> found;
};

WordSearch searchWord(Services& services, const std::string& key) {
  memory::StatementReader file(services.store);
  WordSearch search;
  search.stored = file.count() - 1;
  if (search.stored < kFewestStored) return search;
  for (int read = 0; read < kReadsPerWord; ++read) {
    const std::string_view text = file.read(services.random.oneOf(search.stored));
    if (text.find(key) != std::string_view::npos) {
      search.found = std::string(text);
      break;
    }
  }
  return search;
}

AssociationOutcome giveUp(Services& services, ChatContext& context) {
  services.console.tone(kGiveUpFirstHz, kGiveUpFirstTicks);
  animate(services, context);
  animate(services, context);
  services.console.tone(kGiveUpSecondHz, kGiveUpSecondTicks);
  recallStatement(services, context);
  return AssociationOutcome::GaveUp;
}

}  // namespace

RecallResult recallStatement(Services& services, ChatContext& context) {
  // The animation comes first and always, even when nothing is recalled.
  animate(services, context);
  RecallResult result;
  {
    // One opening of the file for the count and the read.
    memory::StatementReader file(services.store);
    result.storedCount = file.count() - 1;
    if (result.storedCount < kFewestStored) return result;
    result.recalledText = std::string(file.read(services.random.oneOf(result.storedCount)));
  }

  console::Console& console = services.console;
  console.printText(
      kRecallOpeners[services.random.oneOf(static_cast<int>(kRecallOpeners.size())) - 1]);
  console.printText(result.recalledText);
  console.printLine(".");
  printFollowUp(services, context);
  return result;
}

AssociationOutcome findAssociation(Services& services, ChatContext& context,
                                   const Utterance& utterance) {
  const int lastSlot = std::min(utterance.wordCount, kWordSlots - 1);
  for (int i = 1; i <= lastSlot; ++i) {
    // Every slot examined gets its animation, also one that is then skipped.
    animate(services, context);
    const std::string& word = utterance.words[i];
    if (isNeverATopic(word)) continue;

    // A key ending in a blank matches the word as the end of a longer one
    // (CAR in OSCAR) but never the last word of a statement, which is stored
    // without a trailing blank.
    const WordSearch search = searchWord(services, word + " ");
    if (search.stored < kFewestStored) {
      if (services.random.oneOf(3) == 1) return giveUp(services, context);
      return AssociationOutcome::UseTemplate;
    }
    if (search.found) {
      services.console.printText(*search.found);
      services.console.printLine(".");
      return AssociationOutcome::Found;
    }
  }
  return giveUp(services, context);
}

}  // namespace engine
