// Reads a statement file the way the format describes it, independently of
// the program's own reader: 130-byte slots of a 2-byte little-endian length
// and the text, the file ending right after the last record's text.
#pragma once

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace testing_support {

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
  std::ifstream in(path, std::ios::binary);
  file.bytes.assign(std::istreambuf_iterator<char>(in), {});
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

// The bytes of a file holding `texts` as records, written as the program
// writes them: each slot padded only where a later record follows.
inline std::string statementFileBytes(const std::vector<std::string>& texts) {
  std::string out;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out.resize(i * 130, '\0');
    out += static_cast<char>(texts[i].size() & 0xFF);
    out += static_cast<char>(texts[i].size() >> 8);
    out += texts[i];
  }
  return out;
}

}  // namespace testing_support
