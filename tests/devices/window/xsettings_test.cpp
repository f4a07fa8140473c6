// The reading of the X desktop's settings property, from bytes built here.

#include "devices/window/xsettings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

using devices::window::xsettingsInteger;
using Bytes = std::vector<std::uint8_t>;

// A property as a settings manager writes it, in either byte order.
class Property {
 public:
  // The header is 12 bytes: the byte order mark padded to four, the serial at 4 and the count at
  // 8. The first setting therefore starts at offset 12, which the malformed cases below rely on.
  explicit Property(bool mostFirst = false) : mostFirst_(mostFirst) {
    bytes_ = {static_cast<std::uint8_t>(mostFirst ? 1 : 0), 0, 0, 0};
    number(7, 4);  // the serial
    number(0, 4);  // the count, set by bytes()
  }
  Property& integer(const std::string& name, std::uint32_t value) {
    head(0, name);
    number(value, 4);
    return *this;
  }
  // The length written is that of the unpadded value, so a reader has to round it up itself to
  // find the next setting.
  Property& string(const std::string& name, const std::string& value) {
    head(1, name);
    number(static_cast<std::uint32_t>(value.size()), 4);
    text(value);
    return *this;
  }
  Property& colour(const std::string& name) {
    head(2, name);
    for (int i = 0; i < 4; ++i) number(0xFFFF, 2);
    return *this;
  }
  // Patches the count into a copy, at offsets 8 to 11. With five settings the 5 lands in byte 11
  // when the most significant byte comes first, otherwise in byte 8.
  Bytes bytes() const {
    Bytes out = bytes_;
    std::uint32_t n = count_;
    for (int i = 0; i < 4; ++i) {
      out[static_cast<std::size_t>(8 + (mostFirst_ ? i : 3 - i))] =
          static_cast<std::uint8_t>(n >> (8 * (3 - i)));
    }
    return out;
  }

 private:
  void head(std::uint8_t type, const std::string& name) {
    ++count_;
    bytes_.push_back(type);
    bytes_.push_back(0);
    number(static_cast<std::uint32_t>(name.size()), 2);
    text(name);
    number(3, 4);  // the serial of the last change
  }
  // Appends the low `size` bytes of `value`: 7 in four bytes is 0 0 0 7 with the most significant
  // first, else 7 0 0 0.
  void number(std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) {
      int shift = 8 * (mostFirst_ ? size - 1 - i : i);
      bytes_.push_back(static_cast<std::uint8_t>(value >> shift));
    }
  }
  // Pads the whole buffer, not the text alone, to a multiple of four. That works because text
  // always starts on such a multiple: the 13 bytes of "Net/ThemeName" take 16.
  void text(const std::string& s) {
    bytes_.insert(bytes_.end(), s.begin(), s.end());
    while (bytes_.size() % 4 != 0) bytes_.push_back(0);
  }

  bool mostFirst_;
  std::uint32_t count_ = 0;
  Bytes bytes_;
};

const char* const kName = "Gtk/EnableAnimations";

TEST(XSettings, FindsTheIntegerAmongOtherSettingsInEitherByteOrder) {
  for (bool mostFirst : {false, true}) {
    // The wanted name comes after settings of other types and sizes, and after a longer name that
    // begins with it, so a prefix match would give 5.
    Bytes property = Property(mostFirst)
                         .string("Net/ThemeName", "Adwaita")
                         .colour("Gtk/Colour")
                         .integer("Gtk/EnableAnimationsX", 5)
                         .integer(kName, 0)
                         .integer("Net/DoubleClickTime", 400)
                         .bytes();
    EXPECT_EQ(xsettingsInteger(property, kName), 0) << "most first " << mostFirst;
    EXPECT_EQ(xsettingsInteger(property, "Net/DoubleClickTime"), 400) << mostFirst;
    EXPECT_EQ(xsettingsInteger(Property(mostFirst).integer(kName, 1).bytes(), kName), 1);
    // The value is read as signed, so all bits set is -1.
    EXPECT_EQ(xsettingsInteger(Property(mostFirst).integer(kName, 0xFFFFFFFFu).bytes(), kName), -1);
  }
}

TEST(XSettings, MissingMistypedOrMalformedGivesNothing) {
  // The wanted setting is last and its value fills the final four of 80 bytes, so every shorter
  // prefix loses part of it.
  const Bytes whole = Property().string("Net/ThemeName", "Adwaita").integer(kName, 0).bytes();
  struct Case {
    const char* label;
    Bytes property;
  };
  std::vector<Case> cases = {
      {"empty", {}},
      {"no such setting", Property().integer("Net/CursorBlink", 0).bytes()},
      {"a string of that name", Property().string(kName, "0").bytes()},
      {"a colour of that name", Property().colour(kName).bytes()},
      {"an unknown byte order",
       [&] {
         Bytes b = whole;
         b[0] = 2;
         return b;
       }()},
      {"an unknown type before it",
       [&] {
         Bytes b = whole;
         // Offset 12 is the first setting's type.
         b[12] = 9;
         return b;
       }()},
      {"a string longer than the property",
       [&] {
         Bytes b = whole;
         b[12 + 4 + 16 + 4 + 3] = 0x7F;  // Net/ThemeName's value length, high byte
         return b;
       }()},
      {"a count beyond the settings there",
       [&] {
         Bytes b = Property().integer("Net/Other", 1).bytes();
         // Least significant byte first, the count becomes 0xFF0000FF with one setting present.
         b[8] = 0xFF;
         b[11] = 0xFF;
         return b;
       }()},
  };
  // Cut anywhere before its value's end, the property gives nothing.
  for (std::size_t n = 0; n < whole.size(); ++n) {
    cases.push_back({"cut short", Bytes(whole.begin(), whole.begin() + static_cast<long>(n))});
  }
  for (const Case& c : cases) {
    EXPECT_EQ(xsettingsInteger(c.property, kName), std::nullopt)
        << c.label << " (" << c.property.size() << " bytes)";
  }
}

}  // namespace
