// Input acceptance: one typed line read, checked and split into words.
#pragma once

#include "engine/context.h"
#include "engine/utterance.h"

namespace engine {

// Reads one line in attribute 8, upper-cases it, sounds the 7000 Hz tone,
// and either fills `utterance` (returns true) or prints the one refusal
// message of the first check that fails (returns false).
bool acceptInput(Services& services, ChatContext& context, Utterance& utterance);

}  // namespace engine
