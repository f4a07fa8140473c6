// The memory commands, on the statement file's own open, lock, read and write.
#include "memory/memory_commands.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <utility>

#include "console/codepage.h"
#include "memory/file_access.h"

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

std::string hex(char32_t c) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(c));
  return buffer;
}

// Every byte of the open file.
std::string readWhole(int fd) {
  std::string bytes(static_cast<std::size_t>(std::max<off_t>(file::sizeOf(fd), 0)), '\0');
  for (;;) {
    const std::size_t got =
        file::readAt(fd, reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), 0);
    if (got < bytes.size()) {
      bytes.resize(got);
      return bytes;
    }
    // The file grew after its size was taken (a program that takes no
    // lock): read on until its end.
    unsigned char more = 0;
    if (file::readAt(fd, &more, 1, static_cast<off_t>(bytes.size())) == 0) return bytes;
    bytes.resize(bytes.size() * 2 + kSlotSize);
  }
}

mode_t modeOf(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) file::fail(errno, Step::read);
  return status.st_mode & 07777;
}

// Writes `bytes` into a new file `path` (never one that exists) with `mode`
// and syncs it. Returns 0, or the error number with nothing left behind.
int writeNewFile(const std::string& path, const std::string& bytes, mode_t mode) {
  Descriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd.valid()) return errno;
  int error = ::fchmod(fd.get(), mode) == 0 ? 0 : errno;
  if (error == 0) {
    error = file::writeAt(fd.get(), reinterpret_cast<const unsigned char*>(bytes.data()),
                          bytes.size(), 0);
  }
  if (error == 0) error = file::sync(fd.get());
  if (error != 0) ::unlink(path.c_str());
  return error;
}

// Puts `bytes` in place of the store's file while the caller holds the
// exclusive lock on it: the complete new file beside it, synced once, then
// renamed over the old one, so that a crash leaves one of the two whole.
void replaceFile(const StatementStore& store, const std::string& bytes, mode_t mode) {
  const std::string path = pathFor(store);
  const std::string temporary = file::pathOf(store.directory, temporaryName(store.fileName));
  int error = writeNewFile(temporary, bytes, mode);
  if (error == EEXIST) {
    // Left by a command that was cut off before its rename; the lock held
    // now says that no command is using it.
    ::unlink(temporary.c_str());
    error = writeNewFile(temporary, bytes, mode);
  }
  if (error != 0) file::fail(error, error == EEXIST || error == EACCES ? Step::open : Step::write);
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    error = errno;
    ::unlink(temporary.c_str());
    file::fail(error, Step::write);
  }
  file::syncDirectoryOf(path);
}

// Whether a command may change the file, for its guard to keep.
enum class Changes { nothing, file };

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
    if (changes == Changes::file && result.status == 0) held.keep();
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
std::string damageLines(const StatementStore& store, const FileSurvey& survey) {
  std::string out;
  for (const DamagedRecord& d : survey.damaged) {
    out += store.fileName + ": record " + std::to_string(d.number) +
           " is damaged: its length field is " + std::to_string(d.length) + ", above 128.\n";
  }
  return out;
}

std::vector<std::string> textsOf(const FileSurvey& survey) {
  std::vector<std::string> texts;
  texts.reserve(survey.records.size());
  for (const StoredRecord& r : survey.records) texts.push_back(r.text);
  return texts;
}

// What the name's file holds, read under a shared lock; nothing when there
// is no file.
std::optional<FileSurvey> surveyShared(const StatementStore& store) {
  const Descriptor fd =
      file::openLocked(pathFor(store), Access::readOrReadOnly, Missing::absent, LOCK_SH);
  if (!fd.valid()) return std::nullopt;
  return surveyStatementFile(readWhole(fd.get()));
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
  for (int record = 1; record <= kRecordLimit; ++record) {
    const std::size_t offset = static_cast<std::size_t>(record - 1) * kSlotSize;
    if (offset + kLengthFieldSize > bytes.size()) return survey;
    const unsigned length =
        static_cast<unsigned char>(bytes[offset]) |
        (static_cast<unsigned>(static_cast<unsigned char>(bytes[offset + 1])) << 8);
    if (length > kMaxTextLength) {
      survey.damaged.push_back({record, length});
      continue;
    }
    // A record cut short can only be the last: the file's normal end.
    if (offset + kLengthFieldSize + length > bytes.size()) return survey;
    survey.records.push_back(
        {record, std::string(bytes.substr(offset + kLengthFieldSize, length))});
  }
  const std::size_t limitEnd = std::size_t{kRecordLimit} * kSlotSize;
  if (bytes.size() > limitEnd) survey.bytesPastTheLimit = bytes.size() - limitEnd;
  return survey;
}

std::string statementFileBytes(const std::vector<std::string>& texts) {
  std::string out;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const std::string_view text = std::string_view(texts[i]).substr(0, kMaxTextLength);
    if (i > 0) out.resize(i * kSlotSize, '\0');
    out += static_cast<char>(text.size() & 0xFF);
    out += static_cast<char>(text.size() >> 8);
    out += text;
  }
  return out;
}

