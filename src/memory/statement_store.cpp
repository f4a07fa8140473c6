// The statement file: open, lock, read or write, close, within every call.
#include "memory/statement_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <memory>
#include <new>

namespace memory {
namespace {

// The most bytes records 1..kRecordLimit can occupy; nothing beyond is read.
constexpr std::size_t kRecordAreaSize = std::size_t{kRecordLimit} * kSlotSize;
// A count reads this many bytes at a time: 1024 whole slots, 133,120 bytes,
// small enough to stay in the processor's cache while it is walked.
constexpr std::size_t kReadBlockSize = std::size_t{1024} * kSlotSize;
constexpr std::align_val_t kPageAlignment{4096};

// ---------------------------------------------------------------------------
// Failures

// What the program was doing when the system refused: the same error number
// means different things to the user at different steps.
enum class Step { open, lock, read, write, sync };

// The one place where the system's error numbers become the user's messages.
const char* messageFor(int error, Step step) {
  switch (error) {
    case EMFILE:
    case ENFILE:
      return kTooManyFiles;
    case ENOSPC:
    case EDQUOT:
      // On open this is the directory without room for a new entry or inode;
      // on a write it is the data that does not fit.
      return step == Step::open ? kTooManyFiles : kDiskFull;
    case EFBIG:
      return step == Step::write || step == Step::sync ? kDiskFull : kAccessError;
    case ENOENT:
    case ENOTDIR:
      // The name is plain, so this is the current directory itself gone.
      return kPathNotFound;
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
      return step == Step::lock ? kPermissionDenied : kAccessError;
    default:
      return kAccessError;
  }
}

[[noreturn]] void fail(int error, Step step) { throw StoreError(messageFor(error, step)); }

// ---------------------------------------------------------------------------
// System calls, EINTR retried

int openRetrying(const char* name, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(name, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Reads up to `count` bytes at `offset`; fewer only at the end of the file.
std::size_t readAt(int fd, unsigned char* buffer, std::size_t count, off_t offset) {
  std::size_t done = 0;
  while (done < count) {
    ssize_t got = ::pread(fd, buffer + done, count - done, offset + static_cast<off_t>(done));
    if (got < 0) {
      if (errno == EINTR) continue;
      fail(errno, Step::read);
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

// Writes all `count` bytes at `offset`. Returns 0 on success, else the error
// number; a write that stores nothing without an error is a full disk.
int writeAt(int fd, const unsigned char* bytes, std::size_t count, off_t offset) {
  std::size_t done = 0;
  while (done < count) {
    ssize_t put = ::pwrite(fd, bytes + done, count - done, offset + static_cast<off_t>(done));
    if (put < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (put == 0) return ENOSPC;
    done += static_cast<std::size_t>(put);
  }
  return 0;
}

int syncRetrying(int fd) {
  int result;
  do {
    result = ::fsync(fd);
  } while (result < 0 && errno == EINTR);
  return result < 0 ? errno : 0;
}

// ---------------------------------------------------------------------------
// Opening and locking

enum class Access { readOrReadOnly, readWrite };

// Closes the store's file when the operation that opened it ends, however it
// ends.
class CloseOnExit {
 public:
  explicit CloseOnExit(StatementStore& store) : store_(store) {}
  ~CloseOnExit() { closeStatementFile(store_); }
  CloseOnExit(const CloseOnExit&) = delete;
  CloseOnExit& operator=(const CloseOnExit&) = delete;

 private:
  StatementStore& store_;
};

// Opens the file for reading and writing, creating it empty when missing.
// For counting and reading, an existing file that may not be written is
// opened for reading only, so that only an append fails.
void openStore(StatementStore& store, Access access) {
  closeStatementFile(store);
  // The name comes from the user; anything but a plain name could reach
  // outside the current directory, so it is never opened.
  if (!isPlainFileName(store.fileName)) throw StoreError(kAccessError);
  const char* name = store.fileName.c_str();
  int fd = openRetrying(name, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    int error = errno;
    bool writeRefused = error == EACCES || error == EPERM || error == EROFS || error == ETXTBSY;
    if (access == Access::readWrite || !writeRefused) fail(error, Step::open);
    fd = openRetrying(name, O_RDONLY | O_CLOEXEC);
    // When even that fails the file was missing and could not be created:
    // the first refusal is the one to report.
    if (fd < 0) fail(error, Step::open);
  }
  store.openFile = fd;
  struct stat status {};
  if (::fstat(fd, &status) != 0) fail(errno, Step::read);
  // A directory (or a device, a pipe) of that name is no statement file.
  if (!S_ISREG(status.st_mode)) throw StoreError(kAccessError);
}

// Takes the advisory lock `operation` (LOCK_SH or LOCK_EX), waiting at most
// kLockWaitSeconds for another run of the program to let go of the file.
// The lock goes with the descriptor when the file is closed.
void lockStore(int fd, int operation) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kLockWaitSeconds);
  for (;;) {
    if (::flock(fd, operation | LOCK_NB) == 0) return;
    int error = errno;
    if (error == EINTR) continue;
    if (error == EOPNOTSUPP || error == ENOSYS) {
      // A file system without locks: work as the program did before it
      // locked at all, rather than refusing every run.
      return;
    }
    if (error != EWOULDBLOCK) fail(error, Step::lock);
    if (std::chrono::steady_clock::now() >= deadline) fail(error, Step::lock);
    timespec pause{0, 10'000'000};  // 10 ms between tries
    ::nanosleep(&pause, nullptr);
  }
}

// Holds the store's file through its guard, when it has one, for as long as
// an operation runs. Made before the file is opened, so that it lets go
// only after the file is closed.
class GuardedFile {
 public:
  explicit GuardedFile(StatementStore& store) : store_(store) {
    // A name that is not plain is refused when the file is opened; it never
    // goes to the guard either.
    if (store.guard == nullptr || !isPlainFileName(store.fileName)) return;
    check(store.guard->acquire(store.fileName));
    held_ = true;
  }
  ~GuardedFile() {
    if (held_) store_.guard->release(store_.fileName);
  }
  GuardedFile(const GuardedFile&) = delete;
  GuardedFile& operator=(const GuardedFile&) = delete;

  // The operation changed the file: the guard keeps it as it is now.
  void keep() {
    if (held_) check(store_.guard->keep(store_.fileName));
  }

 private:
  static void check(FileGuard::Outcome outcome) {
    switch (outcome) {
      case FileGuard::Outcome::done:
        return;
      case FileGuard::Outcome::busy:
        throw StoreError(kPermissionDenied);
      case FileGuard::Outcome::full:
        throw StoreError(kDiskFull);
      case FileGuard::Outcome::failed:
        break;
    }
    throw StoreError(kAccessError);
  }

  StatementStore& store_;
  bool held_ = false;
};

// ---------------------------------------------------------------------------
// Records

// The length field of the slot at `offset`, with the bytes the file does not
// have counted as zero. Throws for a damaged length.
unsigned lengthAt(const unsigned char* bytes, std::size_t size, std::size_t offset) {
  unsigned low = offset < size ? bytes[offset] : 0;
  unsigned high = offset + 1 < size ? bytes[offset + 1] : 0;
  unsigned length = low | (high << 8);
  if (length > kMaxTextLength) throw StoreError(kBadRecordLength);
  return length;
}

// The first record number whose record is not complete in the file, or
// kRecordLimit when all of records 1..kRecordLimit are. The file is read in
// blocks of whole slots, so no record straddles two blocks, and each block is
// walked while it is still in the cache: a count costs about one read of the
// file, never a system call per record.
int firstFreeRecord(int fd) {
  // The buffer starts on a page boundary, as the file's pages in the kernel's
  // cache do: on some processors a copy into a buffer a few bytes off that
  // alignment runs several times slower.
  struct FreeAligned {
    void operator()(unsigned char* p) const { ::operator delete[](p, kPageAlignment); }
  };
  std::unique_ptr<unsigned char[], FreeAligned> block(
      static_cast<unsigned char*>(::operator new[](kReadBlockSize, kPageAlignment)));
  int record = 1;
  for (std::size_t start = 0; start < kRecordAreaSize; start += kReadBlockSize) {
    const std::size_t wanted = std::min(kReadBlockSize, kRecordAreaSize - start);
    const std::size_t got = readAt(fd, block.get(), wanted, static_cast<off_t>(start));
    for (std::size_t offset = 0; offset < wanted; offset += kSlotSize, ++record) {
      unsigned length = lengthAt(block.get(), got, offset);
      if (offset + kLengthFieldSize + length > got) return record;
    }
  }
  return kRecordLimit;
}

// What an append is about to overwrite, kept to undo it: the file's length
// and the old bytes of the record's slot as far as the new record reaches.
struct Overwritten {
  off_t fileSize = 0;
  std::array<unsigned char, kSlotSize> bytes{};
  std::size_t count = 0;
};

Overwritten keepOverwritten(int fd, std::size_t offset, std::size_t count) {
  Overwritten old;
  struct stat status {};
  if (::fstat(fd, &status) != 0) fail(errno, Step::read);
  old.fileSize = status.st_size;
  old.count = readAt(fd, old.bytes.data(), count, static_cast<off_t>(offset));
  return old;
}

// Puts the file back as it was before a failed append: the bytes the append
// overwrote, and the old length. Should that fail too, the slot is cut off,
// so that no partly written record is ever counted. The error being
// reported is the append's own, so these steps' errors are not.
void undoAppend(int fd, const Overwritten& old, std::size_t offset) {
  off_t keep = old.fileSize;
  if (old.count > 0 && writeAt(fd, old.bytes.data(), old.count, static_cast<off_t>(offset)) != 0) {
    keep = std::min(keep, static_cast<off_t>(offset));
  }
  while (::ftruncate(fd, keep) != 0 && errno == EINTR) {
  }
}

// Makes a newly created file's name durable along with its first record.
// Best effort: a directory that cannot be opened or synced leaves the record
// itself still synced.
void syncCurrentDirectory() {
  int dir = openRetrying(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  syncRetrying(dir);
  ::close(dir);
}

}  // namespace

bool isPlainFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    auto byte = static_cast<unsigned char>(c);
    if (byte == '/' || byte < 32 || byte == 127) return false;
  }
  return true;
}

int countStatements(StatementStore& store) {
  GuardedFile guarded(store);
  openStore(store, Access::readOrReadOnly);
  CloseOnExit closer(store);
  lockStore(store.openFile, LOCK_SH);
  const int record = firstFreeRecord(store.openFile);
  // The file may have been made just now, empty; it stays made.
  if (record == 1) guarded.keep();
  return record;
}

void appendStatement(StatementStore& store, std::string_view text) {
  // A longer text would run into the next slot; the caller keeps to the
  // limit, this keeps the file whole if it ever does not.
  if (text.size() > static_cast<std::size_t>(kMaxTextLength)) text = text.substr(0, kMaxTextLength);
  GuardedFile guarded(store);
  openStore(store, Access::readWrite);
  CloseOnExit closer(store);
  const int fd = store.openFile;
  // The count and the write under one exclusive lock, so that two runs under
  // the same name never write into the same slot.
  lockStore(fd, LOCK_EX);
  const int record = firstFreeRecord(fd);

  std::array<unsigned char, kSlotSize> bytes{};
  bytes[0] = static_cast<unsigned char>(text.size() & 0xFF);
  bytes[1] = static_cast<unsigned char>(text.size() >> 8);
  std::copy(text.begin(), text.end(), bytes.begin() + kLengthFieldSize);
  const std::size_t count = kLengthFieldSize + text.size();
  const std::size_t offset = static_cast<std::size_t>(record - 1) * kSlotSize;
  const Overwritten old = keepOverwritten(fd, offset, count);

  if (int error = writeAt(fd, bytes.data(), count, static_cast<off_t>(offset)); error != 0) {
    undoAppend(fd, old, offset);
    fail(error, Step::write);
  }
  // Stored means on disk: a crash or power cut after this returns keeps it.
  if (int error = syncRetrying(fd); error != 0) {
    undoAppend(fd, old, offset);
    fail(error, Step::sync);
  }
  if (old.fileSize == 0) syncCurrentDirectory();
  // A guard that cannot keep the record leaves the stored file as it was.
  guarded.keep();
}

std::string readStatement(StatementStore& store, int record) {
  GuardedFile guarded(store);
  openStore(store, Access::readOrReadOnly);
  CloseOnExit closer(store);
  if (record < 1 || record > kRecordLimit) return {};
  lockStore(store.openFile, LOCK_SH);
  std::array<unsigned char, kSlotSize> slot{};
  const auto offset = static_cast<off_t>(record - 1) * kSlotSize;
  std::size_t present = readAt(store.openFile, slot.data(), slot.size(), offset);
  unsigned length = lengthAt(slot.data(), present, 0);
  // Only the text bytes the file has; a complete record has all of them.
  std::size_t end = std::min<std::size_t>(kLengthFieldSize + length, present);
  std::string text;
  if (end > kLengthFieldSize) text.assign(slot.begin() + kLengthFieldSize, slot.begin() + end);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

void closeStatementFile(StatementStore& store) {
  if (store.openFile < 0) return;
  // Nothing is pending when this runs: an append has synced its record, so a
  // failing close has nothing left to lose, and close is not retried on
  // EINTR because the descriptor is gone either way.
  ::close(store.openFile);
  store.openFile = -1;
}

}  // namespace memory
