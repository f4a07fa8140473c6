// The statement file of one name: fixed 130-byte records of a 2-byte
// little-endian length and up to 128 bytes of text, numbered from 1.
//
// Every operation opens the file, does its work and closes it again; nothing
// is cached between calls. A failure of the file system is thrown as
// StoreError carrying the message the user is shown. Only a regular file is
// ever opened under the name: a link, a directory, a FIFO, a device or a
// socket there is "Path/File access error". A new file gets mode 0600.
//
// Runs of the program under the same name may share the file: an append takes
// an exclusive advisory lock (flock) for its count and its write, a count or a
// read a shared one. A lock not granted within kLockWaitSeconds is reported as
// "Permission denied". Programs that take no lock are not held up. Once it
// holds its lock, every operation checks that its file is still the one
// under the name, and opens again if a memory command has replaced it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "platform/files.h"

namespace memory {

// The file format.
inline constexpr int kSlotSize = 130;       // bytes per record slot
inline constexpr int kLengthFieldSize = 2;  // little-endian unsigned length first
inline constexpr int kMaxTextLength = 128;  // kSlotSize - kLengthFieldSize
inline constexpr int kRecordLimit = 32700;  // record numbers run 1..kRecordLimit
inline constexpr int kLockWaitSeconds = 5;  // how long a lock is waited for

// The messages a failure carries, exactly as the user is shown them.
inline constexpr const char* kAccessError = "Path/File access error";
inline constexpr const char* kPermissionDenied = "Permission denied";
inline constexpr const char* kPathNotFound = "Path not found";
inline constexpr const char* kTooManyFiles = "Too many files";
inline constexpr const char* kDiskFull = "Disk full";
inline constexpr const char* kBadRecordLength = "Bad record length";

// what() is the message the screen shows, exactly as above; reason() says
// more for standard error where the store knows more: the system's own
// reason and what was being done ("Permission denied (opening for
// writing)"), "held by another run of brintle", or the damaged record.
class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  StoreError(const char* message, std::string reason)
      : std::runtime_error(message), reason_(std::move(reason)) {}
  const std::string& reason() const { return reason_; }

 private:
  std::string reason_;
};

// Where statement files are kept outside the file system and shared by runs
// that cannot lock a file for each other (the browser keeps them in a
// database of its own), a guard stands around every operation of the store:
// before it, the guard makes the one file of the name present in the store's
// directory as it is stored now, held for this run alone; after it, keeps the
// file as the operation left it when it changed (or its absence, when a
// memory command removed it), and lets go. The store and the memory commands
// call it; nothing is trusted between two operations.
class FileGuard {
 public:
  enum class Outcome {
    Done,
    Busy,    // another run holds the file past kLockWaitSeconds
    Full,    // no room to keep the file
    Failed,  // any other refusal
  };
  virtual ~FileGuard() = default;
  // The file `fileName` (a plain name) is held for this run and present in
  // the store's directory as stored, or absent when none is stored.
  virtual Outcome acquire(const std::string& fileName) = 0;
  // Stores the file as it is now in the store's directory, or forgets it
  // when it is gone; `done` means the change lasts. Called only while the
  // file is held.
  virtual Outcome keep(const std::string& fileName) = 0;
  // Lets go of a held file, however the operation ended. Never fails.
  virtual void release(const std::string& fileName) = 0;
  // Where the files this guard keeps really are, as the user would say it
  // after "in" (for example "this browser's storage for this page"); empty
  // when they are the files of the store's directory.
  virtual std::string place() const { return {}; }
};

// A file as the system knows it, whatever its names.
using platform::FileIdentity;

struct StatementStore {
  std::string fileName;        // the file's name, a plain name (UTF-8 on this system)
  std::string directory;       // where the file lives; empty: the current directory
  FileGuard* guard = nullptr;  // around every operation, when set
  // The run's log, when it has one: a file never to be taken as a
  // statement file.
  std::optional<FileIdentity> log = std::nullopt;
};

// Whether `name` in `directory` names the regular file `identity` (looked
// at without following a link).
bool namesFile(const std::string& directory, const std::string& name, const FileIdentity& identity);

// Holds the store's file through its guard, when it has one, for as long as
// an operation runs: every operation of the store, and every memory command.
// Made before the file is opened, so that it lets go only after the file is
// closed. A guard's refusal is thrown as StoreError ("Permission denied" for
// a file another run holds).
class GuardedFile {
 public:
  explicit GuardedFile(const StatementStore& store);
  ~GuardedFile();
  GuardedFile(const GuardedFile&) = delete;
  GuardedFile& operator=(const GuardedFile&) = delete;

