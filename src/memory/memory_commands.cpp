// The memory commands, on the statement file's own open, lock, read and write.
#include "memory/memory_commands.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <utility>

#include "console/codepage.h"
#include "memory/files.h"

namespace memory {
namespace {

using file::Access;
using file::Descriptor;
using file::Missing;
using file::Step;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// ---------------------------------------------------------------------------
// Small helpers

std::string pathFor(const StatementStore& store) {
  return file::pathOf(store.directory, store.fileName);
}

std::string withoutTrailingSpaces(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string count(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// "U+" and at least four upper-case hex digits.
std::string hex(char32_t c) {
  std::string digits;
  for (auto value = static_cast<std::uint32_t>(c); value != 0 || digits.size() < 4; value >>= 4) {
    digits.insert(digits.begin(), "0123456789ABCDEF"[value & 0xF]);
  }
  return "U+" + digits;
}

// The most bytes records 1..32700 can occupy: nothing past them is read.
constexpr std::size_t kRecordAreaSize = std::size_t{kRecordLimit} * kSlotSize;
// The file is read and written a block of whole slots at a time (64 KiB
// less a little), never held whole.
constexpr std::size_t kBlockSize = std::size_t{504} * kSlotSize;

// What is done with each whole record (its number, its text): any callable,
// so that the call per record is inlined; noRecords when only the tally
// counts.
constexpr auto noRecords = [](int, std::string_view) {};

// What a reading of the records found beside the records themselves.
struct Tally {
  std::size_t records = 0;  // whole records
  std::vector<DamagedRecord> damaged;
  std::size_t bytesPastTheLimit = 0;
  bool whole() const { return damaged.empty(); }
};

// The slots in `bytes`, the first of them slot `first`: each whole record
// to `visit`, each damaged one to the tally. True when the file's end lies
// in them (a record cut short can only be the last: the file's normal end).
template <typename Visit>
bool scanSlots(std::string_view bytes, int first, Visit&& visit, Tally& tally) {
  for (std::size_t offset = 0; offset < bytes.size(); offset += kSlotSize) {
    const int record = first + static_cast<int>(offset / kSlotSize);
    if (offset + kLengthFieldSize > bytes.size()) return true;
    const unsigned length =
        static_cast<unsigned char>(bytes[offset]) |
        (static_cast<unsigned>(static_cast<unsigned char>(bytes[offset + 1])) << 8);
    if (length > kMaxTextLength) {
      tally.damaged.push_back({record, length});
      continue;
    }
    if (offset + kLengthFieldSize + length > bytes.size()) return true;
    ++tally.records;
    visit(record, bytes.substr(offset + kLengthFieldSize, length));
  }
  return false;
}

// Reads the records of the open file a block at a time, as far as records
// can reach however large the file is (or grows while it is read), each
// whole one to `visit`.
template <typename Visit>
Tally scanOpenFile(int fd, Visit&& visit) {
  Tally tally;
  const std::int64_t size = std::max<std::int64_t>(file::sizeOf(fd), 0);
  std::string block(kBlockSize, '\0');
  for (std::size_t offset = 0; offset < kRecordAreaSize; offset += kBlockSize) {
    const std::size_t wanted = std::min(kBlockSize, kRecordAreaSize - offset);
    const std::size_t got = file::readAt(fd, reinterpret_cast<unsigned char*>(block.data()), wanted,
                                         static_cast<std::int64_t>(offset));
    const int first = static_cast<int>(offset / kSlotSize) + 1;
    if (scanSlots(std::string_view(block).substr(0, got), first, visit, tally) || got < wanted) {
      break;
    }
  }
  if (static_cast<std::size_t>(size) > kRecordAreaSize) {
    tally.bytesPastTheLimit = static_cast<std::size_t>(size) - kRecordAreaSize;
  }
  return tally;
}

// The bytes of the open file that can be records, a block at a time, to
// `write` (for a copy of the file as it is).
void copyRecordArea(int fd, const platform::BlockSink& write) {
  std::string block(kBlockSize, '\0');
  for (std::size_t offset = 0; offset < kRecordAreaSize; offset += kBlockSize) {
    const std::size_t wanted = std::min(kBlockSize, kRecordAreaSize - offset);
    const std::size_t got = file::readAt(fd, reinterpret_cast<unsigned char*>(block.data()), wanted,
                                         static_cast<std::int64_t>(offset));
    if (got > 0 && !write(std::string_view(block).substr(0, got))) return;
    if (got < wanted) return;
  }
}

// A statement file made record by record, as appends write it: each slot
// padded with zero bytes only where a later record follows, the file ending
// right after the last text; handed to `write` a block at a time.
class FileBuilder {
 public:
  explicit FileBuilder(const platform::BlockSink& write) : write_(write) {
    block_.reserve(kBlockSize + kSlotSize);
  }
  void add(std::string_view text) {
    text = text.substr(0, kMaxTextLength);
    if (any_) block_.resize(slotStart_ + kSlotSize, '\0');
    any_ = true;
    if (block_.size() >= kBlockSize) flush();
    slotStart_ = block_.size();
    block_ += static_cast<char>(text.size() & 0xFF);
    block_ += static_cast<char>(text.size() >> 8);
    block_ += text;
  }
  void finish() { flush(); }

 private:
  void flush() {
    if (!block_.empty()) write_(block_);
    block_.clear();
    slotStart_ = 0;
  }
  const platform::BlockSink& write_;
  std::string block_;
  std::size_t slotStart_ = 0;  // where the last record's slot begins in block_
  bool any_ = false;
};

// The line that says what lies past the records, when anything does; a
// command that rewrites the file says that they are not in the new one.
enum class PastTheLimit { Read, Rewritten };
std::string pastTheLimit(const StatementStore& store, const Tally& survey,
                         PastTheLimit command = PastTheLimit::Read) {
  if (survey.bytesPastTheLimit == 0) return {};
  return store.fileName + ": " + count(survey.bytesPastTheLimit, "byte", "bytes") +
         " after record 32700 are never read" +
         (command == PastTheLimit::Rewritten ? "; the new file leaves them out" : "") + ".\n";
}

// Puts `bytes` in place of the store's file while the caller holds the
// exclusive lock on it: the complete new file beside it, synced once, then
// renamed over the old one, so that a crash leaves one of the two whole.
void replaceFile(const StatementStore& store,
                 const std::function<void(const platform::BlockSink& write)>& produce,
                 const file::Ownership& kept) {
  const std::string path = pathFor(store);
  const std::string temporary = file::pathOf(store.directory, temporaryName(store.fileName));
  platform::Result<void> written = platform::writeNewFile(temporary, produce, kept);
  if (!written && written.error().number == EEXIST) {
    // Left by a command that was cut off before its rename; the lock held
    // now says that no command is using it.
    (void)platform::remove(temporary);
    written = platform::writeNewFile(temporary, produce, kept);
  }
  if (!written) {
    const int error = written.error().number;
    file::fail(written.error(), error == EEXIST || error == EACCES ? Step::Open : Step::Write);
  }
  if (const platform::Result<void> replaced = platform::replace(temporary, path); !replaced) {
    (void)platform::remove(temporary);
    file::fail(replaced.error(), Step::Write);
  }
  file::syncDirectoryOf(path);
}

// The name's file opened and locked for a command (invalid when missing
// and `missing` says so), with a temporary file that a command cut off
// before its rename left beside it removed under the lock.
Descriptor lockForCommand(const StatementStore& store, Access access, Missing missing,
                          file::Lock operation) {
  Descriptor fd = file::openLocked(pathFor(store), access, missing, operation);
  if (fd.valid()) removeLeftoverTemporary(store);
  return fd;
}

// Whether a command may change the file, for its guard to keep.
enum class Changes { Nothing, File };

// Runs a command inside the store's guard, when it has one (as every store
// operation runs), turning a failure of the file system into its message.
// The guard keeps the file as a command that changes it left it, once it
// has closed it; only the name's own file, so a damaged original that
// repair keeps beside it stays where the command ran.
CommandResult guarded(const StatementStore& store, Changes changes,
                      const std::function<CommandResult()>& command) {
  if (!isPlainFileName(store.fileName)) {
    return {2, {}, "brintle: " + store.fileName + ": " + kAccessError + "\n"};
  }
  try {
    GuardedFile held(store);
    CommandResult result = command();
    if (changes == Changes::File && result.status == 0) held.keep();
    return result;
  } catch (const StoreError& failure) {
    // The message and, as a conversation adds it, the reason.
    std::string line = "brintle: " + store.fileName + ": " + failure.what();
    if (!failure.reason().empty() && failure.reason() != failure.what()) {
      line += ": " + failure.reason();
    }
    return {1, {}, line + "\n"};
  }
}

// The damaged records, one line each.
std::string damageLines(const StatementStore& store, const Tally& survey) {
  std::string out;
  for (const DamagedRecord& d : survey.damaged) {
    out += store.fileName + ": record " + std::to_string(d.number) +
           " is damaged: its length field is " + std::to_string(d.length) + ", above 128.\n";
  }
  return out;
}

// The name's file read under a shared lock, each whole record to `visit`;
// nothing when there is no file.
template <typename Visit>
std::optional<Tally> scanShared(const StatementStore& store, Visit&& visit) {
  const Descriptor fd =
      lockForCommand(store, Access::ReadOrReadOnly, Missing::Absent, file::Lock::Shared);
  if (!fd.valid()) return std::nullopt;
  return scanOpenFile(fd.get(), visit);
}

// A command that changes a damaged file refuses: only repair may drop
// records.
CommandResult refuseDamaged(const StatementStore& store) {
  return {1,
          {},
          "brintle: " + store.fileName + ": " + kBadRecordLength + "; brintle --check " +
              store.fileName + " names the damaged records\n"};
}

}  // namespace

// ---------------------------------------------------------------------------
// Bytes

FileSurvey surveyStatementFile(std::string_view bytes) {
  FileSurvey survey;
  Tally tally;
  scanSlots(
      bytes.substr(0, kRecordAreaSize), 1,
      [&](int number, std::string_view text) {
        survey.records.push_back({number, std::string(text)});
      },
      tally);
  survey.damaged = std::move(tally.damaged);
  if (bytes.size() > kRecordAreaSize) survey.bytesPastTheLimit = bytes.size() - kRecordAreaSize;
  return survey;
}

std::string statementFileBytes(const std::vector<std::string>& texts) {
  std::string out;
  const platform::BlockSink collect = [&](std::string_view block) {
    out += block;
    return true;
  };
  FileBuilder file(collect);
  for (const std::string& text : texts) file.add(text);
  file.finish();
  return out;
}

namespace {

// The most bytes a line can take and still be looked at: 128 characters of
// at most four bytes each in UTF-8 (an emoji is one stand-in, as typed), a
// CR before its end and a byte-order mark before the first. A longer line
// can only be refused.
constexpr std::size_t kLongestImportLine = std::size_t{kMaxTextLength} * 4 + 1 + 3;
// The most bytes an input that can be imported takes: 32700 of the longest
// lines with their line ends. Past it is more than an import can be, such
// as a stream of empty lines that never ends.
constexpr std::size_t kLargestImport = std::size_t{kRecordLimit} * (kLongestImportLine + 1);

}  // namespace

void ImportTexts::push_back(std::string_view text) {
  text = text.substr(0, kMaxTextLength);
  if (blocks_.empty() || blocks_.back().size() + text.size() > kBlock) {
    blocks_.emplace_back();
    blocks_.back().reserve(kBlock);
  }
  std::string& block = blocks_.back();
  starts_.push_back(static_cast<std::uint32_t>((blocks_.size() - 1) * kBlock + block.size()));
  lengths_.push_back(static_cast<std::uint8_t>(text.size()));
  block += text;
}

void ImportTexts::clear() {
  blocks_ = {};
  starts_ = {};
  lengths_ = {};
}

std::string ImportTexts::at(std::size_t i) const {
  if (i >= size()) throw std::out_of_range("ImportTexts::at");
  return (*this)[i];
}

bool operator==(const ImportTexts& a, const ImportTexts& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a.view(i) != b.view(i)) return false;
  }
  return true;
}

bool operator==(const ImportTexts& a, const std::vector<std::string>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a.view(i) != b[i]) return false;
  }
  return true;
}

