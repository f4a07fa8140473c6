// The time of day, for what must differ from one run to the next.
#pragma once

#include <cstdint>

namespace platform {

// Microseconds since 1970-01-01 00:00 UTC, by the system's clock of the
// time of day.
std::uint64_t microsecondsOfDay();

}  // namespace platform
