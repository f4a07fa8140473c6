// How Windows' places are written.
#include "platform/system_words.h"

namespace platform {

const SystemWords& systemWords() {
  static constexpr SystemWords words{
      // The Windows build has no terminal front end (its console cannot be
      // tested here): the option says so and ends with status 2.
      "  --terminal     not in this build: the window, or --plain in a console\n",
      "                 %APPDATA%\\Brintle, made when missing\n",
      "(for example .\\SAM)",
  };
  return words;
}

}  // namespace platform
