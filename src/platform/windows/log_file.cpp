// A log's file on Windows, through the C runtime, by its wide name. Only a
// file on a disk is a log: a device (CON, NUL, a serial port) is refused.
#include "platform/log_file.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <unistd.h>
#include <windows.h>

#include <cerrno>

#include "platform/windows/errors.h"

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
  // Wide names, whatever the process's code page.
  const std::wstring name = windows::wide(path);
  if (name.empty()) return Error{ENOENT, Step::Open, nullptr, Refusal::NotUtf8};
  struct _stat64 seen {};
  bool missing = false;
  if (::_wstat64(name.c_str(), &seen) == 0) {
    if (const Refusal kind = notALog(seen.st_mode); kind != Refusal::None) return refused(kind);
  } else {
    missing = errno == ENOENT;
  }
  // The log file is the user's own: no program this one starts inherits it.
  constexpr int kFileFlags = O_NOINHERIT | O_BINARY;
  LogFile file;
  for (;;) {
    file.fd = Descriptor(::_wopen(
        name.c_str(), O_WRONLY | O_APPEND | O_CREAT | kFileFlags | (missing ? O_EXCL : 0), 0600));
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
  struct _stat64 opened {};
  Refusal kind =
      ::_fstat64(file.fd.get(), &opened) != 0 ? Refusal::NotLookedAt : notALog(opened.st_mode);
  if (kind == Refusal::None && !S_ISREG(opened.st_mode)) kind = Refusal::NotRegular;
  // Only a file on a disk: a serial port or a printer is a device.
  if (kind == Refusal::None &&
      ::GetFileType(reinterpret_cast<HANDLE>(::_get_osfhandle(file.fd.get()))) != FILE_TYPE_DISK) {
    kind = Refusal::Device;
  }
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
