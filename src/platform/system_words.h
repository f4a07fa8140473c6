// How this system's own places are written where the program names them.
#pragma once

#include <string_view>

namespace platform {

struct SystemWords {
  // The help's --terminal line (a terminal front end is not in every
  // system's build).
  std::string_view terminalOption;
  // The help's lines after --user-data's own: where that directory is.
  std::string_view userDataPlace;
  // A statement file named in the help, as a path in the current directory.
  std::string_view fileExample;
};

const SystemWords& systemWords();

}  // namespace platform
