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
      return step == Step::open ? kTooManyFiles : kDiskFull;
    case EFBIG:
      return step == Step::write || step == Step::sync ? kDiskFull : kAccessError;
    case ENOENT:
    case ENOTDIR:
      // The name is plain, so this is the directory itself gone.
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

std::string reasonFor(int error, Step step, const char* doing) {
  if (step == Step::lock && (error == EAGAIN || error == EWOULDBLOCK)) {
    return "held by another run of brintle";
  }
  if (doing == nullptr) {
    switch (step) {
      case Step::open:
        // The file is opened for reading and writing; only where writing is
        // refused is it opened again for reading.
        doing = "opening for writing";
        break;
      case Step::lock:
        doing = "locking";
        break;
      case Step::read:
        doing = "reading";
        break;
      case Step::write:
        doing = "writing";
        break;
      case Step::sync:
        doing = "saving to disk";
        break;
    }
  }
  return std::string(std::strerror(error)) + " (" + doing + ")";
}

StoreError storeErrorOf(const platform::Error& error) {
  using platform::Refusal;
  switch (error.refusal) {
    case Refusal::none:
      break;
    case Refusal::notRegular:
      // A link, a directory, a FIFO, a device or a socket is no statement
      // file, and is never opened as one.
      return StoreError(kAccessError, "not a regular file");
    case Refusal::keepsChanging:
      // The name changes faster than it can be opened: something is at work
      // on it that is not this program.
      return StoreError(kAccessError);
    case Refusal::heldByAnotherRun:
      return StoreError(kPermissionDenied, "held by another run of brintle");
    case Refusal::heldByAnotherProgram:
      return StoreError(kPermissionDenied, "held by another program");
    case Refusal::notUtf8:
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
