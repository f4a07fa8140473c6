// Fuzzes the import reader on whatever an import's input may hold, in
// whatever blocks the reads hand it: bytes that are not UTF-8, characters
// the code page cannot hold, long lines, byte-order marks and CRs anywhere.
//
// The first byte sets the sizes of the blocks, the rest is the input. The
// lines read in blocks must be those read at once; what comes out is held
// against the input's own lines, counted here from the bytes alone; and
// what is read back from the texts as an export writes them is the texts.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/codepage.h"
#include "fuzz_check.h"
#include "memory/memory_commands.h"
#include "memory/statement_store.h"

namespace {

using fuzz_support::require;
using fuzz_support::requireOr;

// The input's lines that hold more than blanks, each without its LF and one
// CR before it, and the byte-order mark at the start gone: what the reader
// should read; and how many lines held blanks alone.
struct ExpectedLines {
  std::vector<std::string_view> statements;
  int blankLines = 0;
};
ExpectedLines expectedLines(std::string_view input) {
  if (input.substr(0, 3) == "\xEF\xBB\xBF") input.remove_prefix(3);
  ExpectedLines expected;
  while (!input.empty()) {
    const std::size_t end = input.find('\n');
    std::string_view line = input.substr(0, end);
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    if (line.find_first_not_of(" \t") == std::string_view::npos) {
      ++expected.blankLines;
    } else {
      expected.statements.push_back(line);
    }
  }
  return expected;
}

// The code points of a line of valid UTF-8: every byte that does not
// continue a sequence begins one.
std::size_t characters(std::string_view utf8) {
  std::size_t n = 0;
  for (char c : utf8) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

std::string describe(const memory::ImportLines& lines) {
  std::string out = std::to_string(lines.texts.size()) + " texts;";
  for (const std::string& p : lines.problems) out += " [" + p + "]";
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const unsigned control = data[0];
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);

  const memory::ImportLines whole = memory::readImportLines(input);

  // The same input in blocks of 1 to 16 bytes, their sizes running through
  // a cycle the control byte sets.
  memory::ImportReader reader;
  bool stopped = false;
  std::size_t step = 0;
  for (std::string_view rest = input; !rest.empty();) {
    const std::size_t block = 1 + ((control + step * (control | 1)) % 16);
    ++step;
    const std::string_view part = rest.substr(0, block);
    rest.remove_prefix(part.size());
    const bool goesOn = reader.take(part);
    require(!stopped || !goesOn, "a reader that has stopped stays stopped", input);
    stopped = !goesOn;
  }
  const memory::ImportLines split = reader.finish();
  requireOr(split.texts == whole.texts && split.problems == whole.problems &&
                split.blankLines == whole.blankLines,
            "the lines are the same however the input is split",
            [&] { return describe(whole) + " at once, " + describe(split) + " split"; });
  require(!stopped || !split.problems.empty(), "reading stops only with a problem", input);

  const ExpectedLines expected = expectedLines(input);
  const std::vector<std::string_view>& lines = expected.statements;
  if (!whole.problems.empty()) {
    require(whole.texts.empty(), "nothing is imported when a line is refused", input);
    require(whole.problems.size() <= static_cast<std::size_t>(memory::kMostImportProblems) + 1,
            "at most 20 problems and the line that stops reading", input);
    for (const std::string& problem : whole.problems) {
      require(problem.rfind("line ", 0) == 0, "every problem names its line", problem);
    }
    return 0;
  }
  requireOr(whole.texts.size() == lines.size(), "every line of more than blanks is one statement",
            [&] { return describe(whole) + " of " + std::to_string(lines.size()) + " lines"; });
  require(whole.blankLines == expected.blankLines, "every line of blanks alone is counted", input);
  for (std::size_t i = 0; i < whole.texts.size(); ++i) {
    const std::string& text = whole.texts[i];
    require(text.size() <= static_cast<std::size_t>(memory::kMaxTextLength),
            "a statement holds at most 128 characters", text);
    // What joins onto a character (an emoji's skin tone, say) adds no byte.
    require(text.size() <= characters(lines[i]) && !text.empty(),
            "at most one byte of the code page a code point", text);
    require(console::toUpper(text) == text, "a statement is upper case", text);
  }

  // As --export writes the texts, --import reads them back the same.
  std::string exported;
  for (const std::string& text : whole.texts) exported += console::toUtf8(text) + "\n";
  const memory::ImportLines again = memory::readImportLines(exported);
  require(again.problems.empty() && again.texts == whole.texts,
          "an export of the texts imports as the same texts", exported);
  return 0;
}
