// The threads that share out a large frame: every part runs once, on any
// number of threads, job after job.

#include "devices/window/workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace {

using devices::window::Workers;

TEST(Workers, EveryPartRunsOnceJobAfterJob) {
  for (int threads : {1, 2, 8}) {
    Workers workers(threads);
    EXPECT_EQ(workers.threads(), threads);
    for (int job = 0; job < 2000; ++job) {
      const int parts = job % 37;
      std::vector<std::atomic<int>> runs(static_cast<std::size_t>(parts));
      workers.run(parts, [&](int part) { runs[static_cast<std::size_t>(part)].fetch_add(1); });
      for (int part = 0; part < parts; ++part) {
        ASSERT_EQ(runs[static_cast<std::size_t>(part)].load(), 1)
            << threads << " threads, job " << job << ", part " << part;
      }
    }
  }
}

}  // namespace
