// What the page's memory panel asks of the program: a stored file's
// statements as a list, whether an uploaded file is whole, and whether a
// typed name may be used. Each answer is a new C string the page frees.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "chat/chat.h"
#include "console/codepage.h"
#include "memory/statement_store.h"

namespace {

char* handOver(const std::string& text) {
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (copy != nullptr) std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

// Calls `visit(record, length, text)` for each slot whose length field the
// file holds, in order, until it returns false; `text` is what the file has
// of the record's text (cut short at the end of the file, or empty for a
// length above the limit).
template <typename Visit>
void forEachSlot(const unsigned char* bytes, int size, Visit visit) {
  const auto total = static_cast<std::size_t>(size);
  for (int record = 1; record <= memory::kRecordLimit; ++record) {
    std::size_t offset = static_cast<std::size_t>(record - 1) * memory::kSlotSize;
    if (offset + memory::kLengthFieldSize > total) return;
    unsigned length = bytes[offset] | (unsigned{bytes[offset + 1]} << 8);
    std::size_t start = offset + memory::kLengthFieldSize;
    std::size_t present =
        length > memory::kMaxTextLength ? 0 : std::min<std::size_t>(length, total - start);
    std::string_view text(reinterpret_cast<const char*>(bytes) + start, present);
    if (!visit(record, length, text)) return;
  }
}

}  // namespace

// Every whole record, one a line: its number, a tab, its text (trailing
// blanks removed, as the program reads it) in UTF-8. Stops at a damaged one.
extern "C" EMSCRIPTEN_KEEPALIVE char* brintle_web_list(const unsigned char* bytes, int size) {
  std::string out;
  forEachSlot(bytes, size, [&out](int record, unsigned length, std::string_view text) {
    if (length > memory::kMaxTextLength || text.size() < length) return false;
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    out += std::to_string(record) + '\t' + console::toUtf8(text) + '\n';
    return true;
  });
  return handOver(out);
}

// Empty when every stored record is whole; otherwise one line per damaged
// record. A last record cut short is the file's end, not damage.
extern "C" EMSCRIPTEN_KEEPALIVE char* brintle_web_check(const unsigned char* bytes, int size) {
  std::string out;
  forEachSlot(bytes, size, [&out](int record, unsigned length, std::string_view) {
    if (length > memory::kMaxTextLength) {
      out += "record " + std::to_string(record) + ": length " + std::to_string(length) +
             " is above " + std::to_string(memory::kMaxTextLength) + '\n';
    }
    return true;
  });
  return handOver(out);
}

// A name typed in the panel (UTF-8), checked as the name question checks
// it: the statement file's name (UTF-8, as the store names it), or "!" and
// the refusal.
extern "C" EMSCRIPTEN_KEEPALIVE char* brintle_web_name(const char* utf8) {
  std::string_view in = utf8;
  std::string codePage;
  while (std::optional<char32_t> point = console::decodeUtf8(in)) {
    std::optional<std::uint8_t> byte = console::fromUnicode(*point);
    if (!byte) return handOver("!THAT NAME CANNOT BE USED!");
    codePage += static_cast<char>(*byte);
  }
  chat::NameCheck check = chat::checkName(codePage);
  if (!check.accepted) return handOver("!" + console::toUtf8(check.refusal));
  return handOver(check.fileName);
}