ImportLines readImportLines(std::string_view utf8) {
  ImportLines result;
  if (utf8.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    utf8.remove_prefix(kByteOrderMark.size());
  }
  int number = 0;
  while (!utf8.empty()) {
    ++number;
    const std::size_t end = utf8.find('\n');
    std::string_view line = utf8.substr(0, end);
    utf8.remove_prefix(end == std::string_view::npos ? utf8.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;

    std::string text;
    std::string problem;
    for (std::string_view rest = line; auto c = console::decodeUtf8(rest);) {
      const std::optional<std::uint8_t> byte = console::fromUnicode(*c);
      if (!byte) {
        problem = *c == 0xFFFD ? "it is not UTF-8 text"
                               : "the character " + hex(*c) + " has no place in the code page";
        break;
      }
      text += static_cast<char>(*byte);
    }
    if (problem.empty() && text.size() > static_cast<std::size_t>(kMaxTextLength)) {
      problem = std::to_string(text.size()) + " characters, more than 128";
    }
    if (!problem.empty()) {
      result.problems.push_back("line " + std::to_string(number) + ": " + problem);
      continue;
    }
    result.texts.push_back(console::toUpper(text));
  }
  if (!result.problems.empty()) result.texts.clear();
  return result;
}

std::string damagedCopyName(const std::string& fileName, int copy) {
  return fileName + ".damaged" + (copy > 1 ? "." + std::to_string(copy) : std::string());
}

std::string temporaryName(const std::string& fileName) { return fileName + ".new"; }

// ---------------------------------------------------------------------------
// Commands

namespace {

// The records of the name's file, read under a shared lock, one line each as
// `line` makes it; damaged records named on standard error (status 1). No
// file: nothing.
CommandResult showRecords(const StatementStore& store,
                          const std::function<std::string(const StoredRecord&)>& line) {
  return guarded(store, Changes::nothing, [&] {
    CommandResult result;
    const std::optional<FileSurvey> survey = surveyShared(store);
    if (!survey) return result;
    for (const StoredRecord& r : survey->records) result.out += line(r) + "\n";
    if (!survey->whole()) {
      result.status = 1;
      result.err = damageLines(store, *survey);
    }
    return result;
  });
}

}  // namespace

CommandResult listStatements(const StatementStore& store) {
  return showRecords(store, [](const StoredRecord& r) {
    return std::to_string(r.number) + "\t" + console::toUtf8(withoutTrailingSpaces(r.text));
  });
}

CommandResult exportStatements(const StatementStore& store) {
  return showRecords(store, [](const StoredRecord& r) { return console::toUtf8(r.text); });
}

CommandResult importStatements(const StatementStore& store, std::string_view input) {
  return guarded(store, Changes::file, [&] {
    CommandResult result;
    // Every line is checked before the file is even opened.
    const ImportLines lines = readImportLines(input);
    if (!lines.problems.empty()) {
      for (const std::string& problem : lines.problems) result.err += "brintle: " + problem + "\n";
      result.err += "brintle: " + store.fileName + ": nothing imported\n";
      result.status = 1;
      return result;
    }
    if (lines.texts.empty()) {
      result.out = store.fileName + ": no statements to import.\n";
      return result;
    }
    const std::string path = pathFor(store);
    // A file made here for the import is taken away again, under the lock,
    // when the import fails: the directory is left as it was found.
    Descriptor fd = file::openLocked(path, Access::readWrite, Missing::absent, LOCK_EX);
    const bool made = !fd.valid();
    if (made) fd = file::openLocked(path, Access::readWrite, Missing::create, LOCK_EX);
    struct RemoveUnlessImported {
      const std::string& path;
      const bool made;
      const int fd;
      bool imported = false;
      ~RemoveUnlessImported() {
        // Only while it is still empty: what another run stored in it
        // meanwhile stays.
        struct stat status {};
        if (made && !imported && ::fstat(fd, &status) == 0 && status.st_size == 0) {
          ::unlink(path.c_str());
        }
      }
    } madeHere{path, made, fd.get()};
    const FileSurvey survey = surveyStatementFile(readWhole(fd.get()));
    if (!survey.whole()) return refuseDamaged(store);
    const std::size_t stored = survey.records.size();
    if (stored + lines.texts.size() > static_cast<std::size_t>(kRecordLimit)) {
      result.err = "brintle: " + store.fileName + " holds " +
                   count(stored, "statement", "statements") + "; " +
                   std::to_string(lines.texts.size()) +
                   " more would pass the limit of 32700 records; nothing imported\n";
      result.status = 1;
      return result;
    }
    std::vector<std::string> texts = textsOf(survey);
    texts.insert(texts.end(), lines.texts.begin(), lines.texts.end());
    replaceFile(store, statementFileBytes(texts), modeOf(fd.get()));
    madeHere.imported = true;
    result.out = store.fileName + ": imported " +
                 count(lines.texts.size(), "statement", "statements") + "; it now holds " +
                 count(texts.size(), "statement", "statements") + ".\n";
    return result;
  });
}

CommandResult forgetStatements(const StatementStore& store, std::optional<int> record) {
  return guarded(store, Changes::file, [&] {
    CommandResult result;
    const std::string path = pathFor(store);
    const Descriptor fd = file::openLocked(path, Access::readWrite, Missing::absent, LOCK_EX);
    if (!fd.valid()) {
      result.out = store.fileName + ": no statement file; nothing to forget.\n";
      return result;
    }
    const FileSurvey survey = surveyStatementFile(readWhole(fd.get()));
    if (!record) {
      if (::unlink(path.c_str()) != 0) file::fail(errno, Step::write);
      file::syncDirectoryOf(path);
      result.out =
          store.fileName + ": forgot " + count(survey.records.size(), "statement", "statements");
      if (!survey.whole()) {
        result.out += " and " + count(survey.damaged.size(), "damaged record", "damaged records");
      }
      result.out += "; the file is deleted.\n";
      return result;
    }
    if (!survey.whole()) return refuseDamaged(store);
    const std::size_t stored = survey.records.size();
    if (*record < 1 || static_cast<std::size_t>(*record) > stored) {
      result.err = "brintle: " + store.fileName + " holds " +
                   count(stored, "statement", "statements") + "; there is no statement " +
                   std::to_string(*record) + "\n";
      result.status = 1;
      return result;
    }
    std::vector<std::string> texts = textsOf(survey);
    const std::string forgotten = texts[static_cast<std::size_t>(*record - 1)];
    texts.erase(texts.begin() + (*record - 1));
    replaceFile(store, statementFileBytes(texts), modeOf(fd.get()));
    result.out = store.fileName + ": forgot statement " + std::to_string(*record) + ", \"" +
                 console::toUtf8(withoutTrailingSpaces(forgotten)) + "\"; " +
                 count(texts.size(), "statement remains", "statements remain") + ".\n";
    return result;
  });
}

CommandResult checkStatements(const StatementStore& store) {
  return guarded(store, Changes::nothing, [&] {
    CommandResult result;
    const std::optional<FileSurvey> found = surveyShared(store);
    if (!found) {
      result.out = store.fileName + ": no statement file; nothing is stored under this name.\n";
      return result;
    }
    const FileSurvey& survey = *found;
    if (survey.bytesPastTheLimit > 0) {
      result.out += store.fileName + ": " + count(survey.bytesPastTheLimit, "byte", "bytes") +
                    " after record 32700 are never read.\n";
    }
    if (survey.whole()) {
      result.out += store.fileName + ": " +
                    count(survey.records.size(), "statement", "statements") +
                    "; the file is whole.\n";
      return result;
    }
    result.status = 1;
    result.out += damageLines(store, survey);
    result.out += store.fileName + ": " +
                  count(survey.damaged.size(), "damaged record", "damaged records") + ", " +
                  std::to_string(survey.records.size()) + " whole; brintle --repair " +
                  store.fileName + " keeps the whole ones.\n";
    return result;
  });
}

CommandResult repairStatements(const StatementStore& store) {
  return guarded(store, Changes::file, [&] {
    CommandResult result;
    const std::string path = pathFor(store);
    const Descriptor fd = file::openLocked(path, Access::readWrite, Missing::absent, LOCK_EX);
    if (!fd.valid()) {
      result.out = store.fileName + ": no statement file; nothing to repair.\n";
      return result;
    }
    const std::string bytes = readWhole(fd.get());
    const FileSurvey survey = surveyStatementFile(bytes);
    if (survey.whole()) {
      result.out = store.fileName + ": " + count(survey.records.size(), "statement", "statements") +
                   "; the file is whole, nothing to repair.\n";
      return result;
    }
    // The damaged original first, under a name of its own that nothing
    // overwrites; only then the repaired file in its place.
    std::string copyName;
    for (int copy = 1;; ++copy) {
      copyName = damagedCopyName(store.fileName, copy);
      const int error =
          writeNewFile(file::pathOf(store.directory, copyName), bytes, modeOf(fd.get()));
      if (error == 0) break;
      if (error != EEXIST) file::fail(error, Step::write);
    }
    replaceFile(store, statementFileBytes(textsOf(survey)), modeOf(fd.get()));
    result.out = store.fileName + ": kept " +
                 count(survey.records.size(), "statement", "statements") + ", dropped ";
    for (std::size_t i = 0; i < survey.damaged.size(); ++i) {
      if (i > 0) result.out += ", ";
      result.out += "record " + std::to_string(survey.damaged[i].number) + " (length field " +
                    std::to_string(survey.damaged[i].length) + ")";
    }
    result.out += "; the damaged file is kept as " + copyName + ".\n";
    return result;
  });
}

}  // namespace memory