bool ImportReader::take(std::string_view bytes) {
  while (!bytes.empty() && !stopped_) {
    const std::size_t end = bytes.find('\n');
    const std::string_view part = bytes.substr(0, end);
    if (line_.size() + part.size() > kLongestImportLine) {
      // Its end may never come (a device of zeros, a sparse file).
      refuse("line " + std::to_string(number_ + 1) + ": more than 128 characters");
      stopped_ = true;
      break;
    }
    line_ += part;
    if (end == std::string_view::npos) break;
    bytes.remove_prefix(end + 1);
    endLine();
  }
  return !stopped_;
}

ImportLines ImportReader::finish() {
  // A last line without its line end is a line all the same.
  if (!stopped_ && !line_.empty()) endLine();
  line_.clear();
  if (!lines_.problems.empty()) lines_.texts.clear();
  return std::move(lines_);
}

void ImportReader::refuse(std::string problem) {
  lines_.problems.push_back(std::move(problem));
  lines_.texts.clear();  // nothing is imported now: no need to keep them
  if (!stopped_ && lines_.problems.size() == static_cast<std::size_t>(kMostImportProblems)) {
    lines_.problems.push_back("line " + std::to_string(number_) + ": " +
                              std::to_string(kMostImportProblems) +
                              " lines refused; the rest is not read");
    stopped_ = true;
  }
}

