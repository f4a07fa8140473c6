#include "devices/shared/transcript.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef _WIN32
#include <io.h>
#include <windows.h>
#endif

#include "console/codepage.h"

namespace devices {
namespace {

// The log file is the user's own: no program this one starts inherits it.
// Nothing can block on Windows, whose files are no terminals or FIFOs.
#ifdef _WIN32
constexpr int kFileFlags = O_NOINHERIT | O_BINARY;
#else
constexpr int kFileFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
#endif

// What lies under a path that is no place for a log, in words: a FIFO, a
// device or a socket, or nothing (a regular file, a directory, which open
// itself refuses, or no file at all).
const char* notALog(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
#ifdef S_ISSOCK
  if (S_ISSOCK(mode)) return "a socket";
#endif
  return nullptr;
}

}  // namespace

TranscriptFile openTranscriptFile(const std::string& path) {
  TranscriptFile file;
  const std::string failure = "cannot open the log file '" + path + "': ";
  auto refuse = [&](const char* kind) {
    file.failure = failure + "it is " + kind + "; a log is a regular file or a new one";
    return file;
  };
  // A look that opens nothing first: a FIFO's open would wait for a reader,
  // a device's may act on it.
  struct stat seen {};
  bool missing = false;
  if (::stat(path.c_str(), &seen) == 0) {
    if (const char* kind = notALog(seen.st_mode)) return refuse(kind);
  } else {
    missing = errno == ENOENT;
  }
  for (;;) {
    // Without blocking, in case something else was put there meanwhile; a
    // missing file is made only where none has appeared, so that `made`
    // says whether this open made it.
    file.fd = ::open(path.c_str(),
                     O_WRONLY | O_APPEND | O_CREAT | kFileFlags | (missing ? O_EXCL : 0), 0600);
    if (file.fd >= 0) {
      file.made = missing;
      break;
    }
    if (errno == EINTR) continue;
    if (errno == EEXIST && missing) {
      // A link to nothing: opened without O_EXCL it would make a file
      // wherever it points, and a refusal after that would leave it there.
#ifndef _WIN32
      struct stat link {};
      if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode) &&
          ::stat(path.c_str(), &seen) != 0 && errno == ENOENT) {
        return refuse("a link to a file that does not exist");
      }
#endif
      missing = false;
      continue;
    }
    break;
  }
  if (file.fd < 0) {
    file.failure = failure + strerror(errno);
    return file;
  }
  struct stat opened {};
  const char* kind =
      ::fstat(file.fd, &opened) != 0 ? "not to be looked at" : notALog(opened.st_mode);
  if (kind == nullptr && !S_ISREG(opened.st_mode)) kind = "not a regular file";
  if (kind != nullptr) {
    ::close(file.fd);
    file.fd = -1;
    return refuse(kind);
  }
#ifndef _WIN32
  // Writes to a regular file wait again: only O_APPEND stays.
  ::fcntl(file.fd, F_SETFL, O_APPEND);
#endif
#ifdef _WIN32
  // The C runtime knows no file index: Windows itself gives it.
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileInformationByHandle(reinterpret_cast<HANDLE>(::_get_osfhandle(file.fd)), &info)) {
    file.device = info.dwVolumeSerialNumber;
    file.inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  }
#else
  file.device = opened.st_dev;
  file.inode = opened.st_ino;
#endif
  return file;
}

Transcript::Transcript(console::Device& shown, int fd) : shown_(shown), fd_(fd) {}

Transcript::~Transcript() {
  // A line still open when the run ends is kept too.
  if (!line_.empty()) write(line_ + "\n");
  if (fd_ >= 0) ::close(fd_);
}

void Transcript::rowFinished(std::string_view text, console::RowEnd end) {
  shown_.rowFinished(text, end);
  rowStarts_.push_back(line_.size());
  line_ += console::toUtf8(text);
  if (end == console::RowEnd::Wrapped) return;  // the line goes on in the next row
  line_ += '\n';
  write(line_);
  line_.clear();
  rowStarts_.clear();
}

void Transcript::rowReopened() {
  shown_.rowReopened();
  // Backspace went back into the row that wrapped: it will be finished again.
  if (rowStarts_.empty()) return;
  line_.resize(rowStarts_.back());
  rowStarts_.pop_back();
}

void Transcript::write(std::string_view bytes) {
  while (!bytes.empty() && failure_.empty()) {
    ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      failure_ = strerror(errno);
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace devices
