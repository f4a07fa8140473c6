// Small word operations of the dispatcher and its replies.

#include "engine/words.h"

#include <algorithm>

namespace engine {

void dropFirstWord(Utterance& utterance) {
  // Nothing to drop from an empty utterance; the count never goes negative.
  if (utterance.wordCount <= 0) return;
  int count = std::min(utterance.wordCount, kWordSlots - 1);
  for (int i = 1; i < count; ++i) utterance.words[i] = std::move(utterance.words[i + 1]);
  utterance.words[count].clear();
  utterance.wordCount = count - 1;
}

void printWords(console::Console& console, const Utterance& utterance) {
  int count = std::min(utterance.wordCount, kWordSlots - 1);
  for (int i = 1; i <= count; ++i) {
    console.printText(utterance.words[i]);
    console.printText(" ");
  }
  eraseTrailingSpace(console);
}

void eraseTrailingSpace(console::Console& console) {
  // In column 1 the blank filled the last column of the row above; stepping
  // back would not reach it, so the line is ended instead.
  if (console.cursorColumn() == 1) {
    console.printLine("");
    return;
  }
  int row = console.cursorRow();
  int column = console.cursorColumn() - 1;
  console.moveCursor(row, column);
  console.printText(" ");
  console.moveCursor(row, column);
}

}  // namespace engine
