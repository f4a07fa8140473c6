#include "devices/shared/transcript.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include "console/codepage.h"

namespace devices {

TranscriptFile openTranscriptFile(const std::string& path) {
  TranscriptFile file;
  for (;;) {
    file.fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (file.fd >= 0 || errno != EINTR) break;
  }
  if (file.fd < 0) {
    file.failure = "cannot open the log file '" + path + "': " + strerror(errno);
  }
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
