/*
 * Checks that chat::parseSeed accepts plain decimal digits within 64 bits and yields no value for
 * anything else, signs and surrounding blanks included.
 */
#include "chat/run_options.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string_view>

namespace {

TEST(RunOptions, SeedIsADecimalNumberFromZeroToTwoToTheSixtyFourthMinusOne) {
  struct Case {
    std::string_view text;
    std::optional<std::uint64_t> seed;
  };
  // Size is judged by value, not by digit count: 24 digits with four leading zeros still give
  // UINT64_MAX, while 20 digits can be too large.
  const Case cases[] = {
      {"0", 0},
      {"7", 7},
      {"007", 7},
      {"18446744073709551615", UINT64_MAX},
      {"000018446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::nullopt},  // 2^64
      {"18446744073709551620", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"-1", std::nullopt},
      {"+1", std::nullopt},
      {" 7", std::nullopt},
      {"7 ", std::nullopt},
      {"0x10", std::nullopt},
      {"1e3", std::nullopt},
      {"1.0", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(chat::parseSeed(c.text), c.seed) << "'" << c.text << "'";
}

}  // namespace
