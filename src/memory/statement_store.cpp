// The statement file: open, lock, read or write, close, within every call.
#include "memory/statement_store.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <utility>

#include "memory/files.h"

namespace memory {
namespace {

// The most bytes records 1..kRecordLimit can occupy; nothing beyond is read.
constexpr std::size_t kRecordAreaSize = std::size_t{kRecordLimit} * kSlotSize;
// A count reads at most this many bytes at a time: 1024 whole slots, 133,120
// bytes, small enough to stay in the processor's cache while it is walked. A
// smaller file gets a buffer of its own size.
constexpr std::size_t kReadBlockSize = std::size_t{1024} * kSlotSize;
constexpr std::align_val_t kPageAlignment{4096};
// Files of up to this many bytes (31 slots) are counted in a buffer on the
// stack, without an allocation.
constexpr std::size_t kSmallFileSize = std::size_t{32} * kSlotSize;

using file::Access;
using file::Descriptor;
using file::Missing;
using file::readAt;
using file::Step;

// The file of the store, opened and locked for one operation. The name comes
// from the user; anything but a plain name could reach outside the
// directory, so it is never opened.
// The file's size once locked goes to `size`.
Descriptor openStore(const StatementStore& store, Access access, file::Lock operation,
                     std::int64_t& size) {
  if (!isPlainFileName(store.fileName)) throw StoreError(kAccessError, "not a plain file name");
  return file::openLocked(file::pathOf(store.directory, store.fileName), access, Missing::Create,
                          operation, &size);
}

// The guard's answer as the store's failure.
void checkGuard(FileGuard::Outcome outcome) {
  switch (outcome) {
    case FileGuard::Outcome::Done:
      return;
    case FileGuard::Outcome::Busy:
      throw StoreError(kPermissionDenied, "held by another run of brintle");
    case FileGuard::Outcome::Full:
      throw StoreError(kDiskFull);
    case FileGuard::Outcome::Failed:
      break;
  }
  throw StoreError(kAccessError);
}

// ---------------------------------------------------------------------------
// Records

// The length field of the slot at `offset`, record number `record`, with the
// bytes the file does not have counted as zero. Throws for a damaged length.
unsigned lengthAt(const unsigned char* bytes, std::size_t size, std::size_t offset, int record) {
  unsigned low = offset < size ? bytes[offset] : 0;
  unsigned high = offset + 1 < size ? bytes[offset + 1] : 0;
  unsigned length = low | (high << 8);
  if (length > kMaxTextLength) {
    throw StoreError(kBadRecordLength, "record " + std::to_string(record) +
                                           " gives its length as " + std::to_string(length) +
                                           ", more than the " + std::to_string(kMaxTextLength) +
                                           " a record holds");
  }
  return length;
}

// The first record number whose record is not complete in the file, or
// kRecordLimit when all of records 1..kRecordLimit are. The file is read in
// blocks of whole slots, so no record straddles two blocks, and each block is
// walked while it is still in the cache: a count costs about one read of the
// file, never a system call per record.
//
// `fileSize` is the size the file had when it was locked.
int firstFreeRecord(int fd, std::int64_t fileSize, std::optional<std::string>* whole = nullptr) {
  // Whole slots covering the file and one slot beyond, up to a block, so
  // that the first free record is in the first block however the last
  // record ends: a file that grows meanwhile is still read to its end, a
  // block at a time.
  const auto size = static_cast<std::size_t>(std::max<std::int64_t>(fileSize, 0));
  const std::size_t slots = (size + kSlotSize - 1) / kSlotSize + 1;
  const std::size_t blockSize = std::min(kReadBlockSize, slots * kSlotSize);
  // A small file is read into a buffer on the stack; a larger one into one
  // that starts on a page boundary, as the file's pages in the kernel's
  // cache do: on some processors a copy into a buffer a few bytes off that
  // alignment runs several times slower.
  struct FreeAligned {
    void operator()(unsigned char* p) const { ::operator delete[](p, kPageAlignment); }
  };
  alignas(64) std::array<unsigned char, kSmallFileSize> small;
  std::unique_ptr<unsigned char[], FreeAligned> large;
  if (blockSize > small.size()) {
    large.reset(static_cast<unsigned char*>(::operator new[](blockSize, kPageAlignment)));
  }
  unsigned char* const buffer = large ? large.get() : small.data();
  int record = 1;
  for (std::size_t start = 0; start < kRecordAreaSize; start += blockSize) {
    const std::size_t wanted = std::min(blockSize, kRecordAreaSize - start);
    const std::size_t got = readAt(fd, buffer, wanted, static_cast<std::int64_t>(start), fileSize);
    // A file read whole in its first block is kept for the reads that follow
    // under the same lock.
    if (whole != nullptr && start == 0 && got < wanted) whole->emplace(buffer, buffer + got);
    for (std::size_t offset = 0; offset < wanted; offset += kSlotSize, ++record) {
      unsigned length = lengthAt(buffer, got, offset, record);
      if (offset + kLengthFieldSize + length > got) return record;
    }
  }
  return kRecordLimit;
}

// What an append is about to overwrite, kept to undo it: the file's length
// and the old bytes of the record's slot as far as the new record reaches.
struct Overwritten {
  std::int64_t fileSize = 0;
  std::array<unsigned char, kSlotSize> bytes{};
  std::size_t count = 0;
};

Overwritten keepOverwritten(int fd, std::int64_t fileSize, std::size_t offset, std::size_t count) {
  Overwritten old;
  old.fileSize = fileSize;
  // A record added at the end overwrites nothing.
  if (static_cast<std::int64_t>(offset) >= fileSize) return old;
  old.count = readAt(fd, old.bytes.data(), count, static_cast<std::int64_t>(offset));
  return old;
}

// Puts the file back as it was before a failed append: the bytes the append
// overwrote, and the old length. Should that fail too, the slot is cut off,
// so that no partly written record is ever counted. The error being
// reported is the append's own, so these steps' errors are not.
void undoAppend(int fd, const Overwritten& old, std::size_t offset) {
  std::int64_t keep = old.fileSize;
  if (old.count > 0 &&
      !platform::writeAt(fd, old.bytes.data(), old.count, static_cast<std::int64_t>(offset))) {
    keep = std::min(keep, static_cast<std::int64_t>(offset));
  }
  (void)platform::truncate(fd, keep);
}

// The text of record `record` in `slot`, of which the file has `present`
// bytes, trailing spaces removed; a view into `slot`.
std::string_view textOfSlot(const unsigned char* slot, std::size_t present, int record) {
  unsigned length = lengthAt(slot, present, 0, record);
  // Only the text bytes the file has; a complete record has all of them.
  std::size_t end = std::min<std::size_t>(kLengthFieldSize + length, present);
  std::string_view text;
  if (end > kLengthFieldSize) {
    text = std::string_view(reinterpret_cast<const char*>(slot) + kLengthFieldSize,
                            end - kLengthFieldSize);
  }
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

}  // namespace

GuardedFile::GuardedFile(const StatementStore& store) : store_(store) {
  // A name that is not plain is refused when the file is opened; it never
  // goes to the guard either.
  if (store.guard == nullptr || !isPlainFileName(store.fileName)) return;
  checkGuard(store.guard->acquire(store.fileName));
  held_ = true;
}

GuardedFile::~GuardedFile() {
  if (held_) store_.guard->release(store_.fileName);
}

void GuardedFile::keep() {
  if (held_) checkGuard(store_.guard->keep(store_.fileName));
}

bool isPlainFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    auto byte = static_cast<unsigned char>(c);
    if (byte == '/' || byte < 32 || byte == 127) return false;
  }
  return file::systemTakesName(name);
}

