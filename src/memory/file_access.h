// The system calls under the statement file, shared by the store's
// operations and the memory commands so that both open, lock, read and write
// the file one way: only a regular file is ever opened under a name, every
// lock is checked to be on the file that the name still names, EINTR is
// retried, every write is checked, and the system's error numbers become the
// user's messages in one place.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>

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
  Descriptor& operator=(Descriptor&& other) noexcept;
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

// Makes a change of names in the directory holding `path` durable. Best
// effort: a directory that cannot be opened or synced leaves the files'
// own data synced still.
void syncDirectoryOf(const std::string& path);

}  // namespace memory::file
