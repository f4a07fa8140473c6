// Replies to statements: the short-term memory, the statement file, the
// statement templates and the echoes of earlier statements.

#include "engine/statement_replies.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "engine/association.h"
#include "engine/vocabulary.h"
#include "memory/statement_store.h"

namespace engine {

namespace {

constexpr int kRecentSlots = 5;          // recentStatements slots 1..5
constexpr int kStatementTemplates = 43;  // replyTemplates 1..43
// Forms 1..5 echo the whole statement; 6..9 its first word.
constexpr int kEchoForms = 9;
constexpr char kNameMark = '#';
constexpr char kStatementMark = '*';

// Adds the statement to the run's short-term memory and to the file. Slots
// 1..4 keep the first four of the run; slot 5 always takes the latest.
void remember(Services& services, ChatContext& context, const std::string& statement) {
  context.recentCount = std::min(context.recentCount + 1, kRecentSlots);
  context.recentStatements[context.recentCount] = statement;
  // Reflection can make a statement longer than a record holds; the file
  // gets its first 128 characters, while the short-term memory (and so the
  // echoes) keeps it whole.
  std::string_view stored = statement;
  memory::appendStatement(services.store,
                          stored.substr(0, static_cast<std::size_t>(memory::kMaxTextLength)));
}

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// Prints one echo of a recent statement drawn at random. Returns false when
// the echo printed nothing and the chain ends at once (a first-word form for
// a statement whose first word is THE, A, YOU or I).
bool echoOnce(Services& services, ChatContext& context) {
  console::Console& console = services.console;
  const int slot = services.random.oneOf(kRecentSlots);
  const int form = services.random.oneOf(kEchoForms);
  const std::string& s = context.recentStatements[slot];
  switch (form) {
    case 1:
      console.printText("WHY DID YOU SAY ");
      console.printText(s);
      console.printLine("?");
      return true;
    case 2:
      console.printText("IT IS ODD TO THINK ");
      console.printText(s);
      console.printLine(".");
      return true;
    case 3:
      console.printText("BUT ");
      console.printText(s);
      console.printLine(". RIGHT?");
      return true;
    case 4:
      console.printText(s);
      console.printLine(", TOO!");
      return true;
    case 5:
      console.printText("DON'T FORGET ");
      console.printText(s);
      console.printLine("!");
      return true;
    default:
      break;
  }

  // The first-word forms make no sense of the person and article words.
  if (startsWith(s, "THE ") || startsWith(s, "A ") || startsWith(s, "YOU ") ||
      startsWith(s, "I ")) {
    return false;
  }
  // `first` is empty when the statement begins with a blank.
  const std::string first = s.substr(0, s.find(' '));
  switch (services.random.oneOf(3)) {
    case 1:
      console.printText("I REALLY WONDER ABOUT ");
      console.printText(first);
      console.printLine("!");
      break;
    case 2:
      console.printText("BUT WHAT OF ");
      console.printText(first);
      console.printLine("?");
      break;
    default:
      console.printText(first);
      console.printText("! ");
      console.printText(first);
      console.printText("! ");
      console.printLine("THAT'S ALL I HEAR ABOUT FROM YOU!");
      break;
  }
  return true;
}

}  // namespace

void replyToStatement(Services& services, ChatContext& context, Utterance& utterance) {
  // Slot 2 after reflection, not wordCount: one word, an article fused with
  // its word, and an empty statement all leave it empty.
  if (utterance.words[2].empty()) {
    services.console.printLine("NOT MUCH TO SAY?");
    return;
  }
  // Both draws are made for every statement that gets here, in this order.
  if (services.random.oneOf(7) != 2) remember(services, context, utterance.statement);
  if (services.random.oneOf(7) == 1) {
    if (findAssociation(services, context, utterance) == AssociationOutcome::UseTemplate) {
      templateReply(services, context, utterance);
    }
    return;
  }
  templateReply(services, context, utterance);
}

void templateReply(Services& services, ChatContext& context, Utterance& utterance) {
  const int templateNumber = services.random.oneOf(kStatementTemplates);
  printTemplate(services, context, utterance, vocabulary::replyTemplates[templateNumber - 1],
                false);
  if (services.random.oneOf(3) == 1) echoRecent(services, context);
}

void printTemplate(Services& services, const ChatContext& context, const Utterance& utterance,
                   std::string_view templateText, bool spaceBeforeStatement) {
  console::Console& console = services.console;
  // Runs of plain characters go out as one piece; the marks are never printed.
  std::size_t runStart = 0;
  for (std::size_t i = 0; i <= templateText.size(); ++i) {
    const bool atEnd = i == templateText.size();
    if (!atEnd && templateText[i] != kNameMark && templateText[i] != kStatementMark) continue;
    if (i > runStart) console.printText(templateText.substr(runStart, i - runStart));
    runStart = i + 1;
    if (atEnd) break;
    if (templateText[i] == kNameMark) {
      console.printText(" ");
      console.printText(context.userName);
    } else {
      if (spaceBeforeStatement) console.printText(" ");
      console.printText(utterance.statement);
    }
  }
  console.printLine("");
}

void echoRecent(Services& services, ChatContext& context) {
  // Each printed echo is followed by a 1-in-3 chance of another, with fresh
  // draws; the same statement may come again.
  for (;;) {
    // Echoes begin once five statements have been remembered in the run.
    if (context.recentStatements[kRecentSlots].empty() || context.recentStatements[1].empty()) {
      return;
    }
    if (!echoOnce(services, context)) return;
    if (services.random.oneOf(3) != 1) return;
  }
}

}  // namespace engine