bool namesFile(const std::string& directory, const std::string& name,
               const FileIdentity& identity) {
  return file::identityOf(file::pathOf(directory, name)) == identity;
}

bool nameHoldsOtherThanAFile(const StatementStore& store) {
  return file::kindOf(file::pathOf(store.directory, store.fileName)) == file::Kind::Other;
}

OldFileOutcome takeOverOldFile(const StatementStore& store, const std::string& oldName) {
  if (oldName == store.fileName || !isPlainFileName(oldName)) return OldFileOutcome::None;
  const std::string oldPath = file::pathOf(store.directory, oldName);
  const std::string newPath = file::pathOf(store.directory, store.fileName);
  if (file::kindOf(oldPath) != file::Kind::Regular) return OldFileOutcome::None;
  if (file::kindOf(newPath) != file::Kind::None) return OldFileOutcome::BothExist;
  if (const platform::Result<void> renamed = platform::renameNoReplace(oldPath, newPath);
      !renamed) {
    return renamed.error().number == EEXIST ? OldFileOutcome::BothExist
                                            : OldFileOutcome::RenameRefused;
  }
  file::syncDirectoryOf(newPath);
  return OldFileOutcome::Renamed;
}

StatementReader::StatementReader(const StatementStore& store)
    // The guard, when there is one, is held first and let go last: a member
    // made before the file is opened and gone after it is closed.
    : guarded_(store) {
  fd_ = openStore(store, Access::ReadOrReadOnly, file::Lock::Shared, size_).release();
}