void ImportReader::endLine() {
  ++number_;
  consumed_ += line_.size() + 1;
  if (consumed_ > kLargestImport) {
    refuse("line " + std::to_string(number_) + ": the input is longer than an import can be (" +
           std::to_string(kLargestImport) + " bytes)");
    stopped_ = true;
    line_.clear();
    return;
  }
  std::string_view line = line_;
  if (!started_) {
    started_ = true;
    if (line.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
      line.remove_prefix(kByteOrderMark.size());
    }
  }
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  const bool blanksAlone = !line.empty() && line.find_first_not_of(" \t") == std::string_view::npos;
  if (blanksAlone) {
    // No statement: a stored blank line would be a statement of nothing.
    ++lines_.blankLines;
  } else if (!line.empty()) {
    std::string text;
    std::string problem;
    for (std::string_view rest = line;;) {
      // Printable ASCII is the same in the code page, a run at a time; its
      // last character is left to takeCharacter, with what may join it.
      std::size_t plain = console::plainAsciiPrefix(rest);
      if (plain > 0 && plain < rest.size()) --plain;
      text += rest.substr(0, plain);
      rest.remove_prefix(plain);
      // Each other character as a typed line's: the stand-in for one the
      // code page cannot hold, a tab kept. Input that is not UTF-8 at all is
      // most likely a file in another encoding, which stand-ins would
      // quietly deface: it is refused, and so is a control character, which
      // no typed line holds.
      const std::optional<char32_t> c = console::takeCharacter(rest);
      if (!c) break;
      const std::optional<std::uint8_t> byte = console::lineByte(*c);
      if (!byte || *c == 0xFFFD) {
        problem = *c == 0xFFFD ? "it is not UTF-8 text"
                               : "the control character " + hex(*c) + " is not text";
        break;
      }
      text += static_cast<char>(*byte);
    }
    if (problem.empty() && text.size() > static_cast<std::size_t>(kMaxTextLength)) {
      problem = std::to_string(text.size()) + " characters, more than 128";
    }
    if (!problem.empty()) {
      refuse("line " + std::to_string(number_) + ": " + problem);
    } else if (statements_ == kRecordLimit) {
      refuse("line " + std::to_string(number_) + ": more than 32700 statements to import");
      stopped_ = true;
    } else {
      ++statements_;
      // Once a line is refused nothing is imported: the texts are not kept.
      if (lines_.problems.empty()) {
        for (char& c : text) c = static_cast<char>(console::toUpper(static_cast<std::uint8_t>(c)));
        lines_.texts.push_back(text);
      }
    }
  }
  line_.clear();
}

