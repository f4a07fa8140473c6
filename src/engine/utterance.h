// The current input line and its words, refilled by acceptInput every pass.
#pragma once

#include <array>
#include <string>

namespace engine {

inline constexpr int kWordSlots = 22;  // slots 0..21; slot 0 always empty

struct Utterance {
  std::string inputLine;
  std::string statement;
  std::array<std::string, kWordSlots> words;
  int wordCount = 0;
  int questionKind = 0;  // 1..25, 0 when none
};

}  // namespace engine
