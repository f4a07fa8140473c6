// Statement files made and read the way the format describes them,
// independently of the program's own store: 130-byte slots of a 2-byte
// little-endian length and the text, the file ending right after the last
// record's text. For the tests' fixtures and the benchmarks' files.
#pragma once

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

inline constexpr std::size_t kFixtureSlotSize = 130;

// A record as the program writes it: the length, low byte first, and the
// text (which may be longer than a record holds, for damaged fixtures).
inline std::string record(std::string_view text) {
  std::string bytes;
  bytes += static_cast<char>(text.size() & 0xFF);
  bytes += static_cast<char>((text.size() >> 8) & 0xFF);
  bytes += text;
  return bytes;
}

// A whole slot: the record, and the rest of the slot filled with `fill`.
inline std::string slot(std::string_view text, char fill = '\0') {
  std::string bytes = record(text);
  bytes.resize(kFixtureSlotSize, fill);
  return bytes;
}

// The bytes of a file holding `texts` as records, written as the program
// writes them: each slot padded (with `fill`) only where a later record
// follows.
inline std::string statementFileBytes(const std::vector<std::string>& texts, char fill = '\0') {
  std::string out;
  out.reserve(texts.size() * kFixtureSlotSize);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    out += i + 1 < texts.size() ? slot(texts[i], fill) : record(texts[i]);
  }
  return out;
}

// The whole of a file (empty when it cannot be read).
inline std::string fileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Makes `path` hold exactly `bytes`; throws when it cannot.
inline void writeFileBytes(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

struct StatementFile {
  bool exists = false;
  std::string bytes;
  std::vector<std::string> records;  // the complete records, in order
  // Every byte belongs to a complete record: nothing is left after the last
  // one (a cut-off record, a length above 128).
  bool whole = true;

  std::string describe() const {
    if (!exists) return "no file";
    std::string out = std::to_string(records.size()) + " records, " + std::to_string(bytes.size()) +
                      " bytes" + (whole ? ", whole" : ", NOT whole");
    return out;
  }
};

inline StatementFile readStatementFile(const std::filesystem::path& path) {
  StatementFile file;
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return file;
  file.exists = true;
  file.bytes = fileBytes(path);
  const std::string& b = file.bytes;
  std::size_t offset = 0;
  while (offset < b.size()) {
    if (offset + 2 > b.size()) {
      file.whole = false;
      break;
    }
    const std::size_t length =
        static_cast<unsigned char>(b[offset]) | (static_cast<unsigned char>(b[offset + 1]) << 8);
    if (length > 128 || offset + 2 + length > b.size()) {
      file.whole = false;
      break;
    }
    file.records.push_back(b.substr(offset + 2, length));
    // The file ends right after the last text; a gap before the next slot
    // belongs to the record before it.
    if (offset + 2 + length == b.size()) break;
    offset += 130;
    if (offset >= b.size()) {
      file.whole = false;
      break;
    }
  }
  return file;
}

}  // namespace testing_support
