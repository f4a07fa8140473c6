// --log through the built program on real files: what may be a log, said
// before the run starts, and never a statement file.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/rig.h"
#include "support/statement_file.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ChildOptions;
using testing_support::fileBytes;
using testing_support::statementFileBytes;
using testing_support::writeFileBytes;

testing_support::Finished brintle(const std::vector<std::string>& arguments,
                                  const std::string& input = {}) {
  ChildOptions options;
  options.arguments = arguments;
  options.separateStandardError = true;
  // A FIFO's open that blocks would hold the run here: the limit ends it.
  return testing_support::runToEnd(BRINTLE_BINARY_PATH, options, input, 60);
}

// A FIFO (with no reader, whose open would wait for one), a device or a
// socket is refused at once, before any screen is taken; the terminal is
// forced, so that the log is wanted, and its absence here is never reached.
TEST(Log, AnythingButARegularFileIsRefusedBeforeTheRunWithoutBlocking) {
  testing_support::TempDir dir;
  ASSERT_EQ(::mkfifo("fifo", 0600), 0);
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, "socket");
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  fs::create_symlink("fifo", "link-to-fifo");
  fs::create_symlink("ZED", "link-to-nothing");
  struct Case {
    const char* path;
    const char* kind;
  };
  const Case cases[] = {
      {"fifo", "a FIFO"},
      {"link-to-fifo", "a FIFO"},
      {"/dev/null", "a device"},
      {"/dev/full", "a device"},
      {"socket", "a socket"},
      // Followed, it would make a file where it points (here a statement
      // file's name) before any refusal.
      {"link-to-nothing", "a link to a file that does not exist"},
  };
  for (const Case& c : cases) {
    const auto run = brintle({"--terminal", "--log", c.path});
    EXPECT_EQ(run.status, 1) << c.path;
    EXPECT_EQ(run.err, std::string("brintle: cannot open the log file '") + c.path + "': it is " +
                           c.kind + "; a log is a regular file or a new one\n")
        << c.path;
  }
  ::close(listener);
  EXPECT_FALSE(fs::exists("ZED")) << "a refused log leaves nothing made";
}

// A log that is a statement file in the data directory (under its own name,
// as a second name of it, through a link) is refused before the run, and
// the statement file keeps every byte; a log there that is no statement
// file is taken.
TEST(Log, AStatementFileIsNeverTheLog) {
  testing_support::TempDir dir;
  const std::string sam = statementFileBytes({"MY DOG IS BROWN", "MY CAT IS GREY"});
  writeFileBytes("SAM", sam);
  fs::create_directory("store");
  writeFileBytes("store/BOB", sam);
  fs::create_hard_link("SAM", "talk.log");
  fs::create_symlink("SAM", "link.log");
  writeFileBytes("notes.txt", "a log of my own\n");
  writeFileBytes("sam", "lower case: no name gives this file\n");
  writeFileBytes("SAM.brintle-new", sam);  // a rewrite's new file, which takes SAM's place
  struct Case {
    std::vector<std::string> arguments;
    const char* statementFile;  // nothing: the log is taken
  };
  const Case cases[] = {
      {{"--log", "SAM"}, "SAM"},
      {{"--log", "talk.log"}, "SAM"},
      {{"--log", "link.log"}, "SAM"},
      {{"--log", "SAM.brintle-new"}, "SAM.brintle-new"},
      {{"--data-dir", "store", "--log", "store/BOB"}, "BOB"},
      {{"--data-dir", "store", "--log", "SAM"}, nullptr},
      {{"--log", "notes.txt"}, nullptr},
      {{"--log", "sam"}, nullptr},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {"--terminal"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const auto run = brintle(arguments);
    const std::string log = arguments.back();
    EXPECT_EQ(run.status, 1) << log;
    if (c.statementFile != nullptr) {
      EXPECT_EQ(run.err, "brintle: the log file '" + log + "' is the statement file " +
                             c.statementFile + "; a statement file cannot be the log\n")
          << log;
    } else {
      // Taken: the run goes on to the terminal, which a pipe is not.
      EXPECT_EQ(run.err, "brintle: cannot use this terminal; try --plain\n") << log;
    }
  }
  EXPECT_EQ(fileBytes("SAM"), sam);
  EXPECT_EQ(fileBytes("store/BOB"), sam);
}

}  // namespace