ImportLines readImportLines(std::string_view utf8) {
  ImportReader reader;
  reader.take(utf8);
  return reader.finish();
}

std::string damagedCopyName(const std::string& fileName, int copy) {
  return fileName + ".damaged" + (copy > 1 ? "." + std::to_string(copy) : std::string());
}

// ---------------------------------------------------------------------------
// Commands

namespace {

// The records of the name's file, read under a shared lock, one line each as
// `line` makes it, to `sink` a block at a time (without one, into the
// result); damaged records named on standard error (status 1). No file:
// nothing.
template <typename LineMaker>
CommandResult showRecords(const StatementStore& store, LineMaker line, const OutputSink& sink) {
  return guarded(store, Changes::Nothing, [&] {
    CommandResult result;
    std::string& out = result.out;
    if (sink) out.reserve(kBlockSize + 1024);
    const std::optional<Tally> survey = scanShared(store, [&](int number, std::string_view text) {
      line(out, number, text);
      if (sink && out.size() >= kBlockSize) {
        sink(out);
        out.clear();
      }
    });
    if (sink && !out.empty()) sink(out);
    if (sink) out.clear();
    if (!survey) {
      result.noStatementFile = true;
      return result;
    }
    if (!survey->whole()) {
      result.status = 1;
      result.err = damageLines(store, *survey);
    }
    if (const std::string past = pastTheLimit(store, *survey); !past.empty()) {
      result.err += "brintle: " + past;
    }
    return result;
  });
}

void listLine(std::string& out, int number, std::string_view text) {
  char digits[16];
  const std::to_chars_result made = std::to_chars(digits, digits + sizeof digits, number);
  out.append(digits, made.ptr);
  out += '\t';
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  console::appendUtf8Text(out, text);
  out += '\n';
}

void exportLine(std::string& out, int /*number*/, std::string_view text) {
  console::appendUtf8Text(out, text);
  out += '\n';
}

}  // namespace