StatementReader::~StatementReader() {
  // Closed here, before the guard, a member, lets go.
  Descriptor(fd_).reset();
}

int StatementReader::count() {
  // Under the shared lock no run of the program changes the file, so the
  // reads that follow the count may come from what the count read.
  whole_.reset();
  const int record = firstFreeRecord(fd_, size_, &whole_);
  // The file may have been made just now, empty; it stays made.
  if (record == 1) guarded_.keep();
  return record;
}

std::string_view StatementReader::read(int record) {
  if (record < 1 || record > kRecordLimit) return {};
  const std::size_t offset = static_cast<std::size_t>(record - 1) * kSlotSize;
  if (!whole_) {
    return textOfSlot(
        slot_.data(),
        readAt(fd_, slot_.data(), slot_.size(), static_cast<std::int64_t>(offset), size_), record);
  }
  if (offset >= whole_->size()) return {};
  const auto* slot = reinterpret_cast<const unsigned char*>(whole_->data()) + offset;
  return textOfSlot(slot, std::min<std::size_t>(kSlotSize, whole_->size() - offset), record);
}

int countStatements(StatementStore& store) { return StatementReader(store).count(); }

void appendStatement(StatementStore& store, std::string_view text) {
  // A longer text would run into the next slot; the caller keeps to the
  // limit, this keeps the file whole if it ever does not.
  if (text.size() > static_cast<std::size_t>(kMaxTextLength)) text = text.substr(0, kMaxTextLength);
  GuardedFile guarded(store);
  // The count and the write under one exclusive lock, so that two runs under
  // the same name never write into the same slot.
  std::int64_t size = 0;
  Descriptor held = openStore(store, Access::ReadWrite, file::Lock::Exclusive, size);
  const int fd = held.get();
  const int record = firstFreeRecord(fd, size);

  std::array<unsigned char, kSlotSize> bytes{};
  bytes[0] = static_cast<unsigned char>(text.size() & 0xFF);
  bytes[1] = static_cast<unsigned char>(text.size() >> 8);
  std::copy(text.begin(), text.end(), bytes.begin() + kLengthFieldSize);
  const std::size_t count = kLengthFieldSize + text.size();
  const std::size_t offset = static_cast<std::size_t>(record - 1) * kSlotSize;
  const Overwritten old = keepOverwritten(fd, size, offset, count);

  if (const platform::Result<void> written =
          platform::writeAt(fd, bytes.data(), count, static_cast<std::int64_t>(offset));
      !written) {
    undoAppend(fd, old, offset);
    file::fail(written.error(), Step::Write);
  }
  // Stored means on disk: a crash or power cut after this returns keeps it.
  if (const platform::Result<void> synced = platform::sync(fd); !synced) {
    undoAppend(fd, old, offset);
    file::fail(synced.error(), Step::Sync);
  }
  // A newly created file's name is made durable along with its first record.
  if (old.fileSize == 0) file::syncDirectoryOf(file::pathOf(store.directory, store.fileName));
  // The file is closed before the guard keeps it; a guard that cannot keep
  // the record leaves the stored file as it was.
  held.reset();
  guarded.keep();
}

std::string readStatement(StatementStore& store, int record) {
  return std::string(StatementReader(store).read(record));
}

std::string temporaryName(const std::string& fileName) { return fileName + ".brintle-new"; }

std::string earlierTemporaryName(const std::string& fileName) { return fileName + ".new"; }

void removeLeftoverTemporary(const StatementStore& store) {
  // Nothing to remove is the usual case; any other refusal leaves a file
  // that the next rewrite replaces anyway.
  (void)platform::remove(file::pathOf(store.directory, temporaryName(store.fileName)));
}

void clearLeftovers(StatementStore& store) {
  if (!isPlainFileName(store.fileName)) return;
  GuardedFile guarded(store);
  const Descriptor held =
      file::openLocked(file::pathOf(store.directory, store.fileName), Access::ReadOrReadOnly,
                       Missing::Absent, file::Lock::Shared);
  if (held.valid()) removeLeftoverTemporary(store);
}

void closeStatementFile(StatementStore&) {
  // Every descriptor belongs to the scope of the operation that opened it.
}

}  // namespace memory
