// How POSIX systems' places are written.
#include "platform/system_words.h"

namespace platform {

const SystemWords& systemWords() {
  // Static, so the returned reference stays valid. Adjacent literals join: the five lines give
  // three entries, separated by commas, in the order of SystemWords' fields.
  static constexpr SystemWords words{
      "  --terminal     draw the screen in this terminal, 80 x 25 at least (the\n"
      "                 default without a display)\n",
      "                 $XDG_DATA_HOME/brintle (~/.local/share/brintle by\n"
      "                 default), made when missing; the desktop menu uses this\n",
      "(for example ./SAM)",
  };
  return words;
}

}  // namespace platform