CommandResult listStatements(const StatementStore& store) { return listStatements(store, {}); }

CommandResult listStatements(const StatementStore& store, const OutputSink& sink) {
  return showRecords(store, listLine, sink);
}

CommandResult exportStatements(const StatementStore& store) { return exportStatements(store, {}); }

CommandResult exportStatements(const StatementStore& store, const OutputSink& sink) {
  return showRecords(store, exportLine, sink);
}

CommandResult importStatements(const StatementStore& store, std::string_view input) {
  return importStatements(store, readImportLines(input));
}

CommandResult importStatements(const StatementStore& store, const ImportLines& lines) {
  return guarded(store, Changes::File, [&] {
    CommandResult result;
    // Every line is checked before the file is even opened.
    if (!lines.problems.empty()) {
      for (const std::string& problem : lines.problems) result.err += "brintle: " + problem + "\n";
      result.err += "brintle: " + store.fileName + ": nothing imported\n";
      result.status = 1;
      return result;
    }
    // The lines of blanks alone that were skipped, when there were any.
    const std::string skipped =
        lines.blankLines == 0
            ? std::string()
            : " (" +
                  count(static_cast<std::size_t>(lines.blankLines), "blank line", "blank lines") +
                  " skipped)";
    if (lines.texts.empty()) {
      result.out = store.fileName + ": no statements to import" + skipped + ".\n";
      return result;
    }
    const std::string path = pathFor(store);
    // A file made here for the import is taken away again, under the lock,
    // when the import fails: the directory is left as it was found.
    Descriptor fd =
        lockForCommand(store, Access::ReadWrite, Missing::Absent, file::Lock::Exclusive);
    const bool made = !fd.valid();
    if (made) fd = lockForCommand(store, Access::ReadWrite, Missing::Create, file::Lock::Exclusive);
    struct RemoveUnlessImported {
      const std::string& path;
      const bool made;
      const int fd;
      bool imported = false;
      ~RemoveUnlessImported() {
        // Only while it is still empty: what another run stored in it
        // meanwhile stays.
        if (!made || imported) return;
        try {
          if (file::sizeOf(fd) == 0) (void)platform::remove(path);
        } catch (const StoreError&) {
          // The file's size cannot be had: it is left as it is.
        }
      }
    } madeHere{path, made, fd.get()};
    const Tally survey = scanOpenFile(fd.get(), noRecords);
    if (!survey.whole()) return refuseDamaged(store);
    const std::size_t stored = survey.records;
    if (stored + lines.texts.size() > static_cast<std::size_t>(kRecordLimit)) {
      result.err = "brintle: " + store.fileName + " holds " +
                   count(stored, "statement", "statements") + "; " +
                   std::to_string(lines.texts.size()) +
                   " more would pass the limit of 32700 records; nothing imported\n";
      result.status = 1;
      return result;
    }
    // The stored records as they are, then the new ones.
    replaceFile(
        store,
        [&](const platform::BlockSink& write) {
          FileBuilder file(write);
          scanOpenFile(fd.get(), [&](int, std::string_view text) { file.add(text); });
          for (std::size_t i = 0; i < lines.texts.size(); ++i) file.add(lines.texts.view(i));
          file.finish();
        },
        file::ownershipOf(fd.get()));
    madeHere.imported = true;
    result.out = store.fileName + ": imported " +
                 count(lines.texts.size(), "statement", "statements") + skipped +
                 "; it now holds " + count(stored + lines.texts.size(), "statement", "statements") +
                 ".\n";
    return result;
  });
}

