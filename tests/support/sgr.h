// What a terminal front end's output says about colours: the parameters of
// its SGR sequences, and whether they keep to the Linux console's 16 colours.
#pragma once

#include <algorithm>
#include <cstddef>
#include <regex>
#include <string>
#include <vector>

namespace testing_support {

// The parameters of every CSI ... m sequence in `text`, in order; an empty
// list counts as its 0.
inline std::vector<int> sgrParameters(const std::string& text) {
  std::vector<int> parameters;
  static const std::regex sgr("\x1B\\[([0-9;]*)m");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), sgr); it != std::sregex_iterator();
       ++it) {
    std::string list = (*it)[1].str();
    for (std::size_t at = 0; at <= list.size();) {
      std::size_t end = std::min(list.find(';', at), list.size());
      parameters.push_back(end > at ? std::stoi(list.substr(at, end - at)) : 0);
      at = end + 1;
    }
  }
  return parameters;
}

// Whether each parameter is one the Linux console's 16 colours are made of:
// reset, bold (the bright foregrounds) and its end, 8 foregrounds and 8
// backgrounds.
inline bool onlyConsoleColours(const std::vector<int>& parameters) {
  return std::all_of(parameters.begin(), parameters.end(), [](int p) {
    return p == 0 || p == 1 || p == 22 || (p >= 30 && p <= 37) || (p >= 40 && p <= 47);
  });
}

}  // namespace testing_support
