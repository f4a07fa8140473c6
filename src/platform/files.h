// Files under a name: one open that follows no link and blocks on nothing,
// advisory locks checked to be on the file the name still names, positional
// reads and writes with EINTR retried and every write checked, and the
// renames of a rewrite. What the store and the memory commands build on.
//
// posix/files.cpp and windows/files.cpp implement it. On Windows a
// descriptor is the C runtime's number for a Windows handle, and the
// system's codes are turned into the same error numbers (the code itself
// kept beside it in the Error).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace platform {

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
// Names and what they name

// `name` in `directory`; an empty directory is the current one.
std::string pathOf(const std::string& directory, const std::string& name);

// What lies under a path, looked at without following a symbolic link and
// without opening what is there: nothing, a regular file, or anything else
// (a symbolic link, a directory, a FIFO, a device, a socket).
enum class Kind { None, Regular, Other };
Kind kindOf(const std::string& path);

// A file as the system knows it, whatever its names: its device and inode
// (on Windows: its volume and its file index).
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The identity of the regular file under `path`, looked at without
// following a link or opening it for reading. Nothing when no regular file
// is there.
std::optional<FileIdentity> identityOf(const std::string& path);

// Whether the file system can hold `name` (a plain name, checked by the
// store's own rules first) as a file of exactly that name. Everywhere but
// on Windows, any such name; there, not a device's name (CON, PRN, AUX, NUL,
// COM1..COM9, LPT1..LPT9, with an extension or without), not one ending in a
// dot or a blank (which Windows drops), and none with < > : " \ | ? *.
bool systemTakesName(std::string_view name);

// ---------------------------------------------------------------------------
// Opening and locking

enum class Access {
  ReadOrReadOnly,  // read and write, or read only where writing is refused
  ReadWrite,
};
enum class Missing {
  Create,  // a missing file is created empty, with mode 0600
  Absent,  // a missing file is left missing: the descriptor comes back invalid
};
enum class Lock { Shared, Exclusive };

// Opens the regular file at `path`. First a look that opens nothing, so can
// neither follow a link nor block (lstat), tells what is there; only a
// regular file is then opened, without following a link, without becoming
// a controlling terminal and without blocking, and checked to be a regular
// file and the same one (device and inode), so that nothing swapped in
// between is ever read or written. Anything but a regular file is refused
// (Refusal::NotRegular); a name that changes between every look and open,
// Refusal::KeepsChanging. On Windows a file another program keeps open
// unshared is waited for as a lock is, up to `waitSeconds`.
Result<Descriptor> openRegular(const std::string& path, Access access, Missing missing,
                               int waitSeconds);

// Opens as openRegular, takes the advisory lock `lock` and checks that the
// locked file is still the one under `path`; when the name has moved on to
// another file (a memory command replaced or removed it while this waited),
// it opens again. Invalid only when the file is missing and `missing` says
// so. The file's size once locked goes to `lockedSize` when given: under the
// lock no run of the program changes it. On Windows, first a rewrite that
// is putting the name's new file in place is waited for, and the old file
// of one cut off between its two steps is put back under the name.
Result<Descriptor> openLocked(const std::string& path, Access access, Missing missing, Lock lock,
                              int waitSeconds, std::int64_t* lockedSize = nullptr);

// Takes the advisory lock `lock`, waiting at most `waitSeconds` for another
// holder to let go of the file; when the wait is over the Error says who
// holds it (Refusal::HeldByAnotherRun, or heldByAnotherProgram where the
// system shows that the holder is not this program). A file system without
// locks is taken as locked.
Result<void> lock(int fd, Lock lock, int waitSeconds);

// ---------------------------------------------------------------------------
// Reading and writing

// Reads up to `count` bytes at `offset`; fewer only at the end of the file.
// With `knownSize`, the size the file had when it was locked, a read that
// comes short at or past that size ends there: the file is known to end
// there unless it grew, and what it grew by that read has already brought.
Result<std::size_t> readAt(int fd, unsigned char* buffer, std::size_t count, std::int64_t offset,
                           std::int64_t knownSize = -1);

// Writes all `count` bytes at `offset`; a write that stores nothing without
// an error is a full disk (ENOSPC).
Result<void> writeAt(int fd, const unsigned char* bytes, std::size_t count, std::int64_t offset);

// Writes all of `bytes` where the descriptor is (a log opened for
// appending, standard output), EINTR retried.
Result<void> writeAll(int fd, std::string_view bytes);

// Makes what was written durable (fsync), EINTR retried.
Result<void> sync(int fd);

// The size of the open file.
Result<std::int64_t> sizeOf(int fd);

// Cuts the open file to `size` bytes, EINTR retried.
Result<void> truncate(int fd, std::int64_t size);

// What a new version of a file keeps of the old one: its mode, its owner
// and its group, so that a rewrite by another user (root, say) leaves the
// file as usable by its owner as it was. Windows keeps none of these: a new
// file there takes its folder's permissions.
struct Ownership {
  std::uint32_t mode = 0600;
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
};

// The ownership of the open file, for a file made in its place.
Result<Ownership> ownershipOf(int fd);

// Makes a change of names in the directory holding `path` durable. Best
// effort: a directory that cannot be opened or synced leaves the files'
// own data synced still.
void syncDirectoryOf(const std::string& path);

// ---------------------------------------------------------------------------
// Whole files and names

// Writes `bytes` into a new file `path` (never one that exists, never
// through a link) with the mode, owner and group of `kept` (where this
// process may give them), and syncs it. On failure nothing is left behind;
// EEXIST: something is there.
// The bytes come a block at a time: `produce` is called once and hands
// each block in order to the function it is given, which returns false once
// a write has failed (`produce` may stop then). Should `produce` throw, the
// new file is removed and the exception goes on.
using BlockSink = std::function<bool(std::string_view block)>;
Result<void> writeNewFile(const std::string& path,
                          const std::function<void(const BlockSink& write)>& produce,
                          const Ownership& kept);
// The same for bytes made already.
inline Result<void> writeNewFile(const std::string& path, const std::string& bytes,
                                 const Ownership& kept) {
  return writeNewFile(
      path, [&](const BlockSink& write) { write(bytes); }, kept);
}

// Renames `from` over `to`, replacing it. On Windows, where a file that is
// open (as the locked statement file is) cannot be replaced under every
// version, the best of the system's ways is taken: one rename with POSIX
// semantics, else ReplaceFileW, else MoveFileExW; where none replaces an
// open file, the old file is first renamed aside (NAME.brintle-old), the
// new one put in its place, and the old one removed, and a run cut off
// between the two has its old file put back by openLocked's next caller
// (windows/rewrite_tiers.h). Runs waiting for the lock then find the name
// moved on, as they do on POSIX systems.
Result<void> replace(const std::string& from, const std::string& to);

// Renames `from` to `to` where nothing is under `to`, never replacing what
// is (EEXIST: `to` is taken).
Result<void> renameNoReplace(const std::string& from, const std::string& to);

// Removes the name `path`.
Result<void> remove(const std::string& path);

}  // namespace platform
