// The reply dispatcher: the ordered tests that answer an accepted line.
#pragma once

#include "engine/context.h"
#include "engine/utterance.h"

namespace engine {

enum class DispatchOutcome {
  Replied,  // the reply is complete; the next pass begins
  Goodbye,  // the user said goodbye; the caller runs the farewell
};

// Prints the complete reply to an accepted utterance. The farewell belongs
// to the chat flow above the engine, so a goodbye is handed back rather than
// run from here.
DispatchOutcome dispatchReply(Services& services, ChatContext& context, Utterance& utterance);

}  // namespace engine
