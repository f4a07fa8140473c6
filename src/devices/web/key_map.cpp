#include "devices/web/key_map.h"

#include <array>
#include <optional>

#include "console/codepage.h"
#include "console/keys.h"

namespace devices::web {
namespace {

using console::InputEvent;
namespace keys = console::keys;

// The keys without a character that reach the program, by key value.
struct NamedKey {
  std::string_view key;
  std::uint8_t code;
};
// clang-format off
constexpr std::array<NamedKey, 23> kNamedKeys = {{
    // key value,   scan code
    {"Escape",      keys::kScanEscape},
    {"F1",          keys::scanOfF(1)},
    {"F2",          keys::scanOfF(2)},
    {"F3",          keys::scanOfF(3)},
    {"F4",          keys::scanOfF(4)},
    {"F6",          keys::scanOfF(6)},
    {"F7",          keys::scanOfF(7)},
    {"F9",          keys::scanOfF(9)},
    {"F10",         keys::scanOfF(10)},
    {"Home",        keys::kScanHome},
    {"ArrowUp",     keys::kScanUp},
    {"PageUp",      keys::kScanPageUp},
    {"ArrowLeft",   keys::kScanLeft},
    {"Clear",       keys::kScanCentre},  // the keypad's 5 without Num Lock
    {"ArrowRight",  keys::kScanRight},
    {"End",         keys::kScanEnd},
    {"ArrowDown",   keys::kScanDown},
    {"PageDown",    keys::kScanPageDown},
    {"Insert",      keys::kScanInsert},
    {"Delete",      keys::kScanDelete},
    {"Up",          keys::kScanUp},  // older browsers' names of the arrows
    {"Down",        keys::kScanDown},
    {"Left",        keys::kScanLeft},
}};
// clang-format on

InputEvent characterEvent(char32_t point) {
  std::optional<std::uint8_t> byte = console::typedByte(point);
  return byte ? InputEvent::character(*byte) : InputEvent::refused();
}

// The one character `key` holds (an emoji with its modifiers among them), if
// it holds exactly one.
std::optional<char32_t> singleCharacter(std::string_view key) {
  std::string_view rest = key;
  std::optional<char32_t> point = console::takeCharacter(rest);
  if (!point || !rest.empty()) return std::nullopt;
  return point;
}

}  // namespace

KeyAction actionOfKey(std::string_view key, int modifiers) {
  KeyAction action;
  const bool command = (modifiers & (kCtrl | kMeta)) != 0;
  if (key == "Enter") {
    if (command) return action;
    if ((modifiers & kAlt) != 0) {
      action.kind = KeyAction::Kind::FullScreen;
      return action;
    }
    action.kind = KeyAction::Kind::Event;
    action.event = InputEvent::enter();
    return action;
  }
  if (command) return action;
  if (key == "F8") {
    action.kind = KeyAction::Kind::Mute;
    return action;
  }
  if (key == "Backspace") {
    action.kind = KeyAction::Kind::Event;
    action.event = InputEvent::backspace();
    return action;
  }
  for (const NamedKey& named : kNamedKeys) {
    if (named.key != key) continue;
    action.kind = KeyAction::Kind::Event;
    action.event = InputEvent::key(named.code);
    return action;
  }
  // A printable character; a control character (which no key value is) and
  // every other name stay with the browser.
  if (std::optional<char32_t> point = singleCharacter(key); point && *point >= 0x20) {
    action.kind = KeyAction::Kind::Event;
    action.event = characterEvent(*point);
  }
  return action;
}

std::vector<InputEvent> textEvents(std::string_view utf8) {
  std::vector<InputEvent> events;
  bool afterCr = false;
  while (std::optional<char32_t> point = console::takeCharacter(utf8)) {
    if (*point == '\n' && afterCr) {
      afterCr = false;
      continue;
    }
    afterCr = *point == '\r';
    if (*point == '\r' || *point == '\n') {
      events.push_back(InputEvent::enter());
    } else {
      events.push_back(characterEvent(*point));
    }
  }
  return events;
}

}  // namespace devices::web
