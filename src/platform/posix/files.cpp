// Files under a name on POSIX systems (and in the browser's file system).
#include "platform/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/shared/new_file.h"

namespace platform {
namespace {

// How often a name is looked at again when what it names changes between
// two looks (a file made, removed or replaced by another program meanwhile).
constexpr int kOpenAttempts = 50;

int openRetrying(const char* path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

Error errorAt(Step step, const char* doing = nullptr) { return Error{errno, step, doing}; }

Result<struct stat> statusOf(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) return errorAt(Step::Read);
  return status;
}

int flockOf(Lock lock) { return lock == Lock::Exclusive ? LOCK_EX : LOCK_SH; }

// Gives the new file `fd` the owner and group of `kept` where this process
// may: root may give both; another user keeps its own file but may give it
// a group of its own. Where neither is permitted the file stays this
// process's, as any file it makes.
void keepOwnership(int fd, const Ownership& kept) {
  const auto owner = static_cast<uid_t>(kept.owner);
  const auto group = static_cast<gid_t>(kept.group);
  if (::fchown(fd, owner, group) != 0) {
    (void)::fchown(fd, static_cast<uid_t>(-1), group);
  }
}

// Reads and writes wait again once the file is known to be a regular one.
// The file is opened with no other status flag (no O_APPEND, O_ASYNC,
// O_DIRECT or O_NOATIME), so setting none clears O_NONBLOCK alone, without
// asking for the flags first.
void stopNonBlocking(int fd) { ::fcntl(fd, F_SETFL, 0); }

// The whole of a small file that the system makes (a process's name, its
// list of locks); empty when it cannot be read. Read with the system's own
// reads: the streams library would be a large part of the browser's build.
std::string systemFile(const std::string& path) {
  std::string text;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text;
}

// The command name of the process `pid` ("self": this one), as the
// system lists it; empty when it cannot be seen.
std::string commandName(const std::string& pid) {
  std::string name = systemFile("/proc/" + pid + "/comm");
  if (const std::size_t end = name.find('\n'); end != std::string::npos) name.resize(end);
  return name;
}

// The next field of `line` (separated by spaces or tabs) from `at`, or an
// empty one at its end.
std::string_view nextField(std::string_view line, std::size_t& at) {
  const std::size_t start = line.find_first_not_of(" \t", at);
  if (start == std::string_view::npos) {
    at = line.size();
    return {};
  }
  const std::size_t end = std::min(line.find_first_of(" \t", start), line.size());
  at = end;
  return line.substr(start, end - start);
}

template <typename Number>
bool wholeNumber(std::string_view text, int base, Number& number) {
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, number, base);
  return !text.empty() && error == std::errc{} && stop == end;
}

// A lock's file as the lock list gives it, "MAJOR:MINOR:INODE" with the
// device numbers in hex.
bool isFileAt(std::string_view where, const struct stat& status) {
  const std::size_t first = where.find(':');
  const std::size_t second = first == std::string_view::npos ? first : where.find(':', first + 1);
  if (second == std::string_view::npos) return false;
  unsigned deviceMajor = 0;
  unsigned deviceMinor = 0;
  unsigned long long inode = 0;
  return wholeNumber(where.substr(0, first), 16, deviceMajor) &&
         wholeNumber(where.substr(first + 1, second - first - 1), 16, deviceMinor) &&
         wholeNumber(where.substr(second + 1), 10, inode) && deviceMajor == major(status.st_dev) &&
         deviceMinor == minor(status.st_dev) &&
         inode == static_cast<unsigned long long>(status.st_ino);
}

// Who holds the lock that a wait for the lock of `fd` gave up on, as the
// failure's reason. The system lists every lock with the process that took
// it: a holder with this program's command name is another run of it, any
// other holder another program. Where no holder can be seen, it is taken to
// be another run, the one case the wait is made for.
Refusal lockHolder(int fd) {
  const Refusal anotherRun = Refusal::HeldByAnotherRun;
  struct stat status {};
  const std::string self = commandName("self");
  if (::fstat(fd, &status) != 0 || self.empty()) return anotherRun;
  const std::string locks = systemFile("/proc/locks");
  bool anotherProgram = false;
  // "1: FLOCK  ADVISORY  WRITE 1234 08:02:131073 0 EOF"; a waiter's line
  // has "->" after the number.
  for (std::size_t start = 0; start < locks.size();) {
    std::size_t end = locks.find('\n', start);
    if (end == std::string::npos) end = locks.size();
    const std::string_view line = std::string_view(locks).substr(start, end - start);
    start = end + 1;
    std::size_t at = 0;
    std::string_view fields[6];
    for (std::string_view& field : fields) field = nextField(line, at);
    const std::string_view kind = fields[1];
    const std::string_view pid = fields[4];
    unsigned long long pidNumber = 0;
    if (kind == "->" || !wholeNumber(pid, 10, pidNumber) || !isFileAt(fields[5], status)) {
      continue;
    }
    const std::string holder = commandName(std::string(pid));
    if (holder == self) return anotherRun;
    if (!holder.empty()) anotherProgram = true;
  }
  return anotherProgram ? Refusal::HeldByAnotherProgram : anotherRun;
}

}  // namespace

