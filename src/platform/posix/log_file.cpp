// A log's file on POSIX systems (and in the browser's file system).
#include "platform/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {
namespace {

// What lies under a path that is no place for a log: a FIFO, a device or a
// socket, or none (a regular file, a directory, which open itself refuses,
// or no file at all).
Refusal notALog(mode_t mode) {
  if (S_ISFIFO(mode)) return Refusal::Fifo;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return Refusal::Device;
#ifdef S_ISSOCK
  if (S_ISSOCK(mode)) return Refusal::Socket;
#endif
  return Refusal::None;
}

Error refused(Refusal refusal) { return Error{0, Step::Open, nullptr, refusal}; }

}  // namespace

Result<LogFile> openLog(const std::string& path) {
  // A look that opens nothing first: a FIFO's open would wait for a reader,
  // a device's may act on it.
  struct stat seen {};
  bool missing = false;
  if (::stat(path.c_str(), &seen) == 0) {
    if (const Refusal kind = notALog(seen.st_mode); kind != Refusal::None) return refused(kind);
  } else {
    missing = errno == ENOENT;
  }
  // The log file is the user's own: no program this one starts inherits it.
  constexpr int kFileFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  LogFile file;
  for (;;) {
    // Without blocking, in case something else was put there meanwhile; a
    // missing file is made only where none has appeared, so that `made`
    // says whether this open made it.
    file.fd = Descriptor(::open(
        path.c_str(), O_WRONLY | O_APPEND | O_CREAT | kFileFlags | (missing ? O_EXCL : 0), 0600));
    if (file.fd.valid()) {
      file.made = missing;
      break;
    }
    if (errno == EINTR) continue;
    if (errno == EEXIST && missing) {
      // A link to nothing: opened without O_EXCL it would make a file
      // wherever it points, and a refusal after that would leave it there.
      struct stat link {};
      if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode) &&
          ::stat(path.c_str(), &seen) != 0 && errno == ENOENT) {
        return refused(Refusal::DanglingLink);
      }
      missing = false;
      continue;
    }
    return Error{errno, Step::Open};
  }
  struct stat opened {};
  Refusal kind =
      ::fstat(file.fd.get(), &opened) != 0 ? Refusal::NotLookedAt : notALog(opened.st_mode);
  if (kind == Refusal::None && !S_ISREG(opened.st_mode)) kind = Refusal::NotRegular;
  if (kind != Refusal::None) return refused(kind);
  // Writes to a regular file wait again: only O_APPEND stays.
  ::fcntl(file.fd.get(), F_SETFL, O_APPEND);
  file.identity = {static_cast<std::uint64_t>(opened.st_dev),
                   static_cast<std::uint64_t>(opened.st_ino)};
  return file;
}

}  // namespace platform
