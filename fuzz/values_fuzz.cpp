// Fuzzes the value taking behind askLine and askNumber: any answer line, any
// bytes, up to the 255 characters a line can hold.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/values.h"
#include "fuzz_check.h"

namespace {

using console::NumberValue;
using fuzz_support::require;

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

void checkValue(std::string_view line) {
  const std::optional<std::string> value = console::takeValue(line);
  const std::string_view body = trimBlanks(line);
  const bool quoted = !body.empty() && body.front() == '"';
  if (!value) {
    // Only a comma outside quotes, or something after a closing quote, refuses.
    require(quoted || body.find(',') != std::string_view::npos,
            "takeValue refuses only for a comma or text after the closing quote", line);
    return;
  }
  require(value->size() <= line.size(), "a value is never longer than its line", line);
  require(line.find(*value) != std::string_view::npos, "a value is a piece of its line", line);
  if (!quoted) {
    require(value->find(',') == std::string::npos, "an unquoted value holds no comma", line);
    // Blanks and tabs go at both ends; nothing else changes.
    std::string_view expected = line;
    while (!expected.empty() && isBlank(expected.front())) expected.remove_prefix(1);
    while (!expected.empty() && isBlank(expected.back())) expected.remove_suffix(1);
    require(std::string_view(*value) == expected, "an unquoted value is the trimmed line", line);
  } else {
    require(value->find('"') == std::string::npos, "a quoted value holds no double quote", line);
  }
}

// The line's number when it is only blanks, a sign and decimal digits: the
// exact answer, worked out by comparing digit strings rather than parsing.
void checkPlainInteger(std::string_view line, const NumberValue& number) {
  std::string_view body = trimBlanks(line);
  bool negative = false;
  if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
    negative = body.front() == '-';
    body.remove_prefix(1);
  }
  if (body.empty()) return;
  for (char c : body) {
    if (!isDigit(c)) return;
  }
  // Only when the line ends with its last digit: what trailing blanks do is
  // the parser's own choice.
  if (isBlank(line.back())) return;
  while (body.size() > 1 && body.front() == '0') body.remove_prefix(1);
  const bool fits = body.size() < 5 || (body.size() == 5 && body <= (negative ? "32768" : "32767"));
  if (!fits) {
    require(number.kind == NumberValue::Kind::Overflow, "a number beyond the range overflows",
            line);
    return;
  }
  require(number.kind == NumberValue::Kind::Taken, "a plain integer in range is taken", line);
  const long expected = (negative ? -1 : 1) * std::stol(std::string(body));
  require(number.value == expected, "a plain integer is taken as typed", line);
}

void checkNumber(std::string_view line) {
  const NumberValue number = console::takeNumber(line);
  if (trimBlanks(line).empty()) {
    require(number.kind == NumberValue::Kind::Taken && number.value == 0,
            "an empty or blank line is the number 0", line);
  }
  if (number.kind == NumberValue::Kind::Taken) {
    require(number.value >= -32768 && number.value <= 32767, "a taken number is in range", line);
    // Whatever the notation, the value printed back is taken as the same number.
    const NumberValue again = console::takeNumber(std::to_string(number.value));
    require(again.kind == NumberValue::Kind::Taken && again.value == number.value,
            "a taken number round-trips through its decimal form", line);
  }
  if (line.find(',') != std::string_view::npos) {
    require(number.kind != NumberValue::Kind::Taken, "a comma never gives a number", line);
  }
  if (!line.empty()) checkPlainInteger(line, number);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A typed line holds at most 255 characters and never a line end.
  constexpr std::size_t kLongestLine = 255;
  std::string_view line(reinterpret_cast<const char*>(data),
                        size < kLongestLine ? size : kLongestLine);
  if (const auto end = line.find_first_of("\r\n"); end != std::string_view::npos) {
    line = line.substr(0, end);
  }
  checkValue(line);
  checkNumber(line);
  return 0;
}
