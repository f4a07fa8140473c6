// The user's messages for the system's refusals, whatever the system (the
// Windows platform turns its codes into the same error numbers).
#include "memory/files.h"

#include <cerrno>
#include <cstring>

#include "memory/statement_store.h"

namespace memory::file {

// ---------------------------------------------------------------------------
// Failures

const char* messageFor(int error, Step step) {
  switch (error) {
    case EMFILE:
    case ENFILE:
      return kTooManyFiles;
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
      // On open this is the directory without room for a new entry or inode;
      // on a write it is the data that does not fit.
      return step == Step::Open ? kTooManyFiles : kDiskFull;
    case EFBIG:
      return step == Step::Write || step == Step::Sync ? kDiskFull : kAccessError;
    case ENOENT:
    case ENOTDIR:
      // The name is plain, so this is the directory itself gone.
      return kPathNotFound;
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
      return step == Step::Lock ? kPermissionDenied : kAccessError;
    default:
      return kAccessError;
  }
}

std::string reasonFor(int error, Step step, const char* doing) {
  if (step == Step::Lock && (error == EAGAIN || error == EWOULDBLOCK)) {
    return "held by another run of brintle";
  }
  if (doing == nullptr) {
    switch (step) {
      case Step::Open:
        // The file is opened for reading and writing; only where writing is
        // refused is it opened again for reading.
        doing = "opening for writing";
        break;
      case Step::Lock:
        doing = "locking";
        break;
      case Step::Read:
        doing = "reading";
        break;
      case Step::Write:
        doing = "writing";
        break;
      case Step::Sync:
        doing = "saving to disk";
        break;
    }
  }
  return std::string(std::strerror(error)) + " (" + doing + ")";
}

StoreError storeErrorOf(const platform::Error& error) {
  using platform::Refusal;
  switch (error.refusal) {
    case Refusal::None:
      break;
    case Refusal::NotRegular:
      // A link, a directory, a FIFO, a device or a socket is no statement
      // file, and is never opened as one.
      return StoreError(kAccessError, "not a regular file");
    case Refusal::KeepsChanging:
      // The name changes faster than it can be opened: something is at work
      // on it that is not this program.
      return StoreError(kAccessError);
    case Refusal::HeldByAnotherRun:
      return StoreError(kPermissionDenied, "held by another run of brintle");
    case Refusal::HeldByAnotherProgram:
      return StoreError(kPermissionDenied, "held by another program");
    case Refusal::NotUtf8:
      return StoreError(kAccessError, "not a UTF-8 name");
    default:
      return StoreError(kAccessError);
  }
  return StoreError(messageFor(error.number, error.step),
                    reasonFor(error.number, error.step, error.doing));
}

void fail(const platform::Error& error) { throw storeErrorOf(error); }

void fail(platform::Error error, Step step) {
  error.step = step;
  throw storeErrorOf(error);
}

}  // namespace memory::file
