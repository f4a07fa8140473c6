#include "console/random.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

namespace {

// Seeded runs must draw the numbers they always drew: the generator's own
// making of a number from a draw gives, bit for bit, what the standard
// library's generate_canonical gives for the same engine.
TEST(RandomDraws, AreTheStandardLibrarysCanonicalNumbers) {
  for (std::uint64_t seed : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{12345},
                             std::uint64_t{0xFFFFFFFFFFFFFFFF}}) {
    console::Random random(seed);
    std::mt19937_64 engine(seed);
    for (int i = 0; i < 100000; ++i) {
      const double expected = std::generate_canonical<double, 53>(engine) * (1.0 - 1e-16);
      ASSERT_EQ(random.uniform(), expected) << "seed " << seed << ", draw " << i;
    }
  }
}

}  // namespace
