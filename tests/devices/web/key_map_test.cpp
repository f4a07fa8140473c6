// The browser front end's key mapping and text input, without a browser.
#include "devices/web/key_map.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace {

using console::InputEvent;
using devices::web::KeyAction;
using Kind = KeyAction::Kind;

std::string describe(const KeyAction& action) {
  switch (action.kind) {
    case Kind::Browser:
      return "browser";
    case Kind::Mute:
      return "mute";
    case Kind::FullScreen:
      return "full screen";
    case Kind::Event:
      break;
  }
  const InputEvent& e = action.event;
  switch (e.kind) {
    case InputEvent::Kind::Character:
      return "char " + std::to_string(e.ch);
    case InputEvent::Kind::Enter:
      return "enter";
    case InputEvent::Kind::Backspace:
      return "backspace";
    case InputEvent::Kind::Key:
      return "key " + std::to_string(e.code);
    case InputEvent::Kind::Refused:
      return "refused";
    default:
      return "other";
  }
}

TEST(WebKeys, EachKeyGoesToTheProgramOrStaysWithTheBrowser) {
  using devices::web::kAlt;
  using devices::web::kCtrl;
  using devices::web::kMeta;
  struct Case {
    const char* key;
    int modifiers;
    const char* expected;
  };
  const Case cases[] = {
      {"a", 0, "char 97"},
      {"A", 0, "char 65"},
      {" ", 0, "char 32"},
      {"\xC3\x89", 0, "char 144"},                  // E acute is in the code page
      {"\xE2\x82\xAC", 0, "char 254"},              // the euro sign is not: the stand-in
      {"\xE2\x9D\xA4\xEF\xB8\x8F", 0, "char 254"},  // an emoji with its selector, one
      {"a", kAlt, "char 97"},                       // Alt alone still types
      {"Enter", 0, "enter"},
      {"Enter", kAlt, "full screen"},
      {"Enter", kCtrl, "browser"},
      {"Backspace", 0, "backspace"},
      {"F8", 0, "mute"},
      {"ArrowUp", 0, "key 72"},
      {"Escape", 0, "key 1"},
      {"Delete", 0, "key 83"},
      {"F1", 0, "key 59"},
      // What people use the browser for stays with it.
      {"v", kCtrl, "browser"},
      {"c", kMeta, "browser"},
      {"Tab", 0, "browser"},
      {"F5", 0, "browser"},
      {"F11", 0, "browser"},
      {"F12", 0, "browser"},
      {"Shift", 0, "browser"},
      // An input method's keys: their text comes as text events.
      {"Process", 0, "browser"},
      {"Dead", 0, "browser"},
      {"Unidentified", 0, "browser"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(describe(devices::web::actionOfKey(c.key, c.modifiers)), c.expected)
        << c.key << " with modifiers " << c.modifiers;
  }
}

TEST(WebKeys, TextBecomesCharactersAndEveryKindOfLineEndOneEnter) {
  std::vector<std::string> seen;
  for (const InputEvent& e : devices::web::textEvents("ab\r\nc\nd\re\xE2\x82\xAC\x07")) {
    KeyAction action;
    action.kind = Kind::Event;
    action.event = e;
    seen.push_back(describe(action));
  }
  std::vector<std::string> expected = {"char 97",  "char 98", "enter",    "char 99",  "enter",
                                       "char 100", "enter",   "char 101", "char 254", "refused"};
  EXPECT_EQ(seen, expected);
}

}  // namespace
