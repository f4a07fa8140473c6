#include "devices/shared/transcript.h"

#include <utility>

#include "console/codepage.h"
#include "platform/log_file.h"

namespace devices {
namespace {

// What lies under a path that is no place for a log, in words, for the
// platform's refusal; nothing for a refusal of the system's own.
const char* notALog(platform::Refusal refusal) {
  using platform::Refusal;
  switch (refusal) {
    case Refusal::Fifo:
      return "a FIFO";
    case Refusal::Device:
      return "a device";
    case Refusal::Socket:
      return "a socket";
    case Refusal::DanglingLink:
      return "a link to a file that does not exist";
    case Refusal::NotLookedAt:
      return "not to be looked at";
    case Refusal::NotRegular:
      return "not a regular file";
    default:
      return nullptr;
  }
}

}  // namespace

TranscriptFile openTranscriptFile(const std::string& path) {
  TranscriptFile file;
  const std::string failure = "cannot open the log file '" + path + "': ";
  platform::Result<platform::LogFile> opened = platform::openLog(path);
  if (!opened) {
    if (const char* kind = notALog(opened.error().refusal)) {
      file.failure = failure + "it is " + kind + "; a log is a regular file or a new one";
    } else {
      file.failure = failure + platform::wordsFor(opened.error());
    }
    return file;
  }
  file.fd = std::move(opened.value().fd);
  file.identity = opened.value().identity;
  file.made = opened.value().made;
  return file;
}

Transcript::Transcript(console::Device& shown, platform::Descriptor fd)
    : shown_(shown), fd_(std::move(fd)) {}

Transcript::~Transcript() {
  // A line still open when the run ends is kept too.
  if (!line_.empty()) write(line_ + "\n");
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
  if (!failure_.empty()) return;
  if (const platform::Result<void> written = platform::writeAll(fd_.get(), bytes); !written) {
    failure_ = platform::wordsFor(written.error());
  }
}

}  // namespace devices