  // The operation changed the file (or removed it): the guard keeps it as it
  // is now.
  void keep();

 private:
  const StatementStore& store_;
  bool held_ = false;
};

// Whether `name` may be used as a statement file name: a plain name in the
// current directory (no path separator, not "." or "..", no control
// character U+0000..U+001F or U+007F, not empty). The store refuses any other
// name with "Path/File access error" and never opens it.
bool isPlainFileName(std::string_view name);

// Whether something other than a regular file (a link, a directory, a FIFO,
// a device, a socket) lies under the store's file name; such a name is never
// used. Looks without opening or following anything.
bool nameHoldsOtherThanAFile(const StatementStore& store);

// Takes over the statement file that an earlier version made under
// `oldName` (the name's bytes in the code page) by renaming it to the
// store's file name, never replacing a file of that name.
enum class OldFileOutcome {
  None,           // no regular file under the old name: nothing done
  Renamed,        // the old file is now the store's file
  BothExist,      // both names hold a file: the old one is left alone
  RenameRefused,  // the rename failed: the old file is to be used as it is
};
OldFileOutcome takeOverOldFile(const StatementStore& store, const std::string& oldName);

// The statement file held open under a shared lock for several reads: the
// count and the reads of one recollection, or of one searched word. Opening
// creates the file when missing, as countStatements does; the file is closed
// when the reader goes.
class StatementReader {
 public:
  explicit StatementReader(const StatementStore& store);
  ~StatementReader();
  StatementReader(const StatementReader&) = delete;
  StatementReader& operator=(const StatementReader&) = delete;

  // As countStatements and readStatement, on the file held open. A file
  // small enough to be read whole by the count is read from memory after it.
  // What read gives is valid until the next read and while the reader
  // lives: searching a text costs no copy of it.
  int count();
  std::string_view read(int record);

 private:
  GuardedFile guarded_;  // held for as long as the reader lives
  int fd_ = -1;
  std::int64_t size_ = 0;                        // the file's size when it was locked
  std::optional<std::string> whole_;             // the file's bytes, once a count read them all
  std::array<unsigned char, kSlotSize> slot_{};  // the record read last, when not whole_
};

// The first free record number (stored statements + 1), at most 32700.
// Mind the name: it counts, but gives one more than the count.
// Creates an empty file when none exists. Throws "Bad record length" for a
// length field above 128 among the records it walks.
int countStatements(StatementStore& store);

// Adds `text` (at most 128 bytes; a longer one is cut to 128) as the new last
// record; at the limit it replaces record 32700. Durable on disk before it
// returns. On any failure the file is left as it was (no partial record is
// ever counted).
void appendStatement(StatementStore& store, std::string_view text);

// The text of record r (1 <= r < countStatements), trailing spaces removed.
// A record beyond the end of the file (or a number outside 1..32700) reads
// as empty text.
std::string readStatement(StatementStore& store, int record);

// The temporary file beside the statement file `fileName` in which a memory
// command builds the file's new version before renaming it into place:
// NAME.brintle-new, longer than any name a user can type, so never another
// name's statement file, not even where the file system takes capitals and
// small letters for the same (exFAT, FAT, Windows', macOS's).
std::string temporaryName(const std::string& fileName);

// The temporary file of earlier versions, NAME.new. It is never removed,
// renamed or written: where the file system takes capitals and small
// letters for the same, it is the statement file of the name NAME.NEW.
std::string earlierTemporaryName(const std::string& fileName);

// Removes the store's temporary file, left behind by a command that was cut
// off before its rename (the file under the name is whole all the same: the
// old version or the new one). Only while holding a lock on the name's
// file, shared or exclusive: no command is writing a temporary file then.
void removeLeftoverTemporary(const StatementStore& store);

// What a conversation does once it knows its name, before anything else on
// the file: removes a left-over temporary file under the name's lock, when
// the name has a file. Makes no file.
void clearLeftovers(StatementStore& store);

// Does nothing, by design: the name keeps the farewell's step, not work.
// Ends with the file closed. Every operation closes what it opened before it
// returns, however it returns, so nothing is left open for this to close; it
// is the farewell's promise that the file is closed, kept in one place.
void closeStatementFile(StatementStore& store);

}  // namespace memory
