// Invariant checks for the fuzz targets. A broken invariant prints what was
// expected and the input's case, then aborts, so that libFuzzer records the
// input as a crash and the replay main fails the test.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace fuzz_support {

// Shows bytes as C-style escapes, so that a failure message is readable
// whatever the input held.
inline std::string printable(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    auto b = static_cast<unsigned char>(c);
    if (b >= 32 && b < 127 && b != '\\') {
      out += c;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", b);
      out += hex;
    }
  }
  return out;
}

inline void require(bool holds, std::string_view invariant, std::string_view detail = {}) {
  if (holds) return;
  std::fprintf(stderr, "invariant broken: %.*s\n  %s\n", static_cast<int>(invariant.size()),
               invariant.data(), printable(detail).c_str());
  std::abort();
}

// As require, with a detail that costs something to make (a transcript):
// `detail()` runs only once the invariant is broken.
template <typename MakeDetail>
void requireOr(bool holds, std::string_view invariant, MakeDetail&& detail) {
  if (!holds) require(false, invariant, detail());
}

}  // namespace fuzz_support
