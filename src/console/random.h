// The one random generator of a run: uniform numbers in [0, 1), and "one of
// n" as floor(u * n) + 1. Seeded once, by the start-up; tests seed it or
// script the numbers it returns.
#pragma once

#include <cmath>
#include <cstdint>
#include <deque>
#include <random>
#include <vector>

namespace console {

class Random {
 public:
  // A generator still to be seeded: the run seeds it once, at its start.
  Random() = default;
  explicit Random(std::uint64_t seed) : engine_(seed) {}

  // Starts the seeded sequence again from `seed`; scripted numbers stay.
  void reseed(std::uint64_t seed) { engine_.seed(seed); }

  // The next numbers to return, before the seeded sequence goes on; for
  // tests that need a given draw.
  void script(const std::vector<double>& values) {
    scripted_.insert(scripted_.end(), values.begin(), values.end());
  }

  // A number uniform in [0, 1).
  double uniform() {
    if (!scripted_.empty()) {
      double u = scripted_.front();
      scripted_.pop_front();
      return u;
    }
    return canonical(draw()) * kBelowOne;
  }

  // One of n: a whole number 1..n, each equally likely.
  int oneOf(int n) { return static_cast<int>(uniform() * n) + 1; }

  // For a scripted draw of oneOf(n) that must give k.
  static double valueFor(int k, int n) { return (k - 0.5) / n; }

 private:
  // generate_canonical may return exactly 1.0 on some libraries; keep below.
  static constexpr double kBelowOne = 1.0 - 1e-16;

  // What std::generate_canonical<double, 53> makes of one draw of the 64-bit
  // engine, to the bit: the draw rounded to a double, over 2^64, and 1 kept
  // below 1. Worked out here because the library takes two logarithms on
  // every call to find the 64 bits it always uses.
  static double canonical(std::uint64_t draw) {
    const double u = static_cast<double>(draw) * 0x1p-64;
    return u < 1.0 ? u : std::nextafter(1.0, 0.0);
  }
  static_assert(std::mt19937_64::min() == 0 && std::mt19937_64::max() == ~std::uint64_t{0});

  // The engine's next 64 bits. Out of line, in random.cpp, so that the
  // engine's own loops are compiled once and not into every caller.
  std::uint64_t draw();
  std::mt19937_64 engine_;
  std::deque<double> scripted_;
};

}  // namespace console
