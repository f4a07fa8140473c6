// The system's words for an Error on POSIX systems.
#include <cstring>
#include <string>

#include "platform/error.h"

namespace platform {

std::string wordsFor(const Error& error) {
  switch (error.refusal) {
    case Refusal::NoHome:
      return "no home directory";
    case Refusal::NotDirectory:
      return "not a directory";
    default:
      return std::strerror(error.number);
  }
}

}  // namespace platform
