// Taking a value from a typed answer line: the rules askLine and askNumber
// share. Pure functions, so that they can be tested and fuzzed on their own.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace console {

// The text value of a line, or nothing when the line must be refused (a
// comma outside quotes, anything but blanks after a closing quote).
std::optional<std::string> takeValue(std::string_view line);

struct NumberValue {
  enum class Kind { Taken, Refused, Overflow } kind = Kind::Refused;
  int value = 0;
};

// The number of a line: blanks, an optional sign, digits with an optional
// fraction (rounded half away from zero); an empty or blank line is 0.
NumberValue takeNumber(std::string_view line);

}  // namespace console
