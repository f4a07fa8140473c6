// Replies to statements: the short-term memory, the statement file, the
// statement templates and the echoes of earlier statements.
#pragma once

#include <string_view>

#include "engine/context.h"
#include "engine/utterance.h"

namespace engine {

void replyToStatement(Services& services, ChatContext& context, Utterance& utterance);

// A statement template line and the 1-in-3 echo chance after it.
void templateReply(Services& services, ChatContext& context, Utterance& utterance);

// Prints `templateText` as one line: '#' gives a blank and the name, '*' the
// statement (after a blank when spaceBeforeStatement).
void printTemplate(Services& services, const ChatContext& context, const Utterance& utterance,
                   std::string_view templateText, bool spaceBeforeStatement);

void echoRecent(Services& services, ChatContext& context);

}  // namespace engine