CommandResult forgetStatements(const StatementStore& store, std::optional<int> record) {
  return guarded(store, Changes::File, [&] {
    CommandResult result;
    const std::string path = pathFor(store);
    const Descriptor fd =
        lockForCommand(store, Access::ReadWrite, Missing::Absent, file::Lock::Exclusive);
    if (!fd.valid()) {
      // A temporary file without the file it was for: forgetting the name
      // forgets it too. No command can be writing it, as none holds a lock
      // on a file of the name.
      const std::string temporary = file::pathOf(store.directory, temporaryName(store.fileName));
      if (!record && file::kindOf(temporary) == file::Kind::Regular) {
        if (const platform::Result<void> removed = platform::remove(temporary); !removed) {
          file::fail(removed.error(), Step::Write);
        }
        file::syncDirectoryOf(temporary);
        result.out = store.fileName + ": no statement file; " + temporaryName(store.fileName) +
                     ", left by a command that was cut off, is deleted.\n";
        return result;
      }
      result.out = store.fileName + ": no statement file; nothing to forget.\n";
      result.noStatementFile = true;
      return result;
    }
    // The statement to forget, when one is named: the record-th whole one.
    std::string forgotten;
    std::size_t seen = 0;
    const Tally survey = scanOpenFile(fd.get(), [&](int, std::string_view text) {
      if (record && ++seen == static_cast<std::size_t>(*record)) forgotten = text;
    });
    if (!record) {
      if (const platform::Result<void> removed = platform::remove(path); !removed) {
        file::fail(removed.error(), Step::Write);
      }
      file::syncDirectoryOf(path);
      result.out = store.fileName + ": forgot " + count(survey.records, "statement", "statements");
      if (!survey.whole()) {
        result.out += " and " + count(survey.damaged.size(), "damaged record", "damaged records");
      }
      result.out += "; the file is deleted.\n";
      return result;
    }
    if (!survey.whole()) return refuseDamaged(store);
    const std::size_t stored = survey.records;
    if (*record < 1 || static_cast<std::size_t>(*record) > stored) {
      result.err = "brintle: " + store.fileName + " holds " +
                   count(stored, "statement", "statements") + "; there is no statement " +
                   std::to_string(*record) + "\n";
      result.status = 1;
      return result;
    }
    // Every record but that one, the later ones moving up.
    replaceFile(
        store,
        [&](const platform::BlockSink& write) {
          FileBuilder file(write);
          std::size_t index = 0;
          scanOpenFile(fd.get(), [&](int, std::string_view text) {
            if (++index != static_cast<std::size_t>(*record)) file.add(text);
          });
          file.finish();
        },
        file::ownershipOf(fd.get()));
    result.out = store.fileName + ": forgot statement " + std::to_string(*record) + ", \"" +
                 console::toUtf8(withoutTrailingSpaces(forgotten)) + "\"; " +
                 count(stored - 1, "statement remains", "statements remain") + ".\n" +
                 pastTheLimit(store, survey, PastTheLimit::Rewritten);
    return result;
  });
}

