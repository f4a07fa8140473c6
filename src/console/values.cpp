#include "console/values.h"

#include <algorithm>

namespace console {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::size_t skipBlanks(std::string_view s, std::size_t i) {
  while (i < s.size() && isBlank(s[i])) ++i;
  return i;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<std::string> takeValue(std::string_view line) {
  std::size_t i = skipBlanks(line, 0);
  if (i < line.size() && line[i] == '"') {
    std::size_t close = line.find('"', i + 1);
    if (close == std::string_view::npos) return std::string(line.substr(i + 1));
    // After the closing quote only blanks may follow.
    if (skipBlanks(line, close + 1) != line.size()) return std::nullopt;
    return std::string(line.substr(i + 1, close - i - 1));
  }
  std::string_view rest = line.substr(i);
  // Only one value is asked for, so a comma makes the line refused.
  if (rest.find(',') != std::string_view::npos) return std::nullopt;
  std::size_t end = rest.size();
  while (end > 0 && isBlank(rest[end - 1])) --end;
  return std::string(rest.substr(0, end));
}

NumberValue takeNumber(std::string_view line) {
  NumberValue result;
  std::size_t i = skipBlanks(line, 0);
  if (i == line.size()) {
    result.kind = NumberValue::Kind::Taken;
    return result;
  }
  bool negative = false;
  if (line[i] == '+' || line[i] == '-') {
    negative = line[i] == '-';
    ++i;
  }
  // The whole part saturates well above the range, so that any length of
  // digits is read without overflow and still reported as too large.
  constexpr long long kSaturated = 1000000;
  long long whole = 0;
  bool anyDigit = false;
  while (i < line.size() && isDigit(line[i])) {
    whole = std::min(kSaturated, whole * 10 + (line[i] - '0'));
    anyDigit = true;
    ++i;
  }
  bool roundUp = false;
  if (i < line.size() && line[i] == '.') {
    ++i;
    bool firstFractionDigit = true;
    while (i < line.size() && isDigit(line[i])) {
      // Rounding to the nearest whole number, a half away from zero: only the
      // first fraction digit decides.
      if (firstFractionDigit) roundUp = line[i] >= '5';
      firstFractionDigit = false;
      anyDigit = true;
      ++i;
    }
  }
  if (!anyDigit || skipBlanks(line, i) != line.size()) return result;  // refused
  if (roundUp) whole = std::min(kSaturated, whole + 1);
  long long value = negative ? -whole : whole;
  if (value < -32768 || value > 32767) {
    result.kind = NumberValue::Kind::Overflow;
    return result;
  }
  result.kind = NumberValue::Kind::Taken;
  result.value = static_cast<int>(value);
  return result;
}

}  // namespace console
