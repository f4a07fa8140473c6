// The system calls under the statement file, shared by the store's
// operations and the memory commands so that both open, lock, read and write
// the file one way: only a regular file is ever opened under a name, every
// lock is checked to be on the file that the name still names, EINTR is
// retried, every write is checked, and the system's error numbers become the
// user's messages in one place.
//
// The Windows build has its own file_access_windows.cpp behind the same
// functions: a descriptor there is the C runtime's number for a Windows
// handle, and the system's error codes are turned into the same error
// numbers before they reach messageFor.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#ifdef _WIN32
// The two kinds of lock, as <sys/file.h> names them on POSIX systems.
#define LOCK_SH 1
#define LOCK_EX 2
#else
#include <sys/file.h>
#endif

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace memory::file {

// ---------------------------------------------------------------------------
// Failures

// What the program was doing when the system refused: the same error number
// means different things to the user at different steps.
enum class Step { open, lock, read, write, sync };

// The message the user is shown for `error` at `step`.
const char* messageFor(int error, Step step);

// The reason a failure gives on standard error: the system's words for
// `error` and what was being done, `doing` or else the step's own words
// ("Permission denied (opening for writing)"); for a lock still held by
// another run when the wait is over, "held by another run of brintle".
std::string reasonFor(int error, Step step, const char* doing = nullptr);

// Throws StoreError with messageFor(error, step) and reasonFor(...).
[[noreturn]] void fail(int error, Step step, const char* doing = nullptr);

// ---------------------------------------------------------------------------
// Descriptors

// One open file descriptor, closed when it goes out of scope.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() { reset(); }
  Descriptor(Descriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = other.release();
    }
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Hands the descriptor over to the caller, who closes it.
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes the descriptor (if any). Nothing is pending when this runs: every
  // write is synced before its operation returns, so a failing close has
  // nothing left to lose, and close is not retried on EINTR because the
  // descriptor is gone either way.
  void reset();

 private:
  int fd_ = -1;
};

// ---------------------------------------------------------------------------
// Names and opening

// `name` in `directory`; an empty directory is the current one.
std::string pathOf(const std::string& directory, const std::string& name);

// What lies under a path, looked at without following a symbolic link and
// without opening what is there: nothing, a regular file, or anything else
// (a symbolic link, a directory, a FIFO, a device, a socket).
enum class Kind { none, regular, other };
Kind kindOf(const std::string& path);

// The identity of the regular file under `path`, looked at without
// following a link or opening it for reading: its device and inode (on
// Windows: its volume and file index). Nothing when no regular file is
// there.
struct Identity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};
std::optional<Identity> identityOf(const std::string& path);

enum class Access {
  readOrReadOnly,  // read and write, or read only where writing is refused
  readWrite,
};
enum class Missing {
  create,  // a missing file is created empty, with mode 0600
  absent,  // a missing file is left missing: the descriptor comes back invalid
};

// Opens the regular file at `path`. First a look that opens nothing, so can
// neither follow a link nor block (lstat), tells what is there; only a
// regular file is then opened, without following a link, without becoming
// a controlling terminal and without blocking, and checked to be a regular
// file and the same one (device and inode), so that nothing swapped in
// between is ever read or written. Anything but a regular file is refused
// with "Path/File access error". The opened file's status goes to `status`
// when given.
Descriptor openRegular(const std::string& path, Access access, Missing missing,
                       struct stat* status = nullptr);

// Opens as openRegular, takes the advisory lock `operation` (LOCK_SH or
// LOCK_EX) and checks that the locked file is still the one under `path`;
// when the name has moved on to another file (a memory command replaced or
// removed it while this waited), it opens again. Invalid only when the file
// is missing and `missing` says so. The file's size once locked goes to
// `lockedSize` when given: under the lock no run of the program changes it.
Descriptor openLocked(const std::string& path, Access access, Missing missing, int operation,
                      off_t* lockedSize = nullptr);

// Takes the advisory lock `operation`, waiting at most kLockWaitSeconds for
// another run of the program to let go of the file ("Permission denied",
// with the reason "held by another run of brintle", or "held by another
// program" where the system shows that the holder is not this program).
void lock(int fd, int operation);

// ---------------------------------------------------------------------------
// Reading and writing

// Reads up to `count` bytes at `offset`; fewer only at the end of the file.
// With `knownSize`, the size the file had when it was locked, a read that
// comes short at or past that size ends there: the file is known to end
// there unless it grew, and what it grew by that read has already brought.
std::size_t readAt(int fd, unsigned char* buffer, std::size_t count, off_t offset,
                   off_t knownSize = -1);

// Writes all `count` bytes at `offset`. Returns 0 on success, else the error
// number; a write that stores nothing without an error is a full disk.
int writeAt(int fd, const unsigned char* bytes, std::size_t count, off_t offset);

// fsync, EINTR retried: 0 or the error number.
int sync(int fd);

// The size of the open file.
off_t sizeOf(int fd);

// Cuts the open file to `size` bytes, EINTR retried: 0 or the error number.
int truncate(int fd, off_t size);

// What a new version of a file keeps of the old one: its mode, its owner
// and its group, so that a rewrite by another user (root, say) leaves the
// file as usable by its owner as it was. Windows keeps none of these: a new
// file there takes its folder's permissions.
struct Ownership {
  mode_t mode = 0600;
#ifndef _WIN32
  uid_t owner = 0;
  gid_t group = 0;
#endif
};

// The ownership of the open file, for a file made in its place.
Ownership ownershipOf(int fd);

// Makes a change of names in the directory holding `path` durable. Best
// effort: a directory that cannot be opened or synced leaves the files'
// own data synced still.
void syncDirectoryOf(const std::string& path);

// ---------------------------------------------------------------------------
// Whole files and names

// Whether the file system can hold `name` (a plain name, checked by the
// store's own rules first) as a file of exactly that name. Everywhere but
// on Windows, any such name; there, not a device's name (CON, PRN, AUX, NUL,
// COM1..COM9, LPT1..LPT9, with an extension or without), not one ending in a
// dot or a blank (which Windows drops), and none with < > : " \ | ? *.
bool systemTakesName(std::string_view name);

// The name beside the statement file `fileName` that a rewrite writes the
// new file under before renaming it into place: NAME.new. On Windows, whose
// names are the same in capitals and in small letters, NAME.brintle-new, a
// name longer than any typed name, so never another name's statement file.
std::string temporaryNameOf(const std::string& fileName);

// Writes `bytes` into a new file `path` (never one that exists, never
// through a link) with the mode, owner and group of `kept` (where this
// process may give them), and syncs it. Returns 0, or the error number with
// nothing left behind (EEXIST: something is there).
int writeNewFile(const std::string& path, const std::string& bytes, const Ownership& kept);

// Renames `from` over `to`, replacing it: 0 or the error number. On
// Windows, where a file that is open (as the locked statement file is)
// cannot be replaced under every version, the old file is first renamed
// aside (NAME.brintle-old), the new one put in its place, and the old one
// removed; runs waiting for the lock then find the name moved on, as they
// do on POSIX systems.
int replace(const std::string& from, const std::string& to);

// Renames `from` to `to` where nothing is under `to`, never replacing what
// is: 0 or the error number (EEXIST: `to` is taken).
int renameNoReplace(const std::string& from, const std::string& to);

// Removes the name `path`: 0 or the error number.
int remove(const std::string& path);

}  // namespace memory::file
