// Input acceptance: one typed line read, checked and split into words.

#include "engine/input.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "console/codepage.h"
#include "engine/lookup.h"
#include "engine/vocabulary.h"

namespace engine {

namespace {

constexpr int kTypingAttribute = 8;   // the user's typing
constexpr int kProgramAttribute = 6;  // everything the program prints
constexpr int kLineToneHz = 7000;
constexpr double kLineToneTicks = 0.1;
constexpr std::size_t kLongestLine = 128;
// A word index reaching this value means a 21st word has begun.
constexpr int kWordIndexLimit = 21;

bool isEndPunctuation(char c) { return c == '.' || c == '?' || c == '!'; }

bool isContraction(std::string_view word) { return contains(vocabulary::contractions, word); }

}  // namespace

bool acceptInput(Services& services, ChatContext& /*context*/, Utterance& utterance) {
  console::Console& console = services.console;

  // Last pass's input, refused or not, must not leak into this one.
  utterance.inputLine.clear();
  utterance.statement.clear();
  for (int i = 1; i < kWordSlots; ++i) utterance.words[i].clear();
  utterance.wordCount = 0;

  console.setColor(kTypingAttribute);
  utterance.inputLine = console::toUpper(console.readLine());
  utterance.statement = utterance.inputLine;
  // The click follows every line, before any refusal is printed.
  console.tone(kLineToneHz, kLineToneTicks);
  console.setColor(kProgramAttribute);

  auto refuse = [&console](std::string_view message) {
    console.printLine(message);
    return false;
  };

  std::string& line = utterance.inputLine;

  // Length is measured before anything is trimmed: blanks count.
  if (line.size() > kLongestLine) return refuse("INPUT TOO LONG.");
  if (line.empty()) return refuse("SILENT ARE WE?");
  if (line.find("  ") != std::string::npos) return refuse("TOO MANY SPACES!");
  if (line.find(',') != std::string::npos) return refuse("NO NEED FOR COMMAS!");

  // Only the right end is trimmed: a leading blank stays and becomes an empty
  // first word.
  while (!line.empty() && line.back() == ' ') line.pop_back();
  utterance.statement = line;

  if (line.empty() || !isEndPunctuation(line.back())) {
    return refuse("PLEASE END WITH SOME PUNCTUATION!");
  }
  while (!line.empty() && isEndPunctuation(line.back())) line.pop_back();
  if (std::any_of(line.begin(), line.end(), isEndPunctuation)) {
    return refuse("ONE SENTENCE AT A TIME!");
  }
  utterance.statement = line;

  // Every space starts the next word, so a leading blank or a blank before
  // the end punctuation makes an empty word that still counts.
  int index = 1;
  for (char c : line) {
    if (c == ' ') {
      ++index;
    } else {
      utterance.words[index] += c;
    }
    if (index >= kWordIndexLimit) return refuse("LESS THAN 21 WORDS PLEASE!");
  }
  utterance.wordCount = index;

  for (int i = 1; i <= utterance.wordCount; ++i) {
    if (isContraction(utterance.words[i])) return refuse("NO CONTRACTIONS PLEASE!");
  }
  return true;
}

}  // namespace engine
