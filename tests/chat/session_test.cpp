// A whole run as an entry starts it (runSession), on the test device: how a
// failure of the statement file ends a run in a window or a terminal, where
// the user may never see standard error.
#include "chat/session.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "support/rig.h"
#include "support/test_device.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TestDevice;

bool hasRow(const TestDevice& device, const std::string& row) {
  return std::find(device.rows.begin(), device.rows.end(), row) != device.rows.end();
}

// A run on a screen whose statement file cannot be made says why and where
// below the message, and what keeps the files in the user's own folder when
// they were to go where it was started; then it waits for a key before it
// ends (and before the window closes). Plain output and the browser's page,
// which say so elsewhere, end as before.
TEST(FailureOnScreen, SaysTheReasonAndThePlaceAndWaitsForAKey) {
  struct Case {
    const char* label;
    bool explain;
    bool inUnmadeFolder;  // the files' folder given (and missing), not the current one
  };
  for (const Case c : {Case{"the current folder", true, false}, Case{"a --data-dir", true, true},
                       Case{"not asked to explain", false, false}}) {
    SCOPED_TRACE(c.label);
    testing_support::TempDir dir;
    chat::RunOptions options;
    options.console.fast = true;
    options.seed = 1;
    options.explainFailure = c.explain;
    std::string folder;
    if (c.inUnmadeFolder) {
      // The folder given, removed: nothing can be made in it.
      options.dataDirectory = "files";
      folder = "files";
    } else {
      // The current folder, removed: nothing can be made in it.
      fs::create_directory("gone");
      ASSERT_EQ(::chdir("gone"), 0);
      folder = fs::current_path().string();
      fs::remove(folder);
    }
    TestDevice device;
    device.setInteractive(true);
    for (const char* line : {"n", "2", "sam"}) device.answer(line);
    const chat::RunOutcome outcome = chat::runSession(device, device, options);
    if (!c.inUnmadeFolder) {
      ASSERT_EQ(::chdir(".."), 0);
    }

    EXPECT_EQ(outcome.status, 1);
    ASSERT_FALSE(outcome.failure.empty());
    ASSERT_TRUE(hasRow(device, outcome.failure)) << device.transcript();
    const bool said = hasRow(device, outcome.failureDetail);
    EXPECT_EQ(said, c.explain) << device.transcript();
    if (!c.explain) continue;
    EXPECT_TRUE(hasRow(device, c.inUnmadeFolder
                                   ? "Brintle keeps its files in the directory " + folder + "."
                                   : "Brintle keeps its files in the folder it was started in."))
        << device.transcript();
    EXPECT_EQ(hasRow(device, "shortcut) keeps them in your own folder."), !c.inUnmadeFolder)
        << device.transcript();
    // The last thing the run did was to wait for a key, which never came.
    ASSERT_FALSE(device.waits.empty());
    EXPECT_EQ(device.waits.back(), console::WaitFor::Key);
    EXPECT_EQ(device.prompts.back(), "Tap a key to close >>>");
  }
}

}  // namespace
