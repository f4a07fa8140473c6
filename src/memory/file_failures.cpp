// The user's messages for the system's refusals, shared by the POSIX and the
// Windows file access (which turns its system's codes into these numbers).
#include <cerrno>
#include <cstring>

#include "memory/file_access.h"  // IWYU pragma: associated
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

void fail(int error, Step step, const char* doing) {
  throw StoreError(messageFor(error, step), reasonFor(error, step, doing));
}

}  // namespace memory::file
