// Replies to questions, by the kind of their first word.

#include "engine/question_replies.h"

#include <string_view>
#include <utility>

#include "engine/association.h"
#include "engine/reflection.h"
#include "engine/statement_replies.h"
#include "engine/vocabulary.h"

namespace engine {

namespace {

using vocabulary::kLastFuture;
using vocabulary::kLastPast;
using vocabulary::kLastYesNo;
using vocabulary::kWhat;
using vocabulary::kWhen;
using vocabulary::kWhere;
using vocabulary::kWhich;
using vocabulary::kWho;
using vocabulary::kWhose;
using vocabulary::kWhy;

constexpr int kFirstAnswerTemplate = 44;  // replyTemplates 44..86
constexpr int kAnswerTemplates = 43;
constexpr int kMostYears = 32000;

// Every caller of findAssociation goes on with a template when it steps aside.
void associate(Services& services, ChatContext& context, Utterance& utterance) {
  if (findAssociation(services, context, utterance) == AssociationOutcome::UseTemplate) {
    templateReply(services, context, utterance);
  }
}

// The question turned back into a statement: the question word changes
// place with the word (or fused phrase) after it, and the result goes into
// an answer template.
void answerYesNo(Services& services, ChatContext& context, Utterance& utterance) {
  std::swap(utterance.words[1], utterance.words[2]);
  rebuildStatement(utterance);
  const int number = kFirstAnswerTemplate - 1 + services.random.oneOf(kAnswerTemplates);
  printTemplate(services, context, utterance, vocabulary::replyTemplates[number - 1], true);
}

void answerYears(Services& services, std::string_view ending) {
  services.console.printNumber(services.random.oneOf(kMostYears));
  services.console.printLine(ending);
}

}  // namespace

void replyToQuestion(Services& services, ChatContext& context, Utterance& utterance) {
  if (services.random.oneOf(7) == 1) {
    associate(services, context, utterance);
    return;
  }
  const int kind = utterance.questionKind;
  if (kind >= 1 && kind <= kLastYesNo) {
    answerYesNo(services, context, utterance);
    return;
  }
  if (services.random.oneOf(3) != 1) {
    associate(services, context, utterance);
    return;
  }

  console::Console& console = services.console;
  if (kind <= kLastPast) {
    answerYears(services, "YEARS AGO.");
  } else if (kind <= kLastFuture) {
    answerYears(services, "YEARS FROM NOW.");
  } else if (kind == kWhy) {
    console.printLine("WHY NOT?");
  } else if (kind == kWho) {
    console.printLine("SOMEONE VERY NICE.");
  } else if (kind == kWhose) {
    console.printLine("MINE!");
  } else if (kind == kWhich) {
    console.printLine("ANY WILL DO.");
  } else if (kind == kWhere) {
    console.printLine("PLUTO.");
  } else if (kind == kWhen) {
    console.printLine("NOW, IF YOU LIKE!");
  } else if (services.random.oneOf(5) == 1) {
    // WHAT and HOW have a fixed answer only one time in five.
    console.printLine(kind == kWhat ? "WHATEVER YOU WISH." : "RATHER EASILY, ACTUALLY.");
  } else {
    associate(services, context, utterance);
  }
}

}  // namespace engine
