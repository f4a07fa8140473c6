// Small word operations of the dispatcher and its replies.
#pragma once

#include "console/console.h"
#include "engine/utterance.h"

namespace engine {

// Words 2..wordCount move down one slot; the last counted slot is emptied and
// wordCount drops by one. statement is not changed.
void dropFirstWord(Utterance& utterance);

// Prints words 1..wordCount, each followed by one blank, then takes back the
// last blank with eraseTrailingSpace.
void printWords(console::Console& console, const Utterance& utterance);

// In column 1 ends the line; otherwise steps back one column over the last
// printed blank, so that the next text overwrites it.
void eraseTrailingSpace(console::Console& console);

}  // namespace engine
