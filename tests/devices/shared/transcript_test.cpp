// The transcript beside a shown device: what reaches the file, and that the
// device showing the run still gets everything.
#include "devices/shared/transcript.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

#include "console/console.h"
#include "support/rig.h"
#include "support/test_device.h"

namespace {

using console::RowEnd;
using testing_support::TempDir;
using testing_support::TestDevice;

// Reads the whole file in binary, so the bytes compare exactly; the empty braces are the
// end-of-stream iterator. A file that cannot be opened reads as an empty string.
std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(Transcript, TheConversationIsWrittenAsPlainLinesAndStillShown) {
  TempDir dir;
  // The temporary stream closes at the end of this statement, so the old line is on disk before
  // the transcript opens the file. Finding it again later proves that opening appends and does not
  // truncate.
  std::ofstream("talk.log") << "EARLIER RUN\n";
  devices::TranscriptFile file = devices::openTranscriptFile("talk.log");
  ASSERT_TRUE(file.fd.valid()) << file.failure;
  TestDevice shown;
  // The text before the fill is 26 characters long, and 26 + 94 = 120.
  const std::string longLine = "A REPLY OF 120 CHARACTERS " + std::string(94, 'R');
  const std::string typed = std::string(90, 'T');
  {
    // The descriptor moves into the transcript, which is declared before the console and so
    // outlives it.
    devices::Transcript transcript(shown, std::move(file.fd));
    console::Console console(transcript, shown);
    console.printLine("HELLO");
    console.printLine(longLine);
    std::vector<console::InputEvent> keys;
    // 90 characters typed (the line wraps), 20 taken back over the wrap and
    // one more typed: the file gets the line as it was entered.
    for (char c : typed)
      keys.push_back(console::InputEvent::character(static_cast<std::uint8_t>(c)));
    for (int i = 0; i < 20; ++i) keys.push_back(console::InputEvent::backspace());
    keys.push_back(console::InputEvent::character('x'));
    keys.push_back(console::InputEvent::enter());
    shown.answerKeys(keys);
    console.printText("NAME? ");
    EXPECT_EQ(console.readLine(), std::string(70, 'T') + "x");
    // Read while console and transcript are both still alive, so the lines cannot owe their
    // presence to a flush on destruction.
    EXPECT_EQ(contents("talk.log"),
              "EARLIER RUN\nHELLO\n" + longLine + "\nNAME? " + std::string(70, 'T') + "x\n")
        << "each finished line is in the file at once";
    // Byte 0x82 is é in code page 437, and the file is expected to hold it as UTF-8. The text has
    // no newline of its own, yet the file must end with one once the block is left.
    console.printText("\x82t\x82");  // code page bytes
    console.finish();
  }
  EXPECT_EQ(contents("talk.log"),
            "EARLIER RUN\nHELLO\n" + longLine + "\nNAME? " + std::string(70, 'T') + "x\nété\n");
  // The shown device got every row, its wraps and the prompt.
  ASSERT_GE(shown.rows.size(), 5u);
  EXPECT_EQ(shown.rows[0], "HELLO");
  // Row 0 is HELLO, so row 1 is the first part of the 120-character reply, which the file keeps as
  // one line.
  EXPECT_EQ(shown.rowEnds[1], RowEnd::Wrapped);
  EXPECT_EQ(shown.prompts.size(), 1u);
  EXPECT_GE(shown.reopened, 1);
}

TEST(Transcript, ANewFileIsPrivateAndAnUnopenableOneSaysWhy) {
  TempDir dir;
  ::umask(022);
  devices::TranscriptFile file = devices::openTranscriptFile("new.log");
  ASSERT_TRUE(file.fd.valid()) << file.failure;
  file.fd.reset();
  // A umask of 022 would turn a mode of 0666 into 0644, so 0600 here must come from the mode the
  // file is created with.
  EXPECT_EQ(std::filesystem::status("new.log").permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  struct Case {
    const char* label;
    std::string path;
    std::string reason;
  };
  std::filesystem::create_directory("adir");
  const Case cases[] = {
      {"a directory", "adir", "Is a directory"},
      {"a missing directory", "missing/x.log", "No such file or directory"},
  };
  for (const Case& c : cases) {
    devices::TranscriptFile bad = devices::openTranscriptFile(c.path);
    EXPECT_FALSE(bad.fd.valid()) << c.label;
    // The reason is the system's own error text, as in: cannot open the log file 'adir': Is a
    // directory.
    EXPECT_EQ(bad.failure, "cannot open the log file '" + c.path + "': " + c.reason) << c.label;
  }
}

TEST(Transcript, AFailedWriteStopsTheTranscriptAndSaysWhy) {
  // On Linux this device opens normally but fails each write with ENOSPC, so the error appears at
  // the first row and not at opening.
  int full = ::open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  TestDevice shown;
  devices::Transcript transcript(shown, platform::Descriptor(full));
  transcript.rowFinished("NO ROOM", RowEnd::Closed);
  EXPECT_EQ(transcript.failure(), "No space left on device");
  transcript.rowFinished("STILL SHOWN", RowEnd::Closed);
  // The second row comes after the failure and must still reach the shown device.
  EXPECT_EQ(shown.rows, (std::vector<std::string>{"NO ROOM", "STILL SHOWN"}));
}

}  // namespace
