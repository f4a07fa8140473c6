/*
 * Consumes the text from the front, one line end or character per pass; each pass must shorten
 * `rest` or leave the loop.
 */
#include "console/paste.h"

#include <optional>

#include "console/codepage.h"

namespace console {

std::vector<InputEvent> pastedKeys(std::string_view utf8) {
  std::vector<InputEvent> keys;
  std::string_view rest = utf8;
  while (!rest.empty()) {
    // Tested only while text remains: exactly 4096 keys return unmarked, a longer paste returns
    // 4097 events.
    if (keys.size() == kKeyBufferLimit) {
      keys.push_back(InputEvent::refused());  // cut: one beep, never silently
      break;
    }
    // Handled before the character mapping, which refuses control characters; LF CR gives two
    // Enters.
    if (rest[0] == '\r' || rest[0] == '\n') {
      bool crlf = rest.size() >= 2 && rest[0] == '\r' && rest[1] == '\n';
      rest.remove_prefix(crlf ? 2 : 1);
      keys.push_back(InputEvent::enter());
      continue;
    }
    std::optional<char32_t> character = takeCharacter(rest);
    if (!character) break;
    std::optional<std::uint8_t> byte = lineByte(*character);
    keys.push_back(byte ? InputEvent::character(*byte) : InputEvent::refused());
  }
  return keys;
}

}  // namespace console