// The line that names a file an earlier version's cut-off rewrite may have
// left beside the statement file, when one is there; this version neither
// reads nor removes it, since it may as well be the name NAME.NEW's own.
std::string earlierLeftOver(const StatementStore& store) {
  const std::string name = earlierTemporaryName(store.fileName);
  if (file::kindOf(file::pathOf(store.directory, name)) != file::Kind::Regular) return {};
  const std::string newName = store.fileName + ".NEW";
  return name + ": left by an earlier version, or the statement file of the name " + newName +
         " where capitals and small letters are one; it may be deleted once no name " + newName +
         " is used.\n";
}

CommandResult checkStatements(const StatementStore& store) {
  return guarded(store, Changes::Nothing, [&] {
    CommandResult result;
    const std::optional<Tally> found = scanShared(store, noRecords);
    if (!found) {
      result.out = store.fileName + ": no statement file; nothing is stored under this name.\n";
      result.noStatementFile = true;
      // Said on standard error with the runner's own line, as nothing is
      // printed for a name without a file.
      result.err = earlierLeftOver(store);
      return result;
    } else if (found->whole()) {
      result.out += pastTheLimit(store, *found);
      result.out += store.fileName + ": " + count(found->records, "statement", "statements") +
                    "; the file is whole.\n";
    } else {
      result.status = 1;
      result.out += pastTheLimit(store, *found);
      result.out += damageLines(store, *found);
      result.out += store.fileName + ": " +
                    count(found->damaged.size(), "damaged record", "damaged records") + ", " +
                    std::to_string(found->records) + " whole; brintle --repair " + store.fileName +
                    " keeps the whole ones.\n";
    }
    result.out += earlierLeftOver(store);
    return result;
  });
}

CommandResult repairStatements(const StatementStore& store) {
  return guarded(store, Changes::File, [&] {
    CommandResult result;
    const std::string path = pathFor(store);
    const Descriptor fd =
        lockForCommand(store, Access::ReadWrite, Missing::Absent, file::Lock::Exclusive);
    if (!fd.valid()) {
      result.out = store.fileName + ": no statement file; nothing to repair.\n";
      result.noStatementFile = true;
      return result;
    }
    const Tally survey = scanOpenFile(fd.get(), noRecords);
    if (survey.whole()) {
      result.out = store.fileName + ": " + count(survey.records, "statement", "statements") +
                   "; the file is whole, nothing to repair.\n";
      return result;
    }
    // The damaged original first, under a name of its own that nothing
    // overwrites; only then the repaired file in its place.
    std::string copyName;
    for (int copy = 1;; ++copy) {
      copyName = damagedCopyName(store.fileName, copy);
      const platform::Result<void> written = platform::writeNewFile(
          file::pathOf(store.directory, copyName),
          [&](const platform::BlockSink& write) { copyRecordArea(fd.get(), write); },
          file::ownershipOf(fd.get()));
      if (written) break;
      if (written.error().number != EEXIST) file::fail(written.error(), Step::Write);
    }
    try {
      replaceFile(
          store,
          [&](const platform::BlockSink& write) {
            FileBuilder file(write);
            scanOpenFile(fd.get(), [&](int, std::string_view text) { file.add(text); });
            file.finish();
          },
          file::ownershipOf(fd.get()));
    } catch (const StoreError&) {
      // The damaged original is still in its place: the copy of it goes.
      (void)platform::remove(file::pathOf(store.directory, copyName));
      throw;
    }
    result.out = store.fileName + ": kept " + count(survey.records, "statement", "statements") +
                 ", dropped ";
    for (std::size_t i = 0; i < survey.damaged.size(); ++i) {
      if (i > 0) result.out += ", ";
      result.out += "record " + std::to_string(survey.damaged[i].number) + " (length field " +
                    std::to_string(survey.damaged[i].length) + ")";
    }
    result.out += "; the damaged file is kept as " + copyName + ".\n" +
                  pastTheLimit(store, survey, PastTheLimit::Rewritten);
    return result;
  });
}

}  // namespace memory