// ---------------------------------------------------------------------------
// Descriptors

void Descriptor::reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// ---------------------------------------------------------------------------
// Names and opening

std::string pathOf(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  if (directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

Kind kindOf(const std::string& path) {
  struct stat status {};
  if (::fstatat(AT_FDCWD, path.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? Kind::None : Kind::Other;
  }
  return S_ISREG(status.st_mode) ? Kind::Regular : Kind::Other;
}

std::optional<FileIdentity> identityOf(const std::string& path) {
  struct stat status {};
  if (::fstatat(AT_FDCWD, path.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISREG(status.st_mode)) {
    return std::nullopt;
  }
  return FileIdentity{static_cast<std::uint64_t>(status.st_dev),
                      static_cast<std::uint64_t>(status.st_ino)};
}

namespace {

// openRegular, with the opened file's status in `status` when given.
Result<Descriptor> openRegularFile(const std::string& path, Access access, Missing missing,
                                   struct stat* status) {
  const char* name = path.c_str();
  // Flags of every open of the file itself: a link under the name is never
  // followed, a terminal never becomes the controlling one, and nothing can
  // block; the last is undone once the file is known to be a regular one.
  const int flags = O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    // What is there, looked at without opening it, so without following a
    // link and without anything that could block or act on a device.
    struct stat seen {};
    if (::fstatat(AT_FDCWD, name, &seen, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) return errorAt(Step::Open, "looking for it");
      if (missing == Missing::Absent) return Descriptor();
      // What users say here is their own business: nobody else may read it.
      Descriptor created(openRetrying(name, O_RDWR | O_CREAT | O_EXCL | flags, 0600));
      if (created.valid()) {
        stopNonBlocking(created.get());
        if (status != nullptr) {
          Result<struct stat> made = statusOf(created.get());
          if (!made) return made.error();
          *status = made.value();
        }
        return created;
      }
      if (errno == EEXIST) continue;  // made by another run meanwhile: look again
      return errorAt(Step::Open, "creating it");
    }
    // A link, a directory, a FIFO, a device or a socket is no statement
    // file, and is never opened as one.
    if (!S_ISREG(seen.st_mode)) return Error{0, Step::Open, nullptr, Refusal::NotRegular};

    Descriptor fd(openRetrying(name, O_RDWR | flags));
    if (!fd.valid()) {
      const int error = errno;
      if (error == ENOENT) continue;  // removed meanwhile: look again
      const bool writeRefused =
          error == EACCES || error == EPERM || error == EROFS || error == ETXTBSY;
      if (!writeRefused) return Error{error, Step::Open};
      // For counting and reading, a file that may not be written is read;
      // a file that may not even be read (mode 000) is refused for that,
      // whatever was asked for.
      fd = Descriptor(openRetrying(name, O_RDONLY | flags));
      if (!fd.valid()) {
        if (errno == ENOENT) continue;
        return errorAt(Step::Open, "opening for reading");
      }
      if (access == Access::ReadWrite) return Error{error, Step::Open};
    }
    // What was opened must be what was looked at, and a regular file:
    // anything swapped in between is closed unread and the name looked at
    // again.
    const Result<struct stat> looked = statusOf(fd.get());
    if (!looked) return looked.error();
    const struct stat& opened = looked.value();
    if (!S_ISREG(opened.st_mode) || !sameFile(opened, seen)) continue;
    stopNonBlocking(fd.get());
    if (status != nullptr) *status = opened;
    return fd;
  }
  // The name changes faster than it can be opened: something is at work on
  // it that is not this program.
  return Error{0, Step::Open, nullptr, Refusal::KeepsChanging};
}

}  // namespace

Result<Descriptor> openRegular(const std::string& path, Access access, Missing missing, int) {
  return openRegularFile(path, access, missing, nullptr);
}

Result<void> lock(int fd, Lock lock, int waitSeconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(waitSeconds);
  for (;;) {
    if (::flock(fd, flockOf(lock) | LOCK_NB) == 0) return {};
    int error = errno;
    if (error == EINTR) continue;
    if (error == EOPNOTSUPP || error == ENOSYS) {
      // A file system without locks: work as the program did before it
      // locked at all, rather than refusing every run.
      return {};
    }
    if (error != EWOULDBLOCK) return Error{error, Step::Lock};
    if (std::chrono::steady_clock::now() >= deadline) {
      return Error{error, Step::Lock, nullptr, lockHolder(fd)};
    }
    timespec pause{0, 10'000'000};  // 10 ms between tries
    ::nanosleep(&pause, nullptr);
  }
}

// A statement file that a Windows rewrite cut off between its two steps
// left aside (NAME.brintle-old) with nothing under the name, copied here
// as it was: put back under the name before anything else, under its lock
// and only while the name is still free (a link never replaces a file).
void restoreSetAside(const std::string& path, int waitSeconds) {
  struct stat seen {};
  if (::fstatat(AT_FDCWD, path.c_str(), &seen, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) return;
  const std::string aside = path + ".brintle-old";
  struct stat opened {};
  Result<Descriptor> open = openRegularFile(aside, Access::ReadWrite, Missing::Absent, &opened);
  if (!open || !open.value().valid()) return;
  Descriptor fd = open.take();
  if (!lock(fd.get(), Lock::Exclusive, waitSeconds)) return;
  struct stat named {};
  if (::fstatat(AT_FDCWD, aside.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
      !sameFile(opened, named)) {
    return;
  }
  if (::link(aside.c_str(), path.c_str()) != 0) return;
  ::unlink(aside.c_str());
  syncDirectoryOf(path);
}

Result<Descriptor> openLocked(const std::string& path, Access access, Missing missing,
                              Lock operation, int waitSeconds, std::int64_t* lockedSize) {
  restoreSetAside(path, waitSeconds);
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    struct stat opened {};
    Result<Descriptor> open = openRegularFile(path, access, missing, &opened);
    if (!open || !open.value().valid()) return open;
    Descriptor fd = open.take();
    if (Result<void> locked = lock(fd.get(), operation, waitSeconds); !locked) {
      return locked.error();
    }
    // While this waited for the lock, a memory command may have put a new
    // file in the old one's place or removed it: the old one is no longer
    // the name's, so nothing is read from it or added to it. The name's
    // status, looked at now, is the locked file's own: its size is the one
    // the lock keeps.
    struct stat named {};
    if (::fstatat(AT_FDCWD, path.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!sameFile(opened, named)) continue;
    if (lockedSize != nullptr) *lockedSize = named.st_size;
    return fd;
  }
  return Error{0, Step::Open, nullptr, Refusal::KeepsChanging};
}

// ---------------------------------------------------------------------------
// Reading and writing

Result<std::size_t> readAt(int fd, unsigned char* buffer, std::size_t count, std::int64_t offset,
                           std::int64_t knownSize) {
  std::size_t done = 0;
  while (done < count) {
    ssize_t got = ::pread(fd, buffer + done, count - done, offset + static_cast<off_t>(done));
    if (got < 0) {
      if (errno == EINTR) continue;
      return errorAt(Step::Read);
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
    // Short of what was asked for, but as far as the file was known to
    // reach: that is its end, without a read more to find it.
    if (knownSize >= 0 && done < count && offset + static_cast<off_t>(done) >= knownSize) break;
  }
  return done;
}

Result<void> writeAt(int fd, const unsigned char* bytes, std::size_t count, std::int64_t offset) {
  std::size_t done = 0;
  while (done < count) {
    ssize_t put = ::pwrite(fd, bytes + done, count - done, offset + static_cast<off_t>(done));
    if (put < 0) {
      if (errno == EINTR) continue;
      return errorAt(Step::Write);
    }
    if (put == 0) return Error{ENOSPC, Step::Write};
    done += static_cast<std::size_t>(put);
  }
  return {};
}

Result<void> writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errorAt(Step::Write);
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

Result<void> sync(int fd) {
  int result;
  do {
    result = ::fsync(fd);
  } while (result < 0 && errno == EINTR);
  if (result < 0) return errorAt(Step::Sync);
  return {};
}

Result<std::int64_t> sizeOf(int fd) {
  const Result<struct stat> status = statusOf(fd);
  if (!status) return status.error();
  return static_cast<std::int64_t>(status.value().st_size);
}

Result<void> truncate(int fd, std::int64_t size) {
  int result;
  do {
    result = ::ftruncate(fd, static_cast<off_t>(size));
  } while (result < 0 && errno == EINTR);
  if (result < 0) return errorAt(Step::Write);
  return {};
}

Result<Ownership> ownershipOf(int fd) {
  const Result<struct stat> status = statusOf(fd);
  if (!status) return status.error();
  return Ownership{static_cast<std::uint32_t>(status.value().st_mode & 07777),
                   static_cast<std::uint32_t>(status.value().st_uid),
                   static_cast<std::uint32_t>(status.value().st_gid)};
}

void syncDirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string directory =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  Descriptor dir(openRetrying(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.valid()) (void)sync(dir.get());
}

// ---------------------------------------------------------------------------
// Whole files and names

bool systemTakesName(std::string_view) { return true; }

Result<void> writeNewFile(const std::string& path,
                          const std::function<void(const BlockSink& write)>& produce,
                          const Ownership& kept) {
  Descriptor fd(
      openRetrying(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd.valid()) return errorAt(Step::Open);
  // The owner first: a change of owner clears the set-user and set-group
  // bits that the mode may give back.
  keepOwnership(fd.get(), kept);
  Result<void> written = ::fchmod(fd.get(), static_cast<mode_t>(kept.mode)) == 0
                             ? Result<void>()
                             : Result<void>(errorAt(Step::Write));
  try {
    if (written) written = writeBlocks(fd.get(), produce);
  } catch (...) {
    ::unlink(path.c_str());
    throw;
  }
  if (written) written = sync(fd.get());
  if (!written) ::unlink(path.c_str());
  return written;
}

Result<void> replace(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return errorAt(Step::Write);
  return {};
}

Result<void> renameNoReplace(const std::string& from, const std::string& to) {
#ifdef RENAME_NOREPLACE
  int renamed = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
#else
  errno = EINVAL;
  int renamed = -1;
#endif
  if (renamed != 0 && errno == EINVAL) {
    // A file system without that kind of rename: a second name that cannot
    // replace anything, then the old name taken away.
    renamed = ::link(from.c_str(), to.c_str());
    if (renamed == 0) ::unlink(from.c_str());
  }
  if (renamed != 0) return errorAt(Step::Write);
  return {};
}

Result<void> remove(const std::string& path) {
  if (::unlink(path.c_str()) != 0) return errorAt(Step::Write);
  return {};
}

}  // namespace platform
