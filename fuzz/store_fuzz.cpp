// Fuzzes the statement file reader on whatever a file of that name may hold:
// a damaged record, a cut-off record, bytes from another program.
//
// The input's bytes become the file. The count and every read are held
// against a walk of the records written here from the file format alone; an
// append must then add exactly one record and leave every earlier one alone.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "memory/statement_store.h"
#include "support/rig.h"

namespace {

using fuzz_support::require;

constexpr const char* kFileName = "FUZZ";

struct Expected {
  bool damaged = false;  // a length field above 128 comes first
  int count = 0;         // the first free record number otherwise
};

unsigned byteAt(std::string_view file, std::size_t offset) {
  return offset < file.size() ? static_cast<unsigned char>(file[offset]) : 0;
}

// Records are walked from 1 until the first one the file does not hold
// completely; missing bytes count as zero, so a cut-off length field still
// reads as a length.
Expected walk(std::string_view file) {
  for (int r = 1; r <= memory::kRecordLimit; ++r) {
    const std::size_t offset = static_cast<std::size_t>(r - 1) * memory::kSlotSize;
    const unsigned length = byteAt(file, offset) | (byteAt(file, offset + 1) << 8);
    if (length > static_cast<unsigned>(memory::kMaxTextLength)) return {true, 0};
    if (offset + memory::kLengthFieldSize + length > file.size()) return {false, r};
  }
  return {false, memory::kRecordLimit};
}

std::string expectedText(std::string_view file, int r) {
  const std::size_t offset = static_cast<std::size_t>(r - 1) * memory::kSlotSize;
  const unsigned length = byteAt(file, offset) | (byteAt(file, offset + 1) << 8);
  std::string text(file.substr(offset + memory::kLengthFieldSize, length));
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string fileBytes() {
  std::ifstream in(kFileName, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// One count, or the damage it reports.
std::optional<int> countOrDamage(memory::StatementStore& store) {
  try {
    return memory::countStatements(store);
  } catch (const memory::StoreError& error) {
    require(std::string_view(error.what()) == memory::kBadRecordLength,
            "a count fails only with \"Bad record length\"", error.what());
    return std::nullopt;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // One directory for the whole run; each input rewrites the file.
  static testing_support::TempDir dir;
  const std::string_view file(reinterpret_cast<const char*>(data), size);
  {
    std::ofstream out(kFileName, std::ios::binary | std::ios::trunc);
    out.write(file.data(), static_cast<std::streamsize>(file.size()));
    require(static_cast<bool>(out.flush()), "the fuzz input is written to the file");
  }
  memory::StatementStore store;
  store.fileName = kFileName;
  // The lowest free descriptor: the same again at the end when every
  // operation closed what it opened.
  const int lowestFree = ::dup(0);
  ::close(lowestFree);

  const Expected expected = walk(file);
  const std::optional<int> count = countOrDamage(store);
  if (expected.damaged) {
    require(!count, "a length field above 128 is reported as \"Bad record length\"", file);
    return 0;
  }
  require(count.has_value(), "an undamaged file is counted", file);
  require(*count >= 1 && *count <= memory::kRecordLimit, "the count is within 1..32700", file);
  require(*count == expected.count, "the count is the first record not held completely", file);

  for (int r = 1; r < *count; ++r) {
    const std::string text = memory::readStatement(store, r);
    require(text.size() <= static_cast<std::size_t>(memory::kMaxTextLength),
            "a read text holds at most 128 bytes", text);
    require(text.empty() || text.back() != ' ', "a read text has no trailing space", text);
    require(text == expectedText(file, r), "a read text is the record's bytes", text);
  }
  require(fileBytes() == file, "counting and reading never change the file");

  // An append after whatever the file held: one record more (or record 32700
  // replaced), every earlier record's bytes as they were.
  const std::string_view added = file.substr(0, std::min<std::size_t>(file.size(), 40));
  std::string addedText;
  for (char c : added) addedText += (c == '\0') ? ' ' : c;
  memory::appendStatement(store, addedText);
  while (!addedText.empty() && addedText.back() == ' ') addedText.pop_back();
  const int after = memory::countStatements(store);
  require(after == std::min(*count + 1, memory::kRecordLimit), "an append adds one record", file);
  const std::string now = fileBytes();
  // The earlier records end before the new one's slot; a gap up to it is the
  // file system's.
  const std::size_t kept =
      std::min(static_cast<std::size_t>(*count - 1) * memory::kSlotSize, file.size());
  require(now.substr(0, kept) == file.substr(0, kept), "an append leaves the earlier records alone",
          file);
  require(memory::readStatement(store, *count) == addedText,
          "the appended record reads back as written", addedText);
  const int lowestFreeAfter = ::dup(0);
  ::close(lowestFreeAfter);
  require(lowestFreeAfter == lowestFree, "every operation closes the file");
  return 0;
}
