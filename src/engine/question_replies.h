// Replies to questions, by the kind of their first word.
#pragma once

#include "engine/context.h"
#include "engine/utterance.h"

namespace engine {

void replyToQuestion(Services& services, ChatContext& context, Utterance& utterance);

}  // namespace engine
