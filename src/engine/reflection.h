// Reflection: the user's words turned into the program's person.
#pragma once

#include "engine/utterance.h"

namespace engine {

// Rewrites word slots 1..21 in place (person swaps, pairs, article fusion,
// fix-ups); leaves wordCount and statement alone.
void reflect(Utterance& utterance);

// statement = words 1..wordCount each followed by one blank, trailing blanks
// removed.
void rebuildStatement(Utterance& utterance);

}  // namespace engine
