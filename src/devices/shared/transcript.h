// The transcript: the conversation also written to a file, as plain mode
// writes it, while a window or a terminal shows it, so that the user can
// read back what scrolled away.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "console/device.h"
#include "platform/files.h"

namespace devices {

// A file opened for a transcript, or why it could not be.
struct TranscriptFile {
  platform::Descriptor fd;  // invalid when it could not be opened
  std::string failure;      // "cannot open the log file 'PATH': reason"
  // The file as the system knows it, whatever its names, once opened.
  platform::FileIdentity identity;
  bool made = false;  // the open made it: there was no file under the path
};

// Opens `path` for appending; a new file is made with mode 0600, since a
// conversation is private. Never truncates what the file holds, and never
// blocks: only a regular file (or a new one) is a log, and a FIFO, a device
// or a socket is refused without being opened ("it is a FIFO; ...").
TranscriptFile openTranscriptFile(const std::string& path);

// A device that shows through `shown` and also writes the transcript to
// `fd`. Every printed line is one line of
// UTF-8, the rows of a line that wrapped at column 80 joined, written (and
// so flushed) as soon as the line is finished; the rows of a typed line are
// written whole, with what was typed. A write that fails stops the
// transcript, not the run: failure() then says why.
class Transcript final : public console::Device {
 public:
  Transcript(console::Device& shown, platform::Descriptor fd);
  ~Transcript() override;
  Transcript(const Transcript&) = delete;
  Transcript& operator=(const Transcript&) = delete;

  double now() override { return shown_.now(); }
  std::optional<console::InputEvent> wait(const console::Screen& screen, double deadline,
                                          console::WaitFor what) override {
    return shown_.wait(screen, deadline, what);
  }
  void rowFinished(std::string_view text, console::RowEnd end) override;
  void rowReopened() override;
  void promptPending(std::string_view partial) override { shown_.promptPending(partial); }
  bool interactive() const override { return shown_.interactive(); }

  // Empty while every write succeeded.
  const std::string& failure() const { return failure_; }

 private:
  void write(std::string_view bytes);

  console::Device& shown_;
  platform::Descriptor fd_;
  std::string line_;                    // the rows of the unfinished line, as UTF-8
  std::vector<std::size_t> rowStarts_;  // where each of those rows begins in line_
  std::string failure_;
};

}  // namespace devices
