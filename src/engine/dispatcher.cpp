// The reply dispatcher: the ordered tests that answer an accepted line.
//
// The first test that matches answers and ends the pass. Only two steps let
// the tests go on: the drop of a leading BUT, which changes the words the
// later tests see, and the celebration words, which add a show. A line that
// passes every test is reflected and goes to the question or the statement
// replies; only the statement replies ever store it.

#include "engine/dispatcher.h"

#include <array>
#include <string_view>

#include "effects/celebration.h"
#include "engine/association.h"
#include "engine/lookup.h"
#include "engine/question_replies.h"
#include "engine/reflection.h"
#include "engine/statement_replies.h"
#include "engine/vocabulary.h"
#include "engine/words.h"

namespace engine {

namespace {

constexpr std::array<std::string_view, 7> kCommandWords = {"TELL", "TALK",   "SPEAK", "SAY",
                                                           "PICK", "CHOOSE", "CHANGE"};
constexpr std::array<std::string_view, 3> kCelebrationWords = {"KISS", "SEX", "LOVE"};
// Below this many stored statements a command word asks for more.
constexpr int kFewStatements = 5;
// YES and NO have five replies each.
constexpr int kYesNoReplies = 5;

bool isGoodbye(const Utterance& utterance) {
  const std::string& first = utterance.words[1];
  return (first == "GOOD" && utterance.words[2] == "BYE") || first == "BYE" || first == "GOODBYE";
}

// The reply of the first quick-reply pair keyed by `word`, or none.
const vocabulary::QuickReply* findQuickReply(std::string_view word) {
  return findBeforeEndMark(vocabulary::quickReplies, word, &vocabulary::QuickReply::key);
}

bool isConfusingOpener(std::string_view word) {
  return findBeforeEndMark(vocabulary::confusingOpeners, word) != nullptr;
}

void replyToYes(console::Console& console, const ChatContext& context, int reply) {
  switch (reply) {
    case 1:
      console.printLine("BUT NO!");
      break;
    case 2:
      console.printText("ARE YOU SURE, ");
      console.printText(context.userName);
      console.printLine("?");
      break;
    case 3:
      console.printLine("I AM NOT QUITE AS POSITIVE AS YOU.");
      break;
    case 4:
      console.printLine("I AM GLAD YOU THINK AS I DO.");
      break;
    default:
      console.printText("OH, ");
      console.printText(context.userName);
      console.printLine(", YOU ARE SO AGREEABLE!");
      break;
  }
}

void replyToNo(console::Console& console, const ChatContext& context, int reply) {
  switch (reply) {
    case 1:
      console.printLine("BUT YES!");
      break;
    case 2:
      console.printLine("BUT...WHY NOT?");
      break;
    case 3:
      console.printText(context.userName);
      console.printLine(", I KNOW YOU REALLY MEAN YES.");
      break;
    case 4:
      console.printText("AH, ");
      console.printText(context.userName);
      console.printLine(", WHY SO NEGATIVE TODAY?");
      break;
    default:
      console.printLine("NEVER? NOT EVEN WITH A FOX...?");
      console.printLine("IN A TREE? A BOX?");
      break;
  }
}

}  // namespace

DispatchOutcome dispatchReply(Services& services, ChatContext& context, Utterance& utterance) {
  console::Console& console = services.console;

  // 1. Command words: a recollection on demand.
  if (contains(kCommandWords, utterance.words[1])) {
    RecallResult recalled = recallStatement(services, context);
    if (recalled.storedCount < kFewStatements) console.printLine("TEACH ME MORE!");
    return DispatchOutcome::Replied;
  }

  // 2. Goodbye, tested before a leading BUT is dropped: BUT GOODBYE goes on.
  if (isGoodbye(utterance)) return DispatchOutcome::Goodbye;

  // 3. Only one leading BUT is dropped; statement keeps it.
  if (utterance.words[1] == "BUT") dropFirstWord(utterance);

  // 4. One celebration for every celebration word, in the order of the words.
  for (int i = 1; i <= utterance.wordCount && i < kWordSlots; ++i) {
    if (contains(kCelebrationWords, utterance.words[i])) {
      effects::celebrate(console, services.random, services.display, context.soundMode);
    }
  }

  // 5. Quick replies.
  if (const vocabulary::QuickReply* quick = findQuickReply(utterance.words[1])) {
    console.printLine(quick->reply);
    return DispatchOutcome::Replied;
  }

  // 6. Yes and no: which of their replies is drawn for every line that gets
  // this far.
  const int yesNoReply = services.random.oneOf(kYesNoReplies);
  if (utterance.words[1] == "YES") {
    replyToYes(console, context, yesNoReply);
    return DispatchOutcome::Replied;
  }
  if (utterance.words[1] == "NO") {
    replyToNo(console, context, yesNoReply);
    return DispatchOutcome::Replied;
  }

  // 7. Wishes.
  if (utterance.words[1] == "HAVE" && utterance.words[2] == "A") {
    dropFirstWord(utterance);
    console.printText("THANKS FOR WISHING ME ");
    printWords(console, utterance);
    console.printLine("!");
    return DispatchOutcome::Replied;
  }

  // 8. Identity questions: the whole statement as typed, so a leading BUT,
  // a leading blank or further words keep them from matching.
  if (utterance.statement == "WHO ARE YOU" || utterance.statement == "WHAT IS YOUR NAME") {
    console.printLine("ELODA!");
    return DispatchOutcome::Replied;
  }
  if (utterance.statement == "WHO AM I" || utterance.statement == "WHAT IS MY NAME") {
    console.printText(context.userName);
    console.printLine("!");
    return DispatchOutcome::Replied;
  }

  // 9. Openers the engine cannot make sense of.
  if (isConfusingOpener(utterance.words[1])) {
    console.printText("HMM. I KNOW WHAT YOU ARE SAYING, ");
    console.printText(context.userName);
    console.printLine(", BUT");
    console.printText("SENTENCES STARTING WITH \"");
    console.printText(utterance.words[1]);
    console.printLine("\" CONFUSE ME.");
    console.printLine("CAN YOU STATE IT IN A DIFFERENT WAY? THANKS!");
    return DispatchOutcome::Replied;
  }

  // 10. From here on the words and the statement are the program's person.
  reflect(utterance);
  rebuildStatement(utterance);

  // 11. A question by its reflected first word.
  if (int kind = positionOf(vocabulary::questionWords, utterance.words[1]); kind != 0) {
    utterance.questionKind = kind;
    replyToQuestion(services, context, utterance);
    return DispatchOutcome::Replied;
  }

  // 12. Everything else is a statement.
  utterance.questionKind = 0;
  replyToStatement(services, context, utterance);
  return DispatchOutcome::Replied;
}

}  // namespace engine
