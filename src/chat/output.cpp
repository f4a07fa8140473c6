/*
 * Writes text to a C stream and flushes it even after a short write.
 */
#include "chat/output.h"

namespace chat {

bool writeOut(std::FILE* stream, std::string_view text) {
  const bool written = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
  return std::fflush(stream) == 0 && written;
}

}  // namespace chat
