// A log's file on Windows, through the C runtime. Nothing can block on
// Windows, whose files are no terminals or FIFOs.
#include "platform/log_file.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <unistd.h>
#include <windows.h>

#include <cerrno>

namespace platform {
namespace {

// What lies under a path that is no place for a log: a device, or none.
Refusal notALog(unsigned mode) {
  if (S_ISFIFO(mode)) return Refusal::Fifo;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return Refusal::Device;
  return Refusal::None;
}

Error refused(Refusal refusal) { return Error{0, Step::Open, nullptr, refusal}; }

}  // namespace

Result<LogFile> openLog(const std::string& path) {
  struct stat seen {};
  bool missing = false;
  if (::stat(path.c_str(), &seen) == 0) {
    if (const Refusal kind = notALog(seen.st_mode); kind != Refusal::None) return refused(kind);
  } else {
    missing = errno == ENOENT;
  }
  // The log file is the user's own: no program this one starts inherits it.
  constexpr int kFileFlags = O_NOINHERIT | O_BINARY;
  LogFile file;
  for (;;) {
    file.fd = Descriptor(::open(
        path.c_str(), O_WRONLY | O_APPEND | O_CREAT | kFileFlags | (missing ? O_EXCL : 0), 0600));
    if (file.fd.valid()) {
      file.made = missing;
      break;
    }
    if (errno == EINTR) continue;
    if (errno == EEXIST && missing) {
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
  // The C runtime knows no file index: Windows itself gives it.
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileInformationByHandle(reinterpret_cast<HANDLE>(::_get_osfhandle(file.fd.get())),
                                   &info)) {
    file.identity.device = info.dwVolumeSerialNumber;
    file.identity.inode =
        (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  }
  return file;
}

}  // namespace platform
